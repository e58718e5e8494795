/*
 * Routes satin columns and strokes as one walk and writes it back as new satins and running
 * stitches. build_auto_satin_graph() puts a SatinSegment or RunningStitch on the elements' edges;
 * path_to_operations() turns the steps into these pieces in walking direction, or into a
 * JumpStitch where an edge has none; collapse_sequential_segments() joins neighbours, and
 * operations_to_elements() makes the nodes. Pieces hold plain pointers to their source elements,
 * which must outlive the run. auto_satin() makes the nodes before it removes the originals and
 * sets stroke widths after placing, because the widths depend on the parent.
 */
#include "lib/routing/auto_satin.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <utility>

#include "host/path.h"
#include "host/shapes.h"
#include "host/style.h"
#include "lib/commands_placement.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/svg/svg.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "lib/utils/string.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

// The grid a running stitch's coordinates are put on.
constexpr double kRunningStitchGrid = 0.00001;
// The grid on which a jump is compared with the elements it runs along.
constexpr double kOnElementGrid = 0.000001;
// Running stitches closer than this (user units) continue each other.
constexpr double kSequentialDistance = 0.5;

// The fraction is a share of the line's length, from 0 at its start to 1 at its end.
Point point_on(const GeometryView& line, double fraction) { return line.interpolate(fraction, true).first_coord(); }

// Rounds to the grid, so 1.234567 becomes 1.23457, and then drops neighbours that have become
// equal. Adding 0.0 turns a negative zero into a plain one. A short line can shrink to one point,
// which the callers have to handle.
std::vector<Point> on_grid(std::vector<Point> coords) {
    for (Point& p : coords) {
        p.x = std::round(p.x / kRunningStitchGrid) * kRunningStitchGrid + 0.0;
        p.y = std::round(p.y / kRunningStitchGrid) * kRunningStitchGrid + 0.0;
    }
    coords.erase(std::unique(coords.begin(), coords.end()), coords.end());
    return coords;
}

// The element's stroke width in document px, as a new node holds it while it is not placed
// and its points are in document coordinates.
std::string stroke_width_text(const EmbroideryElement& element) {
    return toolkit::shortest_text(element.stroke_width());
}

// Writes the stroke width `px` in the user units of the place the node was put in.
void place_stroke_width(host::Node node, double px) {
    host::Style style(node.get("style", ""));
    style.set("stroke-width", toolkit::shortest_text(px_to_user_units(node.parent(), px)));
    node.set("style", style.to_string());
}

bool is_satin(const EmbroideryElement* element) { return dynamic_cast<const SatinColumn*>(element) != nullptr; }

}  // namespace

// ---------------------------------------------------------------- satin pieces

SatinSegment::SatinSegment(const SatinColumn* satin_, double start_, double end_, bool reverse_,
                           const SatinColumn* original_satin_)
    : satin(satin_),
      original_satin(original_satin_ ? original_satin_ : satin_),
      start(start_),
      end(end_),
      reverse(reverse_) {
    // Keeps start at or below end, with the direction held in reverse alone: 0.6 to 0.4 given as
    // forward is stored as 0.4 to 0.6 reversed. The comparisons in is_sequential() and merge()
    // rely on this.
    if (start > end) {
        std::swap(start, end);
        reverse = !reverse;
    }
}

// The point at the lower fraction, whatever the direction: a reversed segment is left here, not
// entered. It is computed on the first call and kept.
Point SatinSegment::start_point() const {
    if (!start_point_) start_point_ = point_on(satin->center_line(), start);
    return *start_point_;
}

Point SatinSegment::end_point() const {
    if (!end_point_) end_point_ = point_on(satin->center_line(), end);
    return *end_point_;
}

// Unlike start_point() and end_point(), the line follows the sewing direction, so a running stitch
// made from it runs the way the walk goes.
Geometry SatinSegment::center_line() const {
    Geometry line = satin->center_line().substring(start, end, true);
    return reverse ? line.reverse() : std::move(line);
}

std::shared_ptr<SatinSegment> SatinSegment::reversed() const {
    auto out = std::make_shared<SatinSegment>(satin, start, end, !reverse, original_satin);
    // The cached points belong to the fractions and not to the direction, so they are passed on
    // without being swapped.
    out->start_point_ = start_point_;
    out->end_point_ = end_point_;
    return out;
}

