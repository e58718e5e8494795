/*
 * Turns selected fill shapes into satin columns, with selected strokes as the rungs that set the
 * stitch direction. FillToSatin::effect sorts the selection into fills and strokes, hands one
 * polygon at a time to FillElementToSatin, writes the results as new paths beside the fill and
 * removes the originals at the end. FillElementToSatin sorts the strokes into rungs and bridges,
 * cuts the outline at the rungs, pairs the pieces into segments, chains segments across shared
 * rungs and merges each chain into two rails. Its steps share vectors and refer to entries by
 * index, so finished lists must not be reordered. convert_to_satin appends to that state and is
 * meant to run once per object.
 */
#include "lib/extensions/satin/fill_to_satin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>

#include "host/path.h"
#include "host/transform.h"
#include "lib/elements/fill_stitch.h"
#include "lib/elements/stroke.h"
#include "lib/gui/abort_message_request.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

constexpr std::string_view DOCUMENTATION_URL = "https://korvanell.github.io/docs/satin-tools/#fill-to-satin";

// These texts are the stored values of the keep option as well as what effect and
// _remove_originals compare against. A caller that passes any other text gets an error message and
// an unchanged document.
constexpr std::string_view KEEP_NONE = "none";
constexpr std::string_view KEEP_UNUSED_SUBPATHS = "unused_subpaths";
constexpr std::string_view KEEP_ORIGINAL_FILLS = "original_fills";
constexpr std::string_view KEEP_ORIGINAL_FILLS_AND_RUNGS = "original_fills_and_rungs";

// The points of a point or multi-point geometry; nothing when it holds anything else.
std::optional<std::vector<Point>> point_list(const GeometryView& g) {
    std::vector<Point> out;
    // An empty geometry gives an empty list, not nullopt. Callers rely on the difference: an empty
    // list means no crossing, nullopt means the crossing holds something other than points, such
    // as a shared stretch of line.
    if (g.is_empty()) return out;
    for (const GeometryView part : g.parts()) {
        if (part.type() != geos::GeomType::Point) return std::nullopt;
        if (!part.is_empty()) out.push_back(part.first_coord());
    }
    return out;
}

// Clones the lines because the multi-line takes ownership of its parts; the caller's vector stays
// usable and its indices stay valid.
Geometry multi_line(const std::vector<Geometry>& lines) {
    std::vector<Geometry> parts;
    parts.reserve(lines.size());
    for (const Geometry& line : lines) parts.push_back(line.clone());
    return Geometry::multi_line_string(std::move(parts));
}

// Rings are a type of their own in GEOS, and later steps test for LineString, so a ring is rebuilt
// as an open-typed line with the same coordinates.
Geometry as_line_string(const GeometryView& g) {
    return g.type() == geos::GeomType::LineString ? g.clone() : Geometry::line_string(g.coords());
}

bool contains(const std::vector<std::size_t>& list, std::size_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::vector<std::size_t> sorted(std::vector<std::size_t> list) {
    std::sort(list.begin(), list.end());
    return list;
}

double point_distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The distance is in length units from the start of the line, or a fraction from 0 to 1 when
// normalized is set.
Point point_at(const GeometryView& line, double distance, bool normalized = false) {
    return line.interpolate(distance, normalized).first_coord();
}

}  // namespace

// ---------------------------------------------------------------- one polygon

FillElementToSatin::FillElementToSatin(Settings settings, const GeometryView& fill_shape,
                                       std::vector<Geometry> linestrings, const std::vector<Geometry>& selected_rungs)
    : settings_(settings), fill_shape_(fill_shape.clone()), linestrings_(std::move(linestrings)) {
    // The parameter linestrings was moved from in the initialiser list, so the member is read
    // here. The order of the calls is fixed: the outline must exist before rungs are tested
    // against it, the accepted rungs are what cuts the outline, and the relations need both the
    // rungs and the cut pieces.
    outline_ = multi_line(linestrings_);
    _validate_rungs(selected_rungs);
    _generate_line_sections();
    _define_relations();
}

// Sorts the strokes by how often they cross this polygon's outline: two points make a full rung,
// one point a half rung, none a bridge candidate if the stroke lies inside the fill. Three or more
// points drop the stroke. rungs and rung_intersections are filled in step, so one index serves
// both.
void FillElementToSatin::_validate_rungs(const std::vector<Geometry>& selected_rungs) {
    std::vector<Geometry> full;
    std::vector<std::vector<Point>> full_points;
    std::vector<std::pair<Geometry, Point>> half;
    std::vector<Geometry> bridge_candidates;
    for (const Geometry& rung : selected_rungs) {
        const Geometry crossing = rung.intersection(outline_);
        if (crossing.is_empty()) {
            if (rung.within(fill_shape_)) bridge_candidates.push_back(rung.clone());
            continue;
        }
        const std::optional<std::vector<Point>> points = point_list(crossing);
        if (!points) continue;  // runs along the outline
        if (points->size() == 2) {
            full.push_back(rung.clone());
            full_points.push_back(*points);
        } else if (points->size() == 1) {
            half.emplace_back(rung.clone(), points->front());
        }
    }

    // Two rungs that cross inside the fill give no stitch direction there: both are dropped.
    std::vector<bool> crossed(full.size(), false);
    for (std::size_t i = 0; i < full.size(); ++i) {
        for (std::size_t j = i + 1; j < full.size(); ++j) {
            const Geometry crossing = full[i].intersection(full[j]);
            if (!crossing.is_empty() && crossing.intersects(fill_shape_)) crossed[i] = crossed[j] = true;
        }
    }
    for (std::size_t i = 0; i < full.size(); ++i) {
        if (crossed[i]) continue;
        rungs.push_back(std::move(full[i]));
        rung_intersections.push_back(std::move(full_points[i]));
    }

    // A stroke that meets the outline once ends somewhere inside the fill and has no second rail
    // point of its own. It is kept only if a bridge candidate touches it, since the bridge is what
    // leads the column on from there.
    for (auto& [rung, point] : half) {
        const bool bridged = std::any_of(bridge_candidates.begin(), bridge_candidates.end(),
                                         [&](const Geometry& bridge) { return rung.intersects(bridge); });
        if (!bridged) continue;
        half_rungs.push_back(rungs.size());
        rungs.push_back(std::move(rung));
        rung_intersections.push_back({point});
    }
    _validate_bridges(std::move(bridge_candidates));
}

