#pragma once

#include <cmath>
#include <numbers>
#include <optional>

#include "toolkit/point.h"

namespace toolkit {

// A 2-D affine map in SVG's matrix form:
//     x' = a x + c y + e
//     y' = b x + d y + f
// Composition reads like function composition: (A * B).apply(p) == A.apply(B.apply(p)),
// so a list "translate(...) rotate(...)" is translate * rotate, as SVG nests them.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    constexpr Affine() = default;
    constexpr Affine(double a_, double b_, double c_, double d_, double e_, double f_)
        : a(a_), b(b_), c(c_), d(d_), e(e_), f(f_) {}

    static constexpr Affine translate(double tx, double ty = 0) { return {1, 0, 0, 1, tx, ty}; }
    static constexpr Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static constexpr Affine scale(double s) { return scale(s, s); }
    // Degrees, counter-clockwise on paper with y up (clockwise on screen, as in SVG).
    // Multiples of 90 degrees come out exact, so rotations by right angles compose
    // without drift.
    static Affine rotate(double degrees) {
        double s, c;
        sin_cos_degrees(degrees, s, c);
        return {c, s, -s, c, 0, 0};
    }
    static Affine rotate(double degrees, double cx, double cy) {
        return translate(cx, cy) * rotate(degrees) * translate(-cx, -cy);
    }
    static Affine skew_x(double degrees) { return {1, 0, std::tan(degrees * kDegToRad), 1, 0, 0}; }
    static Affine skew_y(double degrees) { return {1, std::tan(degrees * kDegToRad), 0, 1, 0, 0}; }

    constexpr Affine operator*(const Affine& r) const {
        return {a * r.a + c * r.b, b * r.a + d * r.b,     a * r.c + c * r.d,
                b * r.c + d * r.d, a * r.e + c * r.f + e, b * r.e + d * r.f + f};
    }
    constexpr Affine& operator*=(const Affine& rhs) { return *this = *this * rhs; }
    constexpr bool operator==(const Affine&) const = default;

    // The inverse map, or nothing when the matrix is singular (or not finite). Callers
    // choose how to report that.
    std::optional<Affine> inverted() const {
        const double det = determinant();
        if (det == 0 || !std::isfinite(det)) return std::nullopt;
        const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return Affine{ia, ib, ic, id, -(ia * e + ic * f), -(ib * e + id * f)};
    }

    constexpr Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // Maps a displacement: the linear part only, no translation.
    constexpr Point apply_vector(Point v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }

    constexpr bool is_identity() const { return *this == Affine(); }
    constexpr bool is_translate_only() const { return a == 1 && b == 0 && c == 0 && d == 1; }
    constexpr double determinant() const { return a * d - b * c; }
    // Equal within `eps` in every matrix entry.
    bool approx_equal(const Affine& o, double eps = 1e-9) const {
        return std::fabs(a - o.a) <= eps && std::fabs(b - o.b) <= eps && std::fabs(c - o.c) <= eps &&
               std::fabs(d - o.d) <= eps && std::fabs(e - o.e) <= eps && std::fabs(f - o.f) <= eps;
    }

private:
    static constexpr double kDegToRad = std::numbers::pi / 180.0;

    static void sin_cos_degrees(double degrees, double& s, double& c) {
        const double turns = std::fmod(degrees, 360.0);
        if (turns == 0) {
            s = 0;
            c = 1;
            return;
        }
        if (turns == 90 || turns == -270) {
            s = 1;
            c = 0;
            return;
        }
        if (turns == 180 || turns == -180) {
            s = 0;
            c = -1;
            return;
        }
        if (turns == 270 || turns == -90) {
            s = -1;
            c = 0;
            return;
        }
        s = std::sin(degrees * kDegToRad);
        c = std::cos(degrees * kDegToRad);
    }
};

}  // namespace toolkit
