/*
 * Turns path text into a list of lettered commands, and rewrites, maps, measures and prints that
 * list. PathReader parses in one forward pass and throws at the first thing it cannot read. End
 * points, subpaths, transforms and boxes all start from the absolute form, because Cursor, which
 * follows the pen, understands upper-case letters only. While a path is transformed the pen stays
 * in source coordinates and only the commands written out are mapped. A bounding box is gathered
 * segment by segment from the mapped path, not by mapping a finished box.
 */
#include "host/path.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "host/bezier.h"
#include "host/errors.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace host {

PathCommand::PathCommand(char letter_, std::initializer_list<double> values) : letter(letter_) {
    const int n = arg_count(letter_);
    if (n < 0) throw ValueError(std::string("unknown path command '") + letter_ + "'");
    // An exact count also keeps the copy below inside args, since no letter takes more than the
    // seven slots it has.
    if (static_cast<int>(values.size()) != n)
        throw ValueError(std::string("path command '") + letter_ + "' takes " + std::to_string(n) + " numbers, not " +
                         std::to_string(values.size()));
    std::size_t i = 0;
    // Slots past the letter's own count keep their zeros; the values themselves are not checked,
    // not even arc flags.
    for (double v : values) args[i++] = v;
}

// Both cases of a letter take the same count. The -1 for an unknown letter makes the loops that
// run up to size() do nothing.
int PathCommand::arg_count(char letter) {
    switch (letter) {
        case 'M':
        case 'm':
        case 'L':
        case 'l':
        case 'T':
        case 't': return 2;
        case 'H':
        case 'h':
        case 'V':
        case 'v': return 1;
        case 'C':
        case 'c': return 6;
        case 'S':
        case 's':
        case 'Q':
        case 'q': return 4;
        case 'A':
        case 'a': return 7;
        case 'Z':
        case 'z': return 0;
        default: return -1;
    }
}