// Runs after the full and half rungs are known. The first pass promotes lone candidates to rungs,
// the second turns the rest into bridges, cut up where they span more than two rungs.
void FillElementToSatin::_validate_bridges(std::vector<Geometry> candidates) {
    // A bridge that meets no rung stands for a rung itself: it ends a column inside the fill.
    std::vector<bool> became_rung(candidates.size(), false);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // rungs grows inside this loop, so a candidate that touches one promoted earlier finds a
        // rung and stays a bridge. The order of the candidates therefore decides which of two
        // touching ones becomes the rung.
        const bool meets_rung = std::any_of(rungs.begin(), rungs.end(),
                                            [&](const Geometry& rung) { return candidates[i].intersects(rung); });
        if (meets_rung) continue;
        std::vector<Geometry> others;
        for (std::size_t j = 0; j < candidates.size(); ++j)
            if (j != i) others.push_back(candidates[j].clone());
        bool several = false;
        if (!others.empty()) {
            const Geometry crossing = candidates[i].intersection(Geometry::multi_line_string(std::move(others)));
            const auto points = point_list(crossing);
            // A candidate that meets the others in two or more points links them, so it stays a
            // bridge. The others are then tested in turn and can become the rungs it joins.
            several = points && points->size() > 1;
        }
        if (several) continue;
        became_rung[i] = true;
        half_rungs.push_back(rungs.size());
        rungs.push_back(candidates[i].clone());
        // The empty entry keeps rung_intersections in step with rungs. _get_bridged_segment reads
        // it as a rung that never reaches the outline.
        rung_intersections.emplace_back();
    }

    if (rungs.empty()) return;
    const Geometry all_rungs = multi_line(rungs);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (became_rung[i]) continue;
        const Geometry& bridge = candidates[i];
        const auto points = point_list(bridge.intersection(all_rungs));
        // A bridge that runs along a rung, or that touches none, connects nothing and is dropped.
        if (!points || points->empty()) continue;
        if (points->size() <= 2) {
            bridges.push_back(bridge.clone());
            continue;
        }
        // One bridge per neighbouring pair of crossings, reaching a little past both.
        std::vector<double> along;
        // The crossings are not sorted along the bridge, so they are turned into distances and
        // ordered. On a bridge of length 30 with crossings at 5, 12 and 20 the pieces are 4.9 to
        // 12.1 and 11.9 to 20.1. Without the 0.1 margin, rounding could leave a piece just short
        // of its rung and _define_relations would miss it. The loose ends before 5 and after 20
        // are lost.
        for (const Point& p : *points) along.push_back(bridge.project(p));
        std::sort(along.begin(), along.end());
        const double length = bridge.length();
        for (std::size_t k = 0; k + 1 < along.size(); ++k) {
            const double start = std::max(0.0, along[k] - 0.1);
            const double end = std::min(length, along[k + 1] + 0.1);
            Geometry piece = bridge.substring(start, end);
            if (piece.type() == geos::GeomType::LineString && !piece.is_empty()) bridges.push_back(std::move(piece));
        }
    }
}

// Cuts each ring at the rungs and appends the pieces to line_sections. A ring that no rung touches
// comes out as one whole section.
void FillElementToSatin::_generate_line_sections() {
    const Geometry cutter = multi_line(rungs);
    for (const Geometry& ring : linestrings_) {
        std::vector<Geometry> pieces;
        if (!rungs.empty()) {
            try {
                collect_lines(geos::split(ring, cutter), pieces);
            } catch (const geos::GeosError&) {
                pieces.clear();  // a rung along the outline: the ring stays whole
            }
        }
        if (pieces.empty()) pieces.push_back(as_line_string(ring));
        // The ring's start lies inside a section unless a rung meets it there; that section
        // came out as the first and the last piece.
        const Point start = ring.first_coord();
        const bool split_at_start =
            pieces.size() > 1 && pieces.front().first_coord() == start && pieces.back().last_coord() == start;
        // If a rung passes through the ring's start, the cut there is real and the two pieces must
        // stay apart.
        if (split_at_start && cutter.distance(Geometry::point(start)) > 1e-9) {
            // The last piece goes first, and the first point of the other is skipped because it
            // repeats the ring's start. A ring starting at S and cut at A and B gives S-A, A-B,
            // B-S, which becomes B-S-A and A-B.
            std::vector<Point> joined = pieces.back().coords();
            const std::vector<Point> first = pieces.front().coords();
            joined.insert(joined.end(), first.begin() + 1, first.end());
            pieces.front() = Geometry::line_string(joined);
            pieces.pop_back();
        }
        for (Geometry& piece : pieces) line_sections.push_back(std::move(piece));
    }
}

