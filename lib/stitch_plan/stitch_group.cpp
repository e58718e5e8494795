/*
 * Collects the stitches of one piece of sewing and edits them in bulk. Stitches go in with the
 * flags and tags they already have, while bare points become stitches with the tags passed along.
 * Tagging and length setting act on what is present at that moment, so they belong after the
 * stitches are added. The plan builder then asks the group for its lock stitches at either end.
 */
#include "lib/stitch_plan/stitch_group.h"

#include <algorithm>

namespace korvanell {

StitchGroup::StitchGroup(std::optional<ThreadColor> color_, std::vector<Stitch> stitches_,
                         std::optional<double> min_jump_stitch_length_, bool trim_after_, bool stop_after_,
                         LockStitchPair lock_stitches_, bool force_lock_stitches_, const TagSet& tags)
    : color(std::move(color_)),
      stitches(std::move(stitches_)),
      min_jump_stitch_length(min_jump_stitch_length_),
      trim_after(trim_after_),
      stop_after(stop_after_),
      lock_stitches(std::move(lock_stitches_)),
      force_lock_stitches(force_lock_stitches_) {
    if (!tags.empty()) add_tags(tags);
}

void StitchGroup::add_stitch(const Stitch& stitch, const TagSet&) { stitches.push_back(stitch); }

void StitchGroup::add_stitch(Stitch&& stitch, const TagSet&) { stitches.push_back(std::move(stitch)); }

void StitchGroup::add_stitch(const Point& point, const TagSet& tags) {
    stitches.emplace_back(point, StitchOptions().set_tags(tags));
}

void StitchGroup::add_stitches(const std::vector<Stitch>& more, const TagSet&) {
    stitches.insert(stitches.end(), more.begin(), more.end());
}

void StitchGroup::add_stitches(std::vector<Stitch>&& more, const TagSet&) {
    // An empty group takes over the whole buffer, so no stitch is copied or moved one by one.
    if (stitches.empty()) {
        stitches = std::move(more);
        return;
    }
    stitches.insert(stitches.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

void StitchGroup::add_stitches(const std::vector<Point>& points, const TagSet& tags) {
    stitches.reserve(stitches.size() + points.size());
    for (const auto& p : points) add_stitch(p, tags);
}

void StitchGroup::add_tag(std::string_view tag) {
    // The text is looked up once here, and the loop then only sets an id on each stitch.
    const auto id = TagSet::id_of(tag);
    for (auto& s : stitches) s.tags.add_id(id);
}

void StitchGroup::add_tags(const TagSet& tags) {
    for (auto& s : stitches) s.tags.add(tags);
}

void StitchGroup::set_minimum_stitch_length(std::optional<double> value) {
    for (auto& s : stitches) s.min_stitch_length = value;
}

std::optional<std::vector<Stitch>> StitchGroup::get_lock_stitches(LockPosition position, bool disable_ties) const {
    // This test comes first, so a group of one stitch gives an empty list even with ties disabled.
    // The lock stitches are computed from the group's own stitches, which must therefore still be
    // there.
    if (stitches.size() < 2) return std::vector<Stitch>{};
    const auto& choice = position == LockPosition::Start ? lock_stitches.first : lock_stitches.second;
    if (disable_ties || !choice) return std::nullopt;
    return choice->stitches(stitches, position);
}

StitchGroup StitchGroup::operator+(const StitchGroup& other) const {
    StitchGroup out;
    out.color = color;
    out.stitches.reserve(stitches.size() + other.stitches.size());
    out.stitches = stitches;
    out.stitches.insert(out.stitches.end(), other.stitches.begin(), other.stitches.end());
    out.lock_stitches = lock_stitches;
    out.force_lock_stitches = force_lock_stitches;
    return out;
}

StitchGroup StitchGroup::reverse() const {
    StitchGroup out;
    out.color = color;
    // Flags stay with their positions: A, B with a trim, C becomes C, B with a trim, A.
    out.stitches.assign(stitches.rbegin(), stitches.rend());
    return out;
}

}  // namespace korvanell
