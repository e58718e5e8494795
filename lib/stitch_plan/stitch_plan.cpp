/*
 * Joins stitch groups into a plan of colour blocks and measures the result. The builder walks the
 * groups in order and carries two things from one to the next: the last group that had stitches,
 * and whether the next one needs a tie-in. The tie-off of a group is usually decided only when its
 * successor is known, because it depends on the colour and distance of what follows. Duplicate
 * filtering runs last, over the finished blocks. The measuring functions add up or combine the
 * values of the blocks.
 */
#include "lib/stitch_plan/stitch_plan.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

#include "host/extension.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/svg/units.h"
#include "lib/utils/system_exit.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

// Absent colours compare as black, as a ThreadColor built from nothing is.
bool same_color(const std::optional<ThreadColor>& a, const std::optional<ThreadColor>& b) {
    static const ThreadColor black;
    return (a ? *a : black) == (b ? *b : black);
}

// Room for the stitches of the run of groups from `first` on that share `color`, with some
// to spare for jumps, lock stitches and commands, so that filling a block copies each stitch
// once instead of again on every growth.
std::size_t block_capacity(const std::vector<StitchGroup>& groups, std::size_t first,
                           const std::optional<ThreadColor>& color) {
    constexpr std::size_t EXTRA_PER_GROUP = 16;
    std::size_t total = 1;
    for (std::size_t i = first; i < groups.size(); ++i) {
        if (groups[i].stitches.empty()) continue;
        if (!same_color(groups[i].color, color)) break;
        // Two groups of 100 and 50 stitches in one colour give 1 + 116 + 66 = 183 places.
        total += groups[i].stitches.size() + EXTRA_PER_GROUP;
    }
    return total;
}

void append_ties(ColorBlock& block, std::optional<std::vector<Stitch>> ties) {
    if (!ties) return;
    block.stitches.insert(block.stitches.end(), std::make_move_iterator(ties->begin()),
                          std::make_move_iterator(ties->end()));
}

}  // namespace

ColorBlock& StitchPlan::new_color_block(std::optional<ThreadColor> color, std::vector<Stitch> stitches) {
    color_blocks.emplace_back(std::move(color), std::move(stitches));
    // The reference holds only until another block is added, since the list may then move its
    // elements; the builder fetches its block pointer afresh for each group.
    return color_blocks.back();
}

void StitchPlan::delete_empty_color_blocks() {
    std::erase_if(color_blocks, [](const ColorBlock& b) { return b.stitches.empty(); });
}

void StitchPlan::filter_duplicate_stitches(std::optional<double> min_stitch_len_mm) {
    for (auto& b : color_blocks) b.filter_duplicate_stitches(min_stitch_len_mm);
}

StitchPlan StitchPlan::make_offsets(const std::vector<Point>& offsets) const {
    StitchPlan out;
    out.color_blocks.reserve(color_blocks.size());
    for (const auto& b : color_blocks) out.color_blocks.push_back(b.make_offsets(offsets));
    return out;
}

std::size_t StitchPlan::num_colors() const {
    std::unordered_set<ThreadColor> seen;
    bool uncoloured = false;
    for (const auto& b : color_blocks) {
        if (b.color)
            seen.insert(*b.color);
        else
            uncoloured = true;
    }
    // All blocks without a colour count together as one more: red, blue, red and none make 3.
    return seen.size() + (uncoloured ? 1 : 0);
}

std::size_t StitchPlan::num_stops() const {
    std::size_t n = 0;
    for (const auto& b : color_blocks) n += b.num_stops();
    return n;
}

std::size_t StitchPlan::num_trims() const {
    std::size_t n = 0;
    for (const auto& b : color_blocks) n += b.num_trims();
    return n;
}

std::size_t StitchPlan::num_stitches() const {
    std::size_t n = 0;
    for (const auto& b : color_blocks) n += b.num_stitches();
    return n;
}

std::size_t StitchPlan::num_jumps() const {
    std::size_t n = 0;
    for (const auto& b : color_blocks) n += b.num_jumps();
    return n;
}

