#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include <sched.h>
#include <unistd.h>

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

namespace {

// Spins until `flag` is up, for at most ten seconds; whether it came up.
bool comes_up(const std::atomic<bool>& flag) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag.load())
        if (std::chrono::steady_clock::now() > end) return false;
    return true;
}

}  // namespace

TEST(Workers, WorkBesideRunsOnAFreeWorkerOrElseOnTheCallerAtGet) {
    if (worker_count() < 2) GTEST_SKIP() << "no worker to take the work on a single processor";
    const std::thread::id caller = std::this_thread::get_id();
    // Offered while workers are free: it runs while the caller goes on.
    std::atomic<bool> ran{false};
    Beside<std::thread::id> offered(
        [&] {
            ran = true;
            return std::this_thread::get_id();
        },
        true);
    ASSERT_TRUE(comes_up(ran));
    EXPECT_NE(offered.get(), caller);
    EXPECT_FALSE(offered.valid());

    // Not offered: it waits for get, and is dropped unrun without it.
    std::atomic<int> runs{0};
    {
        Beside<std::thread::id> dropped(
            [&] {
                ++runs;
                return std::this_thread::get_id();
            },
            false);
    }
    Beside<std::thread::id> kept(
        [&] {
            ++runs;
            return std::this_thread::get_id();
        },
        false);
    // Had it been offered, a worker would take it before the loop offered after it, which ends
    // once every worker has joined it.
    std::atomic<std::size_t> joined{0};
    run_in_parallel(worker_count(), [&](std::size_t) {
        ++joined;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (joined.load() < worker_count() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    });
    ASSERT_EQ(joined.load(), worker_count());
    EXPECT_EQ(runs.load(), 0);
    EXPECT_EQ(kept.get(), caller);
    EXPECT_EQ(runs.load(), 1);

    // Offered while every worker is held by a loop of another thread: the caller works it.
    std::atomic<bool> release{false};
    std::atomic<std::size_t> held{0};
    std::thread holder([&] {
        run_in_parallel(worker_count(), [&](std::size_t) {
            ++held;
            while (!release.load()) std::this_thread::yield();
        });
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (held.load() < worker_count() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    Beside<std::thread::id> busy([] { return std::this_thread::get_id(); }, true);
    EXPECT_EQ(busy.get(), caller);
    release = true;
    holder.join();
}

TEST(Workers, WorkBesideRethrowsItsFailureAndHearsTheCallersStop) {
    for (const bool offered : {true, false}) {
        Beside<int> failing([]() -> int { throw std::runtime_error("no value"); }, offered);
        EXPECT_THROW(failing.get(), std::runtime_error) << offered;

        std::atomic<bool> stop{true};
        set_thread_stop_flag(&stop);
        Beside<int> stopped(
            [] {
                check_stop_flag();
                return 1;
            },
            offered);
        set_thread_stop_flag(nullptr);
        EXPECT_THROW(stopped.get(), ExitThread) << offered;
    }
}

TEST(Workers, OnlyTheProcessorsTheThreadMayUseAreCounted) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::size_t pinned = usable_processors();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(pinned, 1u);
    EXPECT_EQ(usable_processors(), static_cast<std::size_t>(CPU_COUNT(&all)));
}

namespace {

// Read in one piece: a listing of the process's threads can miss some while others end.
std::size_t thread_count() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoul(line.substr(8));
    return 0;
}

// Waits until the process runs `count` threads, for at most half a minute; returns the last count.
std::size_t settle_to(std::size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::size_t now = thread_count();
    while (now != count && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = thread_count();
    }
    return now;
}

}  // namespace

TEST(Workers, IdleWorkersEndAndComeBackForTheNextLoop) {
    if (worker_count() < 2) GTEST_SKIP() << "no workers on a single processor";
    const std::size_t alone = settle_to(1);
    for (int round = 0; round < 2; ++round) {
        std::atomic<std::size_t> held{0};
        std::atomic<std::size_t> during{0};
        const auto squares = in_parallel(worker_count(), [&](std::size_t k) {
            // Every task waits for the others, so that each runs on a thread of its own.
            ++held;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (held.load() < worker_count() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
            // The first to look sees every thread: none ends before its own task is done.
            const std::size_t seen = thread_count();
            for (std::size_t was = during.load(); was < seen && !during.compare_exchange_weak(was, seen);) {}
            return k * k;
        });
        for (std::size_t k = 0; k < squares.size(); ++k) ASSERT_EQ(squares[k], k * k);
        EXPECT_GE(during.load(), alone + worker_count() - 1) << round;
        EXPECT_EQ(settle_to(alone), alone) << round;
    }
}

namespace {

// Each thread's state letter ('R' running, 'S' asleep, ...), by thread id.
std::map<std::string, char> states_by_thread() {
    std::map<std::string, char> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the name, which is in parentheses and may hold anything.
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size())
            out[task.path().filename().string()] = line[close + 2];
    }
    return out;
}

// Waits until every worker waits for a loop and every thread but this one is asleep; whether
// that came within ten seconds.
bool workers_asleep() {
    const std::string self = std::to_string(::gettid());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const WorkerCensus census = worker_census();
        bool asleep = census.waiting == census.live;
        if (asleep)
            for (const auto& [thread, state] : states_by_thread())
                if (thread != self && state != 'S') asleep = false;
        if (asleep) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Each thread's count of the times it went to sleep of itself, by thread id.
std::map<std::string, long> sleeps_by_thread() {
    std::map<std::string, long> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                out[task.path().filename().string()] = std::stol(line.substr(24));
    }
    return out;
}

}  // namespace

TEST(Workers, ALoopWakesNoMoreWorkersThanItHasTasksBeyondTheCallers) {
    // Three workers, whatever the processors: enough to tell one woken from all.
    const WorkerCountForTests four(4);
    // Every worker is started and then left asleep.
    std::atomic<std::size_t> held{0};
    run_in_parallel(worker_count(), [&](std::size_t) {
        ++held;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (held.load() < worker_count() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    });
    ASSERT_TRUE(workers_asleep());
    const auto before = sleeps_by_thread();
    // Each task waits for the other, so the second runs on one worker while the caller holds the first.
    std::atomic<std::size_t> started{0};
    run_in_parallel(2, [&](std::size_t) {
        ++started;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (started.load() < 2 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    });
    ASSERT_EQ(started.load(), 2u);
    const auto after = sleeps_by_thread();
    std::size_t woken = 0;
    for (const auto& [thread, count] : after)
        if (auto was = before.find(thread); was != before.end() && count != was->second) ++woken;
    // The worker that took the second task, and the caller if it slept while that finished.
    EXPECT_LE(woken, 2u);
}
