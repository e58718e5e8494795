// Satin columns exported through the built program, as Inkscape runs it.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/sandbox.h"
#include "tormelay/tormelay.h"

namespace {

// Exports a single satin to CSV through the built program and checks the needle points that
// tormelay reads back. satin_column_design() builds the document from extra attributes, and
// export_csv() writes it, runs the program and keeps only the stitch records, so tests can index
// them directly. The tests cover the order of stitches and underlays, a path that cannot form a
// satin, and extreme attribute values. The design has no lock stitches, so index 0 is the first
// stitch of the satin or of its underlay.
struct SatinColumnSandbox : korvanell_e2e::Sandbox {
    SatinColumnSandbox() : korvanell_e2e::Sandbox("satin") {}
};

// One user unit is a millimetre. The satin's rails run from x = 10 to x = 60 at y = 20 and
// y = 30 (10 mm apart), crossed by three rungs; no lock stitches, so every stitch is the
// satin's own.
std::string satin_column_design(const std::string& satin_attributes, const std::string& d = {},
                                const std::string& stroke_width = "0.5") {
    // An empty d selects the standard satin. Its rungs run from y = 18 to y = 32, 2 mm past each
    // rail, so they clearly cross both.
    const std::string path =
        d.empty() ? "M 10,20 L 60,20 M 10,30 L 60,30 M 20,18 L 20,32 M 35,18 L 35,32 M 50,18 L 50,32" : d;
    // The attributes are pasted in as they are, so they must be complete name="value" pairs and
    // must not repeat satin_column or ties, which are already set: a repeated attribute is not
    // valid XML.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
           "xmlns:korvanell=\"http://korvanell.org/namespace\" width=\"100mm\" height=\"100mm\" "
           "viewBox=\"0 0 100 100\"><metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version>"
           "</metadata><g inkscape:groupmode=\"layer\" id=\"l1\">"
           "<path id=\"satin\" inkscape:label=\"Leaf\" d=\"" +
           path + "\" style=\"fill:none;stroke:#00ff00;stroke-width:" + stroke_width +
           "\" korvanell:satin_column=\"true\" "
           "korvanell:ties=\"3\" " +
           satin_attributes + "/></g></svg>";
}

struct Export {
    int status = 0;
    std::string stderr_text;
    std::vector<tormelay::Record> stitches;  // needle points only
};

Export export_csv(SatinColumnSandbox& s, const std::string& svg) {
    const auto r = s.run({"--extension=output", "--format=csv", s.write("satin.svg", svg)});
    Export out{r.status, r.stderr_bytes, {}};
    // A failed or empty export returns with no stitches but keeps the status and the error text,
    // which the caller has to check first.
    if (r.status != 0 || r.stdout_bytes.empty()) return out;
    tormelay::ReadCursor cursor(std::string_view(r.stdout_bytes), "satin.csv");
    const auto pattern = tormelay::read(cursor);
    EXPECT_TRUE(pattern);
    // EXPECT_TRUE does not stop the function, so this return keeps the loop from using a pattern
    // that could not be read.
    if (!pattern) return out;
    for (const auto& st : pattern->stitches)
        if (st.command == tormelay::STITCH) out.stitches.push_back(st);
    return out;
}

}  // namespace

TEST(SatinColumnE2E, StitchesAlternateBetweenTheRailsAndUnderlaysComeFirst) {
    SatinColumnSandbox s;
    const Export plain = export_csv(s, satin_column_design(""));
    ASSERT_EQ(plain.status, 0) << plain.stderr_text;
    EXPECT_EQ(plain.stderr_text, "");
    // Also makes sure that stitches[0] exists before it is used below.
    ASSERT_GT(plain.stitches.size(), 200u);
    // Inside the satin's bounds (50 x 10 mm, in tenths of a millimetre), on one rail and then
    // on the other.
    double left = 1e9, right = -1e9, low = 1e9, high = -1e9;
    for (const auto& st : plain.stitches) {
        left = std::min(left, st.x);
        right = std::max(right, st.x);
        low = std::min(low, st.y);
        high = std::max(high, st.y);
    }
    EXPECT_NEAR(right - left, 500, 2);
    EXPECT_NEAR(high - low, 100, 1);
    // The first stitch decides which rail the even indices belong to. With low = 0 and high = 100,
    // a first stitch at y = 0 makes rail1 = 100, so even stitches are expected near 0 and odd ones
    // near 100; a start at 100 swaps the two.
    const double rail0 = plain.stitches[0].y, rail1 = rail0 - low < 1 ? high : low;
    for (std::size_t i = 0; i < plain.stitches.size(); ++i)
        EXPECT_NEAR(plain.stitches[i].y, i % 2 == 0 ? rail0 : rail1, 1) << i;

    const Export underlaid =
        export_csv(s, satin_column_design("korvanell:center_walk_underlay=\"true\" korvanell:contour_underlay=\"true\" "
                                          "korvanell:zigzag_underlay=\"true\""));
    ASSERT_EQ(underlaid.status, 0) << underlaid.stderr_text;
    EXPECT_EQ(underlaid.stderr_text, "");
    EXPECT_GT(underlaid.stitches.size(), plain.stitches.size());
    // The centre walk comes first, between the rails.
    for (std::size_t i = 0; i < 10; ++i) EXPECT_NEAR(underlaid.stitches[i].y, (low + high) / 2, 1) << i;
}

TEST(SatinColumnE2E, ASatinThatCannotBeSewnStopsTheRunNamingIt) {
    SatinColumnSandbox s;
    const auto r =
        s.run({"--extension=output", "--format=csv", s.write("satin.svg", satin_column_design("", "M 10,20", "2"))});
    // The run ends normally even though nothing could be exported; only the message, with the
    // path's label and id, tells the user why.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdout_bytes, "");
    EXPECT_EQ(r.stderr_bytes,
              "Leaf (satin): A satin column can be build from a single stroke or consists of two rails and optional "
              "rungs. This satin column has a different setup.\n\nTo see the exact location of the problem, run "
              "Extensions > Korvanell > Troubleshoot > Troubleshoot Objects...\n");
}

TEST(SatinColumnE2E, HandEditedValuesSewOrStopWithAMessage) {
    SatinColumnSandbox s;
    for (const std::string attributes :
         {"korvanell:split_method=\"staggered\" korvanell:split_staggers=\"0\" korvanell:max_stitch_length_mm=\"3\"",
          "korvanell:split_method=\"spiral\" korvanell:max_stitch_length_mm=\"3\"",
          "korvanell:center_walk_underlay=\"true\" korvanell:center_walk_underlay_repeats=\"99999999999\"",
          "korvanell:max_stitch_length_mm=\"0.0000000001\"",
          "korvanell:split_staggers=\"nan\" korvanell:split_method=\"staggered\" "
          "korvanell:max_stitch_length_mm=\"1\""}) {
        // Every set must still sew, with nothing on standard error. Taken as written, a maximum
        // length of 0.0000000001 mm would cut a 10 mm stitch into 100000000000 pieces, and
        // 99999999999 repeats do not fit a 32-bit integer.
        const Export out = export_csv(s, satin_column_design(attributes));
        EXPECT_EQ(out.status, 0) << attributes;
        EXPECT_EQ(out.stderr_text, "") << attributes;
        EXPECT_GT(out.stitches.size(), 100u) << attributes;
    }
}
