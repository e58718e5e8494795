#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include <sqlite3.h>

#include "host/document.h"
#include "host/extension.h"
#include "host/shapes.h"
#include "lib/exceptions.h"
#include "lib/extensions/export/output.h"
#include "lib/lettering/font.h"
#include "lib/lettering/lettering_settings.h"
#include "lib/lettering/utils.h"
#include "lib/output.h"
#include "lib/svg/units.h"
#include "lib/utils/env.h"
#include "lib/utils/process.h"
#include "tests/lib/lettering/font_fixtures.h"
#include "tests/lib/support.h"
#include "tormelay/tormelay.h"

namespace korvanell {
namespace {

using test::exit_status;
using test::Messages;
using test::TempDir;

namespace fs = std::filesystem;

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kHead =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
    "xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
    "xmlns:sodipodi='http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd' sodipodi:docname='rose.svg'>"
    "<defs><symbol id='korvanell_origin'/><symbol id='korvanell_stop_position'/></defs>";

std::unique_ptr<host::Document> document(const std::string& body = "") {
    return host::Document::parse(kHead + body + "</svg>");
}

ColorBlock block(const char* color, std::vector<Stitch> stitches) {
    return ColorBlock(ThreadColor(color), std::move(stitches));
}

// Records of the written CSV file, as its reader gives them back.
std::vector<tormelay::Record> written_records(const std::string& path) {
    auto pattern = tormelay::read(path);
    EXPECT_TRUE(pattern);
    return pattern ? pattern->stitches : std::vector<tormelay::Record>{};
}

std::vector<std::pair<double, double>> stitch_points(const std::vector<tormelay::Record>& records) {
    std::vector<std::pair<double, double>> out;
    for (const auto& r : records)
        if (r.command_number() == tormelay::STITCH) out.emplace_back(r.x, r.y);
    return out;
}

constexpr double kTenths = 10.0 / PIXELS_PER_MM;  // tenths of a millimetre per user unit

void expect_points(const std::vector<std::pair<double, double>>& actual,
                   const std::vector<std::pair<double, double>>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-9) << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-9) << i;
    }
}

}  // namespace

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

TEST(ExportBridge, PatternOfAPlan) {
    auto doc = document("<use xlink:href='#korvanell_stop_position' x='7' y='8'/>");
    StitchPlan plan;
    plan.add_color_block(
        block("#ff0000", {Stitch(1, 2, StitchOptions().set_jump()), Stitch(3, 4, StitchOptions().set_jump().set_trim()),
                          Stitch(5, 6), Stitch(5, 6, StitchOptions().set_trim()),
                          Stitch(5, 6, StitchOptions().set_stop().set_color_change())}));
    plan.add_color_block(block("#0000ff", {Stitch(9, 9), Stitch(9, 9, StitchOptions().set_stop())}));
    const tormelay::EmbPattern p = plan_to_pattern(plan, doc->root());
    using tormelay::Record;
    EXPECT_EQ(p.stitches, (std::vector<Record>{{1, 2, tormelay::JUMP},
                                               {3, 4, tormelay::JUMP},
                                               {5, 6, tormelay::NEEDLE_AT},
                                               {5, 6, tormelay::TRIM},
                                               {7, 8, tormelay::JUMP},
                                               {5, 6, tormelay::COLOR_CHANGE},
                                               {9, 9, tormelay::NEEDLE_AT},
                                               {7, 8, tormelay::JUMP},
                                               {9, 9, tormelay::STOP},
                                               {9, 9, tormelay::END}}));
    ASSERT_EQ(p.threadlist.size(), 2u);
    EXPECT_TRUE(p.threadlist[1]->equals_color(0x0000FF));
    EXPECT_EQ(p.get_metadata("name"), tormelay::Value("rose"));

    // Without a stop-position command a stop is only its own record; an empty plan ends at (0, 0).
    auto plain = document();
    const tormelay::EmbPattern q = plan_to_pattern(plan, plain->root());
    EXPECT_EQ(q.count_stitch_commands(tormelay::JUMP), 2u);
    EXPECT_EQ(plan_to_pattern(StitchPlan(), plain->root()).stitches, (std::vector<Record>{{0, 0, tormelay::END}}));
}

