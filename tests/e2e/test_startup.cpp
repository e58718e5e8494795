// Start-up of the built program as Inkscape runs it.

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/e2e/sandbox.h"

namespace fs = std::filesystem;
using korvanell::ProcessResult;

namespace {

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Sandbox : korvanell_e2e::Sandbox {
    Sandbox() : korvanell_e2e::Sandbox("startup") {}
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
