#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "lib/exceptions.h"
#include "lib/workers.h"

using namespace korvanell;

TEST(Workers, ResultsComeInOrderFromLoopsOnSeveralThreadsAtOnce) {
    auto squares = [](std::size_t n) {
        return in_parallel(n, [](std::size_t k) {
            // Some tasks start loops of their own, as a fill's slices may.
            if (k % 7 == 0) {
                auto inner = in_parallel(3, [k](std::size_t j) { return k + j; });
                return inner[2] - 2 + (k * k - k);
            }
            return k * k;
        });
    };
    std::vector<std::future<std::vector<std::size_t>>> callers;
    for (int c = 0; c < 4; ++c) callers.push_back(std::async(std::launch::async, squares, std::size_t{500}));
    for (auto& f : callers) {
        const auto out = f.get();
        ASSERT_EQ(out.size(), 500u);
        for (std::size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], k * k) << k;
    }
    EXPECT_TRUE(in_parallel(0, [](std::size_t k) { return k; }).empty());
}

TEST(Workers, TheLowestFailureIsRethrownAfterEveryTaskHasRun) {
    std::atomic<int> ran{0};
    try {
        run_in_parallel(64, [&](std::size_t k) {
            ++ran;
            if (k == 40 || k == 50) throw std::runtime_error("task " + std::to_string(k));
        });
        FAIL() << "no failure came back";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task 40");
    }
    EXPECT_EQ(ran.load(), 64);
}

TEST(Workers, TasksSeeTheCallersStopFlag) {
    std::atomic<bool> stop{true};
    set_thread_stop_flag(&stop);
    std::atomic<int> stopped{0};
    run_in_parallel(16, [&](std::size_t) {
        try {
            check_stop_flag();
        } catch (const ExitThread&) {
            ++stopped;
        }
    });
    set_thread_stop_flag(nullptr);
    EXPECT_EQ(stopped.load(), 16);
}
