/*
 * Gives each distinct tag text a small number shared by the whole process and builds stitches
 * whose tag sets hold those numbers instead of strings. Text enters through the interning table,
 * which hands out the next id; the sets then work on ids and return to the table only to look up
 * or list texts. The stitch functions copy, merge, move and compare stitches, carrying flags,
 * colour and tags along with the position.
 */
#include "lib/stitch_plan/stitch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <shared_mutex>

#include "lib/utils/geometry.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

// The process-wide tag vocabulary: id -> text and text -> id, locked because preview
// workers build stitches on their own threads.
class TagTable {
public:
    TagTable() {
        // "lock_stitch" is id 0 so that the plan builder can test it without a lookup.
        intern("lock_stitch");
    }

    // A known tag needs only the shared lock, so threads asking for existing tags do not block
    // each other; the exclusive lock is taken for a text not found.
    std::uint32_t intern(std::string_view tag) {
        {
            std::shared_lock lock(mutex_);
            auto it = ids_.find(tag);
            if (it != ids_.end()) return it->second;
        }
        std::unique_lock lock(mutex_);
        // Looks again, since another thread may have added the same text between the two locks;
        // without this, one text could get two ids.
        auto it = ids_.find(tag);
        if (it != ids_.end()) return it->second;
        const auto id = static_cast<std::uint32_t>(texts_.size());
        texts_.push_back(std::make_unique<std::string>(tag));
        ids_.emplace(*texts_.back(), id);
        return id;
    }

    std::optional<std::uint32_t> find(std::string_view tag) const {
        std::shared_lock lock(mutex_);
        auto it = ids_.find(tag);
        if (it == ids_.end()) return std::nullopt;
        return it->second;
    }

    // The texts of a whole set under one lock: a set is listed for every group that is stored.
    void append_texts(std::uint64_t mask, const std::vector<std::uint32_t>* extra,
                      std::vector<std::string>& out) const {
        std::shared_lock lock(mutex_);
        // Clearing the lowest set bit each round visits only the bits that are set: mask 0b1010
        // yields id 1, becomes 0b1000, yields id 3 and ends at 0. An id that was never handed out
        // makes at() throw.
        for (; mask != 0; mask &= mask - 1) out.push_back(*texts_.at(static_cast<std::size_t>(std::countr_zero(mask))));
        if (extra)
            for (auto id : *extra) out.push_back(*texts_.at(id));
    }

private:
    mutable std::shared_mutex mutex_;
    // Each string has its own heap allocation because the keys of ids_ are views into it: growth
    // of the vector moves the pointers but not the text.
    std::vector<std::unique_ptr<std::string>> texts_;
    std::map<std::string_view, std::uint32_t, std::less<>> ids_;
};

TagTable& tag_table() {
    // Built on the first call, so that tags can be interned even while other static objects are
    // being initialised.
    static TagTable table;
    return table;
}

std::string number_text(double v) { return toolkit::shortest_text(v); }

}  // namespace

// ---------------------------------------------------------------------------
// TagSet

TagSet::TagSet(std::initializer_list<std::string_view> tags) {
    for (auto t : tags) add(t);
}

void TagSet::copy_extra(const TagSet& other) {
    extra_ = other.extra_ ? std::make_unique<std::vector<std::uint32_t>>(*other.extra_) : nullptr;
}

std::uint32_t TagSet::id_of(std::string_view tag) { return tag_table().intern(tag); }

std::uint32_t lock_stitch_tag_id() { return 0; }

void TagSet::add_id(std::uint32_t id) {
    if (id < 64) {
        mask_ |= std::uint64_t{1} << id;
        return;
    }
    if (!extra_) extra_ = std::make_unique<std::vector<std::uint32_t>>();
    auto it = std::lower_bound(extra_->begin(), extra_->end(), id);
    // Keeps the list sorted and free of repeats, which the binary search and operator== depend on:
    // with {64, 70}, adding 66 puts it between them and adding 70 changes nothing.
    if (it == extra_->end() || *it != id) extra_->insert(it, id);
}

bool TagSet::contains_id(std::uint32_t id) const {
    if (id < 64) return (mask_ >> id) & 1u;
    return extra_ && std::binary_search(extra_->begin(), extra_->end(), id);
}

