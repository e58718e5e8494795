/*
 * Reads SVG transform lists into one matrix and writes a matrix back as short text.
 * TransformParser moves a single position forward through the text: parse() loops over the
 * functions, parse_one() reads a name with its arguments, and parse_number() takes one argument.
 * Whatever does not fit ends in fail(), which throws, so a partly read transform is never
 * returned. The writing side picks the shortest form that fits the matrix and sends each number
 * through number_text().
 */
#include "host/transform.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "host/errors.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace host {

namespace {

// Transform texts use at most six arguments per function; anything longer is malformed.
constexpr size_t kMaxArgs = 6;

// A crafted transform runs to megabytes, and so may one name or number in it: a message quotes
// the start of such a text only (cut between characters).
std::string shortened(std::string_view text) {
    constexpr std::size_t kQuoted = 80;
    if (text.size() <= kQuoted) return std::string(text);
    // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back to where that
    // character starts. If a two-byte character fills bytes 79 and 80, the quote ends after 79
    // bytes, before it.
    std::size_t end = kQuoted;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "...";
}

class TransformParser {
public:
    explicit TransformParser(std::string_view text) : text_(text) {}

    Transform parse() {
        Transform result;
        skip_separators();
        while (pos_ < text_.size()) {
            // Each function is multiplied on the right, as SVG nests a list: the last one acts on
            // a point first. "translate(10) scale(2)" takes x = 1 to 2 and then to 12.
            result = result * parse_one();
            skip_separators();
        }
        return result;
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw ValueError("invalid transform \"" + shortened(text_) + "\": " + why);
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
        // Keeps infinities and NaN out of the matrix, with a message that names the number.
        if (!std::isfinite(number->value)) fail("number out of range: " + shortened(token));
        return number->value;
    }

    Transform parse_one() {
        const size_t name_start = pos_;
        while (pos_ < text_.size() &&
               ((text_[pos_] >= 'a' && text_[pos_] <= 'z') || (text_[pos_] >= 'A' && text_[pos_] <= 'Z'))) {
            ++pos_;
        }
        const std::string_view name = text_.substr(name_start, pos_ - name_start);
        if (name.empty()) fail("expected a transform name at position " + std::to_string(name_start));
        skip_spaces();
        if (pos_ >= text_.size() || text_[pos_] != '(') fail("expected '(' after " + shortened(name));
        ++pos_;

        std::vector<double> args;
        skip_spaces();
        while (pos_ < text_.size() && text_[pos_] != ')') {
            // Tested before the next number is read, so the list never grows past six entries
            // however long the text is.
            if (args.size() == kMaxArgs) fail("too many arguments to " + shortened(name));
            args.push_back(parse_number());
            skip_spaces();
            // A comma between arguments is optional, but only one is taken: in "1,,2" the second
            // comma reaches parse_number(), which fails.
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                skip_spaces();
                if (pos_ < text_.size() && text_[pos_] == ')') fail("trailing comma in " + shortened(name));
            }
        }
        if (pos_ >= text_.size()) fail("missing ')' after " + shortened(name));
        ++pos_;

        const size_t n = args.size();
        // The count must be checked before args is indexed, since "translate()" arrives here with
        // an empty list.
        auto arity_error = [&]() { fail("wrong number of arguments to " + shortened(name)); };
        // Names are compared exactly, case included, so "skewx" ends in the unknown transform
        // error.
        if (name == "matrix") {
            if (n != 6) arity_error();
            return {args[0], args[1], args[2], args[3], args[4], args[5]};
        }
        if (name == "translate") {
            if (n != 1 && n != 2) arity_error();
            // A missing second argument means 0 here but repeats the first for scale:
            // "translate(2)" moves by (2, 0), "scale(2)" scales both axes by 2.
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
        fail("unknown transform " + shortened(name));
    }

    std::string_view text_;
    size_t pos_ = 0;
};

// Whole values without ".0" keep the written attribute short; everything else is the
// shortest text that reads back to the same double.
std::string number_text(double v) {
    // Negative zero also compares equal to 0, so "-0" is not written.
    if (v == 0) return "0";
    std::string s = toolkit::shortest_text(v);
    // The size test comes first because the subtraction would wrap around on a shorter text.
    // "12.0" becomes "12".
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
}

}  // namespace

std::string point_text(const Point& p) { return number_text(p.x) + ", " + number_text(p.y); }

Transform parse_transform(std::string_view text) { return TransformParser(text).parse(); }

Transform inverse(const Transform& t) {
    if (const std::optional<Transform> inv = t.inverted()) return *inv;
    throw ValueError("transform is not invertible: " + transform_text(t));
}

std::string transform_text(const Transform& t) {
    if (t.is_identity()) return "";
    if (t.is_translate_only()) return "translate(" + number_text(t.e) + ", " + number_text(t.f) + ")";
    // The scale form has no place for an offset, so a scale by 2 with e = 5 falls through to
    // "matrix(2, 0, 0, 2, 5, 0)".
    if (t.b == 0 && t.c == 0 && t.e == 0 && t.f == 0)
        return "scale(" + number_text(t.a) + ", " + number_text(t.d) + ")";
    return "matrix(" + number_text(t.a) + ", " + number_text(t.b) + ", " + number_text(t.c) + ", " + number_text(t.d) +
           ", " + number_text(t.e) + ", " + number_text(t.f) + ")";
}

}  // namespace host
