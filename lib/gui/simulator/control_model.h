#pragma once

// The simulator's control strip without the window toolkit: the stitch count and the
// command stitches of the loaded plan, the colour sections and markers it gives the slider,
// the animation speed (chosen for the plan or stored), the direction, the command and stitch
// steps, and the stitch box's number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanell {
class StitchPlan;
}

namespace korvanell::gui {

class SliderModel;

class ControlModel {
public:
    // `target_duration`: seconds a whole design should take with adaptive speed (absent or
    // 0: none, `target_stitches_per_second` is used then). The speed starts as the stored one.
    explicit ControlModel(std::optional<double> target_duration = std::nullopt, int target_stitches_per_second = 16);

    // Forgets the plan: a count of 2 and an empty slider. The caller chooses the speed anew.
    void clear(SliderModel& slider);
    // The plan's count, one colour section per block (neighbours share their boundary
    // stitch) and at most one marker per stitch: trim, else stop, else jump, else colour
    // change. The caller chooses the speed anew.
    void load(const StitchPlan& plan, SliderModel& slider);
    // Stores the count, at least 2.
    int set_num_stitches(int count);
    int num_stitches() const { return num_stitches_; }

    // The speed for the loaded count: adaptive to the target, or the stored one.
    int choose_speed() const;
    // Stores the value as the setting the next simulator starts from and makes the whole
    // part of it (at least 1) the speed; returns that speed.
    int set_speed(double speed);
    int speed() const { return speed_; }
    // Twice and half the speed, for the speed buttons.
    int faster() const;
    int slower() const { return speed_ / 2; }

    int direction() const { return direction_; }
    void set_direction(int direction) { direction_ = direction < 0 ? -1 : 1; }
    // "%d stitches/sec" with the speed in the direction of play, translated.
    std::string readout() const;

    // The stitch the drawing reported last; false when it is the one already stored.
    bool follow(int stitch);
    int current_stitch() const { return current_stitch_; }

    // The next command stitch (jump, trim, stop, colour change) after the current one in
    // `direction`, or one past the ends (count + 1 forwards, 0 backwards) when there is none.
    int command_step(int direction) const;

    // The stitch the box's text names: an empty (or unreadable) box is stitch 1, a number
    // beyond the count is the count.
    int stitch_box_number(std::string_view text) const;

private:
    std::optional<double> target_duration_;
    int target_stitches_per_second_;
    int num_stitches_ = 2;
    int current_stitch_ = 0;
    int speed_;
    int direction_ = 1;
    // Per stitch of the plan (index = stitch number - 1): whether it is a command stitch.
    std::vector<std::uint8_t> commands_;
};

}  // namespace korvanell::gui
