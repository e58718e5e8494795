// Meander and linear-gradient fills exported to machine files and opened again.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/designs.h"
#include "tests/e2e/sandbox.h"
#include "tormelay/tormelay.h"

namespace {

using korvanell_e2e::MM_PAGE_HEAD;

// Exports small designs with meander and linear-gradient fills and judges them by what comes back:
// stitches, thread colours, messages or debug drawings. The designs are put together from string
// pieces: a page head that leaves the svg element open, optional gradient definitions, and
// rectangles whose attributes choose the fill. A test writes its design into its own sandbox, runs
// the program on it and reads standard output as a DST or CSV file. Stitch counts need the DST
// bytes parsed again, while colours are picked straight out of the CSV text.
struct MeanderGradientSandbox : korvanell_e2e::Sandbox {
    MeanderGradientSandbox() : korvanell_e2e::Sandbox("meander") {}
};

// Runs from red at the left to blue at the right. Without gradientUnits the coordinates are
// fractions of the painted shape's box, so x2="1" is its right edge whatever its size. A design
// that uses gradient_rect() must also contain this, because the rectangle refers to the id "g".
const char* const GRADIENT =
    "<defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">"
    "<stop offset=\"0\" style=\"stop-color:#ff0000\"/><stop offset=\"1\" style=\"stop-color:#0000ff\"/>"
    "</linearGradient></defs>";

// A 30 mm square in meander fill with the given attributes.
std::string meander(const std::string& attributes) {
    // The attributes are pasted into the start tag as they are, so they must be complete
    // name="value" pairs; an empty string leaves the fill's defaults.
    return std::string(MM_PAGE_HEAD) +
           "<g inkscape:groupmode=\"layer\" id=\"l1\"><rect id=\"m\" x=\"10\" y=\"10\" "
           "width=\"30\" height=\"30\" style=\"fill:#008000;stroke:none\" korvanell:fill_method=\"meander_fill\" " +
           attributes + "/></g></svg>";
}

// Covers x from 55 to 85, clear of the meander square, which ends at 40, so the two can share a
// page without overlapping.
std::string gradient_rect() {
    return "<rect id=\"r\" x=\"55\" y=\"10\" width=\"30\" height=\"30\" style=\"fill:url(#g);stroke:none\" "
           "korvanell:fill_method=\"linear_gradient_fill\"/>";
}

// The bytes come from standard output with no file behind them, so the cursor gets a name with the
// .dst ending. Bytes that cannot be read count as 0 stitches, which fails the caller's comparison
// instead of dereferencing an empty result.
std::size_t stitch_count(const std::string& dst) {
    tormelay::ReadCursor cursor(std::string_view(dst), "design.dst");
    const auto pattern = tormelay::read(cursor);
    return pattern ? pattern->stitches.size() : 0;
}

}  // namespace

TEST(MeanderGradientE2E, EachTileAndAGradientExportAndReadBack) {
    MeanderGradientSandbox s;
    for (const char* tile : {"bricks", "diamonds", "grid"}) {
        const std::string design = std::string(MM_PAGE_HEAD) + GRADIENT +
                                   "<g inkscape:groupmode=\"layer\" id=\"l1\"><rect id=\"m\" x=\"10\" y=\"10\" "
                                   "width=\"30\" height=\"30\" style=\"fill:#008000;stroke:none\" "
                                   "korvanell:fill_method=\"meander_fill\" korvanell:meander_pattern=\"" +
                                   tile + "\"/>" + gradient_rect() + "</g></svg>";
        const auto out = s.run({"--extension=output", "--format=dst", s.write("design.svg", design)});
        ASSERT_EQ(out.status, 0) << tile;
        EXPECT_EQ(out.stderr_bytes, "") << tile;
        EXPECT_GT(stitch_count(out.stdout_bytes), 1000u) << tile;
    }
}

TEST(MeanderGradientE2E, TheGradientRectangleListsRedThenBlue) {
    MeanderGradientSandbox s;
    const std::string design = std::string(MM_PAGE_HEAD) + GRADIENT + "<g inkscape:groupmode=\"layer\" id=\"l1\">" +
                               gradient_rect() + "</g></svg>";
    const auto out = s.run({"--extension=output", "--format=csv", s.write("design.svg", design)});
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(out.stderr_bytes, "");
    std::vector<std::string> threads;
    std::size_t at = 0;
    // A thread row starts with "$" in quotes and its colour is the next "#" with six digits, hence
    // seven characters. Moving on to the hash puts the search behind this row's marker; otherwise
    // the same row would be found again without end.
    while ((at = out.stdout_bytes.find("\"$\",", at)) != std::string::npos) {
        const std::size_t hash = out.stdout_bytes.find('#', at);
        threads.push_back(out.stdout_bytes.substr(hash, 7));
        at = hash;
    }
    // Comparing the whole list checks the number of threads as well as their order.
    EXPECT_EQ(threads, (std::vector<std::string>{"#ff0000", "#0000ff"}));
}

TEST(MeanderGradientE2E, TheMeanderRepeatsForItsSeedAndChangesWithIt) {
    MeanderGradientSandbox s;
    // The design has the same file name and shape in each call, so a difference between two
    // exports can only come from the attributes or from the run itself.
    auto export_with = [&](const std::string& attributes) {
        const auto out = s.run({"--extension=output", "--format=dst", s.write("design.svg", meander(attributes))});
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(out.stderr_bytes, "");
        return out.stdout_bytes;
    };
    // The second export with seed 1 must match byte for byte, which rules out randomness from
    // outside the seed. Seed 2 then shows that the seed really has an effect.
    const std::string a = export_with("korvanell:random_seed=\"1\"");
    EXPECT_EQ(export_with("korvanell:random_seed=\"1\""), a);
    EXPECT_NE(export_with("korvanell:random_seed=\"2\""), a);
}

