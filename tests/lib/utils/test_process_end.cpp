#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "lib/utils/process_end.h"

namespace korvanell {
namespace {

TEST(ProcessEndDeathTest, ADetachedThreadEndsTheProcessWithoutStaticDestructors) {
    // Without a detached thread the status comes back and the process ends as usual, its
    // static objects destroyed; with one it ends at once, after the messages are out.
    const auto end_with = [](bool detached) {
        static struct Noisy {
            ~Noisy() { std::fputs(" destroyed", stderr); }
        } noisy;
        (void)noisy;
        std::fputs("message", stderr);
        if (detached) note_detached_thread();
        std::exit(finish_process(3));
    };
    EXPECT_EXIT(end_with(false), ::testing::ExitedWithCode(3), "^message destroyed$");
    EXPECT_EXIT(end_with(true), ::testing::ExitedWithCode(3), "^message$");
}

}  // namespace
}  // namespace korvanell
