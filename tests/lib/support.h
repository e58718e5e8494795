#pragma once
// Shared test helpers for code that reports through the program's error stream or ends the
// run with an exit status.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "host/extension.h"
#include "lib/exceptions.h"

namespace korvanell::test {

// Collects what the code writes to the program's error stream while it lives.
class Messages {
public:
    Messages() { previous_ = host::set_error_stream(&out_); }
    ~Messages() { host::set_error_stream(previous_); }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;
    std::string text() const { return out_.str(); }

private:
    std::ostringstream out_;
    std::ostream* previous_;
};

// The status `fn` asks the process to end with; -1 when it returns normally.
inline int exit_status(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const SystemExit& e) {
        return e.status;
    }
    return -1;
}

// No display while it lives, as where nobody can see a window; afterwards the display
// variables are as they were, so that later tests of the program see the environment they
// started with.
class NoDisplay {
public:
    NoDisplay() {
        for (Variable& v : variables_) {
            if (const char* value = std::getenv(v.name)) v.saved = value;
            ::unsetenv(v.name);
        }
    }
    ~NoDisplay() {
        for (const Variable& v : variables_) {
            if (v.saved)
                ::setenv(v.name, v.saved->c_str(), 1);
            else
                ::unsetenv(v.name);
        }
    }
    NoDisplay(const NoDisplay&) = delete;
    NoDisplay& operator=(const NoDisplay&) = delete;

private:
    struct Variable {
        const char* name;
        std::optional<std::string> saved;
    };
    Variable variables_[2] = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
};

// The metadata of a saved design, laid out as the editor saves it, with the version and the
// lengths; `min_satin_width` in millimetres, or empty for a document without it, which reading
// fills in.
inline std::string saved_metadata(const std::string& min_satin_width = "0.3") {
    std::string metadata = R"(  <metadata>
    <korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version>
    <korvanell:min_stitch_len_mm>0.1</korvanell:min_stitch_len_mm>
    <korvanell:collapse_len_mm>3.0</korvanell:collapse_len_mm>
)";
    if (!min_satin_width.empty())
        metadata +=
            "    <korvanell:min_satin_stroke_width_mm>" + min_satin_width + "</korvanell:min_satin_stroke_width_mm>\n";
    return metadata + "  </metadata>\n";
}

// The bytes of a file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the process has ended (gone, or a zombie waiting for its parent), asked again and
// again for up to half a minute.
inline bool process_ends(pid_t pid) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const auto state = line.find(") ");
        if (state != std::string::npos && line.compare(state + 2, 1, "Z") == 0) return true;
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Sends a standard descriptor (1 or 2) into a file while it lives, below whatever the code
// does with it, and hands back what arrived there.
class CaptureDescriptor {
public:
    explicit CaptureDescriptor(int fd) : fd_(fd) {
        file_ = std::filesystem::temp_directory_path() /
                ("korvanell_fd" + std::to_string(fd) + "_" + std::to_string(::getpid()) + ".txt");
        flush();
        saved_ = ::dup(fd_);
        const int file = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, fd_);
        ::close(file);
    }
    ~CaptureDescriptor() {
        if (saved_ >= 0) finish();
    }
    CaptureDescriptor(const CaptureDescriptor&) = delete;
    CaptureDescriptor& operator=(const CaptureDescriptor&) = delete;

    // Puts the descriptor back; what arrived while captured.
    std::string finish() {
        flush();
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
        std::string text = read_file(file_);
        std::filesystem::remove(file_);
        return text;
    }

private:
    static void flush() {
        std::cout.flush();
        std::fflush(stdout);
        std::cerr.flush();
        std::fflush(stderr);
    }
    int fd_;
    int saved_ = -1;
    std::filesystem::path file_;
};

// A folder of its own per test, removed afterwards.
class TempDir {
public:
    explicit TempDir(const std::string& tag) {
        path_ =
            std::filesystem::temp_directory_path() / ("korvanell-" + tag + "-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string p = file(name);
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace korvanell::test
