/*
 * Bridges jumps between consecutive elements with running stitch, drawn into the neighboring paths
 * or as a new path. effect() embroiders the elements in order and carries the last stitch group
 * along, so that connect() gets the last stitch before a jump and the first one after it.
 * connect() checks the length and lets merge() try first; write_connector() runs only if neither
 * path took the line. With merge_subpaths on, split_subpaths() has to run before that walk,
 * because it replaces both nodes and elements.
 */
#include "lib/extensions/stroke/jump_to_stroke.h"

#include <cmath>
#include <unordered_map>
#include <utility>

#include "host/transform.h"
#include "lib/classification/nodes.h"
#include "lib/command_index.h"
#include "lib/elements/clone.h"
#include "lib/elements/stroke.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/svg/svg.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

// A path element the editor draws as it stands: no shape tool or path effect owns its data.
bool is_plain_path(const host::Node& node) {
    return node.has_tag("svg:path") && !node.has("sodipodi:type") && !node.has("inkscape:path-effect");
}

host::Node nearest_group(const host::Node& node) {
    for (host::Node n = node.parent(); n; n = n.parent())
        if (n.has_tag("svg:g")) return n;
    return {};
}

host::Node nearest_layer(const host::Node& node) {
    for (host::Node n = node.parent(); n; n = n.parent())
        if (n.is_layer()) return n;
    return {};
}

// The map from document coordinates into the node's own (its transform included).
host::Transform into_node(const host::Node& node) {
    return host::parse_transform(get_correction_transform(node, true));
}

// Drops the first command so that the rest goes on from the end of the path it is appended to: M 0
// 0 L 5 0 leaves L 5 0. The rest must be absolute, as relative coordinates would shift with the
// new starting point.
host::Path without_initial_move(const host::Path& path) {
    host::Path out;
    const auto& commands = path.commands();
    for (std::size_t i = commands.empty() ? 0 : 1; i < commands.size(); ++i) out.append(commands[i]);
    return out;
}

host::Path straight_line(toolkit::Point start, toolkit::Point end) {
    return host::Path(std::vector<host::PathCommand>{host::PathCommand('M', {start.x, start.y}),
                                                     host::PathCommand('L', {end.x, end.y})});
}

// The element's own paint comes first; if it is missing or not a plain color, the thread color of
// the stitch group is used, and black if the group has none.
std::string paint_text(const EmbroideryElement& element, const StitchGroup& group) {
    if (const auto paint = element.color(); paint && paint->is_color()) return paint->color->to_string();
    return group.color ? group.color->to_hex_str() : std::string("#000000");
}

}  // namespace

// Makes the path absolute and open, so that a line appended later continues its last subpath;
// after a close command SVG would begin a new one. M 0 0 L 10 0 L 10 10 Z becomes M 0 0 L 10 0 L
// 10 10 L 0 0. A path already back at its start gets no extra line of zero length.
host::Path prepare_path_for_merge(const host::Path& path) {
    host::Path absolute = path.to_absolute();
    if (!absolute.is_closed()) return absolute;
    const std::vector<host::Point> ends = absolute.end_points();
    // The start of the subpath that the close command ends.
    host::Point subpath_start = ends.empty() ? host::Point() : ends.back();
    host::Path out;
    for (std::size_t i = 0; i + 1 < absolute.size(); ++i) out.append(absolute[i]);
    const std::vector<host::Point> kept = out.end_points();
    if (!kept.empty() && kept.back() != subpath_start)
        out.append(host::PathCommand('L', {subpath_start.x, subpath_start.y}));
    return out;
}

