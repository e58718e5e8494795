#pragma once

// Cuts satin columns into pieces: at every subpath of a selected stroke that crosses a rail,
// and at every satin cut point command attached to the satin. The pieces take the satin's
// place, the used cut point commands go, and the selected strokes are deleted.

#include <memory>
#include <string>
#include <vector>

#include "lib/extensions/base.h"
#include "lib/utils/geometry.h"
#include "toolkit/point.h"

namespace korvanell {

class Command;
class SatinColumn;

class CutSatin : public KorvanellExtension {
public:
    // One cut place: a single point (the rails are cut at the stitch pair nearest to it) or
    // one point per rail.
    using CutEntry = std::vector<toolkit::Point>;

    struct Selection {
        std::vector<Geometry> cut_lines;
        std::vector<host::Node> stroke_nodes;
        std::vector<std::shared_ptr<SatinColumn>> satins;
    };

    void effect() override;

    Selection _select_elements() const;
    // The satin's cut entries from the lines, in line order.
    static std::vector<CutEntry> _get_cut_points(const SatinColumn& satin, const std::vector<Geometry>& cut_lines);
    // Cuts each satin and writes its pieces in its place; the pieces written, or the satins
    // when none was cut.
    std::vector<std::shared_ptr<SatinColumn>> _split_satin(const std::vector<std::shared_ptr<SatinColumn>>& satins,
                                                           const std::vector<Geometry>& cut_lines);
    // Writes one piece at `index` of `parent` under the transform, labelled with the counter.
    void insert_satin(SatinColumn& piece, host::Node parent, std::size_t index, const std::string& transform);
    // Places the piece there with a fresh id, its path data in the parent's coordinates.
    host::Node place_piece(SatinColumn& piece, host::Node parent, std::size_t index, const std::string& transform);
    // Deletes the commands' symbols: the whole command group where there is one.
    static void _remove_commands(const std::vector<Command>& commands);

private:
    int piece_counter_ = 0;
    std::string id_prefix_;
    // The satin's label, or its id when it has none: the pieces' labels begin with it.
    std::string label_base_;
};

}  // namespace korvanell