// Builds the lookup tables between sections and rungs in both directions, then the table from
// bridge to the rungs it crosses. The number of rungs a section touches later decides how it is
// paired.
void FillElementToSatin::_define_relations() {
    section_rungs.assign(line_sections.size(), {});
    rung_sections.assign(rungs.size(), {});
    for (std::size_t s = 0; s < line_sections.size(); ++s) {
        for (std::size_t r = 0; r < rungs.size(); ++r) {
            // A cut point is rounded and rarely lies exactly on the rung, so nearness is tested
            // instead of intersection.
            if (line_sections[s].distance(rungs[r]) < 0.01) {
                section_rungs[s].push_back(r);
                rung_sections[r].push_back(s);
            }
        }
    }
    std::vector<std::vector<std::size_t>> seen;
    for (std::size_t b = 0; b < bridges.size(); ++b) {
        std::vector<std::size_t> crossed;
        for (std::size_t r = 0; r < rungs.size(); ++r)
            if (bridges[b].intersects(rungs[r])) crossed.push_back(r);
        // Two bridges over the same rungs would produce the same segment twice, so the first one
        // wins. The lists are built in ascending order and can be compared directly.
        if (std::find(seen.begin(), seen.end(), crossed) != seen.end()) continue;
        seen.push_back(crossed);
        bridged_rungs[b] = std::move(crossed);
    }
}

// Stores a segment and files its index under each rung that borders it. rung_order receives a rung
// when its first segment arrives, which is why the empty test comes before the push; chains are
// later built in that order.
void FillElementToSatin::record_segment(Segment segment, std::initializer_list<std::size_t> rung_indices) {
    const std::size_t index = segments.size();
    segments.push_back(std::move(segment));
    for (std::size_t r : rung_indices) {
        auto& list = rung_segments[r];
        if (list.empty()) rung_order.push_back(r);
        list.push_back(index);
    }
}

// Builds the two rails between rungs a and b where the outline does not supply both. With one
// common section, that section is one rail and a straight line the other; with none, both rails
// are straight lines. Two or more common sections mean that the outline itself can supply the
// rails, so nothing is returned.
std::optional<FillElementToSatin::Segment> FillElementToSatin::_get_bridged_segment(std::size_t a,
                                                                                    std::size_t b) const {
    const auto two_points = [&](std::size_t r) -> std::array<Point, 2> {
        const Geometry& rung = rungs[r];
        const std::vector<Point>& crossings = rung_intersections[r];
        const double length = rung.length();
        // Picks the two points where rails attach to a rung. Outline crossings are used where they
        // exist; a missing one is replaced by a point 0.3 in from the rung's end, so that the rung
        // still reaches past the rail. On a rung of length 10 with its crossing at 8, the other
        // point lies at 0.3, the end farther away.
        if (crossings.size() >= 2) return {crossings[0], crossings[1]};
        if (crossings.empty()) return {point_at(rung, 0.3), point_at(rung, length - 0.3)};
        const Point far = rung.project(crossings[0]) > length / 2 ? point_at(rung, 0.3) : point_at(rung, length - 0.3);
        return {crossings[0], far};
    };
    std::vector<std::size_t> common;
    for (std::size_t s : rung_sections[a])
        if (contains(rung_sections[b], s)) common.push_back(s);
    if (common.size() > 1) return std::nullopt;

    const auto pa = two_points(a), pb = two_points(b);
    Geometry first, second;
    if (common.size() == 1) {
        const Geometry& section = line_sections[common.front()];
        // The common section already joins one end of both rungs, so the straight rail must join
        // the ends that lie away from it.
        const auto farthest = [&](const std::array<Point, 2>& points) {
            return section.distance(Geometry::point(points[0])) >= section.distance(Geometry::point(points[1]))
                       ? points[0]
                       : points[1];
        };
        first = section.clone();
        second = Geometry::line_string({farthest(pa), farthest(pb)});
    } else {
        first = Geometry::line_string({pa[0], pb[0]});
        second = Geometry::line_string({pa[1], pb[1]});
        // The two points of a rung come in no agreed order, so the first pairing may join opposite
        // sides. Rails that cross show this, and swapping the partners untangles them.
        if (first.intersects(second)) {
            first = Geometry::line_string({pa[0], pb[1]});
            second = Geometry::line_string({pa[1], pb[0]});
        }
    }
    if (first.length() == 0 || second.length() == 0) return std::nullopt;
    const Geometry sections = multi_line(line_sections);
    // line_merge joins lines only where their end points are equal, so tiny rounding gaps to the
    // outline are closed here.
    return Segment{first.snap(sections, 0.0001), second.snap(sections, 0.0001)};
}

