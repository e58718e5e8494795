// Start-up of the built program as Inkscape runs it.

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "lib/window_module.h"
#include "tests/e2e/sandbox.h"

namespace fs = std::filesystem;
using korvanell::ProcessResult;

namespace {

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct StartupSandbox : korvanell_e2e::Sandbox {
    StartupSandbox() : korvanell_e2e::Sandbox("startup") {}

    // The program's run with the dynamic loader's report of every library it loaded, at
    // start or later, written to files of its own (the program silences descriptor 2 while
    // a command runs).
    std::string loaded_libraries(const std::vector<std::string>& args,
                                 std::vector<std::pair<std::string, std::string>> env = {}) const {
        const fs::path dir = root / "loader";
        fs::create_directories(dir);
        env.emplace_back("LD_DEBUG", "libs");
        env.emplace_back("LD_DEBUG_OUTPUT", (dir / "libs").string());
        const ProcessResult r = run(KORVANELL_BINARY, args, env);
        EXPECT_EQ(r.status, 0) << r.stderr_bytes;
        std::string report;
        for (const auto& file : fs::directory_iterator(dir)) report += read(file.path());
        fs::remove_all(dir);
        return report;
    }
};

// A display that cannot be opened: whatever tries to open a window fails quickly and
// visibly instead of waiting for a click.
const std::pair<std::string, std::string> UNUSABLE_DISPLAY{"DISPLAY", ":4711"};

}  // namespace

TEST(StartupE2E, NoArgumentsExplainsHowToRunTheProgram) {
    StartupSandbox s;
    const auto r = s.run(KORVANELL_BINARY, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stderr_bytes,
              "No arguments given, exiting!\n\nKorvanell is an Inkscape extension.\n\n"
              "Please enter arguments or run Korvanell through the Inkscape extensions menu.\n");
    EXPECT_EQ(r.stdout_bytes, "");
}

TEST(StartupE2E, UnknownOrMissingCommandWritesNothingToStandardOutput) {
    StartupSandbox s;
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
    StartupSandbox s;
    const auto r = s.run(KORVANELL_BINARY, {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdout_bytes.rfind("usage: korvanell --extension=NAME", 0), 0u) << r.stdout_bytes;
}

TEST(StartupE2E, OldDebugIniStopsEveryRun) {
    StartupSandbox s;
    const fs::path program = s.installed_program();
    std::ofstream(program.parent_path() / "DEBUG.ini") << "[DEBUG]\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--extension=no_such", "x.svg"}}) {
        const auto r = s.run(program, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.stderr_bytes,
                  "ERROR: old DEBUG.ini exists, please reformat it to DEBUG.toml and remove DEBUG.ini file\n");
        EXPECT_EQ(r.stdout_bytes, "");
    }
}

TEST(StartupE2E, InstalledProgramLogsOnlyWhenBothVariablesAskForIt) {
    StartupSandbox s;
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
        if (c.expect_log) {
            EXPECT_NE(read(log).find("Running as frozen: True"), std::string::npos);
        }
    }
    // Nothing is written beside the installed program itself.
    EXPECT_FALSE(fs::exists(program.parent_path() / "korvanell.log"));
}

TEST(StartupE2E, HeadlessCommandsLoadNoWindowToolkit) {
    StartupSandbox s;
    const std::string example = std::string(KORVANELL_SOURCE_DIR) + "/examples/flower.svg";
    const std::string empty = s.write("empty.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    for (const std::string& doc : {example, empty}) {
        // A display is named, so only the command itself decides whether windows load.
        const std::string libs = s.loaded_libraries({"--extension=output", "--format=dst", doc}, {UNUSABLE_DISPLAY});
        // The report is there: the document library was loaded.
        EXPECT_NE(libs.find("libxml2"), std::string::npos) << doc;
        for (const std::string_view toolkit : {std::string_view("libwx"), std::string_view("libgtk"),
                                               std::string_view("libgdk"), korvanell::WINDOW_MODULE_FILE})
            EXPECT_EQ(libs.find(toolkit), std::string::npos) << doc << " loaded " << toolkit;
        // Nor the image library: it comes with the image decoder module, on the first decode.
        EXPECT_EQ(libs.find("libGraphicsMagick"), std::string::npos) << doc;
        // Nor the HTTP library: it comes with the print server module, for the print command only.
        EXPECT_EQ(libs.find("libcpp-httplib"), std::string::npos) << doc;
        EXPECT_EQ(libs.find("korvanell_print_server"), std::string::npos) << doc;
    }
}

