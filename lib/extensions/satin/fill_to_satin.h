#pragma once

// Turns filled shapes into satin columns. The user draws strokes across a fill: a stroke that
// crosses the outline twice is a rung, which gives the stitch direction and cuts the outline
// into the pieces that become the rails; a stroke entirely inside the fill is a bridge, which
// joins two rungs into a column piece where the outline offers no matching pair of pieces
// between them (at a junction of several columns). One satin column is written per chain of
// connected column pieces.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/extensions/base.h"
#include "lib/utils/geometry.h"

namespace korvanell {

class FillStitch;

// The lines of one satin column: its two rails, then its rungs (document px).
struct SatinGeoms {
    std::vector<Geometry> rails;
    std::vector<Geometry> rungs;
};

// The geometry work for one polygon of one fill.
class FillElementToSatin {
public:
    struct Settings {
        bool skip_end_section = false;
    };
    // A pair of rail pieces that form one piece of a column.
    struct Segment {
        Geometry first;
        Geometry second;
    };

    // `fill_shape`: the fill's whole shape; `linestrings`: the polygon's rings as lines (only
    // those longer than 1); `selected_rungs`: every selected stroke line, in selection order.
    FillElementToSatin(Settings settings, const GeometryView& fill_shape, std::vector<Geometry> linestrings,
                       const std::vector<Geometry>& selected_rungs);

    // The satins of this polygon, possibly none.
    std::vector<SatinGeoms> convert_to_satin();

    // ---- state, readable for inspection ------------------------------------------------
    std::vector<Geometry> rungs;                         // full rungs first, then half rungs
    std::vector<std::vector<Point>> rung_intersections;  // outline crossings, per rung
    std::vector<std::size_t> half_rungs;                 // indices into `rungs`
    std::vector<Geometry> bridges;
    std::vector<Geometry> line_sections;
    std::vector<std::vector<std::size_t>> section_rungs;
    std::vector<std::vector<std::size_t>> rung_sections;
    std::map<std::size_t, std::vector<std::size_t>> bridged_rungs;  // bridge -> rungs it crosses
    std::vector<Segment> segments;
    std::map<std::size_t, std::vector<std::size_t>> rung_segments;  // rung -> segments it borders
    std::vector<std::size_t> rung_order;                            // rungs in the order they first received a segment

    void _validate_rungs(const std::vector<Geometry>& selected_rungs);
    void _validate_bridges(std::vector<Geometry> candidates);
    void _generate_line_sections();
    void _define_relations();
    void _get_segments();
    std::optional<Segment> _get_bridged_segment(std::size_t a, std::size_t b) const;
    // Chains of connected segments: for each, its segments and its rungs.
    struct Chain {
        std::vector<std::size_t> segments;
        std::vector<std::size_t> rungs;
    };
    std::vector<Chain> _get_satin_geoms();
    void _find_connected(std::size_t rung, Chain& chain, std::vector<bool>& visited,
                         const std::vector<bool>& connecting);
    std::optional<SatinGeoms> _combined_segments_to_satin_geoms(const Chain& chain) const;

private:
    void record_segment(Segment segment, std::initializer_list<std::size_t> rung_indices);

    Settings settings_;
    Geometry fill_shape_;
    std::vector<Geometry> linestrings_;
    Geometry outline_;
};

class FillToSatin : public KorvanellExtension {
public:
    FillToSatin();
    void effect() override;

    // Shows the message in the message window with a link to the documentation and waits until
    // the user closes it; without a display the text goes to standard error.
    static void print_error(const std::string& message = default_message());
    static std::string default_message();

    // "- " and the node's label and id, one per line; more than 15 entries are cut to 14 and "...".
    static std::string element_list(const std::vector<host::Node>& nodes);

    // Writes the satins of one polygon after the fill node.
    void _insert_satins(const FillStitch& fill, const std::vector<SatinGeoms>& satins);
    // Keeps the polygons that no rung crosses as a copy of the fill, before the fill node.
    void _insert_unused_subpaths(const FillStitch& fill, const std::vector<Geometry>& unused);
    void _remove_originals();

    int satin_index = 0;

private:
    std::vector<const FillStitch*> set_aside_;
    std::vector<std::pair<host::Node, std::string>> id_keepers_;  // copies that take the fill's id
};

}  // namespace korvanell
