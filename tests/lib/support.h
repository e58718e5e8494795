#pragma once
// Shared test helpers for code that reports through the program's error stream or ends the
// run with an exit status.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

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