bool SatinSegment::is_sequential(const SatinSegment& next) const {
    if (next.satin != satin || next.reverse != reverse) return false;
    // A reversed run goes down the satin: 0.4 to 0.6 is followed by 0.2 to 0.4, and the shared
    // position is this one's start. The exact comparison works because satin_pieces() computes
    // shared positions with the same division.
    return reverse ? start == next.end : end == next.start;
}

std::shared_ptr<SatinSegment> SatinSegment::merge(const SatinSegment& next) const {
    std::shared_ptr<SatinSegment> out =
        reverse ? std::make_shared<SatinSegment>(satin, next.start, end, true, original_satin)
                : std::make_shared<SatinSegment>(satin, start, next.end, false, original_satin);
    return out;
}

// Cuts the satin down to this segment and returns it as a new column, or null when a cut point
// cannot be found or a cut yields no piece; operations_to_elements() then leaves the segment out.
// A segment from 0 to 1 needs no cut.
std::shared_ptr<SatinColumn> SatinSegment::to_satin() const {
    // Both cuts are placed on the whole satin, so that the second does not move with the
    // first.
    std::optional<PointPair> start_cut, end_cut;
    if (start > 0) {
        start_cut = satin->find_cut_points(SplitPoint(start));
        if (!start_cut) return nullptr;
    }
    if (end < 1) {
        end_cut = satin->find_cut_points(SplitPoint(end));
        if (!end_cut) return nullptr;
    }

    std::shared_ptr<SatinColumn> piece;
    const SatinColumn* current = satin;
    if (start > 0) {
        // The first cut keeps the part after start, the second the part before end.
        piece = current->split(SplitPoint(start), start_cut)[1];
        if (!piece) return nullptr;
        current = piece.get();
    }
    if (end < 1) {
        // The split runs on the old piece before the assignment lets go of it, so current has to
        // be pointed at the new piece straight after.
        piece = current->split(SplitPoint(end), end_cut)[0];
        if (!piece) return nullptr;
        current = piece.get();
    }
    if (reverse) piece = current->reverse();

    // A copy in any case: the original node stays as it is.
    piece = piece ? piece->apply_transform() : satin->apply_transform();
    if (!piece) return nullptr;

    host::Node node = piece->node;
    host::Style style(node.get("style", ""));
    style.set("stroke-width", stroke_width_text(*original_satin));
    style.set("fill", "none");
    node.set("style", style.to_string());

    // The centre walk ends where it began only after an even number of passes.
    const long long repeats = piece->get_int_param("center_walk_underlay_repeats", 2).value_or(2);
    // The new count is even and at least 2: 5 becomes 4, 3 becomes 2, and 1 becomes 2 as well,
    // since 0 would drop the walk.
    if (repeats % 2 != 0) {
        node.set("korvanell:center_walk_underlay_repeats", std::to_string(std::max(repeats - 1, 2LL)));
    }
    // Read afresh, so that nothing read before the changes above is kept.
    return std::make_shared<SatinColumn>(node);
}

// Divides the centre line into equal pieces of at most about one millimetre: 10.2 mm gives 11
// pieces, each 1/11 of the length. The segments point at the satin passed in, so it must stay
// alive as long as they do.
std::vector<std::shared_ptr<SatinSegment>> satin_pieces(const SatinColumn& satin) {
    std::vector<std::shared_ptr<SatinSegment>> out;
    const Geometry& line = satin.center_line();
    if (line.is_null() || line.is_empty()) return out;
    const double length = line.length();
    // Written as a negation so that a length that is not a number is turned away too.
    if (!(length > 0)) return out;
    const auto n = static_cast<std::size_t>(std::ceil(length / PIXELS_PER_MM));
    out.reserve(n);
    // Neighbouring pieces compute their shared position alike, so their ends meet exactly.
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(std::make_shared<SatinSegment>(&satin, static_cast<double>(i) / static_cast<double>(n),
                                                     static_cast<double>(i + 1) / static_cast<double>(n)));
    }
    return out;
}

// ---------------------------------------------------------------- jumps

double JumpStitch::length() const { return std::hypot(end.x - start.x, end.y - start.y); }

