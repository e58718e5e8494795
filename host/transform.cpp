#include "host/transform.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "host/errors.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace host {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;

// Transform texts use at most six arguments per function; anything longer is malformed.
constexpr size_t kMaxArgs = 6;

class TransformParser {
public:
    explicit TransformParser(std::string_view text) : text_(text) {}

    Transform parse() {
        Transform result;
        skip_separators();
        while (pos_ < text_.size()) {
            result = result * parse_one();
            skip_separators();
        }
        return result;
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw ValueError("invalid transform \"" + std::string(text_) + "\": " + why);
    }

    void skip_spaces() {
        while (pos_ < text_.size() && toolkit::is_blank(text_[pos_])) ++pos_;
    }
    void skip_separators() {
        while (pos_ < text_.size() && (toolkit::is_blank(text_[pos_]) || text_[pos_] == ',')) ++pos_;
    }

    // An SVG number: sign, digits, optional fraction, optional exponent. "1.5.5" is two numbers.
    double parse_number() {
        const auto number = toolkit::scan_number(text_.substr(pos_), {.out_of_range = true});
        if (!number) fail("expected a number at position " + std::to_string(pos_));
        const std::string_view token = text_.substr(pos_, number->length);
        pos_ += number->length;
        if (!std::isfinite(number->value)) fail("number out of range: " + std::string(token));
        return number->value;
    }

    Transform parse_one() {
        const size_t name_start = pos_;
        while (pos_ < text_.size() && ((text_[pos_] >= 'a' && text_[pos_] <= 'z') ||
                                        (text_[pos_] >= 'A' && text_[pos_] <= 'Z'))) {
            ++pos_;
        }
        const std::string_view name = text_.substr(name_start, pos_ - name_start);
        if (name.empty()) fail("expected a transform name at position " + std::to_string(name_start));
        skip_spaces();
        if (pos_ >= text_.size() || text_[pos_] != '(') fail("expected '(' after " + std::string(name));
        ++pos_;

        std::vector<double> args;
        skip_spaces();
        while (pos_ < text_.size() && text_[pos_] != ')') {
            if (args.size() == kMaxArgs) fail("too many arguments to " + std::string(name));
            args.push_back(parse_number());
            skip_spaces();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                skip_spaces();
                if (pos_ < text_.size() && text_[pos_] == ')') fail("trailing comma in " + std::string(name));
            }
        }
        if (pos_ >= text_.size()) fail("missing ')' after " + std::string(name));
        ++pos_;

        const size_t n = args.size();
        auto arity_error = [&]() { fail("wrong number of arguments to " + std::string(name)); };
        if (name == "matrix") {
            if (n != 6) arity_error();
            return {args[0], args[1], args[2], args[3], args[4], args[5]};
        }
        if (name == "translate") {
            if (n != 1 && n != 2) arity_error();
            return Transform::translate(args[0], n == 2 ? args[1] : 0.0);
        }
        if (name == "scale") {
            if (n != 1 && n != 2) arity_error();
            return Transform::scale(args[0], n == 2 ? args[1] : args[0]);
        }
        if (name == "rotate") {
            if (n == 1) return Transform::rotate(args[0]);
            if (n == 3) return Transform::rotate(args[0], args[1], args[2]);
            arity_error();
        }
        if (name == "skewX") {
            if (n != 1) arity_error();
            return Transform::skew_x(args[0]);
        }
        if (name == "skewY") {
            if (n != 1) arity_error();
            return Transform::skew_y(args[0]);
        }
        fail("unknown transform " + std::string(name));
    }

    std::string_view text_;
    size_t pos_ = 0;
};

// Whole values without ".0" keep the written attribute short; everything else is the
// shortest text that reads back to the same double.
std::string number_text(double v) {
    if (v == 0) return "0";
    std::string s = toolkit::shortest_text(v);
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
}

// sin/cos of multiples of 90 degrees come out exact, so rotations by right angles
// compose without drift.
void sin_cos_degrees(double degrees, double& s, double& c) {
    const double turns = std::fmod(degrees, 360.0);
    if (turns == 0) { s = 0; c = 1; return; }
    if (turns == 90 || turns == -270) { s = 1; c = 0; return; }
    if (turns == 180 || turns == -180) { s = 0; c = -1; return; }
    if (turns == 270 || turns == -90) { s = -1; c = 0; return; }
    s = std::sin(degrees * kDegToRad);
    c = std::cos(degrees * kDegToRad);
}

}  // namespace

Transform Transform::parse(std::string_view text) { return TransformParser(text).parse(); }

Transform Transform::translate(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }

Transform Transform::scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

Transform Transform::rotate(double degrees) {
    double s, c;
    sin_cos_degrees(degrees, s, c);
    return {c, s, -s, c, 0, 0};
}

Transform Transform::rotate(double degrees, double cx, double cy) {
    return translate(cx, cy) * rotate(degrees) * translate(-cx, -cy);
}

Transform Transform::skew_x(double degrees) { return {1, 0, std::tan(degrees * kDegToRad), 1, 0, 0}; }

Transform Transform::skew_y(double degrees) { return {1, std::tan(degrees * kDegToRad), 0, 1, 0, 0}; }

Transform Transform::operator*(const Transform& r) const {
    return {a * r.a + c * r.b,     b * r.a + d * r.b,     a * r.c + c * r.d,
            b * r.c + d * r.d,     a * r.e + c * r.f + e, b * r.e + d * r.f + f};
}

Transform Transform::inverse() const {
    const double det = determinant();
    if (det == 0 || !std::isfinite(det)) throw ValueError("transform is not invertible: " + to_string());
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * e + ic * f), -(ib * e + id * f)};
}

bool Transform::approx_equal(const Transform& o, double eps) const {
    return std::fabs(a - o.a) <= eps && std::fabs(b - o.b) <= eps && std::fabs(c - o.c) <= eps &&
           std::fabs(d - o.d) <= eps && std::fabs(e - o.e) <= eps && std::fabs(f - o.f) <= eps;
}

std::string Transform::to_string() const {
    if (is_identity()) return "";
    if (is_translate_only()) return "translate(" + number_text(e) + ", " + number_text(f) + ")";
    if (b == 0 && c == 0 && e == 0 && f == 0) return "scale(" + number_text(a) + ", " + number_text(d) + ")";
    return "matrix(" + number_text(a) + ", " + number_text(b) + ", " + number_text(c) + ", " + number_text(d) +
           ", " + number_text(e) + ", " + number_text(f) + ")";
}

}  // namespace host
