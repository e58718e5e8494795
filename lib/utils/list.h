#pragma once

// Two list operations used by the fills.

#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

namespace korvanell {

// A uniform number in [0, 1) from the process's unseeded source (per thread).
double unseeded_uniform();

// Removes and returns a random item of a non-empty list: index = round(u * (n - 1)) with
// halves to even, u the next number of `source`. The last item takes the place of the
// removed one, so the order of the list is not kept.
template <class T>
T poprandom(std::vector<T>& list, const std::function<double()>& source = unseeded_uniform) {
    if (list.empty()) throw std::out_of_range("poprandom from an empty list");
    const double u = source();
    auto index = static_cast<size_t>(std::nearbyint(u * static_cast<double>(list.size() - 1)));
    if (index >= list.size()) index = list.size() - 1;
    T result = std::move(list[index]);
    T last = std::move(list.back());
    list.pop_back();
    if (index < list.size()) list[index] = std::move(last);
    return result;
}

// True when every item equals 0 (true for an empty sequence).
template <class Range>
bool is_all_zeroes(const Range& items) {
    for (const auto& item : items) {
        if (!(item == 0)) return false;
    }
    return true;
}

}  // namespace korvanell