// Asks for a trim when more than one millimetre of the jump lies off the two elements it connects.
// A 5 mm jump that runs 4.5 mm over its source leaves 0.5 mm open and gets none.
bool JumpStitch::should_trim() const {
    // The open part cannot be longer than the jump, so a short jump is settled without the
    // geometry work.
    if (length() <= PIXELS_PER_MM) return false;
    Geometry line = Geometry::line_string({start, end});
    // The parts that run along the elements need no cut: the needle stays on the design.
    for (const EmbroideryElement* element : {source_element, destination_element}) {
        if (!element) continue;
        const Geometry shape = element->shape();
        if (shape.is_null() || shape.is_empty()) continue;
        // On a fine grid: rails are kept on one, a hair off the straight line they were drawn on.
        line = line.difference_prec(shape, kOnElementGrid);
    }
    return line.length() > PIXELS_PER_MM;
}

// ---------------------------------------------------------------- running stitches

RunningStitch::RunningStitch(const GeometryView& line, const EmbroideryElement* original_element_)
    : original_element(original_element_), coords_(on_grid(line.coords())) {
    // A line needs two points, so a line that shrank to one point on the grid gets that point
    // twice.
    if (coords_.size() == 1) coords_.push_back(coords_.front());
    read_params();
}

RunningStitch::RunningStitch(const Stroke& stroke) : original_element(&stroke) {
    const Geometry& lines = stroke.as_multi_line_string();
    // Takes the first subpath alone. When the stroke has no lines the coordinates stay empty, and
    // build_auto_satin_graph() skips such a stitch before asking for its ends.
    if (!lines.is_null() && !lines.is_empty()) coords_ = on_grid(lines.geometry_n(0).coords());
    if (coords_.size() == 1) coords_.push_back(coords_.front());
    read_params();
}

// Used for reversed and merged stitches: the parameters are copied from the given stitch, not read
// from the element again. The cached path and reverse start empty, because they would not fit the
// new coordinates.
RunningStitch::RunningStitch(std::vector<Point> coords, const RunningStitch& like)
    : original_element(like.original_element),
      running_stitch_length(like.running_stitch_length),
      min_jump_stitch_length(like.min_jump_stitch_length),
      bean_stitch_repeats(like.bean_stitch_repeats),
      coords_(std::move(coords)) {}

void RunningStitch::read_params() {
    // The first parameter with text wins. The two underlay lengths serve running stitches that
    // come from a satin, so the travel under it can take the satin's own underlay length. With
    // none set, the member keeps its default.
    for (std::string_view name :
         {"running_stitch_length_mm", "center_walk_underlay_stitch_length_mm", "contour_underlay_stitch_length_mm"}) {
        if (auto text = original_element->get_param(name); text && !text->empty()) {
            running_stitch_length = *text;
            break;
        }
    }
    min_jump_stitch_length = original_element->get_param("min_jump_stitch_length_mm");
    bean_stitch_repeats = original_element->get_param("bean_stitch_repeats");
}

// Built on first use, since is_sequential() needs the geometry just for lines whose ends do not
// meet.
const Geometry& RunningStitch::path() const {
    if (path_.is_null()) path_ = Geometry::line_string(coords_);
    return path_;
}

// Kept after the first call, so repeated requests share one object. The reversed stitch holds no
// pointer back to this one, which would keep both alive through each other.
std::shared_ptr<RunningStitch> RunningStitch::reversed() const {
    if (!reversed_) {
        std::vector<Point> coords(coords_.rbegin(), coords_.rend());
        reversed_ = std::shared_ptr<RunningStitch>(new RunningStitch(std::move(coords), *this));
    }
    return reversed_;
}

bool RunningStitch::is_sequential(const RunningStitch& next) const {
    // A merged stitch becomes one path with one set of parameters, so both must come from the same
    // element.
    if (next.original_element != original_element) return false;
    // Out along a stroke and straight back: two passes, not one.
    if (start_point() == next.end_point() && end_point() == next.start_point()) return false;
    if (bean_stitch_repeats != next.bean_stitch_repeats) return false;
    // Steps of a walk meet at their shared node; only lines that do not meet need measuring.
    if (end_point() == next.start_point()) return true;
    return path().distance(next.path()) < kSequentialDistance;
}

