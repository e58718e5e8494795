#include "lib/commands_placement.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <random>

#include "host/path.h"
#include "host/shapes.h"
#include "host/style.h"
#include "lib/commands.h"
#include "lib/elements/element.h"
#include "lib/elements/stroke.h"
#include "lib/geometry/outline.h"
#include "lib/geometry/segment_meeting.h"
#include "lib/svg/path.h"
#include "lib/svg/svg.h"
#include "lib/svg/tags.h"
#include "lib/utils/geometry.h"
#include "lib/workers.h"
#include "toolkit/box.h"
#include "toolkit/parse.h"

namespace korvanell {

namespace {

constexpr std::string_view CONNECTOR_STYLE =
    "fill:none;stroke:#000000;stroke-width:1;stroke-opacity:0.5;vector-effect: non-scaling-stroke;-inkscape-stroke: "
    "hairline;";

template <std::size_t N>
bool listed(std::string_view name, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Symbol placement only needs to differ between runs, not to be reproducible.
std::mt19937_64& shift_engine() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

double random_shift() { return std::uniform_real_distribution<double>(0.0, 0.05)(shift_engine()); }

std::string number_text(double v) {
    std::string out;
    host::append_path_number(out, v);
    return out;
}

// The lines of a stroke, else the element's shape (kept in `owned`).
GeometryView command_outline(const EmbroideryElement& element, Geometry& owned) {
    if (auto* stroke = dynamic_cast<const Stroke*>(&element)) return stroke->as_multi_line_string();
    owned = element.shape();
    return owned;
}

// The ring round the lines of a stroke is traced on a grid (lib/geometry/outline.h), whatever
// the lines: the geometry engine's buffer is exact, but its cost grows with the crossings of the
// lines' offset curves, which a run of stitches has by the thousand. The grid may visit so many
// points for each segment and for the run, so that an outline costs its stitches: an ordinary
// run is traced at a fifth of the distance, long stitches far apart more coarsely (never closer
// to the lines than the distance). A run so long that this would pass the most one outline may
// take is traced as coarsely as that allows, or, as every segment costs some points however
// coarse the grid, at about the distance (a run of a million stitches in a few tenths of a
// second).
constexpr std::size_t GRID_POINTS_PER_SEGMENT = 1024;
constexpr std::size_t GRID_POINTS_PER_RUN = 8192;
constexpr std::size_t LEAST_GRID_POINTS_PER_SEGMENT = 64;

std::size_t grid_budget(std::size_t segments) {
    return std::max(std::min(GRID_POINTS_PER_SEGMENT * segments + GRID_POINTS_PER_RUN, OUTLINE_MAX_GRID_POINTS),
                    LEAST_GRID_POINTS_PER_SEGMENT * segments);
}

// Where the engine's buffer begins the offset curve of a line: the first point it puts on the
// line's left side (the side counter-clockwise of its way in a y-up frame), at the end of the
// first segment it turns at, or at the line's end. The engine orders separate parts whose
// rightmost points tie by the least of these, so the part it gives last is the one whose least
// start is greatest.
Point curve_start(const std::vector<Point>& line, double distance) {
    std::vector<Point> points;
    for (const Point& p : line)
        if (points.empty() || !(p == points.back())) points.push_back(p);
    if (points.size() < 2) return points.empty() ? Point() : points.front() + Point(distance, 0);
    auto left = [&](Point a, Point b) {
        const Point u = (b - a) / (b - a).length();
        return Point(-u.y, u.x) * distance;
    };
    auto cross = [](Point a, Point b, Point c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
    // The segment the vertex ends; shallow turns towards the left side are dropped first, as
    // the engine simplifies a side before offsetting it.
    Point from = points[0];
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const Point at = points[i], to = points[i + 1];
        const double turn = cross(from, at, to);
        if (turn > 0) {
            const double chord = (to - from).length();
            if (chord > 0 && turn / chord < distance / 100) continue;  // shallow: dropped
        }
        if (turn == 0 && (at - from) * (to - at) > 0) continue;  // straight on: no point of its own
        if (turn > 0) {
            // An inside turn: the offset sides meet.
            const Point a0 = from + left(from, at), a1 = at + left(from, at);
            const Point b0 = at + left(at, to), b1 = to + left(at, to);
            const Point r = a1 - a0, q = b1 - b0;
            const double denominator = r.x * q.y - r.y * q.x;
            if (denominator != 0) {
                const double t = ((b0.x - a0.x) * q.y - (b0.y - a0.y) * q.x) / denominator;
                const double v = ((b0.x - a0.x) * r.y - (b0.y - a0.y) * r.x) / denominator;
                if (t >= 0 && t <= 1 && v >= 0 && v <= 1) return a0 + r * t;
            }
        }
        return at + left(from, at);
    }
    return points.back() + left(from, points.back());
}

bool point_in_ring(const std::vector<Point>& ring, Point p) {
    bool inside = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Point a = ring[i], b = ring[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

// Which of the traced rings is the outside of the part the engine's buffer gives last: the
// part whose rightmost point lies furthest left; of parts whose rightmost points tie, the one
// whose lines' least curve start is greatest. The traced rings only tell the parts' rightmost
// points to within the grid, so the parts close to the least are told apart by their lines.
std::size_t last_part(const std::vector<std::vector<Point>>& rings, const std::vector<std::vector<Point>>& lines,
                      double distance) {
    std::vector<double> right(rings.size(), -std::numeric_limits<double>::infinity());
    for (std::size_t r = 0; r < rings.size(); ++r)
        for (const Point& p : rings[r]) right[r] = std::max(right[r], p.x);
    const double least = *std::min_element(right.begin(), right.end());
    std::vector<std::size_t> close;
    for (std::size_t r = 0; r < rings.size(); ++r)
        if (right[r] <= least + distance / 2) close.push_back(r);
    if (close.size() == 1) return close.front();

    struct Part {
        toolkit::Box box;
        double right = -std::numeric_limits<double>::infinity();
        std::optional<Point> start;
    };
    std::vector<Part> parts(close.size());
    for (std::size_t c = 0; c < close.size(); ++c)
        for (const Point& p : rings[close[c]]) parts[c].box.add(p);
    for (const auto& line : lines) {
        if (line.empty()) continue;
        for (std::size_t c = 0; c < close.size(); ++c) {
            Part& part = parts[c];
            const Point first = line.front();
            if (first.x < part.box.left || first.x > part.box.right || first.y < part.box.top ||
                first.y > part.box.bottom || !point_in_ring(rings[close[c]], first))
                continue;
            for (const Point& p : line) part.right = std::max(part.right, p.x);
            const Point start = curve_start(line, distance);
            if (!part.start || start.x < part.start->x || (start.x == part.start->x && start.y < part.start->y))
                part.start = start;
            break;
        }
    }
    std::size_t chosen = 0;
    for (std::size_t c = 1; c < close.size(); ++c) {
        const Part &a = parts[c], &b = parts[chosen];
        if (a.right < b.right || (a.right == b.right && a.start && b.start &&
                                  (a.start->x > b.start->x || (a.start->x == b.start->x && a.start->y > b.start->y))))
            chosen = c;
    }
    return close[chosen];
}

// The ring of the lines: the outside of the part of the area within `distance` of them that
// the engine's buffer gives last (last_part), starting at its leftmost point and running the
// way the engine runs an outside ring (clockwise in a y-up frame), so that where the symbols go
// does not depend on where the tracing happens to begin the ring. Closed (the first point
// repeated at the end); empty when nothing is traced.
std::vector<Point> line_ring(const GeometryView& lines, double distance) {
    std::vector<std::vector<Point>> coords;
    std::size_t segments = 0;
    for (const GeometryView& line : lines.parts()) {
        coords.push_back(line.coords());
        segments += coords.back().empty() ? 0 : coords.back().size() - 1;
    }
    std::vector<std::vector<Point>> rings = traced_outlines(coords, distance, grid_budget(segments));
    std::erase_if(rings, [](const std::vector<Point>& ring) { return ring.size() < 4; });
    if (rings.empty()) return {};
    std::vector<Point> ring = std::move(rings[last_part(rings, coords, distance)]);
    ring.pop_back();  // the closing point
    if (geos::signed_area(ring) > 0) std::reverse(ring.begin(), ring.end());
    const auto leftmost = std::min_element(ring.begin(), ring.end(), [](const Point& a, const Point& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    std::rotate(ring.begin(), leftmost, ring.end());
    ring.push_back(ring.front());
    return ring;
}

// The ring the symbols are spread round: for the lines of a stroke, line_ring; for a shape,
// the exterior of the last part of the shape buffered by `distance`. Closed; empty when the
// outline or its buffer is. Plain points, so that it can be computed away from the document's
// thread.
std::vector<Point> command_ring(const GeometryView& outline, double distance) {
    if (outline.is_null() || outline.is_empty()) return {};
    if (outline.type() == geos::GeomType::LineString || outline.type() == geos::GeomType::MultiLineString)
        return line_ring(outline, distance);
    Geometry area = ensure_multi_polygon(outline.buffer(distance));
    if (area.is_empty() || area.num_geometries() == 0) return {};
    return area.geometry_n(area.num_geometries() - 1).exterior_ring().coords();
}

// `shift` is drawn for every symbol, found or not, so that the symbols placed together by a
// batch, which draws them ahead on this thread, take the same shifts as those placed one by one.
// The point is found as the geometry engine finds the point a fraction of the way along a line,
// to the last bit (what it costs to make the ring and the point an engine object would be
// more than finding the point): the fraction of the ring's length, summed segment by segment,
// is reached within the first segment whose end lies beyond it.
std::optional<Point> point_on_ring(const std::vector<Point>& ring, std::size_t index, std::size_t total, double shift) {
    if (ring.empty()) return std::nullopt;
    const double fraction = (total ? static_cast<double>(index) / static_cast<double>(total) : 0.0) + shift;
    auto segment_length = [&](std::size_t k) {
        const double dx = ring[k].x - ring[k - 1].x, dy = ring[k].y - ring[k - 1].y;
        return std::sqrt(dx * dx + dy * dy);
    };
    double length = 0;
    for (std::size_t k = 1; k < ring.size(); ++k) length += segment_length(k);
    const double along = std::min(fraction, 1.0) * length;
    if (!(along > 0)) return ring.front();
    double before = 0;
    for (std::size_t k = 1; k < ring.size(); ++k) {
        const double here = segment_length(k);
        if (before + here > along) {
            const double t = (along - before) / here;
            const Point from = ring[k - 1], to = ring[k];
            if (t <= 0) return from;
            if (t >= 1) return to;
            return Point((to.x - from.x) * t + from.x, (to.y - from.y) * t + from.y);
        }
        before += here;
    }
    return ring.back();
}

double command_distance(std::string_view command) { return listed(command, HIDDEN_CONNECTOR_COMMANDS) ? 0.1 : 10; }

host::Node connector_to(const host::Node& svg, const host::Node& symbol, std::string_view command,
                        const EmbroideryElement& element, const GeometryView& shape);

// add_commands with the symbols' positions (when none is given) from `find_position(index,
// total, distance)`, and each connector added by `connect(svg, symbol, command, index)`.
template <class FindPosition, class Connect>
void add_commands_with(const EmbroideryElement& element, const std::vector<std::string>& commands,
                       std::optional<Point> position, FindPosition&& find_position, Connect&& connect) {
    host::Node svg = element.node.root();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string& command = commands[i];
        ensure_symbol(svg, command);
        host::Node group = add_group(svg, element.node, command);
        std::optional<Point> pos = position;
        if (!pos) pos = find_position(i, commands.size(), command_distance(command));
        if (!pos) continue;
        host::Node symbol = add_symbol(svg, group, command, *pos);
        connect(svg, symbol, command, i);
    }
}

}  // namespace

void seed_command_placement(std::uint64_t seed) { shift_engine().seed(seed); }

std::optional<Point> get_command_pos(const EmbroideryElement& element, std::size_t index, std::size_t total,
                                     double distance) {
    const double shift = random_shift();
    Geometry shape;
    return point_on_ring(command_ring(command_outline(element, shape), distance), index, total, shift);
}

namespace {

// The point of a symbol's written coordinates.
Point written_point(const std::string& sx, const std::string& sy) {
    return Point(toolkit::parse_number(sx, toolkit::kLenientSyntax).value_or(0),
                 toolkit::parse_number(sy, toolkit::kLenientSyntax).value_or(0));
}

// Where the way from `start` to `centre` first meets a segment a-b, as the engine's
// intersection of the two gives it: the one point where they meet, or the centre where they do
// not. Absent where that is not certain: where they run along each other, where rounding puts
// the crossing off them, or where the point is an end other than the centre (which the engine
// nodes otherwise).
std::optional<Point> way_to_segment(Point start, Point centre, Point a, Point b) {
    Point at;
    switch (noding::meeting(start, centre, a, b, at)) {
        case noding::Meeting::None: return centre;
        case noding::Meeting::At:
            if (at == start || at == a || at == b) return std::nullopt;
            return at;
        default: return std::nullopt;
    }
}

// Where a connector from the symbol at `sx`, `sy` (its written coordinates) aims: where the way
// to the centre of the element's box first meets its shape, else that centre. Plain geometry,
// so that it can be worked out away from the document's thread.
//
// The shape of a straight run is a segment, which the way to the centre of its box (the middle
// of the segment, give or take a rounding) meets at the centre, crosses a rounding short of it
// or misses: where the engine's own orientation tests and crossing tell that for certain, the
// end is found without the engine's intersection, which would cost more than the run's outline.
Point connector_end(const std::string& sx, const std::string& sy, Point centre, const GeometryView& shape) {
    const Point start = written_point(sx, sy);
    if (!shape.is_null() && shape.type() == geos::GeomType::LineString && shape.num_coordinates() == 2) {
        const std::vector<Point> ends = shape.coords();
        if (const std::optional<Point> end = way_to_segment(start, centre, ends[0], ends[1])) return *end;
    }
    try {
        Geometry hit = Geometry::line_string({start, centre}).intersection(shape);
        if (!hit.is_empty()) return hit.first_coord();
    } catch (const std::exception&) {
        // Without a usable shape the connector simply points at the centre.
    }
    return centre;
}

// The centre of the element's box in its parent's frame, which connectors aim at.
Point connector_centre(const EmbroideryElement& element) {
    const host::Node target = element.node;
    host::Transform parent_transform;
    if (target.parent()) parent_transform = get_node_transform(target.parent());
    toolkit::Box box;
    if (const std::vector<Point>& drawn = element.assumed_polyline(); !drawn.empty()) {
        // The box of the path's straight segments, as the path data would give it.
        const host::Transform placed = parent_transform * target.transform();
        const bool identity = placed.is_identity();
        for (const Point& p : drawn) box.add(identity ? p : placed.apply(p));
    } else {
        box = host::bounding_box(target, parent_transform);
    }
    if (box.empty()) throw std::runtime_error("the object of a command has no extent");
    return Point((box.left + box.right) / 2, (box.top + box.bottom) / 2);
}

// The style of a connector, hidden or shown: the same text for every connector, so written once.
const std::string& connector_style(bool hidden) {
    static const std::string shown_text = host::Style(CONNECTOR_STYLE).to_string();
    static const std::string hidden_text = [] {
        host::Style style(CONNECTOR_STYLE);
        style.set("display", "none");
        return style.to_string();
    }();
    return hidden ? hidden_text : shown_text;
}

// The connector path from the symbol to `end`, inserted as the first child of its group.
host::Node connector_path(const host::Node& svg, const host::Node& symbol, std::string_view command,
                          const EmbroideryElement& element, const std::string& sx, const std::string& sy, Point end);

// add_connector with the element's shape given.
host::Node connector_to(const host::Node& svg, const host::Node& symbol, std::string_view command,
                        const EmbroideryElement& element, const GeometryView& shape) {
    const std::string sx = symbol.get("x", "0"), sy = symbol.get("y", "0");
    const Point end = connector_end(sx, sy, connector_centre(element), shape);
    return connector_path(svg, symbol, command, element, sx, sy, end);
}

host::Node connector_path(const host::Node& svg, const host::Node& symbol, std::string_view command,
                          const EmbroideryElement& element, const std::string& sx, const std::string& sy, Point end) {
    host::Node target = element.node;
    const std::string target_id = target.ensure_id("object");
    host::Document& document = svg.document();
    host::Node path = document.create_element(SVG_PATH_TAG);
    path.set("id", generate_unique_id(document, "command_connector"));
    path.set("d", "M " + sx + "," + sy + " " + number_text(end.x) + "," + number_text(end.y));
    path.set("style", connector_style(listed(command, HIDDEN_CONNECTOR_COMMANDS)));
    path.set(CONNECTION_START, "#" + symbol.get("id", ""));
    path.set(CONNECTION_END, "#" + target_id);
    path.set(INKSCAPE_LABEL, "connector");
    // No connector type: Inkscape routes every typed connector of a document on opening it, at a
    // cost that grows far faster than their count (an imported design's two thousand trims take
    // minutes and gigabytes). Untyped, it stays attached to both ends, which is all the command
    // needs, but is not re-routed when the symbol or the object moves.
    return symbol.parent().insert(0, path);
}

}  // namespace

host::Node add_connector(const host::Node& svg, const host::Node& symbol, std::string_view command,
                         const EmbroideryElement& element) {
    Geometry shape;
    try {
        shape = element.shape();
    } catch (const std::exception&) {
        // As a shape that cannot be met.
    }
    return connector_to(svg, symbol, command, element, shape);
}

void add_commands(const EmbroideryElement& element, const std::vector<std::string>& commands,
                  std::optional<Point> position) {
    add_commands_with(
        element, commands, position,
        [&](std::size_t index, std::size_t total, double distance) {
            return get_command_pos(element, index, total, distance);
        },
        [&](const host::Node& svg, const host::Node& symbol, std::string_view command, std::size_t) {
            add_connector(svg, symbol, command, element);
        });
}

void add_commands_to_stroke(host::Node path, const std::vector<std::string>& commands) {
    Stroke stroke(path);
    add_commands(stroke, commands);
}

StrokeCommandAdder StrokeCommandBatch::adder() {
    return [this](host::Node path, const std::vector<std::string>& commands, std::span<const Point> drawn) {
        add(std::move(path), commands, drawn);
    };
}

void StrokeCommandBatch::add(host::Node path, std::vector<std::string> commands, std::span<const Point> drawn) {
    calls_.push_back({std::move(path), std::move(commands), std::vector<Point>(drawn.begin(), drawn.end())});
}

namespace {

// One command of a job: the ring it goes round, its place among its call's commands, the shift
// drawn for it on the document's thread, and, found beside the caller, where its symbol goes
// (written as the symbol's coordinates are) and where its connector ends.
struct JobCommand {
    std::size_t ring = 0;
    std::size_t index = 0, total = 0;
    double shift = 0;
    std::optional<Point> position;
    std::string sx, sy;
    Point end;
    std::exception_ptr error;  // of finding them
};

// The consecutive calls for one path: its element is read once and each distance its
// commands are placed at is buffered once.
struct StrokeJob {
    std::size_t first_call = 0, end_call = 0;
    std::unique_ptr<Stroke> stroke;
    Geometry owned_outline;
    GeometryView outline;
    std::vector<double> distances;
    std::vector<JobCommand> commands;  // of all its calls in order
    // The centre of the path's box, read from the document ahead, or why it could not be.
    std::optional<Point> centre;
    std::exception_ptr centre_error;
    // Filled beside the caller: one ring per distance and the stroke's shape (the convex hull
    // of its lines, which its connectors aim at, made only when needed), or the error of the
    // work.
    std::vector<std::vector<Point>> rings;
    Geometry shape;
    std::exception_ptr error;
    std::size_t points = 0;  // of its outline
    // The work for this job and the ones after it in its chunk (chunk_jobs in all; none when
    // the job is done by an earlier job's work). Goes first, while what it works on is still
    // there.
    std::size_t chunk_jobs = 0;
    TaskBeside buffering;
};

// Jobs are handed to the workers in chunks of this many outline points, or this many jobs, so
// that a design of many tiny runs does not wake a worker for every run; a long run goes alone.
constexpr std::size_t CHUNK_POINTS = 1024;
constexpr std::size_t CHUNK_JOBS = 64;

void buffer_outline(StrokeJob& job) {
    if (job.error) return;
    try {
        for (double distance : job.distances) job.rings.push_back(command_ring(job.outline, distance));
    } catch (...) {
        job.error = std::current_exception();
        return;
    }
    // The hull of a run of two stitches is the segment between them, which the connectors'
    // ends are mostly found on without the engine: the hull is made only when one is not.
    std::optional<std::pair<Point, Point>> segment;
    try {
        if (!job.outline.is_null() && job.outline.num_coordinates() == 2) {
            std::vector<Point> ends;
            for (const GeometryView& line : job.outline.parts())
                for (const Point& p : line.coords()) ends.push_back(p);
            if (ends.size() == 2 && !(ends[0] == ends[1])) segment.emplace(ends[0], ends[1]);
        }
    } catch (const std::exception&) {
        // The hull then.
    }
    bool hulled = false;
    auto shape = [&]() -> const Geometry& {
        if (!hulled) {
            hulled = true;
            try {
                job.shape = job.outline.convex_hull();
            } catch (const std::exception&) {
                // Without a shape the connectors point at the centre, as they do without the batch.
            }
        }
        return job.shape;
    };
    for (JobCommand& command : job.commands) {
        try {
            command.position = point_on_ring(job.rings[command.ring], command.index, command.total, command.shift);
            if (!command.position || !job.centre) continue;
            command.sx = number_text(command.position->x);
            command.sy = number_text(command.position->y);
            std::optional<Point> end;
            if (segment)
                end =
                    way_to_segment(written_point(command.sx, command.sy), *job.centre, segment->first, segment->second);
            command.end = end ? *end : connector_end(command.sx, command.sy, *job.centre, shape());
        } catch (...) {
            command.error = std::current_exception();
        }
    }
}

}  // namespace

void StrokeCommandBatch::place() {
    std::vector<Call> calls = std::exchange(calls_, {});
    if (calls.empty()) return;

    // The outlines are traced or buffered, the shapes hulled, and the symbols and the ends of
    // their connectors found, on the process's workers, as many as it may run on, each with a
    // planar-geometry context of its own, and touch only what is handed to them; the document
    // and the elements stay with this thread, which reads each path's box and draws the
    // symbols' shifts ahead, in the order the symbols are placed. Jobs are read ahead of the
    // one being placed: enough to keep every worker busy while a long run is traced, few
    // enough that their parsed paths stay small.
    const std::size_t window = 4 * worker_count();
    std::deque<StrokeJob> pending;  // read, not yet placed; references stay valid at both ends
    // Placed or not, the jobs go from the first, whose work the later ones of its chunk wait on.
    struct InOrder {
        std::deque<StrokeJob>& jobs;
        ~InOrder() {
            while (!jobs.empty()) jobs.pop_front();
        }
    } in_order{pending};
    std::size_t pending_points = 0;
    std::vector<StrokeJob*> unstarted;
    std::size_t unstarted_points = 0;
    auto start_chunk = [&] {
        if (unstarted.empty()) return;
        StrokeJob& first = *unstarted.front();
        first.chunk_jobs = unstarted.size();
        first.buffering = TaskBeside(
            [jobs = std::exchange(unstarted, {})] {
                for (StrokeJob* job : jobs) buffer_outline(*job);
            },
            true);
        unstarted_points = 0;
    };

    std::size_t next_call = 0;
    auto read_next_job = [&] {
        StrokeJob& job = pending.emplace_back();
        job.first_call = next_call;
        const host::Node& path = calls[next_call].path;
        while (next_call < calls.size() && calls[next_call].path == path) {
            const std::vector<std::string>& commands = calls[next_call].commands;
            for (std::size_t i = 0; i < commands.size(); ++i) {
                const double distance = command_distance(commands[i]);
                auto at = std::find(job.distances.begin(), job.distances.end(), distance);
                if (at == job.distances.end()) at = job.distances.insert(at, distance);
                JobCommand& command = job.commands.emplace_back();
                command.ring = static_cast<std::size_t>(at - job.distances.begin());
                command.index = i;
                command.total = commands.size();
                command.shift = random_shift();
            }
            ++next_call;
        }
        job.end_call = next_call;
        try {
            job.stroke = std::make_unique<Stroke>(path);
            if (!calls[job.first_call].drawn.empty())
                job.stroke->assume_drawn_polyline(std::move(calls[job.first_call].drawn));
            job.outline = command_outline(*job.stroke, job.owned_outline);
        } catch (...) {
            job.error = std::current_exception();
        }
        if (job.stroke) {
            try {
                job.centre = connector_centre(*job.stroke);
            } catch (...) {
                job.centre_error = std::current_exception();
            }
        }
        if (!job.error) job.points = job.outline.num_coordinates();
        pending_points += job.points;
        unstarted.push_back(&job);
        unstarted_points += job.points;
        if (unstarted_points >= CHUNK_POINTS || unstarted.size() >= CHUNK_JOBS) start_chunk();
    };

    for (;;) {
        // As many jobs as the window, and more while their outlines are as small as chunks.
        while (next_call < calls.size() && (pending.size() < window || (pending.size() < window * CHUNK_JOBS &&
                                                                        pending_points < window * CHUNK_POINTS)))
            read_next_job();
        // A chunk not yet full waits for more jobs, unless the job about to be placed is in it
        // or there are no more.
        if (next_call == calls.size() || (!unstarted.empty() && unstarted.front() == &pending.front())) start_chunk();
        if (pending.empty()) break;
        StrokeJob& job = pending.front();
        if (job.chunk_jobs) job.buffering.wait();
        if (job.error && !job.stroke) std::rethrow_exception(job.error);
        std::size_t first_command = 0;
        for (std::size_t c = job.first_call; c < job.end_call; ++c) {
            const JobCommand* commands = job.commands.data() + first_command;
            first_command += calls[c].commands.size();
            add_commands_with(
                *job.stroke, calls[c].commands, std::nullopt,
                [&](std::size_t index, std::size_t, double) {
                    if (job.error) std::rethrow_exception(job.error);
                    if (commands[index].error) std::rethrow_exception(commands[index].error);
                    return commands[index].position;
                },
                [&](const host::Node& svg, const host::Node& symbol, std::string_view command, std::size_t index) {
                    if (job.centre_error) std::rethrow_exception(job.centre_error);
                    connector_path(svg, symbol, command, *job.stroke, commands[index].sx, commands[index].sy,
                                   commands[index].end);
                });
        }
        pending_points -= job.points;
        pending.pop_front();
    }
}

}  // namespace korvanell
