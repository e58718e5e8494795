#pragma once

#include <string>

namespace host {

// A point or a displacement in SVG user units.
struct Vector2d {
    double x = 0, y = 0;

    constexpr Vector2d operator+(const Vector2d& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2d operator-(const Vector2d& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2d operator-() const { return {-x, -y}; }
    constexpr Vector2d operator*(double s) const { return {x * s, y * s}; }
    constexpr Vector2d operator/(double s) const { return {x / s, y / s}; }
    constexpr Vector2d& operator+=(const Vector2d& o) { x += o.x; y += o.y; return *this; }
    constexpr Vector2d& operator-=(const Vector2d& o) { x -= o.x; y -= o.y; return *this; }
    constexpr Vector2d& operator*=(double s) { x *= s; y *= s; return *this; }
    constexpr bool operator==(const Vector2d&) const = default;
};

constexpr Vector2d operator*(double s, const Vector2d& v) { return v * s; }

// "x, y" with each number in its shortest round-trip form ("3, 4.5").
std::string to_string(const Vector2d& v);

}  // namespace host