// Strings the two coordinate lists together. A shared meeting point is dropped as a duplicate:
// (0,0) (1,0) and (1,0) (2,0) give three points. Where the ends do not meet, the gap becomes a
// straight stretch of the new line. The parameters are those of this stitch.
std::shared_ptr<RunningStitch> RunningStitch::merge(const RunningStitch& next) const {
    std::vector<Point> coords;
    coords.reserve(coords_.size() + next.coords_.size());
    coords.insert(coords.end(), coords_.begin(), coords_.end());
    coords.insert(coords.end(), next.coords_.begin(), next.coords_.end());
    coords.erase(std::unique(coords.begin(), coords.end()), coords.end());
    if (coords.size() == 1) coords.push_back(coords.front());
    return std::shared_ptr<RunningStitch>(new RunningStitch(std::move(coords), *this));
}

// Needs at least one coordinate, because the first is read without a check. The node is not in the
// tree yet: its points are in document coordinates and its stroke width is in document pixels
// until place_stroke_width() converts it.
host::Node RunningStitch::to_element(host::Document& document) const {
    host::Node path = document.create_element(SVG_PATH_TAG);
    std::string d = "M ";
    host::append_path_number(d, coords_.front().x);
    d += ',';
    host::append_path_number(d, coords_.front().y);
    // Straight cubic segments: each handle lies on its own end point.
    for (std::size_t i = 1; i < coords_.size(); ++i) {
        d += " C ";
        for (const Point& p : {coords_[i - 1], coords_[i], coords_[i]}) {
            host::append_path_number(d, p.x);
            d += ',';
            host::append_path_number(d, p.y);
            if (&p != &coords_[i]) d += ' ';
        }
    }
    path.set("d", d);

    host::Style style(original_element->node.get("style", ""));
    style.set("fill", "none");
    style.set("stroke-width", stroke_width_text(*original_element));
    style.set("stroke-dasharray", "1,0.2");
    path.set("style", style.to_string());

    // Settings the source did not have are left off, so the new path does not carry empty
    // attributes.
    if (!running_stitch_length.empty()) path.set("korvanell:running_stitch_length_mm", running_stitch_length);
    if (min_jump_stitch_length) path.set("korvanell:min_jump_stitch_length_mm", *min_jump_stitch_length);
    if (bean_stitch_repeats) path.set("korvanell:bean_stitch_repeats", *bean_stitch_repeats);
    return path;
}

// ---------------------------------------------------------------- graph and walk

namespace {

// Adds a segment as an edge between its two end nodes. Where elements share a node, the one added
// last is recorded on it; a jump from that node later takes it as its source element for
// should_trim(). With the order kept, both directions share one segment, and path_to_operations()
// turns it as needed.
void add_piece(RoutingGraph& graph, const std::shared_ptr<RoutingSegment>& segment, Point start, Point end,
               const EmbroideryElement* element, bool preserve_order) {
    const RouteNode a = route_node(start), b = route_node(end);
    add_route_node(graph, a, start);
    graph.node_data(a).element = element;
    add_route_node(graph, b, end);
    graph.node_data(b).element = element;
    RouteEdgeData data;
    data.element = element;
    data.segment = segment;
    graph.add_edge(a, b, data);
    if (preserve_order) graph.add_edge(b, a, std::move(data));
}

}  // namespace

RoutingGraph build_auto_satin_graph(const std::vector<const EmbroideryElement*>& elements, bool preserve_order) {
    RoutingGraph graph = make_routing_graph(preserve_order);
    for (const EmbroideryElement* element : elements) {
        check_stop_flag();
        if (const auto* satin = dynamic_cast<const SatinColumn*>(element)) {
            for (auto& piece : satin_pieces(*satin)) {
                // Both ends are read before the piece is handed over, because the pointer is empty
                // after the move.
                const Point start = piece->start_point(), end = piece->end_point();
                add_piece(graph, std::move(piece), start, end, element, preserve_order);
            }
        } else if (const auto* stroke = dynamic_cast<const Stroke*>(element)) {
            auto running = std::make_shared<RunningStitch>(*stroke);
            // A stroke without lines has no end points to make nodes from.
            if (running->coords().empty()) continue;
            const Point start = running->start_point(), end = running->end_point();
            add_piece(graph, std::move(running), start, end, element, preserve_order);
        }
    }
    return graph;
}

