// Documents crafted (or damaged) to make the export work without end: each run ends within a
// deadline with its file or with a plain message, never with a signal or the error report.

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/sandbox.h"

namespace {

using korvanell::ProcessResult;

// A millimetre document whose layer holds `body`, after a DOCTYPE declaring `entities`.
std::string drawing(const std::string& body, const std::string& entities = "") {
    return (entities.empty() ? "" : "<!DOCTYPE svg [" + entities + "]>") +
           "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
           "xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
           "xmlns:korvanell='http://korvanell.org/namespace' width='210mm' height='297mm' viewBox='0 0 210 297'>"
           "<g id='layer' inkscape:groupmode='layer'>" +
           body + "</g></svg>";
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

const std::string STROKE_STYLE = "style='fill:none;stroke:#0000ff;stroke-width:0.3'";

// Eight levels of ten clones of the level below: a clone of the top copies 10^8 paths.
std::string clone_fan_out() {
    std::string defs = "<defs><g id='g0'><path d='M 0,0 L 20,0' " + STROKE_STYLE + "/></g>";
    for (int k = 1; k <= 8; ++k) {
        defs += "<g id='g" + std::to_string(k) + "'>";
        for (int i = 0; i < 10; ++i) defs += "<use xlink:href='#g" + std::to_string(k - 1) + "'/>";
        defs += "</g>";
    }
    return drawing(defs + "</defs><use id='fan' xlink:href='#g8'/>");
}

// Two hundred clones of a group of six clones of a thousand paths: each copies just under the
// bound of one clone, all together four million elements, from a file of 8 KB.
std::string many_fan_outs() {
    std::string defs = "<defs><g id='g0'><path d='M 0,0 L 20,0' " + STROKE_STYLE + "/></g>";
    for (int k = 1; k <= 4; ++k) {
        defs += "<g id='g" + std::to_string(k) + "'>";
        for (int i = 0; i < (k == 4 ? 6 : 10); ++i) defs += "<use xlink:href='#g" + std::to_string(k - 1) + "'/>";
        defs += "</g>";
    }
    std::string uses;
    for (int i = 0; i < 200; ++i) uses += "<use id='c" + std::to_string(i) + "' xlink:href='#g4'/>";
    return drawing(defs + "</defs>" + uses);
}

// A clone, inside the root, of the root.
std::string root_clone() {
    std::string svg = drawing("<path d='M 0,0 L 20,0' " + STROKE_STYLE + "/><use id='self' xlink:href='#root'/>");
    return svg.insert(svg.find("<svg ") + 5, "id='root' ");
}

// Two thousand rectangles in a group whose transform is `text`.
std::string rectangles_under(const std::string& text) {
    std::string rectangles;
    for (int i = 0; i < 2000; ++i) {
        rectangles += "<rect x='" + std::to_string(i % 50 * 4) + "' y='" + std::to_string(i / 50 * 6) +
                      "' width='3' height='5' " + STROKE_STYLE + "/>";
    }
    return "<g transform='" + text + "'>" + rectangles + "</g>";
}

// A transform text of about `bytes` that moves nothing in the end.
std::string long_transform(std::size_t bytes) {
    const std::string there_and_back = "translate(0.001,0) translate(-0.001,0) ";
    return repeated(there_and_back, static_cast<int>(bytes / there_and_back.size()));
}

// How a run must end: its status, whether it writes the file, and what its message holds.
struct Expected {
    const char* name;
    std::string svg;
    int status;
    bool writes;
    std::vector<std::string> message;  // pieces the message holds
};

TEST(DocumentLimitsE2E, CraftedDocumentsEndWithTheirFileOrAPlainMessage) {
    const std::string kilobyte = "<!ENTITY k '" + std::string(1024, ' ') + "'>";
    const Expected cases[] = {
        // A hundred thousand references to one entity, read in one pass.
        {"entities read",
         drawing("<path id='p' d='M 0,0 &l;" + repeated("&l;", 100'000) + "' " + STROKE_STYLE + "/>",
                 "<!ENTITY l ' L 1,0'>"),
         0,
         true,
         {}},
        {"entities beyond the bound",
         drawing("<path d='M 0,0" + repeated("&k;", 20'000) + "'/>", kilobyte),
         1,
         false,
         {"entities", "16 MB"}},
        {"clone fan-out", clone_fan_out(), 0, false, {"fan: ", "clones of clones"}},
        // The clones of a document copy together no more than one may: the second is named.
        {"clones each within the bound", many_fan_outs(), 0, false, {"c1: ", "clones of clones"}},
        {"clone of the root", root_clone(), 0, false, {"self: ", "links to itself"}},
        // Each transform is read once, not once for every element below it.
        {"transform of 15 MB", drawing(rectangles_under(long_transform(15 << 20))), 0, true, {}},
        {"transform of 7.5 MB through entities",
         drawing(rectangles_under(repeated("&t;", 120)), "<!ENTITY t '" + long_transform(64 << 10) + "'>"),
         0,
         true,
         {}},
        {"parameter of 1e9",
         drawing("<path id='sat' d='M 0,0 L 20,0 M 0,3 L 20,3' " + STROKE_STYLE +
                 " korvanell:satin_column='true' korvanell:pull_compensation_mm='1e9'/>"),
         0,
         false,
         {"sat: ", "(pull_compensation_mm)"}},
        {"stroke drawn at a huge scale",
         drawing("<path id='s' transform='scale(1e5)' d='M 0,0 L 100,0' " + STROKE_STYLE + "/>"),
         0,
         false,
         {"s: ", "too many stitches"}},
        {"transform of no number",
         drawing("<path id='s' transform='scale(nan)' d='M 0,0 L 20,0' " + STROKE_STYLE + "/>"),
         0,
         false,
         {"s: ", "transform"}},
        {"transform that overflows",
         drawing("<g transform='scale(1e308)'><path id='s' transform='scale(10)' d='M 0,0 L 20,0' " + STROKE_STYLE +
                 "/></g>"),
         0,
         false,
         {"s: ", "transform"}},
        {"path data that overflows",
         drawing("<path id='s' d='M 0,0 L 1e308,0 L -1e308,10' " + STROKE_STYLE + "/>"),
         0,
         false,
         {"s: ", "path data (d)"}},
        {"path data of no number",
         drawing("<path id='s' d='M 0,0 L nan,10 L 20,0' " + STROKE_STYLE + "/>"),
         0,
         false,
         {"s: ", "path data"}},
        {"stroke width of no number",
         drawing("<path id='s' d='M 0,0 L 20,0' style='fill:none;stroke:#0000ff;stroke-width:1e999' "
                 "korvanell:stroke_method='zigzag_stitch'/>"),
         0,
         false,
         {"s: ", "stroke-width"}},
    };
    for (const Expected& c : cases) {
        korvanell_e2e::Sandbox s("limits");
        // A run that outlives the deadline is killed, and fails below by its status.
        const ProcessResult r = s.run("/usr/bin/timeout", {"-s", "KILL", "300", KORVANELL_BINARY, "--extension=output",
                                                           "--format=dst", s.write("f.svg", c.svg)});
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.stderr_bytes;
        EXPECT_EQ(!r.stdout_bytes.empty(), c.writes) << c.name;
        EXPECT_EQ(r.stderr_bytes.find("bug in Korvanell"), std::string::npos) << c.name << ": " << r.stderr_bytes;
        for (const std::string& piece : c.message)
            EXPECT_NE(r.stderr_bytes.find(piece), std::string::npos) << c.name << ": " << r.stderr_bytes;
    }
}

}  // namespace
