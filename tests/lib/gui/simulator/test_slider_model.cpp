#include <gtest/gtest.h>

#include <cmath>

#include "lib/gui/simulator/slider_model.h"

namespace korvanell::gui {
namespace {

TEST(SliderModel, ValuesAndPositionsMapBothWays) {
    SliderModel slider(1, 100);
    const double width = 230;  // an axis of 200 pixels
    EXPECT_DOUBLE_EQ(slider.value_to_x(1, width), 15);
    EXPECT_DOUBLE_EQ(slider.value_to_x(100, width), 215);
    struct Case {
        double x;
        int value;
    };
    for (const Case c : {Case{215, 100}, Case{15, 1}, Case{3, 1}, Case{400, 100}, Case{-1e9, 1}}) {
        EXPECT_EQ(slider.x_to_value(c.x, width), c.value) << c.x;
    }
    // Every value comes back from its own position, so a click on the tab keeps it.
    for (int v = 1; v <= 100; ++v) EXPECT_EQ(slider.x_to_value(slider.value_to_x(v, width), width), v);
    // Halfway between two steps goes to the even one.
    SliderModel two(0, 2);
    EXPECT_EQ(two.x_to_value(15 + 50, 230), 0);   // 0.5 steps
    EXPECT_EQ(two.x_to_value(15 + 150, 230), 2);  // 1.5 steps
    // A slider too narrow for an axis, or with an empty range, does not divide by zero.
    EXPECT_EQ(slider.x_to_value(10, 20), 1);
    SliderModel flat(5, 5);
    EXPECT_DOUBLE_EQ(flat.value_to_x(5, 230), 15);
    EXPECT_EQ(flat.x_to_value(100, 230), 5);
}

TEST(SliderModel, HitTests) {
    SliderModel slider(1, 100);
    slider.set_value(50);
    EXPECT_FALSE(slider.hits_tab(10, 10));  // nothing painted yet
    const PixelRect tab = slider.tab_rect(230, 100);
    EXPECT_EQ(tab, (PixelRect{static_cast<int>(std::lround(slider.value_to_x(50, 230) - 7.5)), 0, 15, 15}));
    slider.remember_tab(tab);
    EXPECT_TRUE(slider.hits_tab(tab.x - 2, 0));
    EXPECT_TRUE(slider.hits_tab(tab.x + tab.width + 1, tab.height + 1));
    EXPECT_FALSE(slider.hits_tab(tab.x - 3, 0));

    struct Case {
        double fraction;
        bool hit;
    };
    for (const Case c :
         {Case{0.30, true}, Case{0.40, false}, Case{0.22, false}, Case{0.2201, true}, Case{0.10, false}}) {
        EXPECT_EQ(SliderModel::hits_color_bar(c.fraction * 100, 100), c.hit) << c.fraction;
    }
}

TEST(SliderModel, ClearKeepsTheMarkerSwitches) {
    SliderModel slider;
    EXPECT_EQ(slider.marker_lists()[0].icon_name, "stop");
    EXPECT_EQ(slider.marker_lists()[3].offset, 0);
    slider.set_max(35);
    slider.set_value(20);
    slider.add_color_section({255, 0, 0}, 1, 10);
    slider.add_marker("trim", 4);
    slider.add_marker("nonsense", 4);
    slider.enable_marker_list("trim");
    slider.toggle_marker_list("stop");
    slider.toggle_marker_list("stop");
    slider.remember_tab({1, 2, 3, 4});
    slider.clear();
    EXPECT_EQ(slider.minimum(), 1);
    EXPECT_EQ(slider.maximum(), 2);
    EXPECT_EQ(slider.value(), 0);
    EXPECT_TRUE(slider.color_sections().empty());
    EXPECT_FALSE(slider.last_tab());
    EXPECT_TRUE(slider.marker_list("trim")->stitches.empty());
    EXPECT_TRUE(slider.marker_list("trim")->enabled);
    EXPECT_FALSE(slider.marker_list("stop")->enabled);
    // A cleared value is painted, and kept, as the minimum.
    EXPECT_EQ(slider.value_for_painting(), 1);
    EXPECT_EQ(slider.value(), 1);
}

}  // namespace
}  // namespace korvanell::gui
