/*
 * Picks a small palette for a raster and repaints a raster with a palette. The pixels are first
 * reduced to distinct colours with counts, so the later steps cost by colours and not by pixels.
 * That list is split into boxes or folded as an octree, and k-means then moves the palette towards
 * the averages of the pixels it stands for. The box split reorders the list in place, which
 * k-means tolerates because it only adds up over it. Repainting is a separate step that accepts a
 * palette from elsewhere.
 */
#include "lib/utils/quantize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>

namespace korvanell {

namespace {

struct Entry {
    std::array<std::uint8_t, 3> c;
    std::uint32_t count;
};

// The distinct colours of the raster with their pixel counts, in ascending RGB order. A radix
// sort keeps this linear in the number of pixels.
std::vector<Entry> histogram(const Raster& image) {
    const std::size_t n = image.pixel_count();
    std::vector<std::uint32_t> keys(n), tmp(n);
    const auto& px = image.pixels();
    // Red sits in the highest byte, so sorting the keys sorts by red, then green, then blue. Alpha
    // is left out: pixels that differ only in alpha count as one colour.
    for (std::size_t i = 0; i < n; ++i)
        keys[i] = (std::uint32_t(px[i].r) << 16) | (std::uint32_t(px[i].g) << 8) | px[i].b;
    // One pass per byte, lowest first. This works only because each pass keeps the order of keys
    // with equal bytes, so the order made by the lower bytes survives.
    for (int shift = 0; shift < 24; shift += 8) {
        // Counts are stored one slot up, so after the running sum counts[b] is the first output
        // position for byte b. With two keys of byte 0 and three of byte 1, byte 1 starts at 2 and
        // byte 2 at 5.
        std::size_t counts[257] = {};
        for (std::uint32_t k : keys) ++counts[((k >> shift) & 0xff) + 1];
        for (int i = 0; i < 256; ++i) counts[i + 1] += counts[i];
        for (std::uint32_t k : keys) tmp[counts[(k >> shift) & 0xff]++] = k;
        keys.swap(tmp);
    }
    std::vector<Entry> out;
    // Equal keys are now neighbours, so each run becomes one entry with the run's length as its
    // count.
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j < n && keys[j] == keys[i]) ++j;
        out.push_back({{std::uint8_t(keys[i] >> 16), std::uint8_t(keys[i] >> 8), std::uint8_t(keys[i])},
                       static_cast<std::uint32_t>(j - i)});
        i = j;
    }
    return out;
}

// The colour of channel sums over a pixel count, each channel rounded to the nearest value.
toolkit::Rgb mean_color(const double sum[3], double count) {
    const auto channel = [&](int k) { return int(static_cast<std::uint8_t>(std::lround(sum[k] / count))); };
    return {channel(0), channel(1), channel(2)};
}

// Averages a range of entries by pixel count: red 10 with three pixels and red 20 with one give
// 12.5, rounded to 13. The range must not be empty, or the mean divides by zero.
toolkit::Rgb weighted_mean(const Entry* first, const Entry* last) {
    double s[3] = {0, 0, 0}, total = 0;
    for (const Entry* e = first; e != last; ++e) {
        for (int k = 0; k < 3; ++k) s[k] += double(e->c[std::size_t(k)]) * e->count;
        total += e->count;
    }
    return mean_color(s, total);
}

// A half-open range of the entry list with its pixel total and its channel bounds. The bounds
// start inverted so that the first colour sets both.
struct Box {
    std::size_t begin, end;
    std::uint64_t count = 0;
    std::array<int, 3> lo{255, 255, 255}, hi{0, 0, 0};
    // On equal widths the earlier channel wins: red before green before blue.
    int widest() const {
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (hi[std::size_t(k)] - lo[std::size_t(k)] > hi[std::size_t(axis)] - lo[std::size_t(axis)]) axis = k;
        return axis;
    }
    // The volume counts channel values, both ends included, so an axis with a single value
    // contributes 1 and not 0. Red 10 to 19 with fixed green and blue gives 10.
    double volume() const {
        double v = 1;
        for (std::size_t k = 0; k < 3; ++k) v *= hi[k] - lo[k] + 1;
        return v;
    }
};

Box make_box(const std::vector<Entry>& entries, std::size_t begin, std::size_t end) {
    Box b{begin, end};
    for (std::size_t i = begin; i < end; ++i) {
        b.count += entries[i].count;
        for (std::size_t k = 0; k < 3; ++k) {
            b.lo[k] = std::min<int>(b.lo[k], entries[i].c[k]);
            b.hi[k] = std::max<int>(b.hi[k], entries[i].c[k]);
        }
    }
    return b;
}