TEST(ExportBridge, SettingsOfOneWrite) {
    const tormelay::Settings caller{{"max_stitch", 5.0}, {"encode", false}, {"translate", "x"}};
    const tormelay::Settings before = caller;
    const tormelay::Settings csv = export_settings(ExportFormat::parse("csv"), Point(100, 50), &caller);
    EXPECT_EQ(caller, before);
    EXPECT_EQ(csv.get("translate"), tormelay::Value(tormelay::Numbers{-100, -50}));
    EXPECT_EQ(csv.get("scale"), tormelay::Value(tormelay::Numbers{kTenths, kTenths}));
    EXPECT_EQ(csv.get("full_jump"), tormelay::Value(true));
    EXPECT_EQ(csv.get("trims"), tormelay::Value(true));
    EXPECT_EQ(csv.get("encode"), tormelay::Value(true));
    EXPECT_TRUE(std::isinf(csv.get("max_stitch").as_double()));
    EXPECT_TRUE(std::isinf(csv.get("max_jump").as_double()));
    EXPECT_EQ(csv.get("explicit_trim"), tormelay::Value(false));

    const tormelay::Settings dst = export_settings(ExportFormat::parse("dst"), Point(0, 0));
    EXPECT_FALSE(dst.contains("max_stitch"));
    EXPECT_FALSE(dst.contains("explicit_trim"));
    // Colour lists keep the caller's encode setting, or none.
    EXPECT_EQ(export_settings(ExportFormat::parse("col"), Point(0, 0), &caller).get("encode"), tormelay::Value(false));
    EXPECT_FALSE(export_settings(ExportFormat::of_path("/tmp/a.inf"), Point(0, 0)).contains("encode"));
    // The extension is compared as written: an upper-case CSV keeps the writer's own limits.
    EXPECT_FALSE(export_settings(ExportFormat::parse("CSV"), Point(0, 0)).contains("max_jump"));
}