// First turns the steps into operations one for one, then relabels repeated satin passes. The
// second part needs the full list, since which pass is last is known just from the end.
std::vector<SatinOperation> path_to_operations(const RoutingGraph& graph, const std::vector<RouteStep>& walk) {
    std::vector<SatinOperation> operations;
    operations.reserve(walk.size());
    for (const auto& [from, to] : walk) {
        const RouteEdgeData* data = find_route_edge(graph, from, to);
        const RouteNodeData& from_data = graph.node_data(from);
        if (data && data->segment) {
            if (auto piece = std::dynamic_pointer_cast<SatinSegment>(data->segment)) {
                // The segment's own direction is that of its start node: a step that leaves from
                // there takes it as it is, a step from the other end takes the reverse. The
                // comparison uses graph keys, as the nodes were made from the same points.
                operations.emplace_back(route_node(piece->start_point()) == from ? piece : piece->reversed());
                continue;
            }
            if (auto running = std::dynamic_pointer_cast<RunningStitch>(data->segment)) {
                operations.emplace_back(route_node(running->start_point()) == from ? running : running->reversed());
                continue;
            }
        }
        const RouteNodeData& to_data = graph.node_data(to);
        // Edges without a segment are jumps. They carry the elements recorded on both nodes, so
        // that should_trim() can subtract their shapes.
        operations.emplace_back(JumpStitch{from_data.point, to_data.point, from_data.element, to_data.element});
    }

    // From the end: the last pass over a piece is its satin, every earlier pass runs along
    // its centre line underneath.
    std::set<std::tuple<const SatinColumn*, double, double>> seen;
    for (std::size_t k = operations.size(); k-- > 0;) {
        auto* piece = std::get_if<std::shared_ptr<SatinSegment>>(&operations[k]);
        if (!piece) continue;
        const SatinSegment& p = **piece;
        // The key leaves out the direction, so there and back over a piece count as the same
        // piece. If steps 2 and 5 cover it, step 5 stays satin and step 2 becomes a running
        // stitch.
        if (seen.emplace(p.satin, p.start, p.end).second) continue;
        // The running stitch is complete before the assignment replaces the segment that p refers
        // to. Passing the original satin lets the stitch read that satin's parameters.
        operations[k] = std::make_shared<RunningStitch>(p.center_line(), p.original_satin);
    }
    return operations;
}

// Compares each operation with the last one kept, which may already be a merged one, so runs of
// any length join in one pass: 0 to 0.1, 0.1 to 0.2 and 0.2 to 0.3 become 0 to 0.3. A jump or a
// change of kind ends a run.
std::vector<SatinOperation> collapse_sequential_segments(const std::vector<SatinOperation>& operations) {
    std::vector<SatinOperation> out;
    if (operations.empty()) return out;
    out.push_back(operations.front());
    for (std::size_t k = 1; k < operations.size(); ++k) {
        const SatinOperation& next = operations[k];
        SatinOperation& last = out.back();
        if (auto* a = std::get_if<std::shared_ptr<SatinSegment>>(&last)) {
            if (auto* b = std::get_if<std::shared_ptr<SatinSegment>>(&next); b && (*a)->is_sequential(**b)) {
                last = (*a)->merge(**b);
                continue;
            }
        } else if (auto* a = std::get_if<std::shared_ptr<RunningStitch>>(&last)) {
            if (auto* b = std::get_if<std::shared_ptr<RunningStitch>>(&next); b && (*a)->is_sequential(**b)) {
                last = (*a)->merge(**b);
                continue;
            }
        }
        out.push_back(next);
    }
    return out;
}

// ---------------------------------------------------------------- writing

