#include "lib/utils/box_tree.h"

#include <algorithm>
#include <cmath>

namespace korvanell {

Box bounds_of(std::span<const toolkit::Point> pts) {
    Box b;
    for (const auto& p : pts) b.add(p);
    return b;
}

bool boxes_meet(const Box& a, const Box& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

BoxTree::BoxTree(std::span<const Box> boxes) : boxes_(boxes.begin(), boxes.end()) {
    const std::size_t n = boxes_.size();
    if (n == 0) return;
    order_.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) order_[i] = i;
    auto centre_x = [this](std::uint32_t i) { return boxes_[i].left + boxes_[i].right; };
    auto centre_y = [this](std::uint32_t i) { return boxes_[i].top + boxes_[i].bottom; };
    const std::size_t leaves = (n + kFanout - 1) / kFanout;
    const auto columns = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(leaves))));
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
    levels_.push_back(pack(n, [this](std::size_t k) { return boxes_[order_[k]]; }));
    while (levels_.back().size() > 1) {
        const std::size_t below = levels_.size() - 1;
        levels_.push_back(pack(levels_[below].size(), [this, below](std::size_t k) { return levels_[below][k].box; }));
    }
}

void BoxTree::query(const Box& box, std::vector<std::size_t>& out) const {
    out.clear();
    if (levels_.empty()) return;
    struct Visit {
        std::size_t level, node;
    };
    std::vector<Visit> stack{{levels_.size() - 1, 0}};
    while (!stack.empty()) {
        const auto [level, index] = stack.back();
        stack.pop_back();
        const Node& node = levels_[level][index];
        if (!boxes_meet(node.box, box)) continue;
        for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
            if (level > 0)
                stack.push_back({level - 1, k});
            else if (boxes_meet(boxes_[order_[k]], box))
                out.push_back(order_[k]);
        }
    }
    std::sort(out.begin(), out.end());
}

}  // namespace korvanell
