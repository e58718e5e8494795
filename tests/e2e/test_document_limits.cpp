// Documents crafted (or damaged) to make the export work without end: each run ends within a
// deadline with its file or with a plain message, never with a signal or the error report.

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
