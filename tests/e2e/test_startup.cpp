// Start-up of the built program as Inkscape runs it.

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "lib/utils/env.h"
#include "lib/utils/process.h"

namespace fs = std::filesystem;
using korvanell::ProcessResult;

namespace {

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A private folder with a HOME for the run and, when asked, a copy of the program outside
// any build tree (so that it runs as the installed program).
struct Sandbox {
    fs::path root;
    explicit Sandbox() {
        root = fs::temp_directory_path() / ("korvanell_e2e_startup_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "home");
    }
    ~Sandbox() { fs::remove_all(root); }

    fs::path installed_program() {
        const fs::path bin = root / "install" / "bin";
        fs::create_directories(bin);
        const fs::path program = bin / "korvanell";
        std::error_code ec;
        fs::create_hard_link(KORVANELL_BINARY, program, ec);
        if (ec) fs::copy_file(KORVANELL_BINARY, program, fs::copy_options::overwrite_existing);
        return program;
    }

    ProcessResult run(const fs::path& program, std::vector<std::string> args,
                      const std::vector<std::pair<std::string, std::string>>& extra_env = {}) {
        std::vector<std::string> env;
        for (auto& e : korvanell::environment_copy()) {
            for (const char* drop : {"HOME=", "XDG_CONFIG_HOME=", "KORVANELL_", "DOCUMENT_PATH="}) {
                if (e.rfind(drop, 0) == 0) e.clear();
            }
            if (!e.empty()) env.push_back(e);
        }
        env.push_back("HOME=" + (root / "home").string());
        for (const auto& [k, v] : extra_env) env.push_back(k + "=" + v);
        args.insert(args.begin(), program.string());
        korvanell::ProcessOptions options;
        options.environment = env;
        return korvanell::run_process(args, options);
    }
};

}  // namespace

TEST(StartupE2E, NoArgumentsExplainsHowToRunTheProgram) {
    Sandbox s;
    const auto r = s.run(KORVANELL_BINARY, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stderr_bytes,
              "No arguments given, exiting!\n\nKorvanell is an Inkscape extension.\n\n"
              "Please enter arguments or run Korvanell through the Inkscape extensions menu.\n");
    EXPECT_EQ(r.stdout_bytes, "");
}

TEST(StartupE2E, UnknownOrMissingCommandWritesNothingToStandardOutput) {
    Sandbox s;
    const fs::path doc = s.root / "x.svg";
    std::ofstream(doc) << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--extension=no_such", doc.string()}, {doc.string()}, {"--extension"}}) {
        const auto r = s.run(KORVANELL_BINARY, args);
        EXPECT_EQ(r.status, 1) << args.front();
        EXPECT_EQ(r.stdout_bytes, "") << args.front();
        EXPECT_NE(r.stderr_bytes.find("ERROR: "), std::string::npos) << r.stderr_bytes;
    }
}

TEST(StartupE2E, HelpPrintsUsage) {
    Sandbox s;
    const auto r = s.run(KORVANELL_BINARY, {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdout_bytes.rfind("usage: korvanell --extension=NAME", 0), 0u) << r.stdout_bytes;
}

TEST(StartupE2E, OldDebugIniStopsEveryRun) {
    Sandbox s;
    const fs::path program = s.installed_program();
    std::ofstream(program.parent_path() / "DEBUG.ini") << "[DEBUG]\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--extension=no_such", "x.svg"}}) {
        const auto r = s.run(program, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.stderr_bytes, "ERROR: old DEBUG.ini exists, please reformat it to DEBUG.toml and remove DEBUG.ini file\n");
        EXPECT_EQ(r.stdout_bytes, "");
    }
}

TEST(StartupE2E, InstalledProgramLogsOnlyWhenBothVariablesAskForIt) {
    Sandbox s;
    const fs::path program = s.installed_program();
    const fs::path doc = s.root / "design.svg";
    const fs::path log = s.root / "design.korvanell.log";
    struct Case {
        std::vector<std::pair<std::string, std::string>> env;
        bool expect_log;
    };
    const std::vector<Case> cases = {
        {{{"KORVANELL_LOGLEVEL", "info"}, {"DOCUMENT_PATH", doc.string()}}, true},
        {{{"KORVANELL_LOGLEVEL", "info"}}, false},
        {{{"DOCUMENT_PATH", doc.string()}}, false},
        {{{"KORVANELL_LOGLEVEL", "verbose"}, {"DOCUMENT_PATH", doc.string()}}, false},
    };
    for (const auto& c : cases) {
        fs::remove(log);
        s.run(program, {"--extension=no_such", doc.string()}, c.env);
        EXPECT_EQ(fs::exists(log), c.expect_log) << c.env.size();
        if (c.expect_log) EXPECT_NE(read(log).find("Running as frozen: True"), std::string::npos);
    }
    // Nothing is written beside the installed program itself.
    EXPECT_FALSE(fs::exists(program.parent_path() / "korvanell.log"));
}