// Pairs outline sections into segments, each holding a piece of both rails. A section touching one
// rung is a cap, and one touching two rungs needs a partner or a bridge. Sections touching none or
// more than two start no pair themselves, though they can still serve as a partner or as the
// common section of a bridge.
void FillElementToSatin::_get_segments() {
    std::vector<bool> used_sections(line_sections.size(), false);
    std::set<std::size_t> used_bridges;
    // Records a segment for each unused bridge that joins exactly two rungs. A non-empty list
    // limits this to bridges that cross at least one of the listed rungs; an empty list means no
    // limit. The result tells whether anything was recorded.
    const auto bridge_segments = [&](const std::vector<std::size_t>& section_rung_list) {
        bool any = false;
        for (const auto& [bridge, crossed] : bridged_rungs) {
            if (crossed.size() != 2 || used_bridges.count(bridge)) continue;
            if (!section_rung_list.empty() && !contains(section_rung_list, crossed[0]) &&
                !contains(section_rung_list, crossed[1]))
                continue;
            std::optional<Segment> segment = _get_bridged_segment(crossed[0], crossed[1]);
            if (!segment) continue;
            record_segment(std::move(*segment), {crossed[0], crossed[1]});
            used_bridges.insert(bridge);
            any = true;
        }
        return any;
    };

    for (std::size_t s = 0; s < line_sections.size(); ++s) {
        if (used_sections[s]) continue;
        const std::vector<std::size_t>& touching = section_rungs[s];
        if (touching.size() == 1) {
            // With a single rung the outline has nothing but end sections, so skipping them would
            // leave no column; the setting is ignored then.
            if (settings_.skip_end_section && rungs.size() > 1) continue;
            // The cap of a column: both rails run into it and stop short of each other.
            const Geometry simple = line_sections[s].simplify(0.5, true);
            const double length = simple.length();
            // For a cap of length 100 the rails cover 0 to 40.009 and 50.001 to 100. Dropping the
            // vertex at the cut widens the gap further, but only if two points remain, as a line
            // needs that many. The outer ends stay untouched because they must meet the
            // neighbouring segments.
            std::vector<Point> first = simple.substring(0, 0.40009 * length).coords();
            std::vector<Point> second = simple.substring(0.50001 * length, length).coords();
            if (first.size() > 2) first.pop_back();
            if (second.size() > 2) second.erase(second.begin());
            if (first.size() < 2 || second.size() < 2) continue;
            record_segment({Geometry::line_string(first), Geometry::line_string(second)}, {touching[0]});
        } else if (touching.size() == 2) {
            // A partner is another section that touches both of the same rungs, which makes it the
            // opposite side of the column. Without one, the opposite side is open and a bridge has
            // to stand in for it.
            std::vector<std::size_t> candidates;
            for (std::size_t t = 0; t < line_sections.size(); ++t)
                if (t != s && contains(section_rungs[t], touching[0]) && contains(section_rungs[t], touching[1]))
                    candidates.push_back(t);
            if (candidates.empty()) {
                if (bridge_segments(touching)) used_sections[s] = true;
                continue;
            }
            std::optional<std::size_t> partner;
            if (candidates.size() == 1) {
                partner = candidates.front();
            } else {
                // The partner lies on the same side of the first rung as this section.
                const Geometry side = rungs[touching[0]].offset_curve(0.01, 16);
                const bool this_side = line_sections[s].intersects(side);
                for (std::size_t t : candidates) {
                    if (!used_sections[t] && line_sections[t].intersects(side) == this_side) {
                        partner = t;
                        break;
                    }
                }
            }
            if (!partner) continue;
            // The sections are cloned, not moved, because later bridges still measure against
            // line_sections and snap to it.
            record_segment({line_sections[s].clone(), line_sections[*partner].clone()}, {touching[0], touching[1]});
            used_sections[s] = used_sections[*partner] = true;
        }
    }
    // Last pass for bridges that no section called for, such as those between two rungs in the
    // middle of the fill.
    bridge_segments({});
}

// Walks depth first from rung to rung through shared segments and collects both in the chain.
// Rungs that are not connecting are never entered, so the column stops at its ends and at
// branches. Marking the rung before the recursion makes the walk end on closed loops.
void FillElementToSatin::_find_connected(std::size_t rung, Chain& chain, std::vector<bool>& visited,
                                         const std::vector<bool>& connecting) {
    visited[rung] = true;
    chain.rungs.push_back(rung);
    const std::vector<std::size_t>& own = rung_segments[rung];
    for (std::size_t s : own)
        if (!contains(chain.segments, s)) chain.segments.push_back(s);
    for (std::size_t other : rung_order) {
        if (visited[other] || !connecting[other]) continue;
        const std::vector<std::size_t>& theirs = rung_segments[other];
        // A rung with the very same segments adds nothing new to the chain and is left out of it.
        if (sorted(theirs) == sorted(own)) continue;
        const bool borders = std::any_of(own.begin(), own.end(), [&](std::size_t s) { return contains(theirs, s); });
        if (borders) _find_connected(other, chain, visited, connecting);
    }
}

// A rung with exactly two segments joins them into one column; with one it is an end, with three
// or more a branch. If rungs 0 to 3 border the segments {0}, {0,1}, {1,2} and {2}, rungs 1 and 2
// connect, and the chain holds segments 0, 1, 2 and rungs 1, 2. Segments in no chain become
// columns of their own, without rungs.
std::vector<FillElementToSatin::Chain> FillElementToSatin::_get_satin_geoms() {
    std::vector<bool> connecting(rungs.size(), false), visited(rungs.size(), false);
    for (const auto& [rung, list] : rung_segments) connecting[rung] = list.size() == 2;
    std::vector<Chain> chains;
    for (std::size_t rung : rung_order) {
        if (!connecting[rung] || visited[rung]) continue;
        Chain chain;
        _find_connected(rung, chain, visited, connecting);
        chains.push_back(std::move(chain));
    }
    std::vector<bool> taken(segments.size(), false);
    for (const Chain& chain : chains)
        for (std::size_t s : chain.segments) taken[s] = true;
    for (std::size_t s = 0; s < segments.size(); ++s)
        if (!taken[s]) chains.push_back(Chain{{s}, {}});
    return chains;
}