Box StitchPlan::bounding_box() const {
    // Stays absent until the first block with stitches, so that the origin is not drawn into the
    // box by a zero start value.
    std::optional<Box> box;
    for (const auto& b : color_blocks) {
        if (b.stitches.empty()) continue;
        const Box bb = b.bounding_box();
        if (!box) {
            box = bb;
            continue;
        }
        box->left = std::min(box->left, bb.left);
        box->top = std::min(box->top, bb.top);
        box->right = std::max(box->right, bb.right);
        box->bottom = std::max(box->bottom, bb.bottom);
    }
    // There is no meaningful box to return here; dimensions, dimensions_mm and extents pass this
    // exception on to their callers.
    if (!box) throw std::out_of_range("bounding box of a stitch plan without stitches");
    return *box;
}

std::pair<double, double> StitchPlan::dimensions() const {
    const Box b = bounding_box();
    return {b.right - b.left, b.bottom - b.top};
}

std::pair<double, double> StitchPlan::dimensions_mm() const {
    const auto [w, h] = dimensions();
    return {w / PIXELS_PER_MM, h / PIXELS_PER_MM};
}

std::pair<double, double> StitchPlan::extents() const {
    const Box b = bounding_box();
    // The farthest reach from the origin on each axis, not the size: left -30, right 50, top -10,
    // bottom 5 give (50, 10).
    return {std::max(-b.left, b.right), std::max(-b.top, b.bottom)};
}

double StitchPlan::estimated_thread() const {
    double total = 0.0;
    for (const auto& b : color_blocks) {
        if (!b.stitches.empty()) total += b.estimated_thread();
    }
    // Pixels become millimetres, then metres, rounded to two decimals: 12340 mm gives 12.34.
    return toolkit::round_half_even(total / PIXELS_PER_MM / 1000.0, 2);
}

std::string StitchPlan::to_string() const {
    std::string out = "StitchPlan(";
    for (std::size_t i = 0; i < color_blocks.size(); ++i) {
        if (i) out += ", ";
        out += color_blocks[i].to_string();
    }
    return out + ")";
}

