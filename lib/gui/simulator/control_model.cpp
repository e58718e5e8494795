/*
 * Keeps the numbers behind the simulator's controls and turns a stitch plan into slider sections,
 * markers and a per-stitch command table. Loading fills the count and the table, which the command
 * steps then search from the stitch last passed to follow(). Choosing a speed only computes it;
 * nothing changes until the result goes to set_speed(), which also stores the setting.
 */
#include "lib/gui/simulator/control_model.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "lib/gui/simulator/simulator_settings.h"
#include "lib/gui/simulator/slider_model.h"
#include "lib/i18n.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"

namespace korvanell::gui {

namespace {

// Speeds stay far below the largest int, so that doubling never overflows.
constexpr double MAX_SPEED = 1e9;

// NaN is caught first, since clamp would pass it on and its conversion to int is undefined. Other
// values are limited and cut to the whole part: 2.9 gives 2, 0.3 gives 1.
int whole_speed(double speed) {
    if (std::isnan(speed)) return 1;
    return static_cast<int>(std::clamp(speed, 1.0, MAX_SPEED));
}

}  // namespace

ControlModel::ControlModel(std::optional<double> target_duration, int target_stitches_per_second)
    : target_duration_(target_duration),
      target_stitches_per_second_(target_stitches_per_second),
      speed_(whole_speed(simulator_number_setting("simulator_speed"))) {}

void ControlModel::clear(SliderModel& slider) {
    commands_.clear();
    set_num_stitches(0);
    slider.clear();
}

void ControlModel::load(const StitchPlan& plan, SliderModel& slider) {
    // commands_ is only appended to below, so the old plan must go first or the index would no
    // longer match the stitch number.
    clear(slider);
    set_num_stitches(static_cast<int>(std::min<std::size_t>(plan.num_stitches(), INT_MAX)));
    slider.set_max(num_stitches_);
    commands_.reserve(plan.num_stitches());

    int last = 0;  // the last stitch number of the previous block
    for (const ColorBlock& block : plan) {
        // Blocks of 3 and 2 stitches are numbered 1 to 3 and 4 to 5; their sections run from 1 to
        // 3 and from 3 to 5.
        const int first = last + 1;
        const int block_last = first + static_cast<int>(block.num_stitches()) - 1;
        slider.add_color_section(block.color.value_or(ThreadColor()).rgb_cut(), std::max(last, 1), block_last);
        int number = first;
        for (const Stitch& stitch : block) {
            commands_.push_back(stitch.jump || stitch.trim || stitch.stop || stitch.color_change);
            if (stitch.trim) {
                slider.add_marker("trim", number);
            } else if (stitch.stop) {
                slider.add_marker("stop", number);
            } else if (stitch.jump) {
                slider.add_marker("jump", number);
            } else if (stitch.color_change) {
                slider.add_marker("color_change", number);
            }
            ++number;
        }
        last = block_last;
    }
}

int ControlModel::set_num_stitches(int count) {
    // A plan with fewer than 2 stitches gets a count above the size of commands_, which is why
    // command_step() checks both limits.
    num_stitches_ = std::max(count, 2);
    return num_stitches_;
}

int ControlModel::choose_speed() const {
    if (!simulator_flag_setting("simulator_adaptive_speed")) {
        return whole_speed(simulator_number_setting("simulator_speed"));
    }
    if (target_duration_ && *target_duration_ > 0) {
        // 3000 stitches in 8 seconds give 375; 40 stitches would give 5, which is raised to 10.
        const double speed = toolkit::round_half_even(num_stitches_ / *target_duration_);
        return whole_speed(std::max(speed, 10.0));
    }
    return target_stitches_per_second_;
}

int ControlModel::set_speed(double speed) {
    // The value is handed on as given: halving a speed of 1 passes 0 to the setting while the
    // speed itself becomes 1.
    store_simulator_speed(speed);
    speed_ = whole_speed(speed);
    return speed_;
}

int ControlModel::faster() const { return whole_speed(2.0 * speed_); }

std::string ControlModel::readout() const {
    std::string text = _("%d stitches/sec");
    if (const auto at = text.find("%d"); at != std::string::npos) {
        text.replace(at, 2, std::to_string(static_cast<long long>(speed_) * direction_));
    }
    return text;
}

bool ControlModel::follow(int stitch) {
    if (stitch == current_stitch_) return false;
    current_stitch_ = stitch;
    return true;
}

int ControlModel::command_step(int direction) const {
    const auto is_command = [this](int stitch) {
        return stitch >= 1 && stitch <= static_cast<int>(commands_.size()) && commands_[stitch - 1];
    };
    if (direction >= 0) {
        // With commands at 3 and 7 and a count of 10, current stitch 3 leads to 7, and 7 leads to
        // 11.
        for (int stitch = std::max(current_stitch_ + 1, 1); stitch <= num_stitches_; ++stitch) {
            if (is_command(stitch)) return stitch;
        }
        return num_stitches_ + 1;
    }
    for (int stitch = std::min(current_stitch_ - 1, num_stitches_); stitch >= 1; --stitch) {
        if (is_command(stitch)) return stitch;
    }
    return 0;
}

int ControlModel::stitch_box_number(std::string_view text) const {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Numbers beyond every stitch count go to the first or last stitch.
    const auto number = toolkit::parse_integer(text, {.saturate = true, .plus_sign = false});
    if (!number) return 1;
    // Limited as long long before the cast, so a saturated number cannot wrap to a wrong stitch.
    return static_cast<int>(std::clamp<long long>(*number, 1, num_stitches_));
}

}  // namespace korvanell::gui