JumpToStroke::JumpToStroke() {
    // The jump lengths are in millimetres; connect() converts them to pixels before comparing them
    // with stitch positions.
    arg_parser.add_option("minimum-jump-length", host::OptionType::Float, 3.0,
                          {.label = "Minimum jump length (mm)",
                           .description = "Jumps up to this length are left alone. 0: the minimum jump length of "
                                          "the element before, else the document's collapse length.",
                           .min = 0,
                           .max = 1000,
                           .precision = 2});
    arg_parser.add_alias('i', "minimum-jump-length");
    arg_parser.add_option("maximum-jump-length", host::OptionType::Float, 0.0,
                          {.label = "Maximum jump length (mm)",
                           .description = "Jumps of this length or longer are left alone. 0: no maximum.",
                           .min = 0,
                           .max = 1000,
                           .precision = 2});
    arg_parser.add_alias('a', "maximum-jump-length");
    arg_parser.add_option("connect", host::OptionType::String, std::string("all"),
                          {.label = "Connect",
                           .choices = {{"all", "All consecutive elements"},
                                       {"layer", "Only within a layer"},
                                       {"group", "Only within a group"}}});
    arg_parser.add_option("exclude-trim", host::OptionType::Bool, true,
                          {.label = "Not after trims",
                           .description = "No connection after an element with a trim command or trim after."});
    arg_parser.add_option("exclude-stop", host::OptionType::Bool, true,
                          {.label = "Not after stops",
                           .description = "No connection after an element with a stop command or stop after."});
    arg_parser.add_option("exclude-force-lock-stitch", host::OptionType::Bool, true,
                          {.label = "Not after forced lock stitches",
                           .description = "No connection after an element that forces lock stitches."});
    arg_parser.add_option("merge", host::OptionType::Bool, false,
                          {.label = "Merge", .description = "Joins connections into mergeable neighboring paths."});
    arg_parser.add_alias('m', "merge");
    // Has three effects: split_subpaths() runs, effect() looks at all stitch groups of an element
    // instead of the first, and is_mergeable() accepts pairs whose ids were not selected even with
    // merge off.
    arg_parser.add_option("merge_subpaths", host::OptionType::Bool, false,
                          {.label = "Merge subpaths",
                           .description = "Cuts strokes of several subpaths into one path each first and joins "
                                          "them back with their connections."});
    arg_parser.add_option("stitch-length", host::OptionType::Float, 2.5,
                          {.label = "Running stitch length (mm)",
                           .description = "Of the new connecting paths.",
                           .min = 0.1,
                           .max = 100,
                           .precision = 2});
    arg_parser.add_alias('l', "stitch-length");
    arg_parser.add_option("tolerance", host::OptionType::Float, 2.0,
                          {.label = "Running stitch tolerance (mm)",
                           .description = "Of the new connecting paths.",
                           .min = 0.01,
                           .max = 100,
                           .precision = 2});
    arg_parser.add_alias('t', "tolerance");
    // The tab of the command's dialog; it changes nothing.
    arg_parser.add_option("tab", host::OptionType::String, std::string());
}

void JumpToStroke::effect() {
    if (!get_elements()) return;
    collapse_len_px_ = get_korvanell_metadata().number("collapse_len_mm").value_or(3.0) * PIXELS_PER_MM;
    // The ids are taken before split_subpaths(), which gives the cut pieces new ones;
    // is_mergeable() relies on the pieces not being in this set.
    for (const host::Node& node : document->selection())
        if (const auto id = node.id()) selected_ids_.insert(*id);
    const bool merge_subpaths = options.get_bool("merge_subpaths");
    if (merge_subpaths) split_subpaths();

    const std::string& connect_mode = options.get_str("connect");
    const bool exclude_trim = options.get_bool("exclude-trim");
    const bool exclude_stop = options.get_bool("exclude-stop");
    const bool exclude_lock = options.get_bool("exclude-force-lock-stitch");

    EmbroideryElement* last_element = nullptr;
    host::Node last_layer, last_group;
    std::optional<StitchGroup> last_stitch_group;

    for (std::size_t i = 0; i < elements.size(); ++i) {
        EmbroideryElement& element = *elements[i];
        const host::Node group = nearest_group(element.node);
        const host::Node layer = nearest_layer(element.node);
        const EmbroideryElement* next = i + 1 < elements.size() ? elements[i + 1].get() : nullptr;
        std::vector<StitchGroup> stitch_groups;
        {
            // The stitches are made before connect() can rewrite this element's path data, and the
            // index scope closes before the document changes.
            const CommandIndexScope command_index(document.get());
            stitch_groups = element.embroider(last_stitch_group ? &*last_stitch_group : nullptr, next);
        }
        // The walk takes the front and back stitch of the groups, which an empty group does not
        // have.
        std::erase_if(stitch_groups, [](const StitchGroup& g) { return g.stitches.empty(); });

        const bool excluded = stitch_groups.empty() || !last_element ||
                              (connect_mode == "layer" && layer != last_layer) ||
                              (connect_mode == "group" && group != last_group) ||
                              (exclude_trim && (last_element->has_command("trim") || last_element->trim_after())) ||
                              (exclude_stop && (last_element->has_command("stop") || last_element->stop_after())) ||
                              (exclude_lock && last_element->force_lock_stitches());
        if (excluded) {
            if (!stitch_groups.empty()) last_stitch_group = stitch_groups.back();
        } else {
            // Without cut subpaths the element counts as one piece: the jump into its first
            // group, and afterwards its last group leads on.
            const std::size_t looked_at = merge_subpaths ? stitch_groups.size() : 1;
            for (std::size_t g = 0; g < looked_at; ++g) {
                const StitchGroup& current = stitch_groups[g];
                // A connection needs the same thread color on both sides; at a color change the
                // jump stays.
                if (last_stitch_group && last_stitch_group->color == current.color)
                    connect(*last_element, element, last_stitch_group->stitches.back(), current.stitches.front(),
                            current);
                last_stitch_group = merge_subpaths ? current : stitch_groups.back();
            }
        }
        last_layer = layer;
        last_group = group;
        last_element = &element;
    }
}

