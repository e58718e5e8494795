#pragma once

// What the multicolour satin designer does to the document, without any window: the settings
// record kept on every output group, the preparation of the chosen satins (re-editing earlier
// output, fixing rail directions), the band rule that turns the colour rows into coloured
// copies of a satin, and the arithmetic of the colour page (equal widths, total width).
//
// A multicolour satin is one group per source satin holding one copy of the satin per colour.
// Across the column, from its second rail (0 %) towards its first (100 %), copy i covers the
// band p .. p + w of its row; the random width lets it reach into the margins it shares with
// its neighbours, so that neighbouring colours blend there. Odd copies swap their rails, so
// their two-sided values are written the other way round.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/document.h"
#include "lib/utils/dotdict.h"

namespace korvanell {
class SatinColumn;
}

namespace korvanell::gui {

// The plain attribute that marks a satin taken back out of an output group while the designer
// is open.
inline constexpr std::string_view IS_REEDIT = "is-reedit";

// One colour row: the colour as "#" and six hex digits, its width and the margin to the next
// colour, both in percent of the column width.
struct ColorEntry {
    std::string value;
    double width = 0;
    double margin_right = 0;

    bool operator==(const ColorEntry&) const = default;
};

// What one rebuild of the copies needs; the GUI thread hands a copy of it to every render.
struct BandInputs {
    double overflow_left = 0;
    double overflow_right = 0;
    double pull_compensation = 0;  // mm
    std::string seed;
    bool adjust_underlay_per_color = false;
    std::vector<ColorEntry> colors;
};

// The settings record with the designer's defaults, in the order it is stored.
DotDict default_multicolor_settings();

// The colour entries of a settings record. A `colors` that is missing, not a list, or holds
// anything but objects counts as no colours; a missing or unreadable field of an entry reads
// as black, 0 and 0.
std::vector<ColorEntry> colors_of(const DotDict& settings);

// The settings stored with the first of the satins whose parent carries them, laid over the
// defaults, with `colors` rewritten as plain entries. Stored text that is not a JSON object is
// skipped and the next satin is tried; without any, the defaults.
DotDict load_settings(const std::vector<std::shared_ptr<SatinColumn>>& satins);

// Writes the general values and the rows into the record (other keys stay as they are) and
// the record as JSON on every group.
void save_settings(DotDict& settings, bool equidistance, double monochrome_width, const BandInputs& inputs,
                   const std::vector<host::Node>& groups);

// Fixes the rail directions that `reverse_rails` asks for in the path data itself and sets
// `reverse_rails` to "none", so that the copies and a later re-edit keep the rails aligned.
// A path of a single subpath is left entirely unchanged.
void _apply_reverse_rail_option(const SatinColumn& satin);

// The source satins of the chosen ones, in their order: a satin of an earlier output group
// stands for the group (its first copy is moved out in the group's place and marked with
// IS_REEDIT; the group is deleted), every other satin for itself after the rail step.
std::vector<host::Node> _prepare_elements(const std::vector<std::shared_ptr<SatinColumn>>& satins);

// The attributes of one copy (qualified name and text), in the order they are written, for
// copy `index` of `count` at band position `p` with the margin `q` shared with the previous
// colour.
struct CopyAttributes {
    std::string color;
    std::vector<std::pair<std::string, std::string>> set;
    bool underlay_off = false;  // the three underlay switches become "False"
};
std::vector<CopyAttributes> band_rule(const BandInputs& inputs);

// The output of the last rebuild: one group per source, and the copies in group and row order.
struct MulticolorOutput {
    std::vector<host::Node> groups;
    std::vector<host::Node> copies;
};

// Deletes the previous output and writes a new group of coloured copies right after every
// source. Checks the worker's stop flag once per source.
void update_satin_elements(const std::vector<host::Node>& sources, const BandInputs& inputs, MulticolorOutput& output);

// The equidistance rule for `count` rows at the monochrome width: every row's width and right
// margin, and the largest monochrome width that still fits.
struct EquidistantLayout {
    double width = 0;
    double margin_right = 0;
    double max_width = 100;
};
EquidistantLayout equidistant_layout(std::size_t count, double monochrome_width);

// The sum of the rows' widths and margins without the last row's margin, to two decimals; 0
// without rows.
double get_total_width(const std::vector<std::pair<double, double>>& widths_and_margins);

// "Total width: {width}%", and whether it is shown in red (above 100).
std::pair<std::string, bool> total_width_label(double total);

}  // namespace korvanell::gui
