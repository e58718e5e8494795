/*
 * Cuts, converts and flattens planar geometries, and does the same kind of work on plain point
 * lists. cut is the base of the cutting functions: cut_multiple applies it again and again to the
 * remaining piece, roll_linear_ring joins its two parts in swapped order, and cut_path wraps it
 * for point lists. The ensure functions copy the parts that fit the wanted type into a new
 * geometry. The collecting functions recurse through nested parts and append to a vector of the
 * caller's, without clearing it first.
 */
#include "lib/utils/geometry.h"

#include <algorithm>
#include <cstdlib>

#include "toolkit/number_text.h"

namespace korvanell {

using geos::GeomType;

Point from_geometry_point(const GeometryView& point) { return {point.x(), point.y()}; }

// At least one part is present, and when both are, they share the point at the cut. A distance at
// or below zero leaves the whole line as the second part, one at or beyond the length leaves it as
// the first.
std::pair<OptGeometry, OptGeometry> cut(const GeometryView& line, double distance, bool normalized) {
    double length = line.length();
    if (normalized) distance *= length;
    if (distance <= 0.0) return {std::nullopt, line.clone()};
    if (distance >= length) return {line.clone(), std::nullopt};

    std::vector<Point> coords = line.coords();
    double traveled = 0.0;
    for (std::size_t i = 1; i < coords.size(); ++i) {
        traveled += coords[i - 1].distance(coords[i]);
        // A cut exactly on a vertex puts that vertex in both parts. Inserting an interpolated
        // point here would repeat it and create a segment of zero length.
        if (traveled == distance) {
            std::vector<Point> before(coords.begin(), coords.begin() + i + 1);
            std::vector<Point> after(coords.begin() + i, coords.end());
            return {Geometry::line_string(before), Geometry::line_string(after)};
        }
        if (traveled > distance) {
            // The cut lies inside the segment that ends at vertex i. For (0,0), (10,0), (10,10)
            // cut at 4, i is 1: the first part is (0,0), (4,0) and the second (4,0), (10,0),
            // (10,10).
            Point c = line.interpolate(distance).first_coord();
            std::vector<Point> before(coords.begin(), coords.begin() + i);
            before.push_back(c);
            std::vector<Point> after{c};
            after.insert(after.end(), coords.begin() + i, coords.end());
            return {Geometry::line_string(before), Geometry::line_string(after)};
        }
    }
    // The summed segment lengths fell a rounding error short of the line's length.
    return {line.clone(), std::nullopt};
}

// The last entry of parts is the piece still to be cut, so the distances must be handled in
// ascending order. Repeated distances give an absent part between them: 3 and 3 on a line of
// length 10 yield lengths 3, absent, 7.
std::vector<OptGeometry> cut_multiple(const GeometryView& line, std::vector<double> distances, bool normalized) {
    std::sort(distances.begin(), distances.end());
    if (normalized) {
        double length = line.length();
        for (double& d : distances) d *= length;
    }
    std::vector<OptGeometry> parts;
    parts.push_back(line.clone());
    std::size_t trailing_absent = 0;
    double cumulative = 0.0;
    for (double d : distances) {
        OptGeometry last = std::move(parts.back());
        parts.pop_back();
        if (!last) {
            // Only reachable once the line is used up; keep the count right.
            parts.push_back(std::nullopt);
            parts.push_back(std::nullopt);
            continue;
        }
        // Distances count from the start of the whole line, but the piece starts at cumulative.
        // With length 10 and distances 3 and 7, the second cut is made at 7 - 3 = 4 and leaves
        // pieces of 3, 4 and 3.
        auto [before, after] = cut(*last, d - cumulative);
        double before_length = before ? before->length() : 0.0;
        parts.push_back(std::move(before));
        if (!after) {
            // The distance reaches the end of the piece, which stays last and is tried again by
            // the next distance. The absent part is only counted, since pushing it now would hide
            // that piece. Distances 3, 12 and 15 on length 10 end as 3, 7, absent, absent.
            ++trailing_absent;
        } else {
            cumulative += before_length;
            parts.push_back(std::move(after));
        }
    }
    for (std::size_t i = 0; i < trailing_absent; ++i) parts.push_back(std::nullopt);
    return parts;
}

Geometry roll_linear_ring(const GeometryView& ring_in, double distance, bool normalized) {
    Geometry converted;  // set when the input is not a linear ring yet
    if (ring_in.type() != GeomType::LinearRing) {
        // Too few points for a closed ring with an area, so segments of at most a third of the
        // length are asked for first.
        if (ring_in.num_coordinates() < 4)
            converted = Geometry::linear_ring(ring_in.densify(ring_in.length() / 3.0).coords());
        else
            converted = Geometry::linear_ring(ring_in.coords());
    }
    GeometryView ring = converted ? GeometryView(converted) : ring_in;
    auto [before, after] = cut(Geometry::line_string(ring.coords()), distance, normalized);
    // The cut fell on or outside the ends, so the ring keeps its start; the distance is not
    // wrapped around.
    if (!before || !after) return converted ? std::move(converted) : ring_in.clone();
    std::vector<Point> pts = after->coords();
    std::vector<Point> b = before->coords();
    // The second part ends on the point where the first begins, so that point is skipped. The
    // first part ends at the cut, which closes the new ring.
    pts.insert(pts.end(), b.begin() + 1, b.end());
    return Geometry::linear_ring(pts);
}

Geometry reverse_line_string(const GeometryView& line) {
    auto c = line.coords();
    std::reverse(c.begin(), c.end());
    return Geometry::line_string(c);
}

// Collections are searched one level deep: a collection inside a collection is dropped, as are
// linear rings, points and polygons. With nothing left the result is a multi line string without
// parts.
Geometry ensure_multi_line_string(const GeometryView& thing, double min_size) {
    std::vector<Geometry> lines;
    auto take = [&](const GeometryView& l) {
        // Each line is measured by itself, and one of exactly min_size is dropped. With min_size 0
        // even lines of zero length stay.
        if (min_size > 0 && !(l.length() > min_size)) return;
        lines.push_back(l.clone());
    };
    if (!thing.is_empty()) {
        switch (thing.type()) {
            case GeomType::LineString: take(thing); break;
            case GeomType::MultiLineString:
                for (const auto& p : thing.parts()) take(p);
                break;
            case GeomType::GeometryCollection:
                for (const auto& p : thing.parts()) {
                    if (p.type() == GeomType::LineString) {
                        take(p);
                    } else if (p.type() == GeomType::MultiLineString) {
                        for (const auto& q : p.parts()) take(q);
                    }
                }
                break;
            default: break;
        }
    }
    return Geometry::multi_line_string(std::move(lines));
}

Geometry ensure_geometry_collection(const GeometryView& thing) {
    // Empty input of whatever type becomes an empty collection.
    if (thing.is_empty()) return Geometry::empty(GeomType::GeometryCollection);
    GeomType t = thing.type();
    if (t == GeomType::GeometryCollection) return thing.clone();
    std::vector<Geometry> parts;
    for (const auto& p : thing.parts()) parts.push_back(p.clone());  // the thing itself when single
    return Geometry::geometry_collection(std::move(parts));
}

// Works like ensure_multi_line_string, with area in place of length: one level of collections,
// each polygon tested alone, and an area equal to min_size dropped.
Geometry ensure_multi_polygon(const GeometryView& thing, double min_size) {
    std::vector<Geometry> polys;
    auto take = [&](const GeometryView& p) {
        if (min_size > 0 && !(p.area() > min_size)) return;
        polys.push_back(p.clone());
    };
    if (!thing.is_empty()) {
        switch (thing.type()) {
            case GeomType::Polygon: take(thing); break;
            case GeomType::MultiPolygon:
                for (const auto& p : thing.parts()) take(p);
                break;
            case GeomType::GeometryCollection:
                for (const auto& p : thing.parts()) {
                    if (p.type() == GeomType::Polygon) {
                        take(p);
                    } else if (p.type() == GeomType::MultiPolygon) {
                        for (const auto& q : p.parts()) take(q);
                    }
                }
                break;
            default: break;
        }
    }
    return Geometry::multi_polygon(std::move(polys));
}

// Lines count only with line_endpoints set, and only as single line strings, directly or in a
// collection; a multi line string adds nothing.
Geometry ensure_multi_point(const GeometryView& thing, bool line_endpoints) {
    std::vector<Geometry> pts;
    auto add_endpoints = [&](const GeometryView& line) {
        auto c = line.coords();
        if (c.empty()) return;
        // A closed line adds the same point twice.
        pts.push_back(Geometry::point(c.front()));
        pts.push_back(Geometry::point(c.back()));
    };
    if (!thing.is_empty()) {
        switch (thing.type()) {
            case GeomType::Point: pts.push_back(thing.clone()); break;
            case GeomType::MultiPoint:
                for (const auto& p : thing.parts()) pts.push_back(p.clone());
                break;
            case GeomType::LineString:
                if (line_endpoints) add_endpoints(thing);
                break;
            case GeomType::GeometryCollection:
                for (const auto& p : thing.parts()) {
                    if (p.type() == GeomType::Point) {
                        pts.push_back(p.clone());
                    } else if (p.type() == GeomType::MultiPoint) {
                        for (const auto& q : p.parts()) pts.push_back(q.clone());
                    } else if (line_endpoints && p.type() == GeomType::LineString) {
                        add_endpoints(p);
                    }
                }
                break;
            default: break;
        }
    }
    return Geometry::collection(GeomType::MultiPoint, std::move(pts));
}

// Unlike ensure_multi_polygon, this descends to any depth and skips empty polygons.
void append_polygons(const GeometryView& geometry, std::vector<Geometry>& out) {
    for (const GeometryView part : geometry.parts()) {
        if (part.type() == geos::GeomType::Polygon) {
            if (!part.is_empty()) out.push_back(part.clone());
        } else if (part.is_multi()) {
            append_polygons(part, out);
        }
    }
}

// Keeps only the largest polygon of several. Input without polygons is not turned into one: a line
// comes back as a copy, and a collection without polygons as an empty multi polygon.
Geometry ensure_polygon(const GeometryView& thing) {
    Geometry multi;  // set when a collection had to be turned into polygons
    if (thing.type() == GeomType::GeometryCollection) multi = ensure_multi_polygon(thing);
    GeometryView g = multi ? GeometryView(multi) : thing;
    // Moves multi out, leaving g without its owner, so it may be called only as the function
    // returns.
    auto whole = [&] { return multi ? std::move(multi) : thing.clone(); };
    if (g.type() != GeomType::MultiPolygon) return whole();
    auto polys = g.parts();
    if (polys.empty() || g.is_empty()) return whole();
    std::size_t best = 0;
    double best_area = polys[0].area();
    for (std::size_t i = 1; i < polys.size(); ++i) {
        double a = polys[i].area();
        // The strict comparison lets the first of equally large polygons win.
        if (a > best_area) {
            best = i;
            best_area = a;
        }
    }
    return polys[best].clone();
}

double polyline_length(const std::vector<Point>& line) {
    double total = 0;
    for (std::size_t i = 1; i < line.size(); ++i) total += line[i - 1].distance(line[i]);
    return total;
}

// A length of zero or less gives an empty list, and one beyond the end gives the whole path. Fewer
// than two points come back unchanged whatever the length.
std::vector<Point> cut_path(const std::vector<Point>& points, double length) {
    if (points.size() < 2) return points;
    auto [before, after] = cut(Geometry::line_string(points), length);
    if (!before) return {};
    return before->coords();
}

std::pair<Point, Point> offset_points(Point pos1, Point pos2, std::pair<double, double> offset_px,
                                      std::pair<double, double> offset_proportional) {
    double d = pos1.distance(pos2);
    // Points this close give no dependable direction to move along.
    if (d < 0.0001) return {pos1, pos2};
    double a = offset_px.first + d * offset_proportional.first;
    double b = offset_px.second + d * offset_proportional.second;
    if (a + b < -d) {
        // Both moves shrink by one factor so that their sum is exactly -d and the points meet.
        // With d = 10, a = -8 and b = -12, s is 0.5, giving -4 and -6.
        double s = -d / (a + b);
        a *= s;
        b *= s;
    }
    return {pos1 + (pos1 - pos2).unit() * a, pos2 + (pos2 - pos1).unit() * b};
}

namespace {

// Rounds the exact binary value to 4 decimals, exact ties to even, the way a
// correctly rounding decimal conversion does.
double round4(double v) {
    const double r = toolkit::round_half_even(v, 4);
    return r == 0.0 ? 0.0 : r;  // no negative zero
}

}  // namespace

std::vector<Coord> remove_duplicate_points(const std::vector<Coord>& path) {
    std::vector<Coord> out;
    out.reserve(path.size());
    for (const auto& c : path) {
        Coord r{round4(c.first), round4(c.second)};
        // Compares rounded values with the last point kept: x values 1.00001 and 1.00002 merge,
        // while 1.00004 and 1.00006 become 1.0 and 1.0001 and both stay. A closing point equal to
        // the first survives.
        if (out.empty() || out.back() != r) out.push_back(r);
    }
    return out;
}

std::vector<Coord> remove_duplicate_points(const std::vector<Point>& path) {
    std::vector<Coord> coords;
    coords.reserve(path.size());
    for (const auto& p : path) coords.push_back(p.as_tuple());
    return remove_duplicate_points(coords);
}

std::vector<Point> line_string_to_point_list(const GeometryView& line) { return line.coords(); }

void collect_coords(const GeometryView& g, std::vector<Point>& out) {
    if (g.is_empty()) return;
    switch (g.type()) {
        case GeomType::Point:
        case GeomType::LineString:
        case GeomType::LinearRing: {
            const auto c = g.coords();
            out.insert(out.end(), c.begin(), c.end());
            break;
        }
        case GeomType::Polygon:
            collect_coords(g.exterior_ring(), out);
            for (const auto& hole : g.interior_rings()) collect_coords(hole, out);
            break;
        // The multi types and collections land here and are walked part by part, to any depth.
        default:
            for (const auto& part : g.parts()) collect_coords(part, out);
    }
}

void collect_lines(const GeometryView& g, std::vector<GeometryView>& out) {
    switch (g.type()) {
        case GeomType::LineString:
        case GeomType::LinearRing:
            if (!g.is_empty()) out.push_back(g);
            break;
        case GeomType::MultiLineString:
        case GeomType::GeometryCollection:
            for (const auto& part : g.parts()) collect_lines(part, out);
            break;
        default: break;
    }
}

void collect_lines(const GeometryView& g, std::vector<Geometry>& out) {
    std::vector<GeometryView> views;
    collect_lines(g, views);
    for (const GeometryView& line : views) out.push_back(line.clone());
}

std::vector<Point> coordinate_list_to_point_list(const std::vector<Coord>& coords) {
    std::vector<Point> out;
    out.reserve(coords.size());
    for (const auto& c : coords) out.emplace_back(c.first, c.second);
    return out;
}

}  // namespace korvanell