TEST(MeanderGradientE2E, BadInputGivesAClearMessage) {
    MeanderGradientSandbox s;
    const struct {
        std::string design;
        const char* message;
    } cases[] = {
        // Too small for any loop of the pattern.
        {std::string(MM_PAGE_HEAD) + "<rect id=\"m\" x=\"10\" y=\"10\" width=\"1\" height=\"1\" style=\"fill:#008000\" "
                                     "korvanell:fill_method=\"meander_fill\"/></svg>",
         "Could not build graph for meander stitching."},
        // The smallest scale over a large shape.
        {std::string(MM_PAGE_HEAD) +
             "<rect id=\"m\" x=\"0\" y=\"0\" width=\"100\" height=\"100\" style=\"fill:#008000\" "
             "korvanell:fill_method=\"meander_fill\" korvanell:meander_scale_percent=\"1\"/></svg>",
         "scale your meander pattern up"},
    };
    // A shape that cannot be filled is reported on standard error while the exit status stays 0,
    // so the message is the thing to look for. It is searched for, not compared whole, because
    // other text may surround it.
    for (const auto& c : cases) {
        const auto out = s.run({"--extension=output", "--format=dst", s.write("design.svg", c.design)});
        EXPECT_EQ(out.status, 0);
        EXPECT_NE(out.stderr_bytes.find(c.message), std::string::npos) << out.stderr_bytes;
    }
    // A gradient without stops paints nothing and sews nothing; unreadable stop colours sew black.
    const std::string odd = std::string(MM_PAGE_HEAD) +
                            "<defs><linearGradient id=\"e\"/><linearGradient id=\"u\">"
                            "<stop offset=\"0\" stop-color=\"nonsense\"/><stop offset=\"1\" stop-color=\"#0000ff\"/>"
                            "</linearGradient></defs><rect id=\"a\" x=\"0\" y=\"0\" width=\"30\" height=\"30\" "
                            "style=\"fill:url(#e)\" korvanell:fill_method=\"linear_gradient_fill\"/>"
                            "<rect id=\"b\" x=\"40\" y=\"0\" width=\"30\" height=\"30\" style=\"fill:url(#u)\" "
                            "korvanell:fill_method=\"linear_gradient_fill\"/></svg>";
    const auto out = s.run({"--extension=output", "--format=csv", s.write("design.svg", odd)});
    EXPECT_EQ(out.status, 0);
    EXPECT_NE(out.stdout_bytes.find("#000000"), std::string::npos);
}

TEST(MeanderGradientE2E, ADevelopmentRunWithDebuggingOnDrawsTheMeanderInFourLayers) {
    MeanderGradientSandbox s;
    // The debug facility is on when its logger writes a file; its drawing goes beside that file.
    const std::string logging = s.write("logging.toml",
                                        "[handlers.file]\nfilename = \"%(SCRIPTDIR)s/debug.log\"\n"
                                        "[loggers.\"korvanell.debug\"]\nlevel = \"INFO\"\nhandlers = [\"file\"]\n");
    // The configuration names the logging file by its full path. The log and the drawing are then
    // looked for beside the program that is returned here.
    const std::filesystem::path program = s.development_program("[LOGGING]\nlog_config_file = \"" + logging + "\"\n");
    const auto out = s.run(program, {"--extension=output", "--format=csv", s.write("design.svg", meander(""))});
    ASSERT_EQ(out.status, 0) << out.stderr_bytes;
    const std::string svg = korvanell_e2e::read_file(program.parent_path() / "debug.svg");
    const std::string log = korvanell_e2e::read_file(program.parent_path() / "debug.log");
    EXPECT_NE(log.find("meander pattern: "), std::string::npos) << log;
    // Each layer holds its one drawing, in the order the fill makes them.
    std::size_t at = 0;
    // Each search begins where the previous layer ended, so a layer that is present but out of
    // order is not found.
    for (const char* name : {"Meander shape", "Meander graph", "remaining graph", "meander path"}) {
        const std::string layer = std::string("<g inkscape:groupmode=\"layer\" inkscape:label=\"") + name + "\"";
        const std::size_t start = svg.find(layer, at);
        // This has to stop the test: taking a substring from npos would throw.
        ASSERT_NE(start, std::string::npos) << name << "\n" << svg.substr(0, 2000);
        // The first closing tag ends the layer, which holds as long as the layer contains paths
        // and no nested group.
        const std::size_t end = svg.find("</g>", start);
        const std::string content = svg.substr(start, end - start);
        EXPECT_NE(content.find(std::string("<path ")), std::string::npos) << name;
        // The layer's own start tag is part of the content and carries the same label. The "/>"
        // right after the label makes sure that the match is the drawing inside it.
        EXPECT_NE(content.find(std::string("inkscape:label=\"") + name + "\"/>"), std::string::npos) << content;
        EXPECT_NE(content.find(" d=\"M"), std::string::npos) << name;
        at = end;
    }
    EXPECT_NE(svg.find("stroke: #FF0000"), std::string::npos);
    EXPECT_NE(svg.find("stroke: #00FF00"), std::string::npos);
}