// Merges the rail pieces of a chain end to end. Two resulting lines are the rails, one is a loop
// still to be cut, and any other number gives no satin.
std::optional<SatinGeoms> FillElementToSatin::_combined_segments_to_satin_geoms(const Chain& chain) const {
    std::vector<Geometry> lines;
    for (std::size_t s : chain.segments) {
        lines.push_back(segments[s].first.clone());
        lines.push_back(segments[s].second.clone());
    }
    std::vector<Geometry> merged;
    collect_lines(Geometry::multi_line_string(std::move(lines)).line_merge(), merged);

    std::vector<Geometry> rails;
    if (merged.size() == 2) {
        rails = std::move(merged);
    } else if (merged.size() == 1) {
        // One closed loop: it must be cut into the two rails.
        const Geometry& loop = merged.front();
        std::vector<Point> cuts;
        // First choice for the cut is a rung that several bridges cross. The search stops at the
        // first such rung, even if it yields no points; the next block then takes over.
        for (std::size_t r : chain.rungs) {
            const auto named = std::count_if(bridged_rungs.begin(), bridged_rungs.end(),
                                             [&](const auto& entry) { return contains(entry.second, r); });
            if (named <= 1) continue;
            const auto points = point_list(rungs[r].snap(loop, 0.001).intersection(loop));
            if (points) cuts = *points;
            break;
        }
        // Second choice: the two segments that touch just one of the chain's rungs are the ends of
        // the chain. Where their end points coincide the chain closes on itself, and those points
        // become the cuts.
        if (cuts.empty()) {
            std::vector<std::size_t> single;
            for (std::size_t s : chain.segments) {
                const Geometry pair = Geometry::multi_line_string([&] {
                    std::vector<Geometry> v;
                    v.push_back(segments[s].first.clone());
                    v.push_back(segments[s].second.clone());
                    return v;
                }());
                const auto touching = std::count_if(chain.rungs.begin(), chain.rungs.end(),
                                                    [&](std::size_t r) { return pair.distance(rungs[r]) < 0.001; });
                if (touching == 1) single.push_back(s);
            }
            if (single.size() == 2) {
                const auto ends = [&](std::size_t s) {
                    return std::vector<Point>{segments[s].first.first_coord(), segments[s].first.last_coord(),
                                              segments[s].second.first_coord(), segments[s].second.last_coord()};
                };
                const std::vector<Point> a = ends(single[0]), b = ends(single[1]);
                for (const Point& p : a)
                    if (std::find(b.begin(), b.end(), p) != b.end() &&
                        std::find(cuts.begin(), cuts.end(), p) == cuts.end())
                        cuts.push_back(p);
            }
        }
        if (cuts.size() < 2) return std::nullopt;
        // Starting the loop at the first cut turns that cut into the line's two ends, so only the
        // others need cutting. For a loop of length 100 with cuts at 20 and 70, the rolled line is
        // cut at 50 and gives two rails of 50. A third cut would give three pieces and is rejected
        // below.
        const Geometry rolled = as_line_string(roll_linear_ring(loop, loop.project(cuts.front())));
        std::vector<double> at;
        for (std::size_t i = 1; i < cuts.size(); ++i) at.push_back(rolled.project(cuts[i]));
        for (OptGeometry& piece : cut_multiple(rolled, at))
            if (piece && piece->type() == geos::GeomType::LineString && piece->length() > 0)
                rails.push_back(std::move(*piece));
        if (rails.size() != 2) return std::nullopt;
    } else {
        return std::nullopt;
    }

    // Both rails must run the same way.
    double same = 0, opposite = 0;
    // Samples both rails at ten fractions and sums the gaps for the direction as it is and for
    // rail 1 read backwards. For rails from (0,0) to (10,0) and from (10,1) to (0,1), the first
    // sample gives about 10.05 against 1, so rail 0 is reversed.
    for (int i = 0; i < 10; ++i) {
        const double f = i / 10.0;
        const Point p = point_at(rails[0], f, true);
        same += point_distance(p, point_at(rails[1], f, true));
        opposite += point_distance(p, point_at(rails[1], 1 - f, true));
    }
    if (same > opposite) rails[0] = reverse_line_string(rails[0]);

    // Closed rails can start anywhere on their rings. Both are rolled to start at the same rung,
    // so that equal distances along them lie opposite each other. A rail that the rung meets in
    // anything but one point keeps its start.
    if (!chain.rungs.empty() && rails[0].is_closed()) {
        const Geometry& first_rung = rungs[chain.rungs.front()];
        for (Geometry& rail : rails) {
            const Geometry crossing = rail.intersection(first_rung);
            if (crossing.type() != geos::GeomType::Point || crossing.is_empty()) continue;
            rail = as_line_string(roll_linear_ring(rail, rail.project(crossing)));
        }
    }

    SatinGeoms satin;
    satin.rails = std::move(rails);
    // The rails now run the same way, so the first point of one and the last point of the other
    // mark the two ends of the column.
    const Geometry start = Geometry::point(satin.rails[0].first_coord());
    const Geometry end = Geometry::point(satin.rails[1].last_coord());
    std::vector<std::size_t> written;
    for (std::size_t r : chain.rungs) {
        if (contains(written, r)) continue;
        written.push_back(r);
        // Rungs at the column's ends add nothing to the stitch direction.
        if (rungs[r].distance(start) > 1 && rungs[r].distance(end) > 1) satin.rungs.push_back(rungs[r].clone());
    }
    return satin;
}