namespace {

// With `owned` (the same list as `stitch_groups`), a group's stitches are freed once the
// builder has moved past the group after it: the tie-off of a group is made when the next
// group starts.
StitchPlan build_stitch_plan(const std::vector<StitchGroup>& stitch_groups, std::optional<double> collapse_len_mm,
                             std::optional<double> min_stitch_len_mm, bool disable_ties,
                             std::vector<StitchGroup>* owned) {
    // The code below reads the first group, so an empty list has to be turned away before that.
    if (stitch_groups.empty()) {
        refuse(
            _("There is no selected stitchable element. If you expected a stitchout, run Extensions > Korvanell > "
              "Troubleshoot > Troubleshoot Objects..."));
    }
    // Only an absent length means 3 mm; an explicit 0 stays 0, and then any gap at all leads to a
    // tie-off.
    const double collapse_len = collapse_len_mm.value_or(3.0) * PIXELS_PER_MM;

    StitchPlan plan;
    plan.new_color_block(stitch_groups.front().color);
    const StitchGroup* previous = nullptr;
    // True while the thread is not anchored: at the start, and after a tie-off point, trim, stop
    // or colour change. It turns false only once a group is being added, so whenever it is false
    // at the top of a round, `previous` is set.
    bool need_tie_in = true;

    for (std::size_t index = 0; index < stitch_groups.size(); ++index) {
        const StitchGroup& group = stitch_groups[index];
        check_stop_flag();
        if (group.stitches.empty()) continue;

        ColorBlock* block = &plan.color_blocks.back();
        if (!same_color(block->color, group.color)) {
            // The tie-off must go into the old block ahead of the colour change, so that it is
            // sewn in the old thread. If the previous group ended with a trim or stop, it was tied
            // off there and is not tied off twice.
            if (!need_tie_in) {
                append_ties(*block, previous->get_lock_stitches(LockPosition::End, disable_ties));
                need_tie_in = true;
            }
            if (block->stitches.empty()) {
                // Only empty groups came before: nothing was sewn in the first colour, so the
                // block simply takes this group's colour instead of carrying a colour change.
                block->color = group.color;
            } else {
                block->add_stitch(StitchOptions().set_color_change());
                block = &plan.new_color_block(group.color);
            }
        } else if (!block->stitches.empty() && !need_tie_in) {
            const double distance = block->stitches.back().distance(group.stitches.front());
            bool tie_off;
            // Forced locks win over the previous group's own length (px), which wins over the
            // plan-wide one. The comparison is strict: at a limit of 3 mm, a gap of exactly 3 mm
            // is sewn across and one of 4 mm is tied off.
            if (previous->force_lock_stitches) {
                tie_off = true;
            } else if (previous->min_jump_stitch_length && *previous->min_jump_stitch_length != 0.0) {
                tie_off = distance > *previous->min_jump_stitch_length;
            } else {
                tie_off = distance > collapse_len;
            }
            if (tie_off) {
                append_ties(*block, previous->get_lock_stitches(LockPosition::End, disable_ties));
                need_tie_in = true;
            }
        }

        // Zero capacity marks a block that has not been filled yet, so the room is reserved once
        // per block, counted from the current group on.
        if (block->stitches.capacity() == 0) {
            block->stitches.reserve(block_capacity(stitch_groups, index, group.color));
        }

        if (need_tie_in) {
            auto ties = group.get_lock_stitches(LockPosition::Start, disable_ties);
            if (ties && !ties->empty()) {
                // The needle first jumps to where the tie-in begins, then sews the whole list from
                // that same point: ties a, b, c are stored as a (jump), a, b, c. The front is read
                // before the list is moved from.
                block->add_stitch(ties->front(), StitchOptions().set_jump());
                append_ties(*block, std::move(ties));
            } else {
                // Without a tie-in the jump goes to the group's first stitch, which is then added
                // again below as an ordinary stitch.
                block->add_stitch(group.stitches.front(), StitchOptions().set_jump());
            }
            need_tie_in = false;
        }

        // Copied, not moved, because the group's tie-off is still to be computed from these
        // stitches, here or when the next group starts.
        block->stitches.insert(block->stitches.end(), group.stitches.begin(), group.stitches.end());

        if (group.trim_after || group.stop_after) {
            // The thread must be locked before it is cut or the machine halts, so the tie-off
            // comes ahead of the commands. Setting need_tie_in keeps the next round, and the end
            // of the function, from adding a second one.
            append_ties(*block, group.get_lock_stitches(LockPosition::End, disable_ties));
            need_tie_in = true;
            if (group.trim_after) block->add_stitch(StitchOptions().set_trim());
            if (group.stop_after) block->add_stitch(StitchOptions().set_stop());
        }
        if (owned && previous) {
            // The position is taken from the pointer because empty groups are skipped: if group 1
            // is empty, group 0 is the one released in the round of group 2.
            const auto done = static_cast<std::size_t>(previous - stitch_groups.data());
            // Swapping with a temporary gives the memory back, which clear() would not. The group
            // itself stays in the list, so indices and pointers to groups keep their meaning.
            std::vector<Stitch>().swap((*owned)[done].stitches);
        }
        previous = &group;
    }

    // The last group has no successor to trigger its tie-off, so it is made here unless a trim or
    // stop already did it.
    if (!need_tie_in && previous) {
        append_ties(plan.color_blocks.back(), previous->get_lock_stitches(LockPosition::End, disable_ties));
    }
    // Happens when every group was empty; the plan is then returned without blocks.
    if (plan.color_blocks.back().stitches.empty()) plan.color_blocks.pop_back();

    plan.filter_duplicate_stitches(min_stitch_len_mm);
    return plan;
}

}  // namespace

StitchPlan stitch_groups_to_stitch_plan(const std::vector<StitchGroup>& stitch_groups,
                                        std::optional<double> collapse_len_mm, std::optional<double> min_stitch_len_mm,
                                        bool disable_ties) {
    return build_stitch_plan(stitch_groups, collapse_len_mm, min_stitch_len_mm, disable_ties, nullptr);
}

// Consumes the stitches of the caller's groups while building, which lowers peak memory; the last
// group with stitches keeps its own.
StitchPlan stitch_groups_to_stitch_plan(std::vector<StitchGroup>&& stitch_groups, std::optional<double> collapse_len_mm,
                                        std::optional<double> min_stitch_len_mm, bool disable_ties) {
    return build_stitch_plan(stitch_groups, collapse_len_mm, min_stitch_len_mm, disable_ties, &stitch_groups);
}

}  // namespace korvanell