void TagSet::add(std::string_view tag) { add_id(id_of(tag)); }

void TagSet::add(const TagSet& other) {
    mask_ |= other.mask_;
    if (other.extra_) {
        for (auto id : *other.extra_) add_id(id);
    }
}

bool TagSet::contains(std::string_view tag) const {
    // A text never interned is on no stitch; looking it up must not grow the table.
    const auto id = tag_table().find(tag);
    return id && contains_id(*id);
}

std::size_t TagSet::size() const {
    return static_cast<std::size_t>(std::popcount(mask_)) + (extra_ ? extra_->size() : 0);
}

std::vector<std::string> TagSet::sorted() const {
    std::vector<std::string> out;
    if (empty()) return out;
    out.reserve(size());
    tag_table().append_texts(mask_, extra_.get(), out);
    // Ids follow the order of first use, which can differ between runs; sorting by text gives the
    // cache key the same input each time.
    std::sort(out.begin(), out.end());
    return out;
}

bool TagSet::operator==(const TagSet& other) const {
    if (mask_ != other.mask_) return false;
    const bool a = extra_ && !extra_->empty();
    const bool b = other.extra_ && !other.extra_->empty();
    if (a != b) return false;
    return !a || *extra_ == *other.extra_;
}

std::size_t TagSet::hash() const {
    // The hash is built from ids, so it is meaningful only within this process. The sorted list
    // makes equal sets mix their spilled ids in the same order.
    std::size_t h = std::hash<std::uint64_t>{}(mask_);
    if (extra_)
        for (auto id : *extra_) h = h * 1000003u ^ id;
    return h;
}

// ---------------------------------------------------------------------------
// Stitch

Stitch::Stitch(double x_, double y_, StitchOptions o)
    : Point(x_, y_),
      color(std::move(o.color)),
      jump(o.jump),
      stop(o.stop),
      trim(o.trim),
      color_change(o.color_change),
      min_stitch_length(o.min_stitch_length),
      tags(std::move(o.tags)) {}

Stitch::Stitch(const Point& p, StitchOptions o) : Stitch(p.x, p.y, std::move(o)) {}

Stitch::Stitch(const Stitch& base, StitchOptions o) : Stitch(base) {
    if (o.color) color = std::move(o.color);
    jump = jump || o.jump;
    stop = stop || o.stop;
    trim = trim || o.trim;
    color_change = color_change || o.color_change;
    if (o.min_stitch_length && *o.min_stitch_length != 0.0) min_stitch_length = o.min_stitch_length;
    tags.add(o.tags);
}

Stitch Stitch::from_geometry(const geos::Geometry& point, StitchOptions options) {
    return Stitch(from_geometry_point(point), std::move(options));
}

Stitch Stitch::offset(const Point& by) const {
    Stitch s(*this);
    s.x += by.x;
    s.y += by.y;
    return s;
}

Stitch Stitch::rotate(double degrees, const Point& origin) const {
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double dx = x - origin.x, dy = y - origin.y;
    Stitch out(*this);
    // With origin (0, 0), the point (1, 0) turned by 90 degrees lands on (0, 1), up to rounding.
    out.x = origin.x + c * dx - s * dy;
    out.y = origin.y + s * dx + c * dy;
    return out;
}

std::string Stitch::to_string() const {
    std::string out = "Stitch(" + number_text(x) + ", " + number_text(y) + ", ";
    out += color ? color->to_string() : "None";
    out += ", ";
    out += min_stitch_length ? number_text(*min_stitch_length) : "None";
    out += std::string(", ") + (jump ? "JUMP" : " ") + ", " + (trim ? "TRIM" : " ") + ", " + (stop ? "STOP" : " ") +
           ", " + (color_change ? "COLOR CHANGE" : " ") + ")";
    return out;
}

bool Stitch::operator==(const Stitch& o) const {
    // Colours match by value, so different pointers to equal colours compare equal; the
    // coordinates below must match exactly, without tolerance.
    const bool same_color = (!color && !o.color) || (color && o.color && *color == *o.color);
    return x == o.x && y == o.y && same_color && jump == o.jump && stop == o.stop && trim == o.trim &&
           color_change == o.color_change && min_stitch_length == o.min_stitch_length && tags == o.tags;
}

}  // namespace korvanell