// Replaces each eligible stroke of two or more subpaths by one stroke per subpath, in the document
// and in elements alike, so that the walk meets the jumps between subpaths as jumps between
// elements.
void JumpToStroke::split_subpaths() {
    std::vector<ElementPtr> out;
    out.reserve(elements.size());
    // A node that is more than a stroke (a fill too) keeps its subpaths together: cutting it
    // would cut the fill's holes out of its area.
    std::unordered_map<host::Node, int> elements_of_node;
    for (const ElementPtr& element : elements) ++elements_of_node[element->node];
    for (ElementPtr& element : elements) {
        const auto* stroke = dynamic_cast<const Stroke*>(element.get());
        host::Node node = element->node;
        if (!stroke || element->name() != Stroke::NAME || !is_plain_path(node) || elements_of_node[node] != 1 ||
            stroke->stroke_method() == "ripple_stitch") {
            out.push_back(std::move(element));
            continue;
        }
        const std::vector<host::Path> subpaths = host::Path(node.get("d", "")).break_apart();
        if (subpaths.size() < 2) {
            out.push_back(std::move(element));
            continue;
        }
        host::Node parent = node.parent();
        // With three subpaths and index 4, the copies go to 4, 5 and 6 and push the original to 7,
        // from where it is removed at the end.
        const std::size_t index = node.index();
        const std::string prefix = node.id().value_or("path") + "_";
        for (std::size_t s = 0; s < subpaths.size(); ++s) {
            host::Node copy = node.copy(false);
            copy.remove_attribute("id");
            copy.set("d", subpaths[s].to_string());
            // The copies go in subpath order, so that those not joined later keep the order
            // in which the subpaths were sewn.
            parent.insert(index + s, copy);
            copy.set_id(generate_unique_id(*document, prefix));
            out.push_back(std::make_shared<Stroke>(copy));
        }
        node.remove();
    }
    elements = std::move(out);
}

void JumpToStroke::connect(EmbroideryElement& last, EmbroideryElement& element, toolkit::Point start,
                           toolkit::Point end, const StitchGroup& group) {
    // The new path goes right before the element. If the element is its parent's first child, the
    // path goes before the parent instead: for a group at index 2 that is index 2 in the
    // grandparent. A parent without a parent of its own keeps index 0.
    Place place{element.node.parent(), element.node.index()};
    if (place.index == 0 && place.parent.parent()) place = {place.parent.parent(), place.parent.index()};

    double minimum = options.get_float("minimum-jump-length") * PIXELS_PER_MM;
    if (minimum == 0) minimum = last.min_jump_stitch_length().value_or(collapse_len_px_);
    const double maximum = options.get_float("maximum-jump-length") * PIXELS_PER_MM;
    const double distance = (end - start).length();
    // Both limits are exclusive: with 3 and 10 mm, a jump of 3 or of 10 mm stays and one of 5 mm
    // is bridged.
    if (distance <= minimum || (maximum > 0 && distance >= maximum)) return;

    if (merge(last, element, start, end)) return;
    write_connector(paint_text(element, group), place, start, end);
}