TEST(ExportBridge, FormatIsWorkedOutOnceFromItsText) {
    struct Case {
        ExportFormat format;
        const char* extension;
        const char* key;
    } cases[] = {
        {ExportFormat::parse("dst"), "dst", "dst"},
        {ExportFormat::parse("PES"), "PES", "pes"},
        {ExportFormat::parse(".csv"), "csv", "csv"},
        {ExportFormat::parse("tar.gz"), "gz", "gz"},
        {ExportFormat::parse("dst."), "", ""},
        {ExportFormat::parse("xyz"), "xyz", "xyz"},
        {ExportFormat::of_path("/tmp/v1.2/Rose.Dst"), "Dst", "dst"},
        {ExportFormat::of_path("/tmp/v1.2/rose"), "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.format.extension, c.extension);
        EXPECT_EQ(c.format.key, c.key);
        EXPECT_EQ(c.format.entry, tormelay::format_entry(c.key)) << c.extension;
    }
    EXPECT_NE(ExportFormat::parse("PES").entry, nullptr);
    EXPECT_EQ(ExportFormat::parse("xyz").entry, nullptr);
}

TEST(ExportBridge, BufferAndFileGetTheSameBytes) {
    TempDir dir("output");
    StitchPlan plan;
    plan.add_color_block(block("#ff0000", {Stitch(0, 0), Stitch(30, 0), Stitch(30, 30)}));
    plan.add_color_block(block("#0000ff", {Stitch(0, 30), Stitch(0, 0)}));
    auto doc = document();
    for (const char* extension : {"dst", "pes", "csv", "col"}) {
        const std::string path = dir.file(std::string("design.") + extension);
        write_embroidery_file(path, plan, doc->root());
        tormelay::ByteWriter out("design");
        write_embroidery(out, ExportFormat::parse(extension), plan, doc->root());
        EXPECT_EQ(out.str(), read_bytes(path)) << extension;
        EXPECT_FALSE(out.str().empty()) << extension;
    }
}

TEST(ExportBridge, CsvIsCentredOrRelativeToTheOrigin) {
    TempDir dir("output");
    StitchPlan plan;
    plan.add_color_block(block("#ff0000", {Stitch(100, 50), Stitch(110, 50), Stitch(120, 70)}));

    const std::string centred = dir.file("centred.csv");
    auto plain = document();
    write_embroidery_file(centred, plan, plain->root());
    expect_points(stitch_points(written_records(centred)),
                  {{-10 * kTenths, -10 * kTenths}, {0, -10 * kTenths}, {10 * kTenths, 10 * kTenths}});

    const std::string relative = dir.file("relative.csv");
    auto with_origin = document("<use xlink:href='#korvanell_origin' x='100' y='50'/>");
    write_embroidery_file(relative, plan, with_origin->root());
    const auto records = written_records(relative);
    expect_points(stitch_points(records), {{0, 0}, {10 * kTenths, 0}, {20 * kTenths, 20 * kTenths}});
    EXPECT_EQ(records.back().command, tormelay::END);
}

TEST(ExportBridge, RotationTurnsAboutTheOrigin) {
    TempDir dir("output");
    StitchPlan plan;
    plan.add_color_block(block("#ff0000", {Stitch(0, 0), Stitch(10, 0)}));
    auto doc = document("<use xlink:href='#korvanell_origin' x='0' y='0'/>");
    const std::string path = dir.file("turned.csv");
    const tormelay::Settings settings{{"rotate", 90.0}};
    write_embroidery_file(path, plan, doc->root(), &settings);
    const auto points = stitch_points(written_records(path));
    ASSERT_EQ(points.size(), 2u);
    // Clockwise on the page: +x turns into +y (y grows downwards).
    EXPECT_NEAR(points[1].first, 0, 1e-9);
    EXPECT_NEAR(points[1].second, 10 * kTenths, 1e-9);
}

TEST(ExportBridge, ColourListsGetTheThreadsUnencoded) {
    TempDir dir("output");
    StitchPlan plan;
    plan.add_color_block(block("#ff0000", {Stitch(0, 0), Stitch(1, 1)}));
    plan.add_color_block(block("#0000ff", {Stitch(2, 2)}));
    const std::string path = dir.file("threads.col");
    auto doc = document();
    write_embroidery_file(path, plan, doc->root());
    EXPECT_EQ(read_bytes(path), "2\r\n0,255,0,0\r\n1,0,0,255\r\n");
}

TEST(ExportBridge, EmptyBlocksGiveAFileNotACrash) {
    TempDir dir("output");
    StitchPlan plan;
    plan.new_color_block(ThreadColor("#00ff00"));
    const std::string path = dir.file("empty.csv");
    auto doc = document();
    write_embroidery_file(path, plan, doc->root());
    auto pattern = tormelay::read(path);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->count_stitch_commands(tormelay::STITCH), 0u);
    EXPECT_EQ(pattern->count_stitch_commands(tormelay::END), 1u);
}

TEST(ExportBridge, WriteErrorsEndWithStatusOne) {
    TempDir dir("output");
    StitchPlan plan;
    plan.add_color_block(block("#ff0000", {Stitch(0, 0), Stitch(1, 1)}));
    auto doc = document();
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {dir.file("design.xyz"),
         "Error writing to " + dir.file("design.xyz") + ": Conversion to file type 'xyz' is not supported\n"},
        {dir.file("design.jpx"), "Error writing to " + dir.file("design.jpx") + ": No supported writer found.\n"},
        {dir.file("missing/design.csv"), "Error writing to " + dir.file("missing/design.csv") + ": "},
    };
    for (const auto& c : cases) {
        Messages messages;
        EXPECT_EQ(exit_status([&] { write_embroidery_file(c.path, plan, doc->root()); }), 1) << c.path;
        EXPECT_EQ(messages.text().substr(0, c.message.size()), c.message);
        EXPECT_FALSE(fs::exists(c.path)) << c.path;
    }
    // A buffer is named in the message as it names itself.
    Messages messages;
    tormelay::ByteWriter out("rose.xyz");
    EXPECT_EQ(exit_status([&] { write_embroidery(out, ExportFormat::parse("xyz"), plan, doc->root()); }), 1);
    EXPECT_EQ(messages.text(), "Error writing to rose.xyz: Conversion to file type 'xyz' is not supported\n");
}

