#include <gtest/gtest.h>

#include <string>

#include "lib/extensions/export/thread_list.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/svg/units.h"

namespace korvanell {
namespace {

// A block of two stitches from (x, y) to (x + width mm, y + height mm), in px.
std::vector<Stitch> run(double x, double y, double width_mm, double height_mm) {
    return {Stitch(x, y), Stitch(x + width_mm * PIXELS_PER_MM, y + height_mm * PIXELS_PER_MM)};
}

TEST(ThreadList, TextOfNamedAndUnnamedThreads) {
    StitchPlan plan;
    const ThreadColor red("#DC141E", std::string("Red"), std::string("KWB-103"), std::string("Korvanell"));
    // The same thread twice: two order lines, one used line; an unnamed thread shows "None".
    plan.new_color_block(red, run(0, 0, 100, 12.3456));
    plan.new_color_block(ThreadColor("#00ff7f"), run(0, 0, 10, 1));
    plan.new_color_block(red, run(0, 0, 50, 2));
    EXPECT_EQ(get_threadlist(plan, "rose"),
              "Design Details\n"
              "==============================\n"
              "\n"
              "Title: rose\n"
              "Size (mm): 100.0 x 12.35\n"
              "Stitches: 6\n"
              "Colors: 2\n"
              "\n"
              "Thread Order\n"
              "===========================\n"
              "\n"
              "1 Red #KWB-103 - Korvanell (#dc141e)\n"
              "2 None #None - None (#00ff7f)\n"
              "3 Red #KWB-103 - Korvanell (#dc141e)\n"
              "\n"
              "Thread Used\n"
              "===========================\n"
              "\n"
              "Red #KWB-103 - Korvanell (#dc141e)\n"
              "None #None - None (#00ff7f)\n");
}

TEST(ThreadList, SizeIsRoundedToTwoDecimals) {
    // A whole size keeps one decimal; tiny sizes round to zero.
    const struct {
        double mm;
        const char* text;
    } cases[] = {{10.0, "10.0"}, {2.5, "2.5"}, {0.004, "0.0"}, {33.3333, "33.33"}, {0.0666, "0.07"}};
    for (const auto& c : cases) {
        StitchPlan plan;
        plan.new_color_block(ThreadColor("#000000"), {Stitch(0, 0), Stitch(c.mm * PIXELS_PER_MM, 0)});
        const std::string text = get_threadlist(plan, "x");
        EXPECT_NE(text.find("Size (mm): " + std::string(c.text) + " x 0.0\n"), std::string::npos) << c.mm << "\n"
                                                                                                  << text;
    }
}

}  // namespace
}  // namespace korvanell