// Handles the simple layouts directly and sends the rest through segments and chains. The result
// is empty if no chain gives two rails; the caller then inserts nothing.
std::vector<SatinGeoms> FillElementToSatin::convert_to_satin() {
    std::vector<SatinGeoms> out;
    // A ring cut through by one rung: the two outlines are the rails.
    if (line_sections.size() == 2 && line_sections[0].distance(line_sections[1]) > 0 && !rungs.empty()) {
        SatinGeoms satin;
        satin.rails.push_back(line_sections[0].clone());
        satin.rails.push_back(line_sections[1].clone());
        satin.rungs.push_back(rungs[0].clone());
        out.push_back(std::move(satin));
        return out;
    }

    _get_segments();
    if (segments.size() == 1) {
        const Segment& segment = segments.front();
        const Geometry rung =
            Geometry::line_string({point_at(segment.first, 0.5, true), point_at(segment.second, 0.5, true)});
        // The centre of a straight line's bounds is its midpoint, so the scaling lengthens both
        // ends equally: a gap of 10 becomes a rung of 11, reaching 0.5 past each rail.
        const Box box = rung.bounds();
        SatinGeoms satin;
        satin.rails.push_back(segment.first.clone());
        satin.rails.push_back(segment.second.clone());
        // A little longer than the gap, so that it surely crosses both rails.
        satin.rungs.push_back(rung.scale(1.1, 1.1, {(box.left + box.right) / 2, (box.top + box.bottom) / 2}));
        out.push_back(std::move(satin));
        return out;
    }

    std::vector<Chain> chains;
    const auto with_sections =
        std::count_if(rung_sections.begin(), rung_sections.end(), [](const auto& list) { return !list.empty(); });
    // Both rungs border the same two segments here, and _find_connected does not join such rungs.
    // Left to _get_satin_geoms, each rung would start its own chain and the column would come out
    // twice.
    if (with_sections == 2 && rungs.size() >= 2 && segments.size() >= 2 &&
        sorted(rung_sections[0]) == sorted(rung_sections[1])) {
        // A ring with two rungs: both pieces of the ring make one column.
        chains.push_back(Chain{{0, 1}, {0, 1}});
    } else {
        chains = _get_satin_geoms();
    }
    for (const Chain& chain : chains)
        if (std::optional<SatinGeoms> satin = _combined_segments_to_satin_geoms(chain))
            out.push_back(std::move(*satin));
    return out;
}

// ---------------------------------------------------------------- the command

FillToSatin::FillToSatin() {
    arg_parser.add_option(
        "skip_end_section", host::OptionType::Bool, false,
        {.label = "Skip end sections",
         .description = "Leave out the outline pieces that touch only one rung when the fill has more than one rung"});
    arg_parser.add_option("pull_compensation_mm", host::OptionType::Float, 0.0,
                          {.label = "Pull compensation (mm)", .min = -10, .max = 10, .precision = 2});
    arg_parser.add_option("center", host::OptionType::Bool, false, {.label = "Center-walk underlay"});
    arg_parser.add_option("contour", host::OptionType::Bool, false, {.label = "Contour underlay"});
    arg_parser.add_option("zigzag", host::OptionType::Bool, false, {.label = "Zig-zag underlay"});
    arg_parser.add_option("keep", host::OptionType::String, std::string(KEEP_NONE),
                          {.label = "Keep",
                           .description = "Which selected shapes stay",
                           .choices = {{std::string(KEEP_NONE), "Nothing"},
                                       {std::string(KEEP_UNUSED_SUBPATHS), "Unused subpaths"},
                                       {std::string(KEEP_ORIGINAL_FILLS), "Original fills"},
                                       {std::string(KEEP_ORIGINAL_FILLS_AND_RUNGS), "Original fills and rungs"}}});
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
}

std::string FillToSatin::default_message() { return _("Please select a fill object and rungs."); }

// Shows the message together with the documentation page. It does not decide whether work goes on:
// effect returns by itself after messages that stop it and continues after mere warnings.
void FillToSatin::print_error(const std::string& message) {
    show_abort_message(message, std::string(DOCUMENTATION_URL));
}

std::string FillToSatin::element_list(const std::vector<host::Node>& nodes) {
    std::string out;
    // Keeps the list to at most 15 lines: 15 nodes are all shown, while 16 give 14 entries and a
    // line of dots.
    const std::size_t shown = nodes.size() > 15 ? 14 : nodes.size();
    for (std::size_t i = 0; i < shown; ++i) {
        const std::string id = nodes[i].id().value_or("");
        const std::optional<std::string> label = nodes[i].label();
        if (!out.empty()) out += '\n';
        out += "- " + (label ? *label + " (" + id + ")" : id);
    }
    if (shown < nodes.size()) out += "\n...";
    return out;
}