// Boxes split at the weighted median of their widest axis. Median cut splits the box that
// holds the most pixels, maximum coverage the one that spans the most colour space.
std::vector<toolkit::Rgb> box_palette(std::vector<Entry>& entries, int colors, bool by_volume) {
    std::vector<Box> boxes{make_box(entries, 0, entries.size())};
    while (static_cast<int>(boxes.size()) < colors) {
        int pick = -1;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // A box with a single colour cannot be split, however many pixels it holds.
            if (boxes[i].end - boxes[i].begin < 2) continue;
            if (pick < 0) {
                pick = static_cast<int>(i);
                continue;
            }
            const Box& a = boxes[i];
            const Box& b = boxes[std::size_t(pick)];
            if (by_volume ? a.volume() > b.volume() : a.count > b.count) pick = static_cast<int>(i);
        }
        // No box can be split any more, so the palette stays smaller than asked for.
        if (pick < 0) break;
        // A copy, because the slot in boxes is overwritten below while the old end is still needed
        // for the second half.
        Box box = boxes[std::size_t(pick)];
        const std::size_t axis = std::size_t(box.widest());
        // The weighted median along the axis from a count per channel value, then a stable
        // partition: linear in the box's colours.
        std::uint64_t per_value[256] = {};
        for (std::size_t i = box.begin; i < box.end; ++i) per_value[entries[i].c[axis]] += entries[i].count;
        int median = box.lo[axis];
        // Stops at the first value that brings the running count to at least half. With 5 pixels
        // at 10, 1 at 20 and 2 at 30, the total is 8 and the median is 10, since 5 * 2 >= 8.
        for (std::uint64_t running = 0; median <= box.hi[axis]; ++median) {
            running += per_value[median];
            if (running * 2 >= box.count) break;
        }
        // The box holds at least two distinct colours, so its widest axis has hi above lo and hi -
        // 1 is still at least lo. The lowest colour then goes left and the highest goes right; an
        // empty half would later divide by zero in weighted_mean.
        if (median >= box.hi[axis]) median = box.hi[axis] - 1;  // both halves keep a colour
        const auto first = entries.begin() + std::ptrdiff_t(box.begin);
        const auto mid = std::stable_partition(first, entries.begin() + std::ptrdiff_t(box.end),
                                               [&](const Entry& e) { return e.c[axis] <= median; });
        const std::size_t split = box.begin + std::size_t(mid - first);
        boxes[std::size_t(pick)] = make_box(entries, box.begin, split);
        boxes.push_back(make_box(entries, split, box.end));
    }
    std::vector<toolkit::Rgb> out;
    for (const Box& b : boxes) out.push_back(weighted_mean(entries.data() + b.begin, entries.data() + b.end));
    return out;
}

// Octree reduction: leaves start as the distinct colours at depth 8; the deepest nodes with
// the fewest pixels are folded into their parents until few enough leaves remain.
std::vector<toolkit::Rgb> octree_palette(const std::vector<Entry>& entries, int colors) {
    // A tree node that stands for some pixels. Its prefix holds the top `depth` bits of each
    // channel, while sum and count cover the original colours in full precision, so folding loses
    // nothing of the average.
    struct Leaf {
        int depth;
        std::array<int, 3> prefix;
        double sum[3];
        double count;
    };
    std::vector<Leaf> leaves;
    leaves.reserve(entries.size());
    for (const Entry& e : entries)
        leaves.push_back({8,
                          {e.c[0], e.c[1], e.c[2]},
                          {double(e.c[0]) * e.count, double(e.c[1]) * e.count, double(e.c[2]) * e.count},
                          double(e.count)});
    // A level is folded completely before the next one starts, unless the target is reached on the
    // way, and that also ends this loop. At depth 0 one leaf would remain.
    for (int depth = 8; depth > 0 && static_cast<int>(leaves.size()) > colors; --depth) {
        // Groups of the leaves at this depth by their parent node.
        std::map<std::array<int, 3>, std::vector<std::size_t>> groups;
        for (std::size_t i = 0; i < leaves.size(); ++i)
            if (leaves[i].depth == depth)
                groups[{leaves[i].prefix[0] >> 1, leaves[i].prefix[1] >> 1, leaves[i].prefix[2] >> 1}].push_back(i);
        // The pointers lead into the map's values and stay valid because groups is not changed
        // after this.
        std::vector<std::pair<double, const std::vector<std::size_t>*>> order;
        for (const auto& [parent, members] : groups) {
            double total = 0;
            for (std::size_t i : members) total += leaves[i].count;
            order.emplace_back(total, &members);
        }
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<char> removed(leaves.size(), 0);
        std::size_t remaining = leaves.size();
        std::vector<Leaf> merged;
        for (const auto& [total, members] : order) {
            Leaf parent{depth - 1,
                        {leaves[members->front()].prefix[0] >> 1, leaves[members->front()].prefix[1] >> 1,
                         leaves[members->front()].prefix[2] >> 1},
                        {0, 0, 0},
                        0};
            // A lone leaf moves up even when the target is met, since that leaves the number of
            // leaves as it is.
            const bool fold = static_cast<int>(remaining) > colors || members->size() == 1;
            if (!fold) break;
            for (std::size_t i : *members) {
                for (int k = 0; k < 3; ++k) parent.sum[k] += leaves[i].sum[k];
                parent.count += leaves[i].count;
                removed[i] = 1;
            }
            // A group becomes one leaf, so the total can drop below the target: with 17 leaves and
            // 16 allowed, folding a group of four leaves 14.
            remaining -= members->size() - 1;
            merged.push_back(parent);
        }
        std::vector<Leaf> next;
        next.reserve(remaining);
        for (std::size_t i = 0; i < leaves.size(); ++i)
            if (!removed[i]) next.push_back(leaves[i]);
        for (const Leaf& m : merged) next.push_back(m);
        // Replaces the list only after the level is done, because groups and removed refer to
        // positions in the old one.
        leaves = std::move(next);
    }
    std::vector<toolkit::Rgb> out;
    for (const Leaf& l : leaves) out.push_back(mean_color(l.sum, l.count));
    return out;
}