bool PathCommand::operator==(const PathCommand& o) const {
    // Case counts: 'l' and 'L' differ even where they would draw the same line. Only the arguments
    // the letter uses are compared, so leftovers in the other slots do not matter.
    if (letter != o.letter) return false;
    for (int i = 0, n = size(); i < n; ++i)
        if (args[static_cast<std::size_t>(i)] != o.args[static_cast<std::size_t>(i)]) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// A single-use reader: pos_ only moves forward, and the text is held as a view, so it must outlive
// the reader.
class PathReader {
public:
    explicit PathReader(std::string_view d) : d_(d) {}

    std::vector<PathCommand> read() {
        std::vector<PathCommand> out;
        // The division only guesses a starting capacity; the vector still grows for denser data.
        out.reserve(d_.size() / 12 + 1);
        skip_space();
        if (at_end()) return out;
        char current = 0;  // the command that implicit repeats continue
        bool first = true;
        while (!at_end()) {
            const char ch = d_[pos_];
            char letter;
            if (is_letter(ch)) {
                letter = ch;
                // Both letter checks run before pos_ moves on, so the reported position is that of
                // the letter itself.
                if (PathCommand::arg_count(letter) < 0) fail(std::string("unknown command '") + ch + "'");
                if (first && letter != 'M' && letter != 'm') fail("path data must begin with a move-to (M or m)");
                ++pos_;
                skip_space();
            } else if (current == 0) {
                fail("expected a command letter");
            } else if (current == 'Z' || current == 'z') {
                fail("a close-path takes no numbers");
            } else {
                // Numbers without a letter repeat the last command, except that a move continues
                // as lines: "M 0 0 10 0" gives M 0 0 and then L 10 0.
                letter = current == 'M' ? 'L' : current == 'm' ? 'l' : current;
            }
            first = false;
            // Stores the letter actually used, so after a move's first repeat the following groups
            // continue as L or l.
            current = letter;

            PathCommand cmd;
            cmd.letter = letter;
            const int n = PathCommand::arg_count(letter);
            if (n == 0) {
                out.push_back(cmd);
                // A close-path has no arguments to read. Numbers after it reach the check above on
                // the next round and are refused.
                continue;
            }
            const bool arc = letter == 'A' || letter == 'a';
            for (int i = 0; i < n; ++i) {
                // Separators are skipped only between arguments, so a comma straight after the
                // command letter is not swallowed here.
                if (i > 0) skip_separator();
                // Arguments 3 and 4 of an arc are its flags and take one character each. In "a1 1
                // 0 0110 10" they read 0 and 1, which leaves 10 and 10 for the end point; a number
                // scan would have taken "0110" whole.
                cmd.args[static_cast<std::size_t>(i)] =
                    arc && (i == 3 || i == 4) ? read_flag(letter) : read_number(letter);
            }
            out.push_back(cmd);
            skip_space();
            // A comma between groups promises another group of the same command.
            if (!at_end() && d_[pos_] == ',') {
                ++pos_;
                skip_space();
                // A letter after the comma is refused as well, so "L 1 1, L 2 2" fails while "L 1
                // 1, 2 2" goes on as a repeat.
                if (at_end() || !starts_number(d_[pos_]))
                    fail(std::string("expected a number after ',' in '") + letter + "'");
            }
        }
        return out;
    }

private:
    std::string_view d_;
    // Index of the next unread character, counted from zero; error messages report it as it
    // stands.
    std::size_t pos_ = 0;

    bool at_end() const { return pos_ >= d_.size(); }
    static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }
    static bool starts_number(char c) { return is_digit(c) || c == '.' || c == '-' || c == '+'; }

    [[noreturn]] void fail(const std::string& what) const {
        throw ValueError("invalid path data at position " + std::to_string(pos_) + ": " + what);
    }

    void skip_space() {
        while (!at_end() && toolkit::is_blank(d_[pos_])) ++pos_;
    }
    // Takes at most one comma with blanks on either side. A second comma stays in place for the
    // next read to meet.
    void skip_separator() {
        skip_space();
        if (!at_end() && d_[pos_] == ',') {
            ++pos_;
            skip_space();
        }
    }

    double read_flag(char letter) {
        if (at_end() || (d_[pos_] != '0' && d_[pos_] != '1'))
            fail(std::string("expected an arc flag (0 or 1) in '") + letter + "'");
        // Consumes exactly one character, so the next argument may follow with nothing in between.
        return d_[pos_++] == '1' ? 1.0 : 0.0;
    }

    double read_number(char letter) {
        // At the end of the data pos_ equals the size, for which substr gives an empty view
        // instead of throwing.
        const auto number = toolkit::scan_number(d_.substr(pos_), {.out_of_range = true});
        if (!number) {
            if (at_end()) fail(std::string("path data ends inside '") + letter + "': expected a number");
            // Indexing is in range here because the end of the data has already thrown on the line
            // above.
            fail(std::string("expected a number in '") + letter + "', found '" + d_[pos_] + "'");
        }
        // "1e" without digits leaves the 'e' to be read next; underflow reads as zero,
        // overflow is refused.
        if (!std::isfinite(number->value)) fail("number out of range: " + std::string(d_.substr(pos_, number->length)));
        pos_ += number->length;
        return number->value;
    }
};

// Walks absolute commands, keeping the pen and the start of the current subpath.
struct Cursor {
    Point current{0, 0};
    Point start{0, 0};

    // Moves the pen past one absolute command.
    void advance(const PathCommand& cmd) {
        // Expects upper-case letters; a relative command would fall to the default and leave the
        // pen where it was.
        switch (cmd.letter) {
            case 'M':
                current = {cmd[0], cmd[1]};
                start = current;
                break;
            case 'L':
            case 'T': current = {cmd[0], cmd[1]}; break;
            case 'H': current.x = cmd[0]; break;
            case 'V': current.y = cmd[0]; break;
            case 'C': current = {cmd[4], cmd[5]}; break;
            case 'S':
            case 'Q': current = {cmd[2], cmd[3]}; break;
            case 'A': current = {cmd[5], cmd[6]}; break;
            // The pen returns to the subpath's start, and start is kept, so a drawing command
            // after a close continues from that point.
            case 'Z': current = start; break;
            default: break;
        }
    }
};

}  // namespace