TEST(StartupE2E, WindowsNeedTheirModuleAndADisplayButNeverCrashWithout) {
    StartupSandbox s;
    const fs::path program = s.installed_program();
    const fs::path module = program.parent_path() / korvanell::WINDOW_MODULE_FILE;
    const std::string message =
        "No arguments given, exiting!\n\nKorvanell is an Inkscape extension.\n\n"
        "Please enter arguments or run Korvanell through the Inkscape extensions menu.\n";
    // No arguments to the installed program: the error box falls back to standard error
    // when the module is missing and when the display cannot be opened.
    for (const bool with_module : {false, true}) {
        if (with_module)
            fs::copy_file(fs::path(KORVANELL_BINARY).parent_path() / korvanell::WINDOW_MODULE_FILE, module);
        const auto r = s.run(program, {}, {UNUSABLE_DISPLAY});
        EXPECT_EQ(r.status, 1) << with_module;
        EXPECT_NE(r.stderr_bytes.find(message), std::string::npos) << with_module << ": " << r.stderr_bytes;
        EXPECT_EQ(r.stdout_bytes, "");
    }

    // An unversioned design asks before it is updated. Without the module nobody can be
    // asked: the command stops with a clear message instead of updating unasked.
    fs::remove(module);
    const std::string unversioned = s.write("old.svg",
                                            "<svg xmlns='http://www.w3.org/2000/svg'><path id='p' d='M0 0 L1 1' "
                                            "embroider_max_stitch_length_mm='2.5'/></svg>");
    const auto r = s.run(program, {"--extension=update_svg", unversioned}, {UNUSABLE_DISPLAY});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdout_bytes, "");
    EXPECT_NE(r.stderr_bytes.find("window module " + module.string() + " is missing"), std::string::npos)
        << r.stderr_bytes;
}

// A document that draws nothing has no stored design: its export leaves the stitch cache
// unopened, and a design that draws opens it.
TEST(StartupE2E, ExportOfADocumentThatDrawsNothingOpensNoStitchCache) {
    StartupSandbox s;
    const fs::path cache = s.root / "home" / ".config" / "korvanell" / "cache" / "stitch_plan" / "cache.db";
    const std::string empty = s.write("empty.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><g/></svg>");
    const ProcessResult nothing = s.run({"--extension=output", "--format=dst", empty});
    EXPECT_EQ(nothing.status, 0) << nothing.stderr_bytes;
    EXPECT_NE(nothing.stderr_bytes.find("no objects"), std::string::npos) << nothing.stderr_bytes;
    EXPECT_FALSE(fs::exists(cache));

    const ProcessResult drawn =
        s.run({"--extension=output", "--format=dst", std::string(KORVANELL_SOURCE_DIR) + "/examples/flower.svg"});
    EXPECT_EQ(drawn.status, 0) << drawn.stderr_bytes;
    EXPECT_FALSE(drawn.stdout_bytes.empty());
    EXPECT_TRUE(fs::exists(cache));
}

// A user's mistake is the user's to put right: a missing document, an option the command cannot
// take, a program copied away from its installation folder. Each ends the run with one plain
// sentence and status 1, and writes nothing that the editor would put in place of the document;
// none ends in the error report meant for faults of the program.
TEST(StartupE2E, UserMistakesGetOnePlainSentenceAndStatusOne) {
    StartupSandbox s;
    const std::string head =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
        "xmlns:korvanell='http://korvanell.org/namespace' width='100mm' height='100mm' viewBox='0 0 100 100'>"
        "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
        "<g id='layer' inkscape:groupmode='layer' transform='rotate(30 50 50)'>";
    // A 20 x 5 mm bar, and a 30 mm square in meander fill.
    const std::string bar = s.write(
        "bar.svg",
        head + "<path id='bar' inkscape:label='Bar' d='M 10,10 H 30 V 15 H 10 Z' style='fill:#123456'/></g></svg>");
    const std::string meander =
        s.write("meander.svg", head +
                                   "<rect id='m' x='10' y='10' width='30' height='30' style='fill:#008000' "
                                   "korvanell:fill_method='meander_fill'/></g></svg>");
    const std::string missing = (s.root / "missing.svg").string();
    const fs::path copy = s.installed_program();
    const std::string installation = copy.parent_path().parent_path().string();
    const fs::path built = KORVANELL_BINARY;

    const struct {
        fs::path program;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {built, {"--extension=flip", missing}, "The file \"" + missing + "\" does not exist."},
        {built, {"--extension=output", "--format=dst", missing}, "The file \"" + missing + "\" does not exist."},
        {built,
         {"--extension=density_map", "--density-radius-red=abc", bar},
         "Invalid option --density-radius-red=abc: expected a number from 0.01 to 100"},
        {built,
         {"--extension=output", "--format=pes", "--version=9", bar},
         "PES files are written in version 1, 6, 1t or 6t, not 9"},
        {built,
         {"--extension=output", "--format=dst", "--max_stitch=0", bar},
         "The setting max_stitch must be a number greater than 0."},
        {built,
         {"--extension=outline", "--id=bar", "--buffer=1e9", bar},
         "Invalid option --buffer=1e9: expected a number up to 100"},
        {built,
         {"--extension=png_simple", "--line_width=1e9", bar},
         "Invalid option --line_width=1e9: expected a number from 0 to 10"},
        {built,
         {"--extension=fill_to_stroke", "--id=bar", "--keep_original=yes", bar},
         "Invalid option --keep_original=yes: expected true or false"},
        {copy,
         {"--extension=object_commands", "--trim=true", "--id=bar", bar},
         "Korvanell cannot find symbols/korvanell.svg in its installation folder " + installation +
             "; please install Korvanell again."},
        {copy,
         {"--extension=troubleshoot", bar},
         "Korvanell cannot find symbols/korvanell.svg in its installation folder " + installation +
             "; please install Korvanell again."},
        {copy,
         {"--extension=output", "--format=dst", meander},
         "Korvanell cannot find tiles in its installation folder " + installation +
             "; please install Korvanell again."},
    };
    for (const auto& c : cases) {
        const ProcessResult r = s.run(c.program, c.args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.stdout_bytes, "") << c.args[0];
        EXPECT_EQ(r.stderr_bytes, c.message + "\n") << c.args[0];
    }
}