TEST(ExportBridge, TooManyColourChangesForPes) {
    TempDir dir("output");
    StitchPlan plan;
    for (int i = 0; i < 300; ++i)
        plan.add_color_block(block(i % 2 ? "#ff0000" : "#0000ff",
                                   {Stitch(i, 0), Stitch(i, 1), Stitch(i, 1, StitchOptions().set_color_change())}));
    auto doc = document();
    // The message gives the count that the package's error carries for the encoded design.
    const std::string expected =
        "Couldn't save embrodiery file.\n\nThere are 300 color changes in your design. This is "
        "way too many.\nPlease reduce color changes. Find more information on our website:"
        "\n\n" +
        std::string(TOO_MANY_COLOR_CHANGES_URL) + "\n";
    const std::string path = dir.file("many.pes");
    std::ofstream(path, std::ios::binary) << "the design saved before";
    {
        Messages messages;
        EXPECT_EQ(exit_status([&] { write_embroidery_file(path, plan, doc->root()); }), 1);
        EXPECT_EQ(messages.text(), expected);
    }
    // The file saved before is kept whole, and nothing else is left in the folder.
    EXPECT_EQ(read_bytes(path), "the design saved before");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator()), 1);
    {
        Messages messages;
        tormelay::ByteWriter out("many.pes");
        EXPECT_EQ(exit_status([&] { write_embroidery(out, ExportFormat::parse("pes"), plan, doc->root()); }), 1);
        EXPECT_EQ(messages.text(), expected);
    }
}

namespace {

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

RunResult run_output(TestOutput& command, const std::string& svg_path, std::vector<std::string> args) {
    args.push_back(svg_path);
    std::ostringstream out;
    std::ostream* previous = host::set_output_stream(&out);
    Messages messages;
    const int status = exit_status([&] { command.run(args); });
    host::set_output_stream(previous);
    return {status, out.str(), messages.text()};
}

}  // namespace

TEST(OutputCommand, WritesTheFileBytesAndEnds) {
    TempDir dir("output");
    const std::string svg_path = dir.file("design.svg");
    std::ofstream(svg_path) << kHead << "<use xlink:href='#korvanell_origin' x='0' y='0'/></svg>";
    TestOutput command;
    StitchGroup group(ThreadColor("#ff0000"), {Stitch(0, 0), Stitch(10, 0), Stitch(10, 10)});
    command.groups = {group};
    const RunResult r = run_output(command, svg_path, {"--format=csv", "--laser_mode=true"});
    EXPECT_EQ(r.status, 0);
    tormelay::ReadCursor cursor(std::string_view(r.out), "out.csv");
    const auto pattern = tormelay::read(cursor);
    ASSERT_TRUE(pattern);
    expect_points(stitch_points(pattern->stitches), {{0, 0}, {10 * kTenths, 0}, {10 * kTenths, 10 * kTenths}});
    // The file went to standard output; the document itself was not written after it.
    EXPECT_EQ(r.out.find("<svg"), std::string::npos);
}

