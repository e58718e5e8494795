#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "host/extension.h"
#include "lib/utils/io.h"
#include "tests/lib/support.h"

namespace korvanell {
namespace {

void write_fd(int fd, const char* text) { [[maybe_unused]] auto n = ::write(fd, text, std::strlen(text)); }

// One standard stream as the redirection sees it: the descriptor, the saving object, the
// program's own way to write to it (and what that adds to each text) and the C and C++
// streams that write straight to it.
struct StreamCase {
    const char* name;
    int fd;
    std::function<std::unique_ptr<SavedStream>()> save;
    std::function<void(const std::string&)> program_write;
    std::string added;
    std::function<std::ostream*()> program_stream;
    FILE* c_stream;
    std::ostream& cpp_stream;
};

std::vector<StreamCase> stream_cases() {
    return {
        {"standard output", 1, [] { return std::make_unique<SavedStdout>(); },
         [](const std::string& text) { host::write_output(text); }, "",
         [] {
             std::ostream* current = host::set_output_stream(nullptr);
             host::set_output_stream(current);
             return current;
         },
         stdout, std::cout},
        {"standard error", 2, [] { return std::make_unique<SavedStderr>(); },
         [](const std::string& text) { host::errormsg(text); }, "\n", [] { return &host::error_stream(); }, stderr,
         std::cerr},
    };
}

TEST(SavedStreams, DirectWritesAreLostAndTheProgramsTextFollowsOnRestore) {
    for (const StreamCase& c : stream_cases()) {
        test::CaptureDescriptor capture(c.fd);
        std::ostream* before = c.program_stream();
        auto saved = c.save();
        write_fd(c.fd, "from a library\n");
        std::fprintf(c.c_stream, "from C stdio\n");
        c.cpp_stream << "from the C++ stream\n";
        c.program_write(std::string("first\0bytes\n", 12));
        c.program_write("second\n");
        const std::string collected = saved->collected();
        saved->restore();
        saved->restore();  // runs once
        c.program_write("after\n");
        // Checked once the descriptor is back, where a failure's report can be seen.
        const std::string written = capture.finish();
        const std::string expected = std::string("first\0bytes\n", 12) + c.added + "second\n" + c.added;
        EXPECT_EQ(collected, expected) << c.name;
        EXPECT_EQ(written, expected + "after\n" + c.added) << c.name;
        EXPECT_EQ(c.program_stream(), before) << c.name;
    }
}

TEST(SavedStreams, EndingTheScopeRestores) {
    for (const StreamCase& c : stream_cases()) {
        test::CaptureDescriptor capture(c.fd);
        {
            auto saved = c.save();
            c.program_write("kept\n");
        }
        EXPECT_NE(capture.finish().find("kept\n"), std::string::npos) << c.name;
    }
}

}  // namespace
}  // namespace korvanell
