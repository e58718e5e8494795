/*
 * Builds a fixed tree over a set of boxes and finds those that meet a query box. The constructor
 * sorts the boxes into columns by x and within each column by y, cuts that order into leaves and
 * packs level upon level until one root is left. query walks down from the root and reports
 * positions in the caller's original list, which order_ keeps.
 */
#include "lib/utils/box_tree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace korvanell {

// No points give a default Box.
Box bounds_of(std::span<const toolkit::Point> pts) {
    Box b;
    for (const auto& p : pts) b.add(p);
    return b;
}

BoxTree::BoxTree(std::span<const Box> boxes) : BoxTree(std::vector<Box>(boxes.begin(), boxes.end())) {}

BoxTree::BoxTree(std::vector<Box>&& boxes) : boxes_(std::move(boxes)) {
    const std::size_t n = boxes_.size();
    if (n == 0) return;
    order_.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) order_[i] = i;
    // Twice the centre, which sorts the same as the centre itself.
    auto centre_x = [this](std::uint32_t i) { return boxes_[i].left + boxes_[i].right; };
    auto centre_y = [this](std::uint32_t i) { return boxes_[i].top + boxes_[i].bottom; };
    const std::size_t leaves = (n + kFanout - 1) / kFanout;
    const auto columns = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(leaves))));
    // A whole number of leaves per column, so no leaf spans two columns. If kFanout were 8, 100
    // boxes would need 13 leaves, giving 4 columns of 32, 32, 32 and 4 boxes.
    const std::size_t per_column = (leaves + columns - 1) / columns * kFanout;
    std::stable_sort(order_.begin(), order_.end(), [&](auto a, auto b) { return centre_x(a) < centre_x(b); });
    for (std::size_t i = 0; i < n; i += per_column)
        std::stable_sort(order_.begin() + static_cast<std::ptrdiff_t>(i),
                         order_.begin() + static_cast<std::ptrdiff_t>(std::min(n, i + per_column)),
                         [&](auto a, auto b) { return centre_y(a) < centre_y(b); });

    auto pack = [](std::size_t count, auto&& box_of) {
        std::vector<Node> level;
        level.reserve((count + kFanout - 1) / kFanout);
        for (std::size_t i = 0; i < count; i += kFanout) {
            Node node{Box(), static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(std::min(kFanout, count - i))};
            for (std::size_t k = i; k < i + node.count; ++k) node.box |= box_of(k);
            level.push_back(node);
        }
        return level;
    };
    // The boxes are kept in leaf order: a leaf's boxes are then read side by side.
    std::vector<Box> packed(n);
    // From here on boxes_[k] belongs to input box order_[k], so the two must stay in step.
    for (std::size_t k = 0; k < n; ++k) packed[k] = boxes_[order_[k]];
    boxes_ = std::move(packed);
    levels_.push_back(pack(n, [this](std::size_t k) { return boxes_[k]; }));
    while (levels_.back().size() > 1) {
        const std::size_t below = levels_.size() - 1;
        levels_.push_back(pack(levels_[below].size(), [this, below](std::size_t k) { return levels_[below][k].box; }));
    }
}

void BoxTree::query(const Box& box, std::vector<std::size_t>& out) const {
    out.clear();
    if (levels_.empty()) return;
    struct Visit {
        std::uint32_t level, node;
    };
    // Depth first: at most kFanout entries wait per level, so the stack needs no heap of its
    // own (a query per travel line would otherwise allocate as often).
    std::array<Visit, 32 * kFanout> stack;
    std::size_t top = 0;
    // The root is tested here because the loop tests only children before stacking them.
    if (!boxes_meet(levels_.back()[0].box, box)) return;
    stack[top++] = {static_cast<std::uint32_t>(levels_.size() - 1), 0};
    // Only nodes whose boxes meet the query are stacked.
    while (top > 0) {
        const auto [level, index] = stack[--top];
        const Node& node = levels_[level][index];
        if (level == 0) {
            for (std::uint32_t k = node.first; k < node.first + node.count; ++k)
                if (boxes_meet(boxes_[k], box)) out.push_back(order_[k]);
            continue;
        }
        const std::vector<Node>& below = levels_[level - 1];
        for (std::uint32_t k = node.first; k < node.first + node.count; ++k)
            if (boxes_meet(below[k].box, box)) stack[top++] = {level - 1, k};
    }
    // The walk meets boxes in tree order; sorting gives the caller ascending input positions.
    std::sort(out.begin(), out.end());
}

}  // namespace korvanell
