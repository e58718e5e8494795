#pragma once

// One thread colour and the stitches sewn with it, command stitches (jumps, trims, stops,
// colour changes) included.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/stitch_plan/stitch.h"
#include "lib/threads/color.h"
#include "toolkit/box.h"

namespace tormelay {
class EmbThread;
}

namespace korvanell {

// (min x, min y, max x, max y)
using toolkit::Box;

class ColorBlock {
public:
    ColorBlock() = default;
    explicit ColorBlock(std::optional<ThreadColor> color, std::vector<Stitch> stitches = {})
        : color(std::move(color)), stitches(std::move(stitches)) {}

    std::optional<ThreadColor> color;
    std::vector<Stitch> stitches;
    // The block's rendered preview (SVG text), attached only by the print preview.
    std::optional<std::string> svg_preview;

    // Any colour value becomes a ThreadColor; absent stays absent.
    void set_color(std::optional<ThreadColor> c) { color = std::move(c); }
    void set_color(std::string_view text) { color = ThreadColor(text); }
    void set_color(const tormelay::EmbThread& thread);
    void set_color(const ThreadColor::Rgb& rgb) { color = ThreadColor(rgb); }

    bool has_color() const { return color.has_value(); }
    // nullptr for an empty block.
    const Stitch* last_stitch() const { return stitches.empty() ? nullptr : &stitches.back(); }

    std::size_t num_stitches() const { return stitches.size(); }
    std::size_t num_stops() const;
    std::size_t num_trims() const;
    std::size_t num_jumps() const;
    // Thread length in px: the distances between consecutive stitches, jumps included.
    double estimated_thread() const;
    bool stop_after() const { return !stitches.empty() && stitches.back().stop; }
    // Walking back over stops and jumps, the first other stitch is a trim.
    bool trim_after() const;
    // Over every stitch, command and jump stitches included. Throws std::out_of_range for an
    // empty block.
    Box bounding_box() const;

    std::size_t size() const { return stitches.size(); }
    bool empty() const { return stitches.empty(); }
    auto begin() { return stitches.begin(); }
    auto end() { return stitches.end(); }
    auto begin() const { return stitches.begin(); }
    auto end() const { return stitches.end(); }
    Stitch& operator[](std::size_t i) { return stitches.at(i); }
    const Stitch& operator[](std::size_t i) const { return stitches.at(i); }
    void erase(std::size_t index) { stitches.erase(stitches.begin() + static_cast<std::ptrdiff_t>(index)); }

    // A command: a new stitch at the last stitch's position carrying only the given values.
    // Throws std::logic_error on an empty block.
    void add_stitch(StitchOptions command);
    void add_command(StitchOptions command) { add_stitch(std::move(command)); }
    // A copy of the stitch merged with the given values.
    void add_stitch(const Stitch& stitch, StitchOptions options = {});
    void add_stitch(const Point& point, StitchOptions options = {});
    void add_stitch(double x, double y, StitchOptions options = {});
    void add_stitches(const std::vector<Stitch>& more, const StitchOptions& options = {});
    void add_stitches(const std::vector<Point>& more, const StitchOptions& options = {});
    void add_stitches(const std::vector<std::pair<double, double>>& coordinates, const StitchOptions& options = {});
    void replace_stitches(std::vector<Stitch> replacement) { stitches = std::move(replacement); }

    // Drops stitches that end too close to the last kept one: within their own minimum
    // length, else within `min_stitch_len_mm` (0.1 when absent). Stitches after a jump,
    // commands and lock stitches always stay.
    void filter_duplicate_stitches(std::optional<double> min_stitch_len_mm = 0.1);

    // The block's stitches repeated at each offset, a trim between the copies, the trailing
    // commands once at their own position.
    ColorBlock make_offsets(const std::vector<Point>& offsets) const;

    // "ColorBlock(color, [stitches])"
    std::string to_string() const;
};

}  // namespace korvanell
