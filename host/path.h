#pragma once

// SVG path data: reading every command (M L H V C S Q T A Z, absolute and relative), the
// absolute form, end points, affine transforms, exact bounding boxes and writing.
//
// Reading follows the SVG path grammar: implicit repeats of a command (extra pairs after
// M/m are line-tos), compact numbers ("1.5.5" is 1.5 then .5, "-1-2" is -1 then -2,
// exponents), and arc flags written without separators ("a1 1 0 0110 10"). Data that breaks
// the grammar, or holds a number outside the double range, throws ValueError naming the
// position; empty or blank data is an empty path.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/transform.h"
#include "toolkit/box.h"
#include "toolkit/point.h"

namespace host {

using toolkit::Box;
using toolkit::Point;

// One command with its arguments, in the order path data writes them. An arc's flags are
// stored as 0 or 1.
struct PathCommand {
    char letter = 'M';
    std::array<double, 7> args{};

    PathCommand() = default;
    PathCommand(char letter_, std::initializer_list<double> values);

    // Number of arguments the letter takes (either case); -1 for a letter that is no command.
    static int arg_count(char letter);
    int size() const { return arg_count(letter); }
    bool is_relative() const { return letter >= 'a' && letter <= 'z'; }
    bool is_absolute() const { return !is_relative(); }
    // The letter in upper case.
    char kind() const { return static_cast<char>(is_relative() ? letter - 32 : letter); }
    double operator[](int i) const { return args[static_cast<std::size_t>(i)]; }
    double& operator[](int i) { return args[static_cast<std::size_t>(i)]; }

    bool operator==(const PathCommand& o) const;
};

class CubicSuperPath;

class Path {
public:
    Path() = default;
    // Reads path data; throws ValueError on data that breaks the grammar.
    explicit Path(std::string_view d);
    explicit Path(std::vector<PathCommand> commands) : commands_(std::move(commands)) {}

    static Path parse(std::string_view d) { return Path(d); }

    const std::vector<PathCommand>& commands() const { return commands_; }
    std::vector<PathCommand>& commands() { return commands_; }
    std::size_t size() const { return commands_.size(); }
    bool empty() const { return commands_.empty(); }
    const PathCommand& operator[](std::size_t i) const { return commands_[i]; }
    auto begin() const { return commands_.begin(); }
    auto end() const { return commands_.end(); }
    void append(const PathCommand& c) { commands_.push_back(c); }
    // Appends the other path's commands; a relative first move of `other` is made absolute
    // so that it does not come to depend on where this path ends.
    void append(const Path& other);

    // The same path with every command absolute (the letters stay: H stays H, S stays S).
    Path to_absolute() const;

    // The end point of every command in order: a move's target, a line's or curve's end,
    // H and V completed with the other coordinate of the current point, and the subpath's
    // start for a close-path.
    std::vector<Point> end_points() const;

    // The path mapped by `t`, all absolute. H and V stay themselves while the map keeps axes
    // apart and become lines otherwise; arcs get the radii, rotation and sweep of the mapped
    // ellipse.
    Path transform(const Transform& t) const;

    // The exact box of the curves under `t` (curve and arc extrema, not control points);
    // the point of every move counts too.
    Box bounding_box(const Transform& t = Transform()) const;

    // One path per subpath, each absolute and beginning with its move (a subpath that a
    // drawing command starts right after a close-path gets the move to its start point).
    std::vector<Path> break_apart() const;

    // True when the last command is a close-path.
    bool is_closed() const;

    CubicSuperPath to_superpath() const;

    // Path data: each command's letter and its arguments separated by single blanks, numbers in
    // their shortest round-trip form ("1", "0.5", "-3.25e-05").
    std::string to_string() const;

    bool operator==(const Path& o) const { return commands_ == o.commands_; }

private:
    std::vector<PathCommand> commands_;
};

// Writes one number as the path writer does.
void append_path_number(std::string& out, double v);

}  // namespace host
