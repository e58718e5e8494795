#pragma once
// Stitch plans and a settings home shared by the simulator's tests.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/stitch_plan/stitch_plan.h"
#include "lib/utils/settings.h"

namespace korvanell::gui::test {

// Points the per-user folder at a folder of this test program's own, once, before the
// settings are first read, and puts the simulator settings back to their defaults.
inline void use_test_settings() {
    static const bool once = [] {
        const auto home =
            std::filesystem::temp_directory_path() / ("korvanell-simulator-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home / ".config" / "korvanell");
        ::setenv("HOME", home.c_str(), 1);
        return true;
    }();
    (void)once;
    for (const char* key :
         {"simulator_speed", "simulator_adaptive_speed", "simulator_line_width", "simulator_npp_size",
          "display_crosshair", "jump_button_status", "npp_button_status", "toggle_page_button_status"}) {
        global_settings().set(key, default_settings().at(key));
    }
}

// A block of `count` plain stitches along a line, starting at (x, y).
inline ColorBlock line_block(const char* color, int count, double x = 0, double y = 0, double step = 1) {
    ColorBlock block{ThreadColor(color)};
    for (int i = 0; i < count; ++i) block.add_stitch(Stitch(x + i * step, y));
    return block;
}

inline StitchPlan plan_of(std::vector<ColorBlock> blocks) {
    StitchPlan plan;
    for (auto& b : blocks) plan.add_color_block(std::move(b));
    return plan;
}

}  // namespace korvanell::gui::test