// The path has no transform of its own, so both ends are mapped into the parent's coordinates
// before they are written.
void JumpToStroke::write_connector(const std::string& color, const Place& place, toolkit::Point start,
                                   toolkit::Point end) {
    const host::Transform into_parent = into_node(place.parent);
    host::Node path = document->create_element(SVG_PATH_TAG);
    path.set("d", straight_line(into_parent.apply(start), into_parent.apply(end)).to_string());
    // A hairline of one px on the page, in the units of the parent it goes into.
    path.set("style", "stroke:" + color + ";stroke-width:" + toolkit::shortest_text(px_to_user_units(place.parent, 1)) +
                          ";fill:none;");
    path.set_label(_("Running Stitch"));
    path.set(KORVANELL_ATTRIBS.at("running_stitch_length_mm"),
             toolkit::shortest_text(options.get_float("stitch-length")));
    path.set(KORVANELL_ATTRIBS.at("running_stitch_tolerance_mm"),
             toolkit::shortest_text(options.get_float("tolerance")));
    host::Node parent = place.parent;
    parent.insert(place.index, path);
    path.set_id(generate_unique_id(*document, "path"));
}

// Returns true if at least one path took the connection. If only last can, the line is added to
// its end; if only element can, it goes before its start. If both can, everything ends up in
// element, whose style and settings then hold for the whole: without transforms, M 0 0 L 10 0 and
// M 30 0 L 40 0 become M 0 0 L 10 0 L 30 0 L 40 0.
bool JumpToStroke::merge(EmbroideryElement& last, EmbroideryElement& element, toolkit::Point start,
                         toolkit::Point end) {
    std::optional<host::Path> at_hand;  // in document coordinates
    const bool merge_last = is_mergeable(last, element);
    if (merge_last) {
        const host::Transform into_last = into_node(last.node);
        host::Path combined = prepare_path_for_merge(host::Path(last.node.get("d", "")));
        combined.append(without_initial_move(straight_line(start, end).transform(into_last)));
        last.node.set("d", combined.to_string());
        // The two nodes can have different transforms, so the joined path goes back to document
        // coordinates before it is mapped into element's.
        const auto back = into_last.inverted();
        at_hand = back ? combined.transform(*back) : combined;
    }
    if (is_mergeable(element, last)) {
        const host::Transform into_element = into_node(element.node);
        host::Path combined = (at_hand ? *at_hand : straight_line(start, end)).transform(into_element);
        combined.append(without_initial_move(prepare_path_for_merge(host::Path(element.node.get("d", "")))));
        element.node.set("d", combined.to_string());
        // Element now holds last's path, so last's node has to go or it would be sewn twice. A
        // parent emptied by this goes too, except the root. In a chain of three pieces only the
        // third node remains.
        if (merge_last) {
            host::Node parent = last.node.parent();
            last.node.remove();
            if (parent && parent.children().empty() && parent.parent()) parent.remove();
        }
        return true;
    }
    return merge_last;
}

// Asks whether a's path may take a connection to or from b, so merge() calls it once each way. The
// sides differ: a must be a plain stroke path, while b may be of another kind but not a clone. A
// node that an earlier merge removed is no longer attached and is refused.
bool JumpToStroke::is_mergeable(const EmbroideryElement& a, const EmbroideryElement& b) const {
    if (a.name() != Stroke::NAME || b.name() == Clone::NAME) return false;
    // Only path data can take the connection; a shape of another kind would lose it.
    if (!is_plain_path(a.node) || !a.node.is_attached() || !b.node.is_attached()) return false;
    if (options.get_bool("merge_subpaths")) {
        const auto a_id = a.id(), b_id = b.id();
        // Two pieces cut by split_subpaths() pass here, since neither id was selected; such a pair
        // joins without a look at the merge option or the stroke methods.
        if (!(a_id && selected_ids_.contains(*a_id)) && !(b_id && selected_ids_.contains(*b_id))) return true;
    }
    if (!options.get_bool("merge")) return false;
    const auto a_method = a.get_param("stroke_method");
    // Two ripple stitches have equal methods, so it takes the second test to keep them apart.
    return a_method == b.get_param("stroke_method") && a_method != "ripple_stitch";
}

}  // namespace korvanell