// Checks the whole selection before it touches the document, so the early returns leave everything
// as it was. Satins and unused subpaths are inserted first and the originals removed last, because
// the new nodes are placed relative to the fill.
void FillToSatin::effect() {
    if (document->selection().empty() || !get_elements()) {
        print_error();
        return;
    }
    // The value is checked up front because _remove_originals compares it only with the two values
    // that keep fills; an unknown one would delete the originals.
    const std::string keep = options.get_str("keep");
    if (keep != KEEP_NONE && keep != KEEP_UNUSED_SUBPATHS && keep != KEEP_ORIGINAL_FILLS &&
        keep != KEEP_ORIGINAL_FILLS_AND_RUNGS) {
        host::errormsg(_("Unknown value for the option keep:") + " " + keep);
        return;
    }

    std::vector<const FillStitch*> fills;
    std::vector<Geometry> rungs;
    std::vector<host::Node> seen, both;
    for (const auto& element : elements) {
        // A node can yield more than one element, one for its fill and one for its stroke. Meeting
        // it a second time reveals that, and both lists it once for the warning.
        if (std::find(seen.begin(), seen.end(), element->node) != seen.end()) {
            if (std::find(both.begin(), both.end(), element->node) == both.end()) both.push_back(element->node);
        } else {
            seen.push_back(element->node);
        }
        if (element->name() == FillStitch::NAME) {
            const auto* fill = static_cast<const FillStitch*>(element.get());
            // Fills with next to no area are not converted. Putting them in set_aside_ makes
            // _remove_originals leave them in place.
            if (fill->cached_shape().area() > 0.1)
                fills.push_back(fill);
            else
                set_aside_.push_back(fill);
        } else if (element->name() == Stroke::NAME) {
            collect_lines(static_cast<const Stroke&>(*element).as_multi_line_string(), rungs);
        }
    }
    if (!both.empty()) {
        print_error(_("The selection contains elements with both, a fill and a stroke.") + "\n" +
                    _("Rungs only have a stroke color and fill elements a fill color.") + "\n\n" +
                    _("The operation will still be performed. In case of unwanted results, check the following "
                      "elements and remove either the stroke or the fill color:") +
                    "\n\n" + element_list(both));
    }
    if (fills.empty() && rungs.empty()) {
        print_error();
        return;
    }
    if (fills.empty()) {
        print_error(_("No fill element selected. Please select a fill element.") + "\n\n" +
                    _("A fill element has a fill color and serves as the outline of the satin column."));
        return;
    }
    if (rungs.empty()) {
        print_error(_("No rungs selected. Please select rungs.") + "\n\n" +
                    _("Rungs are elements with a stroke color. They serve as the stitch direction for a satin "
                      "column."));
        return;
    }

    const Geometry all_rungs = multi_line(rungs);
    std::vector<const FillStitch*> crossed;
    std::vector<host::Node> dropped;
    for (const FillStitch* fill : fills) {
        if (fill->cached_shape().intersects(all_rungs)) {
            crossed.push_back(fill);
        } else {
            // A fill that no rung meets produces no satin, so it is set aside and survives the
            // removal of the originals.
            set_aside_.push_back(fill);
            dropped.push_back(fill->node);
        }
    }
    if (!dropped.empty()) {
        std::string list;
        for (const host::Node& node : dropped) {
            const std::string id = node.id().value_or("");
            const std::optional<std::string> label = node.label();
            list += "\n- " + (label ? *label + " (" + id + ")" : id);
        }
        print_error(_("These fill elements do not intersect with any of the selected rungs and will not be "
                      "converted:") +
                    "\n" + list);
    }

    const FillElementToSatin::Settings settings{options.get_bool("skip_end_section")};
    for (const FillStitch* fill : crossed) {
        const Geometry& shape = fill->cached_shape();
        std::vector<Geometry> unused;
        std::vector<Geometry> polygons;
        append_polygons(shape, polygons);
        for (Geometry& polygon : polygons) {
            // One fill can consist of several separate polygons. Those no rung meets are
            // collected, so that they can be put back as unused subpaths if the keep option asks
            // for it.
            if (!polygon.intersects(all_rungs)) {
                unused.push_back(std::move(polygon));
                continue;
            }
            std::vector<Geometry> linestrings;
            const auto take = [&](const GeometryView& ring) {
                // Rings of length 1 or less are left out of the outline, so they neither count as
                // crossings nor become rails.
                if (ring.length() > 1) linestrings.push_back(Geometry::line_string(ring.coords()));
            };
            take(polygon.exterior_ring());
            for (const GeometryView hole : polygon.interior_rings()) take(hole);
            std::vector<SatinGeoms> satins;
            // The exception is caught per polygon, so one failing shape does not stop the others
            // from being converted.
            try {
                satins = FillElementToSatin(settings, shape, std::move(linestrings), rungs).convert_to_satin();
            } catch (const geos::GeosError&) {
                satins.clear();  // geometry the engine cannot take apart gives no satin
            }
            if (!satins.empty()) _insert_satins(*fill, satins);
        }
        if (keep == KEEP_UNUSED_SUBPATHS) _insert_unused_subpaths(*fill, unused);
    }
    _remove_originals();
}

