// Select elements: the elements the options choose, handed to the selection script through
// a stand-in interpreter that records how it was run.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "lib/extensions/inspect/select_elements.h"
#include "lib/utils/paths.h"
#include "lib/utils/system_exit.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;
using test::run_command;
using test::svg_document;

// A script standing in for the interpreter: each run appends its folder, its arguments (one
// per line) and "end" to the record, and writes noise on both outputs.
struct FakeInterpreter {
    fs::path dir;
    fs::path program;
    fs::path record;

    FakeInterpreter() {
        // The process id and test name keep test programs that run at the same time out of each
        // other's folders. A folder left by an earlier run is removed first, since the record is
        // only ever appended to.
        dir = fs::temp_directory_path() / ("korvanell_select_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        program = dir / "interpreter";
        record = dir / "record";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before it can be run. The record's path is written into the script, which keeps
        // it independent of the folder the script is started in.
        std::ofstream(program) << "#!/bin/sh\n{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo end; } "
                                  ">> '"
                               << record.string() << "'\necho noise; echo noise >&2\n";
        // A newly written file is not executable, and without this the system would refuse to
        // start it.
        fs::permissions(program, fs::perms::owner_all);
    }
    ~FakeInterpreter() { fs::remove_all(dir); }

    // If the script never ran there is no record; reading then fails at once and the result is
    // empty.
    std::vector<std::string> lines() const {
        std::ifstream in(record);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // The ids of the one run, as a set; fails the test unless there was exactly one run.
    std::multiset<std::string> ids() const {
        // One run leaves four lines: the folder, the script name, the joined ids and the end mark.
        // More or fewer means the interpreter ran several times, not at all, or with other
        // arguments.
        const auto got = lines();
        EXPECT_EQ(got.size(), 4u) << "one run with two arguments";
        if (got.size() != 4u) return {};
        std::multiset<std::string> out;
        // The ids arrive as one argument joined by commas. An empty argument gives an empty set,
        // which differs from no run at all, because the four lines are still required.
        std::stringstream joined(got[2]);
        for (std::string id; std::getline(joined, id, ',');) out.insert(id);
        return out;
    }
};

std::multiset<std::string> select(const std::string& body, std::vector<std::string> args) {
    FakeInterpreter fake;
    args.push_back("--interpreter-path=" + fake.program.string());
    run_command<SelectElements>(svg_document(body), args);
    return fake.ids();
}

// Attribute pieces for the test documents. RUNNING has no space at its end, so attributes added
// after it must start with one, while SATIN and SQUARE_FILL bring their own. RUNGS has the two
// rails of RAILS plus two short lines that cross both.
const std::string RUNNING = "style='fill:none;stroke:#000' d='M 0,0 h 20'";
const std::string SATIN = "style='fill:none;stroke:#000' korvanell:satin_column='True' ";
const std::string RAILS = "d='M 0,0 L 50,0 M 0,10 L 50,10'";
const std::string RUNGS = "d='M 0,0 L 50,0 M 0,10 L 50,10 M 10,-2 L 10,12 M 40,-2 L 40,12'";
const std::string SQUARE_FILL = "d='M 0,0 h 30 v 30 h -30 Z' style='fill:#f00' ";

TEST(SelectElements, TheOptionsChooseTheElements) {
    // An underpath or top path is recognised in two ways, by an id such as underpath_12 or
    // autorun3 or by its path_type attribute; each running stitch condition expects one of either
    // kind. Paths with bean repeats are left out of the plain running stitch results.
    const std::string strokes =
        "<path id='plain' " + RUNNING + "/><path id='underpath_12' " + RUNNING + "/>" + "<path id='r2' " + RUNNING +
        " korvanell:path_type='redwork-underpath'/><path id='autorun3' " + RUNNING + "/><path id='t' " + RUNNING +
        " korvanell:path_type='autorun-top'/><path id='autosatinrun1' " + RUNNING + "/><path id='s' " + RUNNING +
        " korvanell:path_type='satin-underpath'/><path id='bean1' " + RUNNING +
        " korvanell:bean_stitch_repeats='1'/><path id='bean00' " + RUNNING +
        " korvanell:bean_stitch_repeats='0 0'/><path id='ripple' " + RUNNING +
        " korvanell:stroke_method='ripple_stitch'/><path id='zz' " + RUNNING +
        " korvanell:stroke_method='zigzag_stitch'/><path id='man' " + RUNNING +
        " korvanell:stroke_method='manual_stitch'/>";
    // Each satin covers one underlay choice: rails has contour, rungs has zigzag, center has the
    // centre walk, and bare switches all three off. The satin e uses another method and must
    // appear only when that method is asked for.
    const std::string satins = "<path id='rails' " + SATIN + RAILS +
                               " korvanell:contour_underlay='true'/><path id='rungs' " + SATIN + RUNGS +
                               " korvanell:zigzag_underlay='true'/><path id='bare' " + SATIN + RAILS +
                               " korvanell:center_walk_underlay='false' korvanell:contour_underlay='false' "
                               "korvanell:zigzag_underlay='false'/><path id='center' " +
                               SATIN + RAILS + " korvanell:center_walk_underlay='true'/><path id='e' " + SATIN + RAILS +
                               " korvanell:satin_method='e_stitch'/>";
    // The first fill does not mention its underlay and still counts as having one. Only the
    // explicit false of the second makes it match the choice without underlay.
    const std::string fills = "<path id='tatami' " + SQUARE_FILL +
                              "korvanell:fill_method='tatami_fill'/><path id='nounder' " + SQUARE_FILL +
                              "korvanell:fill_method='tatami_fill' korvanell:fill_underlay='false'/>" +
                              "<path id='meander' " + SQUARE_FILL + "korvanell:fill_method='meander_fill'/>";
    // The clone refers to the tatami fill but must not show up among the tatami fills; only its
    // own option selects it.
    const std::string clone = "<use id='clone' xlink:href='#tatami'/>";
    const std::string body = strokes + satins + fills + clone;
    using Ids = std::multiset<std::string>;
    // The conditions narrow what the select options have chosen and do not add anything. With
    // satin and e stitch both on and the underlay set to center, for example, only center remains.
    // With no option at all the script still runs, with an empty list.
    const struct {
        std::vector<std::string> args;
        Ids expected;
    } cases[] = {
        {{"--select-running-stitch=true"}, {"plain", "underpath_12", "r2", "autorun3", "t", "autosatinrun1", "s"}},
        {{"--select-running-stitch=true", "--running-stitch-condition=autorun-underpath"}, {"underpath_12", "r2"}},
        {{"--select-running-stitch=true", "--running-stitch-condition=autorun-top"}, {"autorun3", "t"}},
        {{"--select-running-stitch=true", "--running-stitch-condition=autosatin-underpath"}, {"autosatinrun1", "s"}},
        {{"--select-running-stitch=true", "--bean-stitch-repeats=1"}, {"bean1"}},
        {{"--select-ripples=true", "--select-manual=true"}, {"ripple", "man"}},
        {{"--select-zigzag=true"}, {"zz"}},
        {{"--select-satin=true"}, {"rails", "rungs", "bare", "center"}},
        {{"--select-satin=true", "--rung-count=two"}, {"rungs"}},
        {{"--select-satin=true", "--rung-count=zero"}, {"rails", "bare", "center"}},
        {{"--select-satin=true", "--satin-underlay=no"}, {"bare"}},
        {{"--select-satin=true", "--select-e=true", "--satin-underlay=center"}, {"center"}},
        {{"--select-satin=true", "--satin-underlay=contour"}, {"rails"}},
        {{"--select-satin=true", "--satin-underlay=zigzag", "--rung-count=two"}, {"rungs"}},
        {{"--select-e=true"}, {"e"}},
        {{"--select-tatami-fill=true"}, {"tatami", "nounder"}},
        {{"--select-tatami-fill=true", "--select-meander-fill=true", "--fill-underlay=no"}, {"nounder"}},
        {{"--select-tatami-fill=true", "--fill-underlay=yes"}, {"tatami"}},
        {{"--select-clone=true"}, {"clone"}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(select(body, c.args), c.expected) << (c.args.empty() ? "" : c.args.back());
}

// The node matches once as a fill and once as a stroke. The ids are kept in a multiset so that
// handing it over twice would show as two entries.
TEST(SelectElements, ANodeThatIsFillAndStrokeCountsOnce) {
    EXPECT_EQ(select("<path id='both' d='M 0,0 h 30 v 30 h -30 Z' style='fill:#f00;stroke:#000' "
                     "korvanell:fill_method='tatami_fill'/>",
                     {"--select-running-stitch=true", "--select-tatami-fill=true"}),
              (std::multiset<std::string>{"both"}));
}

TEST(SelectElements, TheScriptRunsInTheDbusFolderWithTheIdsIntact) {
    FakeInterpreter fake;
    // A shell would split this id at the space and the semicolon. It arrives whole only if it is
    // passed as a single argument without a shell.
    const std::string odd = "a b;c";
    const std::string svg = svg_document("<path id='" + odd + "' " + RUNNING + "/>");
    auto ran = run_command<SelectElements>(svg, {"--select-running-stitch=true",
                                                 "--interpreter-path=" + fake.program.string()});
    const auto lines = fake.lines();
    ASSERT_EQ(lines.size(), 4u);
    // The script prints its folder with symbolic links resolved, so the expected path has to be
    // resolved in the same way.
    EXPECT_EQ(fs::path(lines[0]), fs::canonical(get_bundled_dir("dbus")));
    EXPECT_EQ(lines[1], "select_elements.py");
    EXPECT_EQ(lines[2], odd);
    EXPECT_TRUE(fs::is_regular_file(get_bundled_dir("dbus") / "select_elements.py"));
    // Selecting only reads the drawing, so the document must come back unchanged.
    EXPECT_EQ(ran.doc().to_string(), host::Document::parse(svg)->to_string());
}

// Three ways for a start to fail: an absolute path that does not exist, a bare name that is not
// found, and a folder in place of a program. In each case the run ends with status 0 and a message
// about the python path.
TEST(SelectElements, AMissingInterpreterEndsTheRunWithoutAChild) {
    FakeInterpreter fake;
    for (const std::string& path :
         std::vector<std::string>{"/nonexistent/python3", "no-such-interpreter-anywhere", fake.dir.string()}) {
        test::Messages messages;
        SelectElements command;
        command.parse_arguments({"--select-running-stitch=true", "--interpreter-path=" + path});
        command.document = host::Document::parse(svg_document("<path id='p' " + RUNNING + "/>"));
        // The effect is called directly so that the exit can be caught here and its status read.
        // Reaching the line after the call means the command carried on without an interpreter.
        try {
            command.effect();
            ADD_FAILURE() << path << ": the run went on";
        } catch (const SystemExit& exit) {
            EXPECT_EQ(exit.status, 0);
        }
        EXPECT_NE(messages.text().find("python path"), std::string::npos) << path;
    }
    EXPECT_TRUE(fake.lines().empty());
}

// The saved value replaces the bundle's own library path, so the interpreter loads the system's
// libraries. If no value was saved, the variable is removed, and an environment without it passes
// through unchanged.
TEST(SelectElements, TheChildGetsTheOriginalLibraryPath) {
    using Env = std::vector<std::string>;
    const struct {
        Env given;
        Env expected;
    } cases[] = {
        {{"A=1", "LD_LIBRARY_PATH=/bundle", "LD_LIBRARY_PATH_ORIG=/usr/lib"},
         {"A=1", "LD_LIBRARY_PATH_ORIG=/usr/lib", "LD_LIBRARY_PATH=/usr/lib"}},
        {{"LD_LIBRARY_PATH=/bundle", "B=2"}, {"B=2"}},
        {{"B=2"}, {"B=2"}},
    };
    // The lists are compared in order, so the restored variable has to be at the end and the
    // others must keep their places.
    for (const auto& c : cases) EXPECT_EQ(SelectElements::child_environment(c.given), c.expected);
}

}  // namespace
}  // namespace korvanell