Path::Path(std::string_view d) : commands_(PathReader(d).read()) {}

void Path::append(const Path& other) {
    if (other.empty()) return;
    // Kept as an index because the insert may reallocate and would invalidate a reference or
    // iterator taken before it.
    const std::size_t first = commands_.size();
    commands_.insert(commands_.end(), other.commands_.begin(), other.commands_.end());
    // A relative first move counts from the origin; make that explicit.
    if (commands_[first].letter == 'm') commands_[first].letter = 'M';
}

// ---------------------------------------------------------------------------------------------
// Absolute form, end points

Path Path::to_absolute() const {
    std::vector<PathCommand> out;
    out.reserve(commands_.size());
    Cursor c;
    for (const PathCommand& in : commands_) {
        // Works on a copy, so this path stays unchanged. As an example, "m 10 10 l 5 0" comes out
        // as M 10 10 and L 15 10.
        PathCommand cmd = in;
        const char k = in.kind();
        if (in.is_relative()) {
            cmd.letter = k;
            switch (k) {
                case 'M':
                case 'L':
                case 'T':
                    cmd[0] += c.current.x;
                    cmd[1] += c.current.y;
                    break;
                case 'H': cmd[0] += c.current.x; break;
                case 'V': cmd[0] += c.current.y; break;
                case 'C':
                    // All three pairs count from the pen at the start of the command, not from the
                    // pair before.
                    for (int i = 0; i < 6; i += 2) {
                        cmd[i] += c.current.x;
                        cmd[i + 1] += c.current.y;
                    }
                    break;
                case 'S':
                case 'Q':
                    for (int i = 0; i < 4; i += 2) {
                        cmd[i] += c.current.x;
                        cmd[i + 1] += c.current.y;
                    }
                    break;
                case 'A':
                    // Only the end point is a position. Radii, rotation and flags mean the same in
                    // relative and absolute form.
                    cmd[5] += c.current.x;
                    cmd[6] += c.current.y;
                    break;
                default: break;
            }
        }
        // Must come after the conversion and take the converted command: the offsets above need
        // the pen from before this command, and Cursor needs the absolute form.
        c.advance(cmd);
        out.push_back(cmd);
    }
    return Path(std::move(out));
}

std::vector<Point> Path::end_points() const {
    std::vector<Point> out;
    out.reserve(commands_.size());
    Cursor c;
    for (const PathCommand& cmd : to_absolute()) {
        c.advance(cmd);
        // One point is stored per command, so an index here matches the same index in commands().
        out.push_back(c.current);
    }
    return out;
}

std::vector<Path> Path::break_apart() const {
    std::vector<Path> out;
    Cursor c;
    // Starts as true so that the first command opens a path even when it is not a move. It then
    // gets a move to (0, 0), and out.back() below has an element to refer to.
    bool after_close = true;
    for (const PathCommand& cmd : to_absolute()) {
        if (cmd.letter == 'M') {
            out.emplace_back();
        } else if (after_close) {
            out.emplace_back();
            // After a close the pen stands on the subpath's start, so "M 1 1 H 5 Z L 3 3" gives a
            // second path "M 1 1 L 3 3".
            out.back().append(PathCommand('M', {c.current.x, c.current.y}));
        }
        out.back().append(cmd);
        after_close = cmd.letter == 'Z';
        c.advance(cmd);
    }
    return out;
}

// The empty test keeps back() from being called on an empty list. With several subpaths only the
// end of the last one decides.
bool Path::is_closed() const { return !commands_.empty() && commands_.back().kind() == 'Z'; }

// ---------------------------------------------------------------------------------------------
// Transform

