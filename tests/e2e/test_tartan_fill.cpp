// Tartan fills exported to machine files and opened again.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/designs.h"
#include "tests/e2e/sandbox.h"
#include "tormelay/tormelay.h"

namespace {

using korvanell_e2e::MM_PAGE_HEAD;

// Exports a square in tartan fill and looks at what comes out: the DST file is read back with
// tormelay, and the CSV text is searched for its threads. The settings are put into the shape as
// raw attributes, so a test can leave them out, choose them or spoil them.
struct TartanFillSandbox : korvanell_e2e::Sandbox {
    TartanFillSandbox() : korvanell_e2e::Sandbox("tartan") {}
};

// A 30 mm square in tartan fill with the given attributes.
std::string tartan_square(const std::string& attributes) {
    return std::string(MM_PAGE_HEAD) +
           "<g inkscape:groupmode=\"layer\" id=\"l1\"><rect id=\"t\" x=\"10\" y=\"10\" "
           "width=\"30\" height=\"30\" style=\"fill:#008000;stroke:none\" korvanell:fill_method=\"tartan_fill\" " +
           attributes + "/></g></svg>";
}

// Collects the colours in the order the file lists its threads. Each thread row starts with a
// quoted dollar sign, and the first # after it opens a colour of seven characters, such as
// #101010. A row without any # after it would make substr throw.
std::vector<std::string> csv_threads(const std::string& csv) {
    std::vector<std::string> threads;
    std::size_t at = 0;
    while ((at = csv.find("\"$\",", at)) != std::string::npos) {
        const std::size_t hash = csv.find('#', at);
        threads.push_back(csv.substr(hash, 7));
        // Going on from the colour, past the row's mark, keeps the search from finding the same
        // row again.
        at = hash;
    }
    return threads;
}

}  // namespace

TEST(TartanFillE2E, TheDefaultSettExportsAndReadsBack) {
    TartanFillSandbox s;
    const auto out = s.run({"--extension=output", "--format=dst", s.write("design.svg", tartan_square(""))});
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(out.stderr_bytes, "");
    tormelay::ReadCursor cursor(std::string_view(out.stdout_bytes), "design.dst");
    const auto pattern = tormelay::read(cursor);
    ASSERT_TRUE(pattern);
    // Only a lower limit, since the exact count depends on how the fill is laid out; it rules out
    // a nearly empty design.
    EXPECT_GT(pattern->stitches.size(), 500u);

    // Without underlay the only thread is the sett's dark grey.
    const auto csv = s.run({"--extension=output", "--format=csv",
                            s.write("design.svg", tartan_square("korvanell:fill_underlay=\"false\""))});
    ASSERT_EQ(csv.status, 0);
    EXPECT_EQ(csv.stderr_bytes, "");
    EXPECT_EQ(csv_threads(csv.stdout_bytes), (std::vector<std::string>{"#101010"}));
}

TEST(TartanFillE2E, StoredSettingsChooseTheThreads) {
    TartanFillSandbox s;
    // Green is 0.5 wide, below the min_stripe_width of 1.0, so it is sewn as lines while the wider
    // colours become fills.
    const std::string settings =
        "korvanell:fill_underlay=\"false\" korvanell:tartan='{\"palette\": \"(#FF0000)/6.0 (#0000FF)4.0 "
        "(#00FF00)0.5 (#FFFF00)/3.0\", \"rotate\": 15.0, \"offset_x\": 0.0, \"offset_y\": 0.0, \"symmetry\": true, "
        "\"scale\": 100, \"min_stripe_width\": 1.0}'";
    const auto out = s.run({"--extension=output", "--format=csv", s.write("design.svg", tartan_square(settings))});
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(out.stderr_bytes, "");
    // The fills first, the green lines last.
    const auto threads = csv_threads(out.stdout_bytes);
    // One thread for each colour of the palette; only the place of green is checked.
    ASSERT_EQ(threads.size(), 4u);
    EXPECT_EQ(threads.back(), "#00ff00");
}

TEST(TartanFillE2E, BadSettingsGiveAClearMessage) {
    TartanFillSandbox s;
    const struct {
        std::string attributes;
        const char* message;
    } cases[] = {
        {"korvanell:herringbone_width_mm=\"0.001\"", "herringbone width"},
        {"korvanell:tartan='{\"rotate\": 0.0}'", "palette"},
        {"korvanell:tartan='not json'", "not valid JSON"},
    };
    for (const auto& c : cases) {
        const auto out =
            s.run({"--extension=output", "--format=dst", s.write("design.svg", tartan_square(c.attributes))});
        // A bad setting is reported to the user as a message, and the run still ends with status
        // 0.
        EXPECT_EQ(out.status, 0) << c.attributes;
        EXPECT_NE(out.stderr_bytes.find(c.message), std::string::npos) << out.stderr_bytes;
    }
}
