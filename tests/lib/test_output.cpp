// The bridge from stitch plans to the file package: the pattern of a plan, the settings of
// one write, the format worked out from its text, and the files and buffers written with their
// errors.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/document.h"
#include "lib/output.h"
#include "lib/svg/units.h"
#include "tests/lib/support.h"
#include "tormelay/tormelay.h"

namespace korvanell {
namespace {

using test::exit_status;
using test::Messages;
using test::read_file;
using test::TempDir;

namespace fs = std::filesystem;

// Opens the svg element and leaves it open; document() appends the body and the closing tag. The
// two symbols are the targets that the use elements in the tests point at. The docname 'rose.svg'
// is where the design name "rose" in PatternOfAPlan comes from.
const std::string kHead =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
    "xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
    "xmlns:sodipodi='http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd' sodipodi:docname='rose.svg'>"
    "<defs><symbol id='korvanell_origin'/><symbol id='korvanell_stop_position'/></defs>";

// With an empty body the document holds the two symbols but no use of them, so there is neither an
// origin nor a stop position to find.
std::unique_ptr<host::Document> document(const std::string& body = "") {
    return host::Document::parse(kHead + body + "</svg>");
}

// Takes the stitches by value, so a braced list can be passed straight in and then moved into the
// block.
ColorBlock block(const char* color, std::vector<Stitch> stitches) {
    return ColorBlock(ThreadColor(color), std::move(stitches));
}

// Records of the written CSV file, as its reader gives them back.
std::vector<tormelay::Record> written_records(const std::string& path) {
    // A failed read is recorded without ending the test, so an empty list stands in for the
    // missing pattern and is never dereferenced here.
    auto pattern = tormelay::read(path);
    EXPECT_TRUE(pattern);
    return pattern ? pattern->stitches : std::vector<tormelay::Record>{};
}

// Keeps the plain stitches in file order. Jumps, trims, colour changes and the end record drop
// out, which lets the tests compare positions without knowing which other records the writer put
// between them.
std::vector<std::pair<double, double>> stitch_points(const std::vector<tormelay::Record>& records) {
    std::vector<std::pair<double, double>> out;
    for (const auto& r : records)
        if (r.command_number() == tormelay::STITCH) out.emplace_back(r.x, r.y);
    return out;
}

// Plan coordinates are in user units and the written ones in tenths of a millimetre: ten tenths to
// the millimetre, divided by the user units in a millimetre.
constexpr double kTenths = 10.0 / PIXELS_PER_MM;  // tenths of a millimetre per user unit

// The tolerance absorbs rounding from scaling the coordinates and from their trip through the text
// of a CSV file.
void expect_points(const std::vector<std::pair<double, double>>& actual,
                   const std::vector<std::pair<double, double>>& expected) {
    // Guards the indexing below. Being inside a helper, it leaves only this function; the calling
    // test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-9) << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-9) << i;
    }
}

}  // namespace

// One plan is turned into a pattern twice, with and without a stop position in the document, to
// separate the records that come from the plan from the jumps that come from the document.
TEST(ExportBridge, PatternOfAPlan) {
    auto doc = document("<use xlink:href='#korvanell_stop_position' x='7' y='8'/>");
    StitchPlan plan;
    // Covers the flag combinations that need a choice. The stitch at (3, 4) is both jump and trim
    // and becomes a lone JUMP; the one with stop and colour change becomes COLOR_CHANGE, with no
    // STOP beside it.
    plan.add_color_block(
        block("#ff0000", {Stitch(1, 2, StitchOptions().set_jump()), Stitch(3, 4, StitchOptions().set_jump().set_trim()),
                          Stitch(5, 6), Stitch(5, 6, StitchOptions().set_trim()),
                          Stitch(5, 6, StitchOptions().set_stop().set_color_change())}));
    plan.add_color_block(block("#0000ff", {Stitch(9, 9), Stitch(9, 9, StitchOptions().set_stop())}));
    const tormelay::EmbPattern p = plan_to_pattern(plan, doc->root());
    using tormelay::Record;
    // A jump to the stop position (7, 8) comes directly before the colour change and before the
    // stop, while those two records keep the coordinates of their own stitches. END repeats the
    // last stitch's position, (9, 9), not the stop position.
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
    // The name is the docname without its extension.
    EXPECT_EQ(p.get_metadata("name"), tormelay::Value("rose"));

    // Without a stop-position command a stop is only its own record; an empty plan ends at (0, 0).
    auto plain = document();
    const tormelay::EmbPattern q = plan_to_pattern(plan, plain->root());
    // The two jumps left are the plan's own, at (1, 2) and (3, 4); both jumps to (7, 8) are gone.
    EXPECT_EQ(q.count_stitch_commands(tormelay::JUMP), 2u);
    EXPECT_EQ(plan_to_pattern(StitchPlan(), plain->root()).stitches, (std::vector<Record>{{0, 0, tormelay::END}}));
}