namespace {

// The ellipse (rx, ry, rotation in degrees) that `t` makes of the given one: the singular
// values of L * R(phi) * diag(rx, ry) and the direction of the larger one.
void transform_ellipse(const Transform& t, double& rx, double& ry, double& rotation_deg) {
    const double phi = rotation_deg * std::numbers::pi / 180.0;
    const double cp = std::cos(phi), sp = std::sin(phi);
    // The sign of a radius carries no meaning here, so both are made positive before the axes are
    // mapped.
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // Columns of the mapped axes.
    const double m00 = (t.a * cp + t.c * sp) * rx, m10 = (t.b * cp + t.d * sp) * rx;
    const double m01 = (-t.a * sp + t.c * cp) * ry, m11 = (-t.b * sp + t.d * cp) * ry;
    // M M^T = [[p, q], [q, r]]
    const double p = m00 * m00 + m01 * m01;
    const double q = m00 * m10 + m01 * m11;
    const double r = m10 * m10 + m11 * m11;
    // The eigenvalues of this symmetric matrix are mean + root and mean - root, and their square
    // roots are the new radii. With the identity map, radii 1 and 2 and no rotation, p = 1 and r =
    // 4 give mean 2.5 and root 1.5, hence radii 2 and 1.
    const double mean = (p + r) / 2;
    const double root = std::hypot((p - r) / 2, q);
    // When the map flattens the ellipse, rounding can push the smaller value just below zero; the
    // clamp keeps the square root from giving NaN.
    const double big = mean + root, small = std::max(0.0, mean - root);
    rx = std::sqrt(big);
    ry = std::sqrt(small);
    // The first radius returned is the larger one, so the angle may turn to suit: radii 1 and 2 at
    // 0 degrees become 2 and 1 at 90. A zero root means a circle, which has no main direction, and
    // its angle is set to 0.
    rotation_deg = (root == 0 ? 0.0 : 0.5 * std::atan2(2 * q, p - r)) * 180.0 / std::numbers::pi;
}

}  // namespace

Path Path::transform(const Transform& t) const {
    std::vector<PathCommand> out;
    out.reserve(commands_.size());
    // A quarter turn does not count as keeping axes, since its a and d are zero and b and c are
    // not; H and V then become lines.
    const bool keeps_axes = t.b == 0 && t.c == 0;
    Cursor c;
    for (const PathCommand& in : to_absolute()) {
        PathCommand cmd = in;
        // Reads from the source command and writes to the copy, so the second coordinate is not
        // computed from an already mapped first one.
        auto map_pair = [&](int i) {
            const Point p = t.apply({in[i], in[i + 1]});
            cmd[i] = p.x;
            cmd[i + 1] = p.y;
        };
        switch (in.letter) {
            case 'M':
            case 'L':
            case 'T': map_pair(0); break;
            case 'C':
                map_pair(0);
                map_pair(2);
                map_pair(4);
                break;
            // The shorthand stays valid because an affine map sends the reflection of a point to
            // the reflection of its image; the same holds for T.
            case 'S':
            case 'Q':
                map_pair(0);
                map_pair(2);
                break;
            case 'H':
                if (keeps_axes) {
                    // With b and c zero, x depends on x alone: under a scale of 2 and a shift of
                    // 10, H 5 becomes H 20.
                    cmd[0] = t.a * in[0] + t.e;
                } else {
                    // The missing coordinate comes from the pen before mapping, because t expects
                    // a source point.
                    const Point p = t.apply({in[0], c.current.y});
                    cmd = PathCommand('L', {p.x, p.y});
                }
                break;
            case 'V':
                if (keeps_axes) {
                    cmd[0] = t.d * in[0] + t.f;
                } else {
                    const Point p = t.apply({c.current.x, in[0]});
                    cmd = PathCommand('L', {p.x, p.y});
                }
                break;
            case 'A': {
                double rx = in[0], ry = in[1], rot = in[2];
                transform_ellipse(t, rx, ry, rot);
                cmd[0] = rx;
                cmd[1] = ry;
                cmd[2] = rot;
                // A mirroring map reverses the direction in which the arc is drawn, so the sweep
                // flag flips; the large-arc flag is unaffected.
                if (t.determinant() < 0) cmd[4] = in[4] != 0 ? 0.0 : 1.0;
                map_pair(5);
                break;
            }
            default: break;
        }
        // Advances by the source command, not the mapped one, so that later H and V find an
        // unmapped pen.
        c.advance(in);
        out.push_back(cmd);
    }
    return Path(std::move(out));
}

