#pragma once

// The run of stitches that one element produces in one piece, with what the plan builder must
// do around it: colour, trim or stop after it, lock stitches, and how far away the next group
// may start before the builder ties off and jumps.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/stitch_plan/lock_stitch.h"
#include "lib/stitch_plan/stitch.h"
#include "lib/threads/color.h"

namespace korvanell {

// (tie-in, tie-off); either may be absent.
using LockStitchPair = std::pair<std::optional<LockStitch>, std::optional<LockStitch>>;

class StitchGroup {
public:
    StitchGroup() = default;
    // Stores the fields, adds the stitches (without tags), then puts the tags on every stitch.
    explicit StitchGroup(std::optional<ThreadColor> color, std::vector<Stitch> stitches = {},
                         std::optional<double> min_jump_stitch_length = std::nullopt, bool trim_after = false,
                         bool stop_after = false, LockStitchPair lock_stitches = {}, bool force_lock_stitches = false,
                         const TagSet& tags = {});

    std::optional<ThreadColor> color;
    std::vector<Stitch> stitches;
    // px; absent or 0 means the plan-wide collapse length applies after this group.
    std::optional<double> min_jump_stitch_length;
    bool trim_after = false;
    bool stop_after = false;
    LockStitchPair lock_stitches;
    bool force_lock_stitches = false;

    // A Stitch is appended as it is (tags not added); a bare point becomes a new stitch
    // carrying the tags.
    void add_stitch(const Stitch& stitch, const TagSet& tags = {});
    void add_stitch(Stitch&& stitch, const TagSet& tags = {});
    void add_stitch(const Point& point, const TagSet& tags = {});
    void add_stitches(const std::vector<Stitch>& stitches, const TagSet& tags = {});
    void add_stitches(std::vector<Stitch>&& stitches, const TagSet& tags = {});
    void add_stitches(const std::vector<Point>& points, const TagSet& tags = {});

    // On every stitch now in the group.
    void add_tag(std::string_view tag);
    void add_tags(const TagSet& tags);
    void set_minimum_stitch_length(std::optional<double> value);

    // The tie-in ("start") or tie-off ("end"): an empty list for fewer than two stitches;
    // absent with ties disabled or without a choice for that end; else the new lock stitches.
    std::optional<std::vector<Stitch>> get_lock_stitches(LockPosition position, bool disable_ties = false) const;

    // The left colour, locks and forced locks; both runs of stitches; no trim, stop or jump length.
    StitchGroup operator+(const StitchGroup& other) const;
    // Same colour and stitches in reverse order; every other field at its default.
    StitchGroup reverse() const;

    std::size_t size() const { return stitches.size(); }
    bool empty() const { return stitches.empty(); }
};

}  // namespace korvanell