TEST(ExportBridge, SettingsOfOneWrite) {
    // Three values that a CSV write has to override: a finite stitch limit, encoding switched off,
    // and a translate that is not even a pair of numbers.
    const tormelay::Settings caller{{"max_stitch", 5.0}, {"encode", false}, {"translate", "x"}};
    const tormelay::Settings before = caller;
    const tormelay::Settings csv = export_settings(ExportFormat::parse("csv"), Point(100, 50), &caller);
    // The caller's settings are only read. The overrides go into the returned object, so the same
    // settings can serve for another write.
    EXPECT_EQ(caller, before);
    // The translation is the origin negated, which moves the point (100, 50) to (0, 0).
    EXPECT_EQ(csv.get("translate"), tormelay::Value(tormelay::Numbers{-100, -50}));
    EXPECT_EQ(csv.get("scale"), tormelay::Value(tormelay::Numbers{kTenths, kTenths}));
    EXPECT_EQ(csv.get("full_jump"), tormelay::Value(true));
    EXPECT_EQ(csv.get("trims"), tormelay::Value(true));
    EXPECT_EQ(csv.get("encode"), tormelay::Value(true));
    // Infinite limits replace the caller's 5.0, so no length is long enough to be split in a CSV
    // file.
    EXPECT_TRUE(std::isinf(csv.get("max_stitch").as_double()));
    EXPECT_TRUE(std::isinf(csv.get("max_jump").as_double()));
    EXPECT_EQ(csv.get("explicit_trim"), tormelay::Value(false));

    // With no caller settings and a format other than CSV these keys stay absent, rather than
    // being set to some default.
    const tormelay::Settings dst = export_settings(ExportFormat::parse("dst"), Point(0, 0));
    EXPECT_FALSE(dst.contains("max_stitch"));
    EXPECT_FALSE(dst.contains("explicit_trim"));
    // Colour lists keep the caller's encode setting, or none.
    EXPECT_EQ(export_settings(ExportFormat::parse("col"), Point(0, 0), &caller).get("encode"), tormelay::Value(false));
    EXPECT_FALSE(export_settings(ExportFormat::of_path("/tmp/a.inf"), Point(0, 0)).contains("encode"));
    // The extension is compared as written: an upper-case CSV keeps the writer's own limits.
    EXPECT_FALSE(export_settings(ExportFormat::parse("CSV"), Point(0, 0)).contains("max_jump"));
}

// The extension keeps its case, the key is its lower-case form, and the entry is looked up by that
// key. Only the text after the last dot counts, so "tar.gz" gives "gz" and "dst." gives nothing.
// In a path the dot of the folder v1.2 is ignored, which leaves "rose" without an extension.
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
    // The loop would also pass if both lookups gave null, so one known and one unknown format are
    // pinned down here.
    EXPECT_NE(ExportFormat::parse("PES").entry, nullptr);
    EXPECT_EQ(ExportFormat::parse("xyz").entry, nullptr);
}

// Both entry points must agree for a stitch format, a format with its own thread colours, a text
// format and a colour list.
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
        EXPECT_EQ(out.str(), read_file(path)) << extension;
        // Two empty results would compare equal as well, so the output must also hold something.
        EXPECT_FALSE(out.str().empty()) << extension;
    }
}