namespace {

// Nodes, satins, parents and widths run in parallel, with one entry per new node at the same
// index. Trims holds indexes into them.
struct NewElements {
    std::vector<host::Node> nodes;
    std::vector<bool> satins;
    std::vector<host::Node> parents;
    // The stroke width of each new node in document px.
    std::vector<double> widths;
    std::vector<std::size_t> trims;
};

NewElements operations_to_elements(host::Document& document, const std::vector<SatinOperation>& operations, bool trim) {
    NewElements out;
    for (const SatinOperation& operation : operations) {
        if (const auto* piece = std::get_if<std::shared_ptr<SatinSegment>>(&operation)) {
            const std::shared_ptr<SatinColumn> satin = (*piece)->to_satin();
            // Skipped before the first push, so the parallel lists stay aligned.
            if (!satin) continue;
            out.nodes.push_back(satin->node);
            out.satins.push_back(true);
            // Read now, while the original is still in the tree; auto_satin() removes the
            // originals before it uses these parents.
            out.parents.push_back((*piece)->original_satin->node.parent());
            out.widths.push_back((*piece)->original_satin->stroke_width());
        } else if (const auto* running = std::get_if<std::shared_ptr<RunningStitch>>(&operation)) {
            out.nodes.push_back((*running)->to_element(document));
            out.satins.push_back(false);
            out.parents.push_back((*running)->original_element->node.parent());
            // An underpath made from a satin has that satin as its original element and so takes
            // its width.
            out.widths.push_back((*running)->original_element->stroke_width());
        } else if (trim && !out.nodes.empty()) {
            const JumpStitch& jump = std::get<JumpStitch>(operation);
            const std::size_t position = out.nodes.size() - 1;
            if ((out.trims.empty() || out.trims.back() != position) && jump.should_trim()) {
                out.trims.push_back(position);
            }
        }
    }
    return out;
}

void name_elements(host::Document& document, const NewElements& made, bool preserve_order) {
    std::size_t n = 1;
    for (std::size_t i = 0; i < made.nodes.size(); ++i) {
        host::Node node = made.nodes[i];
        const bool satin = made.satins[i];
        node.set_id(generate_unique_id(document, satin ? "autosatin" : "autosatinrun"));
        if (!satin) node.set("korvanell:path_type", "satin-underpath");
        // With the order kept, the parts of a labelled satin carry its label on.
        if (preserve_order && node.has(INKSCAPE_LABEL)) continue;
        node.set_label(numbered(satin ? _("AutoSatin %d") : _("AutoSatin Running Stitch %d"), n));
        ++n;
    }
}

// Wraps the nodes afresh, once their placing, widths and names are final. The order stays that of
// the nodes, so the trim positions still fit.
std::vector<std::shared_ptr<EmbroideryElement>> as_elements(const NewElements& made) {
    std::vector<std::shared_ptr<EmbroideryElement>> out;
    out.reserve(made.nodes.size());
    for (std::size_t i = 0; i < made.nodes.size(); ++i) {
        if (made.satins[i]) {
            out.push_back(std::make_shared<SatinColumn>(made.nodes[i]));
        } else {
            out.push_back(std::make_shared<Stroke>(made.nodes[i]));
        }
    }
    return out;
}

// Positions refer to the incoming list, not to the shortened result. With satin, run, satin and a
// trim at 0, the first satin is trimmed, the run is removed from the document, and the last satin
// gets the closing trim.
std::vector<std::shared_ptr<EmbroideryElement>> add_trims(std::vector<std::shared_ptr<EmbroideryElement>> elements,
                                                          const std::vector<std::size_t>& trims) {
    const std::set<std::size_t> positions(trims.begin(), trims.end());
    std::vector<std::shared_ptr<EmbroideryElement>> out;
    bool just_trimmed = false;
    bool last_trimmed_or_deleted = false;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        auto& element = elements[i];
        // After a cut the thread starts afresh at the next satin: the travel to it is not sewn.
        if (just_trimmed && !is_satin(element.get())) {
            host::Node node = element->node;
            node.remove();
            last_trimmed_or_deleted = true;
            continue;
        }
        if (positions.count(i)) {
            add_commands(*element, {"trim"});
            just_trimmed = true;
            last_trimmed_or_deleted = true;
        } else {
            just_trimmed = false;
            last_trimmed_or_deleted = false;
        }
        out.push_back(std::move(element));
    }
    // Trims the end of the route unless the last kept element already has a trim. If the list
    // ended in removed travel, the element before it was the trimmed one, so no second command is
    // added.
    if (!out.empty() && !last_trimmed_or_deleted) add_commands(*out.back(), {"trim"});
    return out;
}

