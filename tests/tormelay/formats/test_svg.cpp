#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/formats/png_decode.h"
#include "tormelay/formats/svg_writer.h"

using namespace tormelay;
using namespace format_test;

namespace {

const std::string kRoot =
    R"(<svg version="1.1" xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
    R"(xmlns:ev="http://www.w3.org/2001/xml-events" )";

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Two runs of stitches in two threads with a jump between them.
EmbPattern two_colours() {
    EmbPattern p;
    p.add_thread(0xFF0000);
    p.add_thread(0x0000FF);
    p.add_stitch_absolute(STITCH, 0, 0);
    p.add_stitch_absolute(STITCH, 10, 0);
    p.add_stitch_absolute(STITCH, 10, 10);
    p.add_stitch_absolute(COLOR_CHANGE, 10, 10);
    p.add_stitch_absolute(JUMP, 20, 30);
    p.add_stitch_absolute(STITCH, 20, 30);
    p.add_stitch_absolute(STITCH, -0.5, 123.45678);
    p.add_stitch_absolute(END, -0.5, 123.45678);
    return p;
}

}  // namespace

TEST(SvgWriter, DocumentText) {
    struct Case {
        const char* name;
        EmbPattern pattern;
        std::string expected;
    };
    EmbPattern square;
    square.add_thread(0xFF0000);
    square.add_stitch_absolute(STITCH, 0, 0);
    square.add_stitch_absolute(STITCH, 10, 0);
    square.add_stitch_absolute(STITCH, 10, 10);
    square.add_stitch_absolute(END, 10, 10);
    EmbPattern jumps;
    jumps.add_thread(0x00FF00);
    jumps.add_stitch_absolute(JUMP, 5, 5);
    jumps.add_stitch_absolute(JUMP, 7.5, 5);
    const Case cases[] = {
        {"one block", square,
         kRoot + R"(width="10.0" height="10.0" viewBox="0.0 0.0 10.0 10.0">)"
                 R"(<path d="M 0.0,0.0 10.0,0.0 10.0,10.0" fill="none" stroke="#ff0000" stroke-width="3" /></svg>)"},
        // Each colour block is a path of its own; the jump draws nothing; values keep every digit.
        {"two colours", two_colours(),
         kRoot + R"(width="20.5" height="123.45678" viewBox="-0.5 0.0 20.5 123.45678">)"
                 R"(<path d="M 0.0,0.0 10.0,0.0 10.0,10.0" fill="none" stroke="#ff0000" stroke-width="3" />)"
                 R"(<path d="M 20.0,30.0 -0.5,123.45678" fill="none" stroke="#0000ff" stroke-width="3" /></svg>)"},
        {"jumps only", jumps, kRoot + R"(width="2.5" height="0.0" viewBox="5.0 5.0 2.5 0.0" />)"},
        // No record at all: an empty picture at the origin instead of a view box of infinities.
        {"empty", EmbPattern(), kRoot + R"(width="0.0" height="0.0" viewBox="0.0 0.0 0.0 0.0" />)"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(write_raw(SvgWriter, c.pattern)), c.expected) << c.name;
}

// Through the format table the pattern is encoded first, with no length limit: a long stitch
// stays one segment, and the table's extension finds the writer.
TEST(SvgWriter, WrittenThroughTheTable) {
    EmbPattern p;
    p.add_thread(0x123456);
    p.add_stitch_absolute(STITCH, 0, 0);
    p.add_stitch_absolute(STITCH, 5000, 0);
    p.add_stitch_absolute(END, 5000, 0);
    const std::string svg = text_of(write_encoded(p, "design.SVG"));
    EXPECT_NE(svg.find(R"(<path d="M 0.0,0.0 5000.0,0.0" fill="none" stroke="#123456")"), std::string::npos) << svg;
    EXPECT_EQ(svg.find("<path", svg.find("<path") + 1), std::string::npos) << svg;
    EXPECT_EQ(find_format("svg")->writer, &SvgWriter);
}

// The file opens in the vector editor the program lives in, with both colours drawn.
TEST(SvgWriter, OpensInTheEditor) {
    if (std::system("command -v inkscape >/dev/null 2>&1") != 0) GTEST_SKIP() << "inkscape is not installed";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tormelay-svg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string svg = (dir / "design.svg").string();
    const std::string png = (dir / "design.png").string();
    {
        std::ofstream out(svg, std::ios::binary);
        out << text_of(write_encoded(two_colours(), "design.svg"));
    }
    // The editor keeps its preferences in the home folder; a fresh one keeps the test apart
    // from the user's.
    const std::string command = "HOME='" + dir.string() + "' inkscape --export-type=png --export-filename='" + png +
                                "' '" + svg + "' >'" + (dir / "log").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0);
    std::ifstream in(png, std::ios::binary);
    const DecodedPng picture = decode_png(Bytes(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(picture.ok) << picture.error;
    bool red = false;
    bool blue = false;
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        const std::uint8_t* p = picture.rgba.data() + i;
        if (p[3] < 200) continue;
        red = red || (p[0] > 200 && p[1] < 60 && p[2] < 60);
        blue = blue || (p[2] > 200 && p[0] < 60 && p[1] < 60);
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(blue);
    std::filesystem::remove_all(dir);
}
