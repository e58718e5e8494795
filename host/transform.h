#pragma once

#include <string>
#include <string_view>

#include "toolkit/point.h"

namespace host {

using toolkit::Point;

// "x, y" with each number in its shortest round-trip form ("3, 4.5").
std::string point_text(const Point& p);

// A 2-D affine map in SVG's matrix form:
//     x' = a x + c y + e
//     y' = b x + d y + f
// Composition reads like function composition: (A * B).apply(p) == A.apply(B.apply(p)),
// so "translate(...) rotate(...)" parses to translate * rotate, as SVG nests them.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    constexpr Transform() = default;
    constexpr Transform(double a_, double b_, double c_, double d_, double e_, double f_)
        : a(a_), b(b_), c(c_), d(d_), e(e_), f(f_) {}

    // Reads an SVG transform-attribute text: matrix, translate, scale, rotate (with or
    // without a centre), skewX and skewY, in lists separated by blanks and/or commas.
    // An empty or blank text is the identity. Anything else throws ValueError.
    static Transform parse(std::string_view text);

    static Transform translate(double tx, double ty = 0);
    static Transform scale(double sx, double sy);
    static Transform scale(double s) { return scale(s, s); }
    // Degrees, counter-clockwise on paper with y up (clockwise on screen, as in SVG).
    static Transform rotate(double degrees);
    static Transform rotate(double degrees, double cx, double cy);
    static Transform skew_x(double degrees);
    static Transform skew_y(double degrees);

    Transform operator*(const Transform& rhs) const;
    Transform& operator*=(const Transform& rhs) { return *this = *this * rhs; }
    constexpr bool operator==(const Transform&) const = default;

    // Throws ValueError when the matrix is singular.
    Transform inverse() const;

    Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // Maps a displacement: the linear part only, no translation.
    Point apply_vector(Point v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }

    bool is_identity() const { return *this == Transform(); }
    bool is_translate_only() const { return a == 1 && b == 0 && c == 0 && d == 1; }
    double determinant() const { return a * d - b * c; }
    // Equal within `eps` in every matrix entry.
    bool approx_equal(const Transform& o, double eps = 1e-9) const;

    // Short SVG transform text that reads back as the same matrix: "" for the identity,
    // "translate(x, y)", "scale(sx, sy)" or "matrix(a, b, c, d, e, f)".
    std::string to_string() const;
};

}  // namespace host
