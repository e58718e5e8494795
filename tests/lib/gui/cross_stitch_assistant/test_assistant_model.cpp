// The cross-stitch assistant's controls without their window: the grid rules, the slider and
// number pairs, what the global settings remember and what Reset restores.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "lib/gui/cross_stitch_assistant/assistant_model.h"
#include "tests/lib/support.h"

namespace korvanell::gui::cross_stitch_assistant {
namespace {

// On a square grid the second spacing is overwritten by the first, so 2 and 5 become 2 and 2 with
// length √8. On a free grid 3 and 2 both stay, giving √13.
TEST(CrossStitchAssistantModel, SquareGridAndStitchLengthFollowEachOther) {
    struct Case {
        bool square;
        double box_x, box_y;
        double expect_y, expect_length;
    };
    for (const Case& c : {Case{true, 2, 5, 2, std::sqrt(8.0)}, Case{false, 3, 2, 2, std::sqrt(13.0)},
                          Case{true, 3, 3, 3, std::sqrt(18.0)}}) {
        Controls controls;
        controls.square = c.square;
        controls.box_x = c.box_x;
        controls.box_y = c.box_y;
        update_layout(controls);
        EXPECT_DOUBLE_EQ(controls.box_y, c.expect_y);
        EXPECT_NEAR(controls.stitch_length, c.expect_length, 1e-12);
    }

    Controls controls;
    update_by_stitch_length(controls, 4.24);
    EXPECT_NEAR(controls.box_x, 3.00, 0.005);
    EXPECT_NEAR(controls.box_y, 3.00, 0.005);
    EXPECT_DOUBLE_EQ(controls.stitch_length, 4.24) << "the typed length stays as typed";
    // 0.05 / √2 is about 0.035, below the smallest spacing, so the result is raised to that limit.
    update_by_stitch_length(controls, 0.05);
    EXPECT_DOUBLE_EQ(controls.box_x, SPACING_MIN) << "the spacings stay within their fields' range";
}

// A factor becomes a slider position by multiplying by 100, rounding and limiting. 0.29 · 100 is
// slightly less than 29 and would turn into 28 if the fraction were simply cut off. Out of range,
// 2.5 stops at 200 and -1 at 0.
TEST(CrossStitchAssistantModel, FactorSlidersAndFieldsAgree) {
    struct Case {
        double factor;
        int slider;
    };
    // 1.15 and 0.29 times 100 fall just below a whole number in binary.
    for (const Case& c :
         {Case{1.5, 150}, Case{1.25, 125}, Case{1.15, 115}, Case{0.29, 29}, Case{0, 0}, Case{2.5, 200}, Case{-1, 0}}) {
        EXPECT_EQ(slider_of_factor(c.factor), c.slider) << c.factor;
    }
    EXPECT_DOUBLE_EQ(factor_of_slider(150), 1.5);

    Controls controls;
    // The controls keep the slider's position and the settings keep the factor, so the conversion
    // happens when the settings are filled.
    controls.saturation = 150;
    CrossStitchSettings settings = cross_setting_defaults();
    apply_settings(controls, settings);
    EXPECT_DOUBLE_EQ(settings["bitmap_saturation"].get<double>(), 1.5);
    EXPECT_EQ(settings["applied"], false) << "only Apply sets it";
}

// Stores one set of choices and reads it back through a second settings object on the same file,
// so the values have to survive the trip through the disk. They are chosen away from the defaults,
// such as 2.5 where the default spacing is 3; a control that was not stored would show up as its
// default.
TEST(CrossStitchAssistantModel, GlobalSettingsRememberTheChoices) {
    korvanell::test::TempDir dir("cross-assist");
    const auto file = dir.path() / "settings.json";
    Controls chosen;
    chosen.square = false;
    chosen.box_x = 2.5;
    chosen.box_y = 4;
    chosen.cross_method = "double_cross";
    chosen.pixelize = true;
    chosen.coverage = 70;
    chosen.grid_offset = "1 2";
    chosen.grid_color = {1, 2, 3};
    chosen.convert_bitmap = true;
    chosen.color_method = 2;
    chosen.rgb_colors = "255 0 0";
    chosen.saturation = 125;
    chosen.transparency_threshold = 20;
    chosen.background_color = {9, 8, 7};
    chosen.remove_background = 2;
    chosen.display_svg_image = true;
    {
        // The settings object ends with this block, before the file is opened for reading.
        GlobalSettings settings(file);
        store_global_settings(chosen, settings);
    }
    // The file holds the 27 remembered controls and nothing of the preview switch.
    std::ifstream in(file);
    const auto stored = nlohmann::ordered_json::parse(in);
    std::vector<std::string> keys;
    for (const auto& [key, value] : stored.items()) {
        // The same key filter as in the window tests' SetUp. A control remembered under a key that
        // does not match it would be missed by the count here and not be put back to its default
        // there.
        if (key == "square" || key.starts_with("cross_")) keys.push_back(key);
    }
    EXPECT_EQ(keys.size(), 27u);
    // The saturation is stored as the factor, 125 becoming 1.25, and a colour as an array of three
    // numbers.
    EXPECT_EQ(stored["cross_bitmap_saturation"], 1.25);
    EXPECT_EQ(stored["cross_assist_grid_color"], nlohmann::ordered_json::array({1, 2, 3}));

    const Controls reopened = controls_from_global_settings(GlobalSettings(file));
    EXPECT_FALSE(reopened.square);
    EXPECT_DOUBLE_EQ(reopened.box_x, 2.5);
    EXPECT_DOUBLE_EQ(reopened.box_y, 4);
    EXPECT_EQ(reopened.cross_method, "double_cross");
    EXPECT_TRUE(reopened.pixelize);
    EXPECT_EQ(reopened.coverage, 70);
    EXPECT_EQ(reopened.grid_offset, "1 2");
    EXPECT_EQ(reopened.grid_color, (Rgb{1, 2, 3}));
    EXPECT_EQ(reopened.color_method, 2);
    EXPECT_EQ(reopened.rgb_colors, "255 0 0");
    EXPECT_EQ(reopened.saturation, 125);
    EXPECT_EQ(reopened.transparency_threshold, 20);
    EXPECT_EQ(reopened.background_color, (Rgb{9, 8, 7}));
    EXPECT_EQ(reopened.remove_background, 2);
    EXPECT_FALSE(reopened.display_svg_image) << "the slow preview is off at every opening";
}

// Each entry is wrong in its own way. An unknown name gives the first method and text in place of
// a number gives the default spacing, while numbers out of range are limited: 1e9 to 100, and a
// factor of 7 to the end of the slider. One bad part in a colour discards the whole colour, so its
// valid 1 and 3 are not kept.
TEST(CrossStitchAssistantModel, StoredValuesThatAreNoChoiceFallBack) {
    korvanell::test::TempDir dir("cross-assist");
    const auto file = dir.path() / "settings.json";
    std::ofstream(file) << R"({"cross_assist_cross_method": "no_such_method", "cross_assist_box_x": "wide",
        "cross_assist_coverage": 1e9, "cross_assist_grid_color": [1, "x", 3], "cross_bitmap_saturation": 7})";
    const Controls c = controls_from_global_settings(GlobalSettings(file));
    EXPECT_EQ(c.cross_method, cross_stitch_methods().front().first);
    EXPECT_DOUBLE_EQ(c.box_x, 3);
    EXPECT_EQ(c.coverage, 100);
    EXPECT_EQ(c.grid_color, (Rgb{0, 153, 229}));
    EXPECT_EQ(c.saturation, FACTOR_SLIDER_MAX);
}

// The square rule is off, so the second spacing is not simply copied from the first; Reset has to
// restore both. A saturation of 100 is the slider position for factor 1. The three switches are
// left as set here, whichever way they stood.
TEST(CrossStitchAssistantModel, ResetRestoresValuesAndKeepsSwitches) {
    Controls c;
    c.box_x = c.box_y = 7;
    c.cross_method = "smyrna_cross";
    c.color_method = 3;
    c.saturation = 30;
    c.grid_offset = "2";
    c.pixelize = true;
    c.convert_bitmap = true;
    c.square = false;
    reset_values(c, cross_setting_defaults());
    EXPECT_DOUBLE_EQ(c.box_x, 3);
    EXPECT_DOUBLE_EQ(c.box_y, 3);
    EXPECT_EQ(c.cross_method, "simple_cross");
    EXPECT_EQ(c.color_method, 0);
    EXPECT_EQ(c.saturation, 100);
    EXPECT_EQ(c.grid_offset, "0");
    EXPECT_TRUE(c.pixelize);
    EXPECT_TRUE(c.convert_bitmap);
    EXPECT_FALSE(c.square);
}

}  // namespace
}  // namespace korvanell::gui::cross_stitch_assistant