int distance2(const std::array<std::uint8_t, 3>& a, const toolkit::Rgb& b) {
    const int dr = a[0] - b.red, dg = a[1] - b.green, db = a[2] - b.blue;
    return dr * dr + dg * dg + db * db;
}

// The palette must not be empty: the result would be 0 all the same, which is no valid index then.
std::size_t nearest(const std::array<std::uint8_t, 3>& c, const std::vector<toolkit::Rgb>& palette) {
    std::size_t best = 0;
    int best_d = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int d = distance2(c, palette[i]);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

// Each round assigns the entries to the palette as it stood when the round began, then moves each
// colour to the mean of its entries. With zero rounds the palette is untouched.
void kmeans_refine(const std::vector<Entry>& entries, std::vector<toolkit::Rgb>& palette, int rounds) {
    std::vector<std::size_t> assignment(entries.size(), 0);
    for (int round = 0; round < rounds; ++round) {
        // Four numbers per palette colour: the weighted red, green and blue sums, then the pixel
        // count.
        std::vector<double> sums(palette.size() * 4, 0.0);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::size_t k = nearest(entries[i].c, palette);
            assignment[i] = k;
            for (std::size_t ch = 0; ch < 3; ++ch) sums[4 * k + ch] += double(entries[i].c[ch]) * entries[i].count;
            sums[4 * k + 3] += entries[i].count;
        }
        bool changed = false;
        for (std::size_t k = 0; k < palette.size(); ++k) {
            // A colour that attracted no entry keeps its value; its mean would divide by zero.
            if (sums[4 * k + 3] == 0) continue;
            const toolkit::Rgb c = mean_color(&sums[4 * k], sums[4 * k + 3]);
            if (c != palette[k]) changed = true;
            palette[k] = c;
        }
        // With no colour moved, the next round would assign and average the same way, so the rest
        // can be skipped.
        if (!changed) break;
    }
}

}  // namespace

std::vector<toolkit::Rgb> quantize_palette(const Raster& image, int colors, QuantizeMethod method, int kmeans) {
    if (image.empty()) return {};
    colors = std::clamp(colors, 1, 256);
    std::vector<Entry> entries = histogram(image);
    // Few enough colours are returned exactly, in ascending RGB order, without any refinement.
    if (static_cast<int>(entries.size()) <= colors) {
        std::vector<toolkit::Rgb> out;
        for (const Entry& e : entries) out.push_back({e.c[0], e.c[1], e.c[2]});
        return out;
    }
    std::vector<toolkit::Rgb> palette;
    switch (method) {
        case QuantizeMethod::MedianCut: palette = box_palette(entries, colors, false); break;
        case QuantizeMethod::MaximumCoverage: palette = box_palette(entries, colors, true); break;
        case QuantizeMethod::FastOctree: palette = octree_palette(entries, colors); break;
    }
    kmeans_refine(entries, palette, kmeans);
    // Refinement may make two colours equal; the palette keeps each once, in order.
    std::vector<toolkit::Rgb> distinct;
    for (const toolkit::Rgb& c : palette)
        if (std::find(distinct.begin(), distinct.end(), c) == distinct.end()) distinct.push_back(c);
    return distinct;
}

void map_to_palette(Raster& image, const std::vector<toolkit::Rgb>& palette) {
    if (palette.empty()) return;
    // Neighbouring pixels often share a colour, so the last lookup is kept and the palette is
    // searched again only when red, green or blue changes.
    bool have_last = false;
    std::array<std::uint8_t, 3> last{};
    toolkit::Rgb mapped;
    for (Rgba& p : image.pixels()) {
        const std::array<std::uint8_t, 3> c{p.r, p.g, p.b};
        if (!have_last || c != last) {
            mapped = palette[nearest(c, palette)];
            last = c;
            have_last = true;
        }
        p.r = static_cast<std::uint8_t>(mapped.red);
        p.g = static_cast<std::uint8_t>(mapped.green);
        p.b = static_cast<std::uint8_t>(mapped.blue);
    }
}

}  // namespace korvanell
