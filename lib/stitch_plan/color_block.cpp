/*
 * Holds the longer operations on one block's `stitches`, whose order is the order of sewing. The
 * counting and measuring methods only read the vector, the add methods append at its end, and
 * filter_duplicate_stitches() compacts it in place. make_offsets() leaves the block alone and
 * builds a new one. A command needs a stitch before it to take its position from, so the first
 * stitch of a block has to come with coordinates.
 */
#include "lib/stitch_plan/color_block.h"

#include <algorithm>
#include <stdexcept>

#include "lib/svg/units.h"
#include "tormelay/emb_thread.h"

namespace korvanell {

void ColorBlock::set_color(const tormelay::EmbThread& thread) { color = ThreadColor(thread); }

// The three counts look at independent flags: a stitch marked both trim and jump is counted by
// num_trims() and num_jumps() alike.
std::size_t ColorBlock::num_stops() const {
    return static_cast<std::size_t>(
        std::count_if(stitches.begin(), stitches.end(), [](const Stitch& s) { return s.stop; }));
}

std::size_t ColorBlock::num_trims() const {
    return static_cast<std::size_t>(
        std::count_if(stitches.begin(), stitches.end(), [](const Stitch& s) { return s.trim; }));
}

std::size_t ColorBlock::num_jumps() const {
    return static_cast<std::size_t>(
        std::count_if(stitches.begin(), stitches.end(), [](const Stitch& s) { return s.jump; }));
}

// A single stitch gives 0. Commands added through add_stitch(StitchOptions) repeat the previous
// position and so add no length.
double ColorBlock::estimated_thread() const {
    if (stitches.empty()) throw std::out_of_range("thread length of an empty colour block");
    double total = 0.0;
    for (std::size_t i = 1; i < stitches.size(); ++i) total += stitches[i - 1].distance(stitches[i]);
    return total;
}

// A block ending in trim, jump, stop gives true; one ending in trim, plain stitch gives false,
// because the first stitch that is neither stop nor jump decides.
bool ColorBlock::trim_after() const {
    for (auto it = stitches.rbegin(); it != stitches.rend(); ++it) {
        if (it->stop || it->jump) continue;
        return it->trim;
    }
    return false;
}

Box ColorBlock::bounding_box() const {
    if (stitches.empty()) throw std::out_of_range("bounding box of an empty colour block");
    // Starts from the first stitch, not from zeros, which would stretch the box to the origin.
    Box box(stitches[0].x, stitches[0].y, stitches[0].x, stitches[0].y);
    for (const auto& s : stitches) {
        box.left = std::min(box.left, s.x);
        box.top = std::min(box.top, s.y);
        box.right = std::max(box.right, s.x);
        box.bottom = std::max(box.bottom, s.y);
    }
    return box;
}

void ColorBlock::add_stitch(StitchOptions command) {
    if (stitches.empty()) throw std::logic_error("internal error: can't add a command to an empty stitch block");
    // The position is copied out first, as a Point without the flags: emplace_back may move the
    // vector's storage and leave a reference to its last stitch dangling.
    const Point at = stitches.back();
    stitches.emplace_back(at, std::move(command));
}

void ColorBlock::add_stitch(const Stitch& stitch, StitchOptions options) {
    stitches.emplace_back(stitch, std::move(options));
}

void ColorBlock::add_stitch(const Point& point, StitchOptions options) {
    stitches.emplace_back(point, std::move(options));
}

void ColorBlock::add_stitch(double x, double y, StitchOptions options) {
    stitches.emplace_back(x, y, std::move(options));
}

void ColorBlock::add_stitches(const std::vector<Stitch>& more, const StitchOptions& options) {
    stitches.reserve(stitches.size() + more.size());
    for (const auto& s : more) add_stitch(s, options);
}

void ColorBlock::add_stitches(const std::vector<Point>& more, const StitchOptions& options) {
    stitches.reserve(stitches.size() + more.size());
    for (const auto& p : more) add_stitch(p, options);
}

void ColorBlock::add_stitches(const std::vector<std::pair<double, double>>& coordinates, const StitchOptions& options) {
    stitches.reserve(stitches.size() + coordinates.size());
    for (const auto& [x, y] : coordinates) add_stitch(x, y, options);
}

void ColorBlock::filter_duplicate_stitches(std::optional<double> min_stitch_len_mm) {
    if (stitches.empty()) return;
    const double plan_min = min_stitch_len_mm.value_or(0.1) * PIXELS_PER_MM;
    const auto lock_id = lock_stitch_tag_id();
    std::size_t kept = 1;
    for (std::size_t i = 1; i < stitches.size(); ++i) {
        const Stitch& last = stitches[kept - 1];
        const Stitch& s = stitches[i];
        bool keep = last.jump || s.stop || s.trim || s.color_change || s.tags.contains_id(lock_id);
        if (!keep) {
            // A stitch's own minimum of 0 counts as not given.
            const double limit = s.min_stitch_length && *s.min_stitch_length != 0.0 ? *s.min_stitch_length : plan_min;
            keep = last.distance(s) > limit;
        }
        if (keep) {
            // `kept` never runs ahead of `i`, so this overwrites only slots already examined; the
            // test avoids moving a stitch onto itself.
            if (kept != i) stitches[kept] = std::move(stitches[i]);
            ++kept;
        }
    }
    stitches.resize(kept);
}

ColorBlock ColorBlock::make_offsets(const std::vector<Point>& offsets) const {
    std::size_t body = stitches.size();
    while (body > 0 && stitches[body - 1].is_terminator()) --body;
    // Nothing but trailing commands, or nothing at all: the block comes back as an unchanged copy.
    if (body == 0) return *this;

    ColorBlock out(color);
    out.stitches.reserve(offsets.size() * (body + 1) + (stitches.size() - body));
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        for (std::size_t i = 0; i < body; ++i) out.stitches.push_back(stitches[i].offset(offsets[k]));
        // The trim lands on the last stitch of the copy just made. Three stitches plus two
        // trailing commands at three offsets give 9 + 2 trims + 2 = 13 stitches.
        if (k + 1 < offsets.size()) out.add_stitch(StitchOptions().set_trim());
    }
    out.stitches.insert(out.stitches.end(), stitches.begin() + static_cast<std::ptrdiff_t>(body), stitches.end());
    return out;
}

std::string ColorBlock::to_string() const {
    std::string out = "ColorBlock(";
    out += color ? color->to_string() : "None";
    out += ", [";
    for (std::size_t i = 0; i < stitches.size(); ++i) {
        if (i) out += ", ";
        out += stitches[i].to_string();
    }
    return out + "])";
}

}  // namespace korvanell
