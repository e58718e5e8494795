#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

namespace toolkit {

// The one 2-D point and vector type of the system, in SVG user units (px).
// Plain value: mutable, compared by value, deliberately not hashable (code that
// needs keys uses `as_tuple`).
struct Point {
    double x = 0.0;
    double y = 0.0;

    constexpr Point() = default;
    constexpr Point(double x_, double y_) : x(x_), y(y_) {}

    template <class Pair>
    static Point from_tuple(const Pair& p) {
        return Point(static_cast<double>(p[0]), static_cast<double>(p[1]));
    }
    static Point from_tuple(const std::pair<double, double>& p) { return Point(p.first, p.second); }

    constexpr Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    constexpr Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
    constexpr Point operator-() const { return {-x, -y}; }
    constexpr Point mul(double s) const { return {x * s, y * s}; }
    constexpr Point operator*(double s) const { return {x * s, y * s}; }
    // Dot product: a number, not a point.
    constexpr double operator*(const Point& o) const { return x * o.x + y * o.y; }
    // Scales by the reciprocal; a zero divisor is refused rather than giving infinities.
    Point operator/(double s) const {
        if (s == 0.0) throw std::domain_error("float division by zero");
        return *this * (1.0 / s);
    }
    constexpr Point& operator+=(const Point& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Point& operator-=(const Point& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr Point& operator*=(double s) {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr bool operator==(const Point& o) const { return x == o.x && y == o.y; }

    double length() const { return std::sqrt(x * x + y * y); }
    double distance(const Point& o) const { return (o - *this).length(); }
    Point unit() const {
        double l = length();
        if (l == 0.0) return {0.0, 0.0};
        return *this / l;
    }
    double angle() const { return std::atan2(y, x); }
    constexpr Point rotate_left() const { return {-y, x}; }
    Point rotate(double radians) const {
        double c = std::cos(radians), s = std::sin(radians);
        return {x * c - y * s, y * c + x * s};
    }
    constexpr Point scale(double fx, double fy) const { return {x * fx, y * fy}; }
    // Halves go to the even neighbour (2.5 -> 2, 3.5 -> 4).
    Point as_int() const { return {std::nearbyint(x), std::nearbyint(y)}; }
    constexpr std::pair<double, double> as_tuple() const { return {x, y}; }

    // Index 0 is x, 1 is y; negative positions count from the end.
    double operator[](long i) const {
        if (i < 0) i += 2;
        if (i == 0) return x;
        if (i == 1) return y;
        throw std::out_of_range("point index out of range");
    }
    static constexpr std::size_t size() { return 2; }

    // "(1.000, -2.500)"
    std::string to_string() const {
        char buf[128];
        std::snprintf(buf, sizeof buf, "(%.3f, %.3f)", x, y);
        return buf;
    }
};

constexpr Point operator*(double s, const Point& p) { return p * s; }

// Bit for bit the same point: unlike ==, it tells 0 from -0 and matches a NaN with itself, so
// that a result worked out for one point may stand for its copies.
inline bool same_bits(Point a, Point b) {
    return std::bit_cast<std::array<std::uint64_t, 2>>(a) == std::bit_cast<std::array<std::uint64_t, 2>>(b);
}

// The point the fraction t of the way from a to b.
inline Point lerp(Point a, Point b, double t) { return a * (1 - t) + b * t; }

// The distance from p to the segment a-b; t_out, when given, receives where the nearest point
// of the segment lies (0 at a, 1 at b).
inline double point_segment_distance(Point p, Point a, Point b, double* t_out = nullptr) {
    const Point d = b - a;
    const double dd = d * d;
    const double t = dd > 0 ? std::clamp(((p - a) * d) / dd, 0.0, 1.0) : 0.0;
    if (t_out) *t_out = t;
    return (a + d * t).distance(p);
}

// JSON form: an object with the members x and y. A template so that this header
// needs no JSON include; works with both JSON flavours of the JSON library.
template <class BasicJson>
void to_json(BasicJson& j, const Point& p) {
    j = BasicJson::object();
    j["x"] = p.x;
    j["y"] = p.y;
}

}  // namespace toolkit
