// The `output` command: its options become writer settings (the CT0 companion and the PNG
// writer's ranges checked before anything is embroidered), the file's bytes go to standard
// output, and an unchanged design is written again from the plan the cache keeps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "host/extension.h"
#include "lib/elements/element.h"
#include "lib/extensions/export/output.h"
#include "lib/svg/units.h"
#include "lib/utils/env.h"
#include "lib/utils/process.h"
#include "lib/utils/settings.h"
#include "tests/lib/support.h"
#include "tormelay/tormelay.h"

namespace korvanell {
namespace {

using test::exit_status;
using test::Messages;
using test::TempDir;

namespace fs = std::filesystem;

TEST(OutputOptions, ValuesBecomeNumbersBooleansOrText) {
    struct Case {
        const char* text;
        tormelay::Value expected;
    } cases[] = {
        {"3", 3.0},     {" -2.5e1 ", -25.0},      {"1_000", 1000.0}, {"true", true}, {"FALSE", false},
        {"True", true}, {"extended", "extended"}, {"", ""},          {"a=b", "a=b"},
    };
    for (const auto& c : cases) EXPECT_EQ(setting_value(c.text), c.expected) << c.text;
    EXPECT_TRUE(std::isinf(setting_value("-Infinity").as_double()));
    EXPECT_TRUE(std::isnan(setting_value("nan").as_double()));
}

TEST(OutputOptions, SettingsFormatAndSelection) {
    Output output;
    output.parse_arguments({"--format=csv", "--trim_at=3", "--laser_mode=true", "--version=extended", "--id=path1",
                            "--trim_at=4", "--id=path2", "--expr=a=b", "/tmp/drawing.svg"});
    EXPECT_EQ(output.format.extension, "csv");
    EXPECT_EQ(output.format.entry, tormelay::format_entry("csv"));
    EXPECT_EQ(output.settings,
              (tormelay::Settings{{"trim_at", 4.0}, {"laser_mode", true}, {"version", "extended"}, {"expr", "a=b"}}));
    EXPECT_EQ(output.options.ids, (std::vector<std::string>{"path1", "path2"}));
    EXPECT_EQ(output.options.input_file, "/tmp/drawing.svg");

    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--trim_at=3", "x.svg"},
                                                {"--format=", "x.svg"},
                                                {"--format=csv", "--flag", "x.svg"}}) {
        Messages messages;
        Output o;
        EXPECT_EQ(exit_status([&] { o.parse_arguments(bad); }), 1) << bad[0];
        EXPECT_FALSE(messages.text().empty());
    }
}

