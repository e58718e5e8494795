#pragma once
// A private folder per test with its own HOME (settings, cache), and a way to run the built
// program in it the way the editor does: arguments in, stdout bytes, stderr text and status out.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lib/utils/env.h"
#include "lib/utils/process.h"

namespace korvanell_e2e {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The executable `name` on PATH, or an empty path when there is none.
inline fs::path find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        if (dir.empty()) continue;
        const fs::path candidate = fs::path(dir) / name;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Runs `python` (a python3) to unpack `archive` into `into` after the archive's integrity test,
// failing unless every member is stored uncompressed; the members' names, a line each, on
// standard output.
inline korvanell::ProcessResult unzip_stored(const fs::path& python, const fs::path& archive, const fs::path& into) {
    const char* script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist():\n"
        "    assert i.compress_type == 0\n"
        "    print(i.filename)\n"
        "    open(sys.argv[2] + '/' + i.filename, 'wb').write(z.read(i))\n";
    return korvanell::run_process({python.string(), "-c", script, archive.string(), into.string()});
}

// The editor on PATH, or an empty path when it is not installed.
inline fs::path find_editor() { return find_program("inkscape"); }

struct Sandbox {
    fs::path root;

    explicit Sandbox(const std::string& tag) {
        root = fs::temp_directory_path() / ("korvanell_e2e_" + tag + "_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "home");
    }
    ~Sandbox() { fs::remove_all(root); }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    std::string write(const std::string& name, const std::string& bytes) const {
        const fs::path p = root / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }

    // A copy of the program outside any build tree, so that it runs as the installed program.
    fs::path installed_program() const {
        const fs::path bin = root / "install" / "bin";
        fs::create_directories(bin);
        const fs::path program = bin / "korvanell";
        std::error_code ec;
        fs::create_hard_link(KORVANELL_BINARY, program, ec);
        if (ec) fs::copy_file(KORVANELL_BINARY, program, fs::copy_options::overwrite_existing);
        return program;
    }

    // A copy of the program in a build tree of its own (a CMakeCache.txt above it, naming this
    // source tree), so that it runs as a development run with the DEBUG.toml written beside it.
    fs::path development_program(const std::string& debug_toml) const {
        const fs::path bin = root / "build" / "bin";
        fs::create_directories(bin);
        std::ofstream(root / "build" / "CMakeCache.txt") << "CMAKE_HOME_DIRECTORY:INTERNAL=" KORVANELL_SOURCE_DIR "\n";
        std::ofstream(bin / "DEBUG.toml") << debug_toml;
        const fs::path program = bin / "korvanell";
        std::error_code ec;
        fs::create_hard_link(KORVANELL_BINARY, program, ec);
        if (ec) fs::copy_file(KORVANELL_BINARY, program, fs::copy_options::overwrite_existing);
        return program;
    }

    korvanell::ProcessResult run(const fs::path& program, std::vector<std::string> args,
                                 const std::vector<std::pair<std::string, std::string>>& extra_env = {}) const {
        std::vector<std::string> env;
        for (auto& e : korvanell::environment_copy()) {
            bool drop = false;
            for (const char* prefix :
                 {"HOME=", "XDG_CONFIG_HOME=", "KORVANELL_", "DOCUMENT_PATH=", "INKSCAPE_PROFILE_DIR=",
                  // no display: a question window would wait for a click
                  "DISPLAY=", "WAYLAND_DISPLAY="})
                drop = drop || e.rfind(prefix, 0) == 0;
            // A variable the test sets replaces the inherited one (the first of two would win).
            for (const auto& [k, v] : extra_env) drop = drop || e.rfind(k + "=", 0) == 0;
            if (!drop) env.push_back(e);
        }
        env.push_back("HOME=" + (root / "home").string());
        for (const auto& [k, v] : extra_env) env.push_back(k + "=" + v);
        args.insert(args.begin(), program.string());
        korvanell::ProcessOptions options;
        options.environment = env;
        return korvanell::run_process(args, options);
    }

    korvanell::ProcessResult run(std::vector<std::string> args) const { return run(KORVANELL_BINARY, std::move(args)); }
};

}  // namespace korvanell_e2e