// A running stitch from the starting point back along the satin's centre line to its
// beginning, put just before the satin.
void route_single_satin(const SatinColumn& satin, Point starting_point, bool keep_originals) {
    const Geometry& center = satin.center_line();
    if (!center.is_null() && !center.is_empty()) {
        // The starting point is moved to the nearest place on the centre line; the stretch from
        // the beginning to there, reversed, is the way back.
        const double distance = center.project(starting_point);
        const Geometry line = center.substring(0, distance).reverse();
        const RunningStitch running(line, &satin);
        // A starting point at the satin's beginning leaves a line without length, and no path is
        // made.
        if (running.coords().size() >= 2 && running.start_point() != running.end_point()) {
            host::Document& document = satin.node.document();
            host::Node path = running.to_element(document);
            const std::string correction = get_correction_transform(satin.node, false);
            if (!correction.empty()) {
                path.set("transform", correction);
                host::apply_transform_to_path(path);
            }
            host::Node parent = satin.node.parent();
            parent.insert(satin.node.index(), path);
            // Must follow the insertion, because the conversion reads the units of the node's
            // parent.
            place_stroke_width(path, satin.stroke_width());
            path.set("korvanell:path_type", "satin-underpath");
        }
    }
    if (!keep_originals) remove_original_elements({&satin}, true);
}

}  // namespace

std::vector<std::shared_ptr<EmbroideryElement>> auto_satin(const std::vector<const EmbroideryElement*>& elements,
                                                           bool preserve_order, std::optional<Point> starting_point,
                                                           std::optional<Point> ending_point, bool trim,
                                                           bool keep_originals, host::Node parent,
                                                           std::optional<std::size_t> index) {
    if (elements.empty()) return {};
    // A single satin with just a start needs no graph. The result list is empty here although a
    // path may have been added to the document.
    if (elements.size() == 1 && starting_point && !ending_point) {
        if (const auto* satin = dynamic_cast<const SatinColumn*>(elements.front())) {
            route_single_satin(*satin, *starting_point, keep_originals);
            return {};
        }
    }

    host::Document& document = elements.front()->node.document();
    if (!parent) {
        const host::Node last = elements.back()->node;
        parent = last.parent();
        // The index belongs to the parent, so without a given parent a given index is replaced:
        // the group goes right after the last element.
        index = last.index() + 1;
    }
    if (!index) index = parent.children().size();

    // Without a piece to route nothing changes.
    RoutingGraph graph = build_auto_satin_graph(elements, preserve_order);
    if (graph.number_of_edges() == 0) return {};

    // The live path effects would redraw the routed shapes from their old outlines.
    for (const EmbroideryElement* element : elements) {
        host::Node node = element->node;
        if (!node.has("inkscape:path-effect")) continue;
        node.remove_attribute("inkscape:path-effect");
        node.remove_attribute("inkscape:original-d");
    }

    // A stroke is one piece, its first subpath: jumps between its subpaths would end at
    // points that no piece holds.
    add_jumps(graph, elements, preserve_order, false);
    const auto ends = get_starting_and_ending_nodes(graph, elements, preserve_order, starting_point, ending_point);
    if (!ends) return {};
    const std::vector<RouteStep> walk = find_path(graph, ends->first, ends->second);

    const std::vector<SatinOperation> operations = collapse_sequential_segments(path_to_operations(graph, walk));
    // The originals must still be in place, since cutting the satins and reading parents and
    // widths go back to them.
    NewElements made = operations_to_elements(document, operations, trim);

    if (!keep_originals) remove_original_elements(elements);

    if (preserve_order && !keep_originals) {
        preserve_original_groups(made.nodes, made.parents, true);
    } else {
        // Removing the originals may have shortened the child list, so the index is clamped: if
        // the last of five sole children was routed with the rest, index 5 becomes 0.
        host::Node group = create_new_group(parent, std::min(*index, parent.children().size()), _("Auto-Route"));
        if (keep_originals && parent == document.root()) group.set("inkscape:groupmode", "layer");
        add_elements_to_group(made.nodes, group);
        apply_transform_recursivley(group);
    }
    // The widths wait until the nodes have their final parents, whose units decide the number that
    // is written.
    for (std::size_t i = 0; i < made.nodes.size(); ++i) place_stroke_width(made.nodes[i], made.widths[i]);

    name_elements(document, made, preserve_order);
    std::vector<std::shared_ptr<EmbroideryElement>> result = as_elements(made);
    // Comes last because it removes entries: until here the list and the trim positions share
    // their indexes.
    if (trim) result = add_trims(std::move(result), made.trims);
    return result;
}

}  // namespace korvanell