// The CT0 companion of a TBF export goes only beside the file being saved, whatever path the
// command line names; the file being saved is no writer setting.
TEST(OutputOptions, Ct0CompanionOnlyBesideTheSavedFile) {
    TempDir dir("output");
    const std::string folder = fs::canonical(dir.path()).string();
    const std::string saved = folder + "/design.tbf";
    const std::string companion = folder + "/design.ct0";
    struct Case {
        std::vector<std::string> args;
        bool refused;                    // with a message and status 1
        std::optional<std::string> ct0;  // the writer's setting after a run that goes on
    };
    const Case cases[] = {
        {{"--format=tbf", "--output=" + saved, "--ct0=true"}, false, companion},
        {{"--format=TBF", "--output=" + saved, "--ct0=" + folder + "/./missing/../design.ct0"}, false, companion},
        {{"--format=tbf", "--output=" + saved, "--ct0=false"}, false, std::nullopt},
        {{"--format=tbf", "--output=" + saved}, false, std::nullopt},
        {{"--format=dst", "--ct0=/etc/hostname"}, false, "/etc/hostname"},  // no TBF file: no writer reads it
        {{"--format=tbf", "--ct0=true"}, true, std::nullopt},               // the saved file is not known
        {{"--format=tbf", "--ct0=" + companion}, true, std::nullopt},
        {{"--format=tbf", "--output=" + saved, "--ct0=/etc/hostname"}, true, std::nullopt},
        {{"--format=tbf", "--output=" + saved, "--ct0=" + folder + "/other.ct0"}, true, std::nullopt},
        {{"--format=tbf", "--output=" + saved, "--ct0=" + folder + "/design.CT0"}, true, std::nullopt},
        {{"--format=tbf", "--output=" + saved, "--ct0=3"}, true, std::nullopt},
        {{"--format=tbf", "--output=" + saved, "--ct0="}, true, std::nullopt},
        {{"--format=tbf", "--output=" + companion, "--ct0=true"}, true, std::nullopt},  // it would replace the TBF file
        {{"--format=tbf", "--output=" + folder + "/", "--ct0=true"}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("x.svg");
        Messages messages;
        Output o;
        const std::string shown = args[args.size() - 2];
        ASSERT_EQ(exit_status([&] { o.parse_arguments(args); }), c.refused ? 1 : -1) << shown;
        if (c.refused) {
            EXPECT_NE(messages.text().find("CT0 file"), std::string::npos) << messages.text();
            continue;
        }
        EXPECT_EQ(messages.text(), "") << shown;
        EXPECT_FALSE(o.settings.contains("output"));
        const tormelay::Value* ct0 = o.settings.find("ct0");
        EXPECT_EQ(ct0 ? std::optional<std::string>(ct0->as_string()) : std::nullopt, c.ct0) << shown;
    }
}

// The PNG writer's line width and background arrive as whole numbers when they lie within the
// format table's ranges; anything else is an option error before anything is embroidered.
TEST(OutputOptions, PngLineWidthAndBackgroundWithinTheirRanges) {
    struct Case {
        std::vector<std::string> args;
        tormelay::Settings expected;  // empty: refused
    };
    const Case cases[] = {
        {{"--format=png", "--linewidth=5", "--background=16777215"}, {{"linewidth", 5}, {"background", 16777215}}},
        {{"--format=PNG", "--linewidth=1.0", "--background=0"}, {{"linewidth", 1}, {"background", 0}}},
        {{"--format=png", "--background=#ff8000"}, {{"background", "#ff8000"}}},
        {{"--format=png", "--background=navy", "--fancy=true"}, {{"background", "navy"}, {"fancy", true}}},
        // Other formats take no such options; their values pass as they are.
        {{"--format=dst", "--linewidth=12", "--background=x"}, {{"linewidth", 12.0}, {"background", "x"}}},
        {{"--format=png", "--linewidth=0"}, {}},
        {{"--format=png", "--linewidth=11"}, {}},
        {{"--format=png", "--linewidth=2.5"}, {}},
        {{"--format=png", "--linewidth=wide"}, {}},
        {{"--format=png", "--linewidth=true"}, {}},
        {{"--format=png", "--linewidth=nan"}, {}},
        {{"--format=png", "--background=-1"}, {}},
        {{"--format=png", "--background=16777216"}, {}},
        {{"--format=png", "--background=0.5"}, {}},
        {{"--format=png", "--background=sky"}, {}},
        {{"--format=png", "--background=false"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("x.svg");
        Messages messages;
        Output o;
        const std::string shown = args[1];
        const bool refused = c.expected.empty();
        ASSERT_EQ(exit_status([&] { o.parse_arguments(args); }), refused ? 1 : -1) << shown;
        if (refused) {
            EXPECT_EQ(messages.text().rfind("Invalid option " + shown + ": expected ", 0), 0u) << messages.text();
            continue;
        }
        EXPECT_EQ(messages.text(), "") << shown;
        EXPECT_EQ(o.settings, c.expected) << shown;
    }
    Messages messages;
    Output o;
    EXPECT_EQ(exit_status([&] { o.parse_arguments({"--format=png", "--linewidth=20", "x.svg"}); }), 1);
    EXPECT_EQ(messages.text(), "Invalid option --linewidth=20: expected a whole number from 1 to 10\n");
}

// A design named `docname` with the origin and stop position symbols defined.
std::string design_with(const std::string& docname, const std::string& metadata, const std::string& body) {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
           "xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
           "xmlns:sodipodi='http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd' "
           "xmlns:korvanell='http://korvanell.org/namespace' sodipodi:docname='" +
           docname + "'><metadata>" + metadata +
           "</metadata><defs><symbol id='korvanell_origin'/><symbol id='korvanell_stop_position'/></defs>" + body +
           "</svg>";
}

// The output command with its embroidery supplied by the test.
class TestOutput : public Output {
public:
    std::size_t elements_found = 1;
    std::vector<StitchGroup> groups;

protected:
    std::vector<std::shared_ptr<EmbroideryElement>> collect_elements(bool) override {
        static auto owner = std::make_shared<int>(0);
        return std::vector<std::shared_ptr<EmbroideryElement>>(
            elements_found,
            std::shared_ptr<EmbroideryElement>(owner, reinterpret_cast<EmbroideryElement*>(owner.get())));
    }
    std::optional<std::vector<StitchGroup>> stitch_groups() override {
        if (!get_elements()) return std::nullopt;
        return groups;
    }
};

struct RunResult {
    int status;
    std::string out;
    std::string messages;
};

RunResult run_output(Output& command, const std::string& svg_path, std::vector<std::string> args) {
    args.push_back(svg_path);
    std::ostringstream out;
    std::ostream* previous = host::set_output_stream(&out);
    Messages messages;
    const int status = exit_status([&] { command.run(args); });
    host::set_output_stream(previous);
    return {status, out.str(), messages.text()};
}

TEST(OutputCommand, WritesTheFileBytesAndEnds) {
    TempDir dir("output");
    const std::string svg_path = dir.file("design.svg");
    std::ofstream(svg_path) << design_with("rose.svg", "", "<use xlink:href='#korvanell_origin' x='0' y='0'/>");
    TestOutput command;
    StitchGroup group(ThreadColor("#ff0000"), {Stitch(0, 0), Stitch(10, 0), Stitch(10, 10)});
    command.groups = {group};
    const RunResult r = run_output(command, svg_path, {"--format=csv", "--laser_mode=true"});
    EXPECT_EQ(r.status, 0);
    tormelay::ReadCursor cursor(std::string_view(r.out), "out.csv");
    const auto pattern = tormelay::read(cursor);
    ASSERT_TRUE(pattern);
    std::vector<std::pair<double, double>> points;
    for (const tormelay::Record& record : pattern->stitches) {
        if (record.command_number() == tormelay::STITCH) points.emplace_back(record.x, record.y);
    }
    const double tenths = 10.0 / PIXELS_PER_MM;  // tenths of a millimetre per user unit
    const auto at = [](double x, double y) {
        return ::testing::Pair(::testing::DoubleNear(x, 1e-9), ::testing::DoubleNear(y, 1e-9));
    };
    EXPECT_THAT(points, ::testing::ElementsAre(at(0, 0), at(10 * tenths, 0), at(10 * tenths, 10 * tenths)));
    // The file went to standard output; the document itself was not written after it.
    EXPECT_EQ(r.out.find("<svg"), std::string::npos);
}

// The PNG options of the command line change the picture: the line width and the background
// colour are taken, not dropped for being floating-point numbers.
TEST(OutputCommand, PngOptionsChangeThePicture) {
    TempDir dir("output");
    const std::string svg_path = dir.file("design.svg");
    std::ofstream(svg_path) << design_with("rose.svg", "", "");
    auto png = [&](std::vector<std::string> options) {
        TestOutput command;
        command.groups = {StitchGroup(ThreadColor("#ff0000"), {Stitch(0, 0), Stitch(10, 0), Stitch(10, 10)})};
        options.insert(options.begin(), "--format=png");
        const RunResult r = run_output(command, svg_path, options);
        EXPECT_EQ(r.status, 0) << r.messages;
        EXPECT_EQ(r.out.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
        return r.out;
    };
    const std::string plain = png({});
    EXPECT_EQ(png({"--linewidth=3"}), plain);
    EXPECT_NE(png({"--linewidth=5"}), plain);
    EXPECT_NE(png({"--background=16777215"}), png({"--background=0"}));
    EXPECT_EQ(png({"--background=16777215"}), png({"--background=#ffffff"}));
}

TEST(OutputCommand, NothingToEmbroiderWritesNothing) {
    TempDir dir("output");
    const std::string svg_path = dir.file("design.svg");
    std::ofstream(svg_path) << design_with("rose.svg", "", "");
    TestOutput command;
    command.elements_found = 0;
    const RunResult r = run_output(command, svg_path, {"--format=csv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.messages.find("There are no objects in the entire document that Korvanell knows how to work with."),
              std::string::npos);
    EXPECT_NE(r.messages.find("Tip: Run Extensions > Korvanell > Troubleshoot > Troubleshoot Objects..."),
              std::string::npos);
}

// An element that notes, when it is sewn, whether the elements sewn before it are still held
// and whether it was shown the element after it.
struct SewingLog {
    std::vector<std::weak_ptr<EmbroideryElement>> elements;
    std::vector<std::size_t> earlier_alive;
    std::vector<bool> saw_next;
};

class WatchedElement : public EmbroideryElement {
public:
    WatchedElement(host::Node node, SewingLog& log, std::size_t index)
        : EmbroideryElement(node), log_(log), index_(index) {}
    std::string_view name() const override { return "WatchedElement"; }
    std::vector<StitchGroup> to_stitch_groups(const StitchGroup*, const EmbroideryElement* next) override {
        std::size_t alive = 0;
        for (std::size_t i = 0; i < index_; ++i) alive += log_.elements[i].expired() ? 0 : 1;
        log_.earlier_alive.push_back(alive);
        log_.saw_next.push_back(next != nullptr);
        StitchGroup group(ThreadColor("#ff0000"));
        group.add_stitches(std::vector<Point>{{0, 10.0 * index_}, {10, 10.0 * index_}});
        return {group};
    }

private:
    SewingLog& log_;
    std::size_t index_;
};

class WatchedOutput : public Output {
public:
    SewingLog log;

protected:
    std::vector<std::shared_ptr<EmbroideryElement>> collect_elements(bool) override {
        std::vector<std::shared_ptr<EmbroideryElement>> out;
        for (const char* id : {"a", "b", "c"}) {
            out.push_back(std::make_shared<WatchedElement>(document->get_element_by_id(id), log, out.size()));
            log.elements.push_back(out.back());
        }
        return out;
    }
};

// A large design must not hold every element's parsed path and shapes beside all its stitches:
// an element is let go once it is sewn, while the one after it is still there to be looked at.
TEST(OutputCommand, ElementsAreLetGoOnceSewn) {
    TempDir dir("output");
    const std::string svg_path = dir.file("design.svg");
    std::string paths;
    for (const char* id : {"a", "b", "c"})
        paths += std::string("<path id='") + id + "' d='M 0,0 L 40,0' style='fill:none;stroke:#ff0000'/>";
    std::ofstream(svg_path) << design_with("rose.svg", "", paths);
    // A design read back whole from the stitch cache would not be sewn at all.
    const auto cache_size = global_settings().get("cache_size");
    global_settings().set("cache_size", 0);
    WatchedOutput command;
    const RunResult r = run_output(command, svg_path, {"--format=csv"});
    global_settings().set("cache_size", cache_size);
    EXPECT_EQ(r.status, 0) << r.messages;
    EXPECT_NE(r.out, "");
    EXPECT_EQ(command.log.earlier_alive, (std::vector<std::size_t>{0, 0, 0}));
    EXPECT_EQ(command.log.saw_next, (std::vector<bool>{true, true, false}));
    for (const auto& element : command.log.elements) EXPECT_TRUE(element.expired());
}

TEST(OutputCommand, UnknownFormatIsAWriteError) {
    TempDir dir("output");
    const std::string svg_path = dir.file("design.svg");
    std::ofstream(svg_path) << design_with("rose.svg", "", "");
    TestOutput command;
    command.groups = {StitchGroup(ThreadColor("#ff0000"), {Stitch(0, 0), Stitch(10, 0)})};
    const RunResult r = run_output(command, svg_path, {"--format=xyz"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.messages.rfind("Error writing to ", 0), 0u) << r.messages;
}

// The program run as Inkscape runs it, with a home of its own.
class ProgramHome {
public:
    explicit ProgramHome(TempDir& dir, const std::string& name, const std::string& settings = "")
        : home_(dir.path() / name) {
        fs::create_directories(home_ / ".config" / "korvanell");
        if (!settings.empty()) std::ofstream(home_ / ".config" / "korvanell" / "settings.json") << settings;
    }
    ProcessResult run(const std::string& svg, std::vector<std::string> options) const {
        std::vector<std::string> argv = {KORVANELL_BINARY, "--extension=output"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(svg);
        ProcessOptions process;
        process.environment.emplace();
        for (const std::string& variable : environment_copy()) {
            if (!variable.starts_with("HOME=") && !variable.starts_with("DISPLAY=") &&
                !variable.starts_with("WAYLAND_DISPLAY=") && !variable.starts_with("XDG_CONFIG_HOME="))
                process.environment->push_back(variable);
        }
        process.environment->push_back("HOME=" + home_.string());
        return run_process(argv, process);
    }
    void set_settings(const std::string& settings) const {
        std::ofstream(home_ / ".config" / "korvanell" / "settings.json") << settings;
    }
    // The design keys of the stitch cache, oldest first.
    std::vector<std::string> design_keys() const {
        std::vector<std::string> keys;
        sqlite3* db = nullptr;
        const fs::path path = home_ / ".config" / "korvanell" / "cache" / "stitch_plan" / "cache.db";
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT key FROM entries WHERE key LIKE 'design-%' ORDER BY rowid", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return keys;
    }
    // Stores the entry of one key under another, as if the cache held it for that design.
    void copy_entry(const std::string& from, const std::string& to) const {
        sqlite3* db = nullptr;
        const fs::path path = home_ / ".config" / "korvanell" / "cache" / "stitch_plan" / "cache.db";
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        const std::string sql = "UPDATE entries SET value = (SELECT value FROM entries WHERE key = '" + from +
                                "'), size = (SELECT size FROM entries WHERE key = '" + from + "') WHERE key = '" + to +
                                "'; UPDATE totals SET size = (SELECT SUM(size) FROM entries)";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

private:
    fs::path home_;
};

// A design exported again unchanged is written from the plan the cache keeps of it, without
// reading its elements: what the file is written from besides the stitches (its name, the
// origin, the stop position, the rotation) comes back with the plan. Another document, other
// settings or laser mode are other designs, and a run that wrote a message is not kept.
TEST(OutputCommand, UnchangedDesignIsWrittenFromTheCache) {
    TempDir dir("output-cache");
    const std::string strokes =
        "<use xlink:href='#korvanell_origin' x='5' y='7'/><use xlink:href='#korvanell_stop_position' x='60' y='40'/>"
        "<path id='a' d='M 0,0 L 40,0' style='fill:none;stroke:#ff0000;stroke-width:1' korvanell:stop_after='true'/>"
        "<path id='b' d='M 0,20 L 40,25' style='fill:none;stroke:#0000ff;stroke-width:1'/>";
    const std::string a =
        dir.write("a.svg",
                  design_with("rose.svg", "<korvanell:rotate_on_export>90</korvanell:rotate_on_export>", strokes));
    const std::string b =
        dir.write("b.svg",
                  design_with("tulip.svg", "",
                              strokes +
                                  "<path id='c' d='M 0,50 L 30,50' style='fill:none;stroke:#00ff00;stroke-width:1'/>"));
    const std::string newer =
        dir.write("newer.svg",
                  design_with("newer.svg", "<korvanell:korvanell_svg_version>99</korvanell:korvanell_svg_version>",
                              strokes));

    const ProgramHome off(dir, "off", R"({"cache_size": 0})");
    const ProgramHome on(dir, "on");
    auto file = [](const ProgramHome& home, const std::string& svg, std::vector<std::string> options) {
        const ProcessResult r = home.run(svg, options);
        EXPECT_EQ(r.status, 0) << r.stderr_bytes;
        return r.stdout_bytes;
    };
    const std::vector<std::vector<std::string>> formats = {{"--format=csv"}, {"--format=dst"}, {"--format=pes"}};
    for (const auto& format : formats) {
        const std::string expected = file(off, a, format);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(file(on, a, format), expected) << format[0];  // the first stores, the others read
        EXPECT_EQ(file(on, a, format), expected) << format[0];
    }
    const std::string b_csv = file(off, b, {"--format=csv"});
    EXPECT_EQ(file(on, b, {"--format=csv"}), b_csv);
    const std::vector<std::string> keys = on.design_keys();
    ASSERT_EQ(keys.size(), 2u);

    // With b's plan under a's key, a is written as b: its elements were not read.
    on.copy_entry(keys[1], keys[0]);
    EXPECT_EQ(file(on, a, {"--format=csv"}), b_csv);
    EXPECT_EQ(file(on, a, {"--format=csv", "--laser_mode=true"}), file(off, a, {"--format=csv", "--laser_mode=true"}));
    on.set_settings(R"({"foo": 1})");
    EXPECT_EQ(file(on, a, {"--format=csv"}), file(off, a, {"--format=csv"}));

    // A design that cannot be written for its two origins says so every time, also when its
    // plan comes from the cache.
    const std::string two_origins =
        dir.write("origins.svg",
                  design_with("o.svg", "", strokes + "<use xlink:href='#korvanell_origin' x='9' y='9'/>"));
    for (int i = 0; i < 2; ++i) {
        const ProcessResult r = on.run(two_origins, {"--format=dst"});
        EXPECT_EQ(r.status, 1) << i;
        EXPECT_EQ(r.stdout_bytes, "") << i;
        EXPECT_NE(r.stderr_bytes.find("there is more than one origin command"), std::string::npos) << i;
    }

    // The newer-version notice is written by every run.
    for (int i = 0; i < 2; ++i) {
        const ProcessResult r = on.run(newer, {"--format=csv"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.stderr_bytes.find("created with a newer Version"), std::string::npos) << i;
    }
}

}  // namespace
}  // namespace korvanell