// The PNG options of the command line change the picture: the line width and the background
// colour are taken, not dropped for being floating-point numbers.
TEST(OutputCommand, PngOptionsChangeThePicture) {
    TempDir dir("output");
    const std::string svg_path = dir.file("design.svg");
    std::ofstream(svg_path) << kHead << "</svg>";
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
    std::ofstream(svg_path) << kHead << "</svg>";
    TestOutput command;
    command.elements_found = 0;
    const RunResult r = run_output(command, svg_path, {"--format=csv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.messages.find("There are no objects in the entire document that Korvanell knows how to work with."),
              std::string::npos);
    EXPECT_NE(r.messages.find("Tip: Run Extensions > Korvanell > Troubleshoot > Troubleshoot Objects"),
              std::string::npos);
}

TEST(OutputCommand, UnknownFormatIsAWriteError) {
    TempDir dir("output");
    const std::string svg_path = dir.file("design.svg");
    std::ofstream(svg_path) << kHead << "</svg>";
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

std::string design_with(const std::string& docname, const std::string& metadata, const std::string& body) {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
           "xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
           "xmlns:sodipodi='http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd' "
           "xmlns:korvanell='http://korvanell.org/namespace' sodipodi:docname='" +
           docname + "'><metadata>" + metadata +
           "</metadata><defs><symbol id='korvanell_origin'/><symbol id='korvanell_stop_position'/></defs>" + body +
           "</svg>";
}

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

// Text set in the bundled font, saved as a machine file by the program itself: every letter
// gets stitches where it was drawn.
TEST(OutputCommand, TextInTheDefaultFontSewsEveryLetter) {
    test::FontHome home;
    std::optional<Font> font = get_font_by_name("Korvanell Small Font");
    ASSERT_TRUE(font.has_value());
    auto document = host::Document::parse(
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
        "xmlns:korvanell='http://korvanell.org/namespace' width='200mm' height='100mm' viewBox='0 0 755.9 377.95'>"
        "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
        "<g id='layer' inkscape:groupmode='layer'/></svg>");
    host::Node lettering = document->get_element_by_id("layer").add_child("svg:g");
    nlohmann::ordered_json settings = lettering_window_defaults();
    settings["text"] = "Hello";
    save_lettering_settings(lettering, settings);
    host::Node destination = lettering.add_child("svg:g");
    font->render_text("Hello", destination);
    destination.set_label(destination_group_label(font->name(), 100));
    destination.set("transform", destination_group_transform(100));

    std::vector<std::pair<double, double>> letters;  // x ranges in mm
    for (const host::Node& glyph : destination.descendants()) {
        if (glyph.get("korvanell:letter-group", "") != "glyph") continue;
        const toolkit::Box box = host::bounding_box(glyph, glyph.parent().composed_transform());
        letters.emplace_back(box.left / PIXELS_PER_MM, box.right / PIXELS_PER_MM);
    }
    ASSERT_EQ(letters.size(), 5u);

    const fs::path svg = home.home() / "hello.svg";
    std::ofstream(svg) << document->to_string();
    ProcessOptions options;
    options.environment.emplace();
    for (const std::string& variable : environment_copy()) {
        if (!variable.starts_with("DISPLAY=") && !variable.starts_with("WAYLAND_DISPLAY=")) {
            options.environment->push_back(variable);
        }
    }
    const ProcessResult ran =
        run_process({KORVANELL_BINARY, "--extension=output", "--format=dst", svg.string()}, options);
    ASSERT_EQ(ran.status, 0) << ran.stderr_bytes;
    const fs::path dst = home.home() / "hello.dst";
    std::ofstream(dst, std::ios::binary) << ran.stdout_bytes;
    const std::optional<tormelay::EmbPattern> pattern = tormelay::read(dst.string());
    ASSERT_TRUE(pattern.has_value());

    // Machine files count from their own origin: compare positions from the leftmost stitch.
    std::vector<double> xs;  // mm
    for (const tormelay::Record& r : pattern->stitches) {
        if (r.command_number() == tormelay::STITCH) xs.push_back(r.x / 10);
    }
    ASSERT_FALSE(xs.empty());
    const double first_stitch = *std::min_element(xs.begin(), xs.end());
    const double first_letter = letters.front().first;
    for (const auto& [left, right] : letters) {
        const double from = left - first_letter + 0.1, to = right - first_letter - 0.1;
        const auto inside = std::count_if(xs.begin(), xs.end(),
                                          [&](double x) { return x - first_stitch >= from && x - first_stitch <= to; });
        EXPECT_GE(inside, 2) << left << " " << right;
    }
}

}  // namespace korvanell
