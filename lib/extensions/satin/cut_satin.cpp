/*
 * Collects the selected satins and strokes, turns stroke crossings and cut point commands into cut
 * places, and splits each satin from its far end towards its start. For each satin, _split_satin()
 * first sets the id prefix, label base and piece counter, which insert_satin() and place_piece()
 * then use, so those two depend on that setup. The original satin stays in the document until its
 * commands have been copied to the pieces. The strokes are removed last.
 */
#include "lib/extensions/satin/cut_satin.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "host/shapes.h"
#include "lib/commands.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/svg/svg.h"
#include "lib/svg/tags.h"

namespace korvanell {

using geos::GeomType;

namespace {

constexpr std::string_view CUT_POINT = "satin_cut_point";

}  // namespace

CutSatin::Selection CutSatin::_select_elements() const {
    Selection selection;
    std::unordered_set<host::Node> strokes;
    for (const auto& element : elements) {
        if (element->name() == SatinColumn::NAME) {
            selection.satins.push_back(std::static_pointer_cast<SatinColumn>(element));
        } else if (element->name() == Stroke::NAME) {
            const auto& stroke = static_cast<const Stroke&>(*element);
            for (const GeometryView& line : stroke.as_multi_line_string().parts()) {
                if (!line.is_empty()) selection.cut_lines.push_back(line.clone());
            }
            // Several elements may share one node; the set lists it once, so effect() removes it
            // once, while the lines of every such element are still used.
            if (strokes.insert(stroke.node).second) selection.stroke_nodes.push_back(stroke.node);
        }
    }
    return selection;
}

std::vector<CutSatin::CutEntry> CutSatin::_get_cut_points(const SatinColumn& satin,
                                                          const std::vector<Geometry>& cut_lines) {
    std::vector<CutEntry> entries;
    const std::vector<Geometry>& rails = satin.line_string_rails();
    // A cut needs exactly two rails; any other satin gets no entries.
    if (rails.size() != 2) return entries;
    for (const Geometry& line : cut_lines) {
        CutEntry entry;
        for (const Geometry& rail : rails) {
            const Geometry crossing = line.intersection(rail);
            // Only a single crossing point counts. A line that crosses the first rail once and the
            // second twice yields one point, because the double crossing is not of type Point.
            if (!crossing.is_empty() && crossing.type() == GeomType::Point) entry.push_back(crossing.coords().front());
        }
        if (!entry.empty()) entries.push_back(std::move(entry));
    }
    return entries;
}

host::Node CutSatin::place_piece(SatinColumn& piece, host::Node parent, std::size_t index,
                                 const std::string& transform) {
    host::Node node = piece.node;
    // Each piece is a copy of the satin's node; a fresh id keeps ids unique.
    node.set_id(generate_unique_id(*document, id_prefix_));
    node.set_transform(host::parse_transform(transform));
    // Bakes the transform into the path data, so that later cuts read the piece in its parent's
    // coordinates.
    if (node.has("transform")) host::apply_transform_to_path(node);
    return parent.insert(index, node);
}

void CutSatin::insert_satin(SatinColumn& piece, host::Node parent, std::size_t index, const std::string& transform) {
    host::Node(piece.node).set_label(label_base_ + " " + std::to_string(piece_counter_++));
    place_piece(piece, parent, index, transform);
}

void CutSatin::_remove_commands(const std::vector<Command>& commands) {
    for (const Command& command : commands) {
        host::Node group = command.use.parent();
        // Removing the group takes everything inside it along; without such a group, the symbol
        // and its connector are removed one by one.
        if (group && group.has_tag(SVG_GROUP_TAG) && group.id().value_or("").starts_with("command_group")) {
            group.remove();
        } else {
            host::Node use = command.use, connector = command.connector;
            use.remove();
            connector.remove();
        }
    }
}

std::vector<std::shared_ptr<SatinColumn>> CutSatin::_split_satin(
    const std::vector<std::shared_ptr<SatinColumn>>& satins, const std::vector<Geometry>& cut_lines) {
    std::vector<std::shared_ptr<SatinColumn>> pieces;
    for (const auto& satin : satins) {
        host::Node node = satin->node;
        host::Node parent = node.parent();
        if (!parent) continue;
        const std::vector<Geometry>& rails = satin->line_string_rails();
        if (rails.size() != 2) continue;

        std::vector<CutEntry> entries = _get_cut_points(*satin, cut_lines);
        const std::vector<Command> cut_commands = satin->get_commands(CUT_POINT);
        for (const Command& command : cut_commands) entries.push_back({command.target_point});
        if (entries.empty()) continue;
        // Farthest first: each cut takes the tail off and the front is cut further.
        std::vector<double> along(entries.size());
        // Every entry has at least one point, so front() is valid. Even a point found on the
        // second rail is measured along the first, which gives all cuts one common scale.
        for (std::size_t i = 0; i < entries.size(); ++i) along[i] = rails[0].project(entries[i].front());
        std::vector<std::size_t> order(entries.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return along[a] > along[b]; });

        const std::size_t index = node.index();
        const std::string correction = get_correction_transform(node);
        id_prefix_ = node.ensure_id("path") + "_";
        // The fallback is evaluated even when there is a label, so ensure_id() must have run
        // before this line.
        label_base_ = node.label().value_or(*node.id());
        piece_counter_ = 0;
        std::vector<std::shared_ptr<SatinColumn>> written;
        // The part still to be cut lies in the document at the satin's place while it is cut
        // further, so that it reads its geometry as any satin there does.
        std::shared_ptr<SatinColumn> front = satin;
        // With cuts at 30 and 10 on a rail of length 50, the first round writes 30 to 50 as piece
        // 0 and keeps 0 to 30. The second writes 10 to 30 as piece 1, and 0 to 10 becomes piece 2
        // after the loop.
        for (std::size_t i : order) {
            const CutEntry& entry = entries[i];
            std::array<std::shared_ptr<SatinColumn>, 2> parts =
                entry.size() == 1 ? front->split(entry[0]) : front->split(entry[0], PointPair{entry[0], entry[1]});
            // A part shorter than a stitch: this cut is left out.
            if (!parts[0] || !parts[1]) continue;
            // Inserting each tail, and then the new front, at the same index leaves the pieces in
            // order along the satin.
            insert_satin(*parts[1], parent, index, correction);
            written.push_back(parts[1]);
            // The original satin is spared here because its commands are still needed below.
            if (front != satin) host::Node(front->node).remove();
            front = std::make_shared<SatinColumn>(place_piece(*parts[0], parent, index, correction));
        }
        // When every cut was left out, the satin and its cut point commands stay.
        if (written.empty()) continue;
        host::Node(front->node).set_label(label_base_ + " " + std::to_string(piece_counter_++));
        written.push_back(front);

        // The satin's other commands now belong to every piece.
        std::vector<Command> moved;
        for (const Command& command : satin->commands()) {
            if (command.command == CUT_POINT) continue;
            try {
                // Copies are made while the original is still in the document; only a command
                // copied to all pieces is listed for removal.
                for (const auto& piece : written) command.clone(piece->node);
                moved.push_back(command);
            } catch (const std::logic_error&) {
                // A connector outside its command group cannot be copied; it stays with
                // the satin's id.
            }
        }
        node.remove();
        _remove_commands(cut_commands);
        _remove_commands(moved);
        pieces.insert(pieces.end(), written.begin(), written.end());
    }
    // The input is returned only if no satin at all was cut; otherwise uncut satins are missing
    // from the result.
    return pieces.empty() ? satins : pieces;
}

void CutSatin::effect() {
    if (!get_elements()) return;
    const bool any_satin = std::any_of(elements.begin(), elements.end(),
                                       [](const auto& element) { return element->name() == SatinColumn::NAME; });
    if (document->selection().empty() || !any_satin) {
        host::errormsg(_("Please select one or more satin columns to cut."));
        return;
    }
    Selection selection = _select_elements();
    _split_satin(selection.satins, selection.cut_lines);
    // Strokes go even if they crossed no rail, and only after the cutting is finished.
    for (host::Node stroke : selection.stroke_nodes) stroke.remove();
}

}  // namespace korvanell
