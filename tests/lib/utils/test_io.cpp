#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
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
    // Runs the body while the stream is saved, and restores afterwards.
    std::function<void(const std::function<void(SavedStream&)>&)> while_saved;
    std::function<void(const std::string&)> program_write;
    std::string added;
    std::function<std::ostream*()> program_stream;
    FILE* c_stream;
    std::ostream& cpp_stream;
};

std::vector<StreamCase> stream_cases() {
    return {
        {"standard output", 1,
         [](const auto& body) {
             SavedStdout saved;
             body(saved);
         },
         [](const std::string& text) { host::write_output(text); }, "",
         [] {
             std::ostream* current = host::set_output_stream(nullptr);
             host::set_output_stream(current);
             return current;
         },
         stdout, std::cout},
        {"standard error", 2,
         [](const auto& body) {
             SavedStderr saved;
             body(saved);
         },
         [](const std::string& text) { host::errormsg(text); }, "\n", [] { return &host::error_stream(); }, stderr,
         std::cerr},
    };
}

TEST(SavedStreams, DirectWritesAreLostAndTheProgramsTextFollowsOnRestore) {
    for (const StreamCase& c : stream_cases()) {
        test::CaptureDescriptor capture(c.fd);
        std::ostream* before = c.program_stream();
        std::string collected;
        c.while_saved([&](SavedStream& saved) {
            write_fd(c.fd, "from a library\n");
            std::fprintf(c.c_stream, "from C stdio\n");
            c.cpp_stream << "from the C++ stream\n";
            c.program_write(std::string("first\0bytes\n", 12));
            c.program_write("second\n");
            collected = saved.collected();
            saved.restore();
            saved.restore();  // runs once
            c.program_write("after\n");
        });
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
        c.while_saved([&](SavedStream&) { c.program_write("kept\n"); });
        EXPECT_NE(capture.finish().find("kept\n"), std::string::npos) << c.name;
    }
}

}  // namespace
}  // namespace korvanell
