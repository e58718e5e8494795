#pragma once

// Many short polylines kept in one array of points, with where each one starts. A fill cuts its
// gratings into a hundred thousand pieces of two or three points: as a block each, with a list
// entry each, they took several times the memory of their points, and every worker thread that
// cut some mapped fresh pages for them that the calling thread freed later.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

#include "toolkit/point.h"

namespace korvanell {

class FlatLines {
public:
    using Line = std::span<const toolkit::Point>;

    FlatLines() = default;
    explicit FlatLines(const std::vector<std::vector<toolkit::Point>>& lines) {
        std::size_t points = 0;
        for (const auto& line : lines) points += line.size();
        reserve(lines.size(), points);
        for (const auto& line : lines) push_back(line);
    }

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    Line operator[](std::size_t i) const {
        return Line(points_.data() + (i == 0 ? 0 : ends_[i - 1]), points_.data() + ends_[i]);
    }
    // Line i as a list of its own.
    std::vector<toolkit::Point> copy(std::size_t i) const {
        const Line line = (*this)[i];
        return {line.begin(), line.end()};
    }
    Line front() const { return (*this)[0]; }
    Line back() const { return (*this)[size() - 1]; }

    void reserve(std::size_t lines, std::size_t points) {
        ends_.reserve(lines);
        points_.reserve(points);
    }
    // `line` may not lie in these lines' own points.
    void push_back(Line line) {
        points_.insert(points_.end(), line.begin(), line.end());
        close_line();
    }
    void push_back(toolkit::Point a, toolkit::Point b) {
        points_.push_back(a);
        points_.push_back(b);
        close_line();
    }
    void append(const FlatLines& other) {
        check(points_.size() + other.points_.size());
        for (std::uint32_t end : other.ends_) ends_.push_back(static_cast<std::uint32_t>(points_.size() + end));
        points_.insert(points_.end(), other.points_.begin(), other.points_.end());
    }
    std::size_t point_count() const { return points_.size(); }
    // How many points lines first .. last - 1 have.
    std::size_t point_count(std::size_t first, std::size_t last) const {
        return first < last ? ends_[last - 1] - (first == 0 ? 0 : ends_[first - 1]) : 0;
    }

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Line;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Line;
        iterator() = default;
        iterator(const FlatLines* lines, std::size_t i) : lines_(lines), i_(i) {}
        Line operator*() const { return (*lines_)[i_]; }
        iterator& operator++() {
            ++i_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++i_;
            return before;
        }
        bool operator==(const iterator& o) const { return i_ == o.i_; }

    private:
        const FlatLines* lines_ = nullptr;
        std::size_t i_ = 0;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }

private:
    static void check(std::size_t points) {
        if (points > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many points in lines");
    }
    void close_line() {
        check(points_.size());
        ends_.push_back(static_cast<std::uint32_t>(points_.size()));
    }

    std::vector<toolkit::Point> points_;
    std::vector<std::uint32_t> ends_;  // line i ends before points_[ends_[i]], and the next starts there
};

}  // namespace korvanell