// Writes one path per satin and places it after the fill in the document. The fill must still have
// a parent, both for the insertion and for the coordinates.
void FillToSatin::_insert_satins(const FillStitch& fill, const std::vector<SatinGeoms>& satins) {
    host::Node node = fill.node;
    if (!node.parent()) return;
    std::string width;
    // Dividing by the stroke scale evens out the scaling of the drawing: at a scale of 2 the
    // written width is 0.5.
    toolkit::append_shortest_text(width, 1 / fill.stroke_scale());
    std::string color;
    // A paint that is not a plain colour, such as a gradient, has no colour text, so the fill's
    // style value is used as it stands.
    if (const auto paint = fill.fill_color(); paint && paint->is_color())
        color = paint->color->to_string();
    else
        color = fill.get_style("fill", "black");
    const std::string style = "stroke: " + color + "; fill: none; stroke-width: " + width + ";";
    // The path data is written in the coordinates of the fill's parent, so it needs no transform.
    const host::Transform to_parent = host::parse_transform(get_correction_transform(node));
    const double pull_compensation = options.get_float("pull_compensation_mm");

    host::Node group;
    // Several satins from one polygon are held together in a group. A single one goes straight
    // after the fill.
    if (satins.size() > 1) {
        group = document->create_element("svg:g");
        group.set_id(uniqueId("satin_group_"));
        group.set_label(_("Satin Group"));
        node.add_next(group);
    }
    for (const SatinGeoms& satin : satins) {
        host::Path path;
        // Rails and rungs share one path, and each line starts a new subpath with M. The rails are
        // written first, so they are the first two subpaths and the rungs follow.
        for (const auto* lines : {&satin.rails, &satin.rungs}) {
            for (const Geometry& line : *lines) {
                bool first = true;
                for (const Point& p : line.coords()) {
                    const Point q = to_parent.apply(p);
                    path.append(host::PathCommand(first ? 'M' : 'L', {q.x, q.y}));
                    first = false;
                }
            }
        }
        host::Node element = document->create_element("svg:path");
        element.set_id(uniqueId("satin_"));
        element.set("d", path.to_string());
        element.set("style", style);
        element.set("korvanell:satin_column", "True");
        if (options.get_bool("center")) element.set("korvanell:center_walk_underlay", "True");
        if (options.get_bool("contour")) element.set("korvanell:contour_underlay", "True");
        if (options.get_bool("zigzag")) element.set("korvanell:zigzag_underlay", "True");
        // Zero is the default and is not written, so the attribute appears only where a value was
        // chosen.
        if (pull_compensation != 0)
            element.set("korvanell:pull_compensation_mm", toolkit::shortest_text(pull_compensation));
        // The counter is a member, so numbering runs on across polygons and fills within one run.
        element.set_label(_("Satin") + " " + std::to_string(satin_index++));
        if (group)
            group.insert(0, element);
        else
            node.add_next(element);
    }
}

// Puts the polygons that met no rung back as a single path, copied from the fill so that it keeps
// the fill's other attributes. Nothing is inserted if no polygon is left over.
void FillToSatin::_insert_unused_subpaths(const FillStitch& fill, const std::vector<Geometry>& unused) {
    host::Path path;
    const auto add_ring = [&](const GeometryView& ring) {
        const std::vector<Point> points = ring.coords();
        if (points.empty()) return;
        for (std::size_t i = 0; i < points.size(); ++i)
            path.append(host::PathCommand(i == 0 ? 'M' : 'L', {points[i].x, points[i].y}));
        path.append(host::PathCommand('Z', {}));
    };
    for (const Geometry& polygon : unused) {
        add_ring(polygon.exterior_ring());
        for (const GeometryView hole : polygon.interior_rings()) add_ring(hole);
    }
    host::Node node = fill.node;
    if (path.commands().empty() || !node.parent()) return;
    host::Node copy = node.copy(true);
    copy.set("d", path.to_string());
    const std::string correction = get_correction_transform(node);
    // The points are written as they come from the shape, unlike in _insert_satins, so the
    // correction goes into the transform attribute. With no correction, the transform copied from
    // the fill must go, or it would be applied to points it does not belong to.
    if (correction.empty())
        copy.remove_attribute("transform");
    else
        copy.set("transform", correction);
    node.add_previous(copy);
    // The copy takes the fill's place, so it carries the fill's id once the fill is gone.
    if (const auto id = node.id()) id_keepers_.emplace_back(copy, *id);
}

// Must run after all insertions. Unless the fills and rungs are both kept, the strokes are
// removed; fills stay if the option says so or if they were set aside.
void FillToSatin::_remove_originals() {
    const std::string keep = options.get_str("keep");
    if (keep == KEEP_ORIGINAL_FILLS_AND_RUNGS) return;
    for (const auto& element : elements) {
        if (element->name() == FillStitch::NAME) {
            const auto* fill = static_cast<const FillStitch*>(element.get());
            if (keep == KEEP_ORIGINAL_FILLS) continue;
            if (std::find(set_aside_.begin(), set_aside_.end(), fill) != set_aside_.end()) continue;
        }
        // Two elements can share one node, so the node may already be gone when the second is
        // reached.
        if (element->node.is_attached()) element->node.remove();
    }
    // An id must be unique in the document, so the copy takes it over only after the removal and
    // only if no node holds it any more. Otherwise the copy keeps the id it has.
    for (auto& [copy, id] : id_keepers_)
        if (copy.is_attached() && !document->get_element_by_id(id)) copy.set_id(id);
}

}  // namespace korvanell
