#pragma once

// One needle position with the instructions that go with it.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/threads/color.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

namespace geos {
class Geometry;
}

// A set of tag texts. Tags come from a small vocabulary and sit on millions of stitches, so
// each text is interned once per process and a set is a bit mask; texts past the first 64
// distinct ones spill into a sorted list. Copying a set without spilled tags allocates nothing.
class TagSet {
public:
    TagSet() = default;
    TagSet(std::initializer_list<std::string_view> tags);
    TagSet(const TagSet& other) : mask_(other.mask_) {
        if (other.extra_) copy_extra(other);
    }
    TagSet(TagSet&&) noexcept = default;
    TagSet& operator=(const TagSet& other) {
        if (this != &other) {
            mask_ = other.mask_;
            if (other.extra_ || extra_) copy_extra(other);
        }
        return *this;
    }
    TagSet& operator=(TagSet&&) noexcept = default;

    void add(std::string_view tag);
    void add(const TagSet& other);
    bool contains(std::string_view tag) const;
    bool empty() const { return mask_ == 0 && !extra_; }
    std::size_t size() const;
    // The texts sorted in text order.
    std::vector<std::string> sorted() const;

    bool operator==(const TagSet& other) const;
    // Equal sets hash alike.
    std::size_t hash() const;

    // The process-wide id of a tag text (interned on first use); ids never change.
    static std::uint32_t id_of(std::string_view tag);
    bool contains_id(std::uint32_t id) const;
    void add_id(std::uint32_t id);

private:
    void copy_extra(const TagSet& other);

    std::uint64_t mask_ = 0;
    std::unique_ptr<std::vector<std::uint32_t>> extra_;  // sorted ids >= 64
};

// The id of "lock_stitch", which the plan builder tests on every stitch.
std::uint32_t lock_stitch_tag_id();

// Values given when a stitch is built. With a base stitch, a true flag, a colour or a
// non-zero length replaces the base's; false, zero and absent leave the base's value.
struct StitchOptions {
    std::shared_ptr<const ThreadColor> color;
    bool jump = false;
    bool stop = false;
    bool trim = false;
    bool color_change = false;
    std::optional<double> min_stitch_length;
    TagSet tags;

    // Chained setters: StitchOptions().set_jump().set_tags({"travel"}).
    StitchOptions& set_color(std::shared_ptr<const ThreadColor> c) {
        color = std::move(c);
        return *this;
    }
    StitchOptions& set_jump(bool v = true) {
        jump = v;
        return *this;
    }
    StitchOptions& set_stop(bool v = true) {
        stop = v;
        return *this;
    }
    StitchOptions& set_trim(bool v = true) {
        trim = v;
        return *this;
    }
    StitchOptions& set_color_change(bool v = true) {
        color_change = v;
        return *this;
    }
    StitchOptions& set_min_stitch_length(std::optional<double> v) {
        min_stitch_length = v;
        return *this;
    }
    StitchOptions& set_tags(TagSet t) {
        tags = std::move(t);
        return *this;
    }
};

class Stitch : public Point {
public:
    Stitch() = default;
    Stitch(double x, double y, StitchOptions options = {});
    // The point's position only.
    explicit Stitch(const Point& p, StitchOptions options = {});
    // Everything of the base, merged with the given values (a flag can be switched on, never off).
    Stitch(const Stitch& base, StitchOptions options);
    Stitch(const Stitch&) = default;
    Stitch(Stitch&&) noexcept = default;
    Stitch& operator=(const Stitch&) = default;
    Stitch& operator=(Stitch&&) noexcept = default;

    // A point of the planar-geometry library: its position only.
    static Stitch from_geometry(const geos::Geometry& point, StitchOptions options = {});

    // A colour carried by the stitch itself (nothing sets it; it travels with copies).
    std::shared_ptr<const ThreadColor> color;
    bool jump = false;
    bool stop = false;
    bool trim = false;
    bool color_change = false;
    // The shortest stitch that may end here (px); absent means the plan-wide value.
    std::optional<double> min_stitch_length;
    TagSet tags;

    bool is_terminator() const { return trim || stop || color_change; }

    void add_tag(std::string_view tag) { tags.add(tag); }
    void add_tags(const TagSet& more) { tags.add(more); }
    template <class Range>
    void add_tags(const Range& texts) {
        for (const auto& t : texts) tags.add(t);
    }
    bool has_tag(std::string_view tag) const { return tags.contains(tag); }

    using Point::rotate;

    Stitch copy() const { return *this; }
    // A copy moved by the offset.
    Stitch offset(const Point& by) const;
    // A copy turned by `degrees` about `origin` (the planar-geometry library's sense).
    Stitch rotate(double degrees, const Point& origin) const;

    // "Stitch(x, y, color, min_stitch_length, JUMP, TRIM, STOP, COLOR CHANGE)" with a
    // blank for each flag that is not set.
    std::string to_string() const;

    // The serialised state in the order x, y, color, jump, trim, stop, color_change,
    // min_stitch_length, tags (sorted texts).
    template <class Generator>
    void update_cache_key(Generator& g) const {
        g.update(std::string_view("Stitch"));
        g.update(x);
        g.update(y);
        if (color)
            g.update(*color);
        else
            g.update(std::nullopt);
        g.update(jump);
        g.update(trim);
        g.update(stop);
        g.update(color_change);
        g.update(min_stitch_length);
        g.update(tags.sorted());
    }

    bool operator==(const Stitch& other) const;
};

}  // namespace korvanell