// ---------------------------------------------------------------------------------------------
// Bounding box

Box Path::bounding_box(const Transform& t) const {
    // The curves are mapped before they are measured; the box around the mapped corners of an
    // unmapped box could be larger than the drawing.
    const Path abs = t.is_identity() ? to_absolute() : transform(t);
    Box box;
    Cursor c;
    // These hold meaningful values only directly after a curve of the same family, which the tests
    // on previous check before using them.
    Point last_cubic_control{}, last_quad_control{};
    char previous = 0;
    for (const PathCommand& cmd : abs) {
        const char k = cmd.letter;
        switch (k) {
            case 'M':
                // The pen is moved by hand in this loop, because each curve needs its start point
                // until its box has been added.
                c.current = {cmd[0], cmd[1]};
                c.start = c.current;
                box.add(c.current);
                break;
            case 'L':
            case 'H':
            case 'V': {
                Point p = c.current;
                if (k == 'L')
                    p = {cmd[0], cmd[1]};
                else if (k == 'H')
                    p.x = cmd[0];
                else
                    p.y = cmd[0];
                box.add(c.current);
                box.add(p);
                c.current = p;
                break;
            }
            case 'C':
            case 'S': {
                Point c1, c2, end;
                if (k == 'C') {
                    c1 = {cmd[0], cmd[1]};
                    c2 = {cmd[2], cmd[3]};
                    end = {cmd[4], cmd[5]};
                } else {
                    // The first control is the previous second control mirrored in the pen: with
                    // the pen at (10, 0) and the old control at (8, 5) it is (12, -5). After any
                    // other command it falls on the pen.
                    c1 = (previous == 'C' || previous == 'S') ? c.current * 2 - last_cubic_control : c.current;
                    c2 = {cmd[0], cmd[1]};
                    end = {cmd[2], cmd[3]};
                }
                box.add(cubic_bounding_box({c.current, c1, c2, end}));
                last_cubic_control = c2;
                c.current = end;
                break;
            }
            case 'Q':
            case 'T': {
                Point ctl, end;
                if (k == 'Q') {
                    ctl = {cmd[0], cmd[1]};
                    end = {cmd[2], cmd[3]};
                } else {
                    ctl = (previous == 'Q' || previous == 'T') ? c.current * 2 - last_quad_control : c.current;
                    end = {cmd[0], cmd[1]};
                }
                box.add(cubic_bounding_box(quadratic_to_cubic(c.current, ctl, end)));
                // Also stored for T, so that in a run of T commands each one reflects the control
                // derived for the one before.
                last_quad_control = ctl;
                c.current = end;
                break;
            }
            case 'A': {
                const Point end{cmd[5], cmd[6]};
                box.add(arc_bounding_box(c.current, cmd[0], cmd[1], cmd[2], cmd[3] != 0, cmd[4] != 0, end));
                c.current = end;
                break;
            }
            // The closing line adds nothing to the box, as it joins points the drawn segments have
            // already contributed.
            case 'Z': c.current = c.start; break;
            default: break;
        }
        // Set for every command, so a line, move or close between two curves stops the reflection.
        previous = k;
    }
    return box;
}

// ---------------------------------------------------------------------------------------------
// Writing

void append_path_number(std::string& out, double v) {
    // Negative zero compares equal to zero too, so it is written as "0" without a sign.
    if (v == 0) {
        out.push_back('0');
        return;
    }
    std::string text = toolkit::shortest_text(v);
    // Whole values lose their ".0", so "10.0" becomes "10"; a text such as "1e-05" has no such
    // ending and stays.
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    out += text;
}

std::string Path::to_string() const {
    std::string out;
    out.reserve(commands_.size() * 16);
    for (const PathCommand& cmd : commands_) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(cmd.letter);
        // A close-path has size 0 and writes its letter alone.
        for (int i = 0, n = cmd.size(); i < n; ++i) {
            out.push_back(' ');
            append_path_number(out, cmd[i]);
        }
    }
    return out;
}

}  // namespace host