// Without an origin command the design is centred on its bounding box. Here x runs from 100 to 120
// and y from 50 to 70, so the centre is (110, 60) and the first stitch lands at (-10, -10) before
// scaling. The mean of the stitches would give a different y.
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
    // The origin sits on the first stitch, so that stitch becomes (0, 0) and the last one (120 -
    // 100, 70 - 50) = (20, 20) before scaling.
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
    // An explicit origin keeps centring out of the result. Centred on (5, 0), the turned stitches
    // would lie at y = -5 and y = 5 before scaling.
    auto doc = document("<use xlink:href='#korvanell_origin' x='0' y='0'/>");
    const std::string path = dir.file("turned.csv");
    const tormelay::Settings settings{{"rotate", 90.0}};
    write_embroidery_file(path, plan, doc->root(), &settings);
    const auto points = stitch_points(written_records(path));
    // Stops the test before points[1] is read if a stitch is missing.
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
    // The first line is the number of threads, then comes one line per block with its index, red,
    // green and blue. Lines end in CR LF, and no stitch data appears.
    EXPECT_EQ(read_file(path), "2\r\n0,255,0,0\r\n1,0,0,255\r\n");
}

TEST(ExportBridge, EmptyBlocksGiveAFileNotACrash) {
    TempDir dir("output");
    StitchPlan plan;
    // Adds a colour block without a stitch, so there is no bounding box to centre on and no last
    // stitch to take the end position from.
    plan.new_color_block(ThreadColor("#00ff00"));
    const std::string path = dir.file("empty.csv");
    auto doc = document();
    write_embroidery_file(path, plan, doc->root());
    auto pattern = tormelay::read(path);
    // The pattern is dereferenced below, so a failed read has to end the test here.
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->count_stitch_commands(tormelay::STITCH), 0u);
    EXPECT_EQ(pattern->count_stitch_commands(tormelay::END), 1u);
}

// Three failures that carry different messages but share the status: an extension with no format
// entry, one for which no writer is found, and a folder that does not exist.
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
        // Only the start is compared, because the case with the missing folder leaves out the
        // reason that follows the colon.
        EXPECT_EQ(messages.text().substr(0, c.message.size()), c.message);
        // A failed write must not leave an empty or partial file at the target path.
        EXPECT_FALSE(fs::exists(c.path)) << c.path;
    }
    // A buffer is named in the message as it names itself.
    Messages messages;
    tormelay::ByteWriter out("rose.xyz");
    EXPECT_EQ(exit_status([&] { write_embroidery(out, ExportFormat::parse("xyz"), plan, doc->root()); }), 1);
    EXPECT_EQ(messages.text(), "Error writing to rose.xyz: Conversion to file type 'xyz' is not supported\n");
}

// Each of the 300 blocks ends with a colour change, and the message must report that same number.
TEST(ExportBridge, TooManyColourChangesForPes) {
    TempDir dir("output");
    StitchPlan plan;
    // Red and blue alternate, so neighbouring blocks never share a colour.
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
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the export starts.
    std::ofstream(path, std::ios::binary) << "the design saved before";
    {
        // The scope ends this collector before the buffer case starts its own, so each text is
        // compared alone.
        Messages messages;
        EXPECT_EQ(exit_status([&] { write_embroidery_file(path, plan, doc->root()); }), 1);
        EXPECT_EQ(messages.text(), expected);
    }
    // The file saved before is kept whole, and nothing else is left in the folder.
    EXPECT_EQ(read_file(path), "the design saved before");
    // The folder holds just many.pes. A temporary file left by the failed write would raise the
    // count to 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator()), 1);
    {
        // A buffer has no earlier file to protect, but it must end with the same message and
        // status.
        Messages messages;
        tormelay::ByteWriter out("many.pes");
        EXPECT_EQ(exit_status([&] { write_embroidery(out, ExportFormat::parse("pes"), plan, doc->root()); }), 1);
        EXPECT_EQ(messages.text(), expected);
    }
}

}  // namespace korvanell
