/*
 * Cuts the selected strokes into runs of segments by direction, a separate set of runs for each
 * needle. effect() reads the sectors from the options the constructor declares, then walks each
 * subpath, where every sector collects the points of the segments it covers. write_run() turns a
 * finished run into a path and keeps it in runs_, still outside the document. Once all strokes are
 * walked, effect() orders runs_, inserts the paths under a new group and removes the strokes
 * unless they are to be kept.
 */
#include "lib/extensions/stroke/cutwork_segmentation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/style.h"
#include "lib/elements/stroke.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/threads/color.h"
#include "toolkit/number_text.h"
#include "toolkit/text.h"

namespace korvanell {

// A range such as 158 to 23 wraps, so 170 matches its upper part and 10 its lower one. A start
// just one above the end, such as 24 to 23, takes the first branch and matches nothing; the
// wrapping test would accept every direction.
bool CutworkSector::contains(long long direction) const {
    if (start <= end + 1) return start <= direction && direction <= end;
    return (start <= direction && direction <= 180) || (0 <= direction && direction <= end);
}

CutworkSegmentation::CutworkSegmentation() {
    // The letter prefixes the option names (a_start, a_end, a_color); effect() builds the same
    // names again to read them.
    struct NeedleDefaults {
        char letter;
        long long start, end;
        const char* color;
    };
    // Neighboring ranges can share degrees: 112 and 113 belong to both a and d, 22 and 23 to both
    // b and c, and a segment in such a direction goes into a run of each needle.
    static constexpr NeedleDefaults defaults[] = {{'a', 112, 157, "#990000"},
                                                  {'b', 158, 23, "#E5A50A"},
                                                  {'c', 22, 68, "#009900"},
                                                  {'d', 67, 113, "#000099"}};
    // Two options stand above the pages; each needle has a page of its own.
    arg_parser.add_option("sort_by_color", host::OptionType::Bool, true,
                          {.label = "Sort by color", .description = "One sub-group per needle."});
    arg_parser.add_option("keep_original", host::OptionType::Bool, false,
                          {.label = "Keep original", .description = "Keeps the selected strokes."});
    for (const auto& needle : defaults) {
        const std::string letter(1, needle.letter);
        const std::string number = std::to_string(needle.letter - 'a' + 1);
        arg_parser.page("Needle " + number);
        const std::string sector = "Directions from 0 to 180°; a needle whose start equals its end is off.";
        arg_parser.add_option(letter + "_start", host::OptionType::Int, needle.start,
                              {.label = "Start (°)", .description = sector, .min = 0, .max = 180});
        arg_parser.add_option(letter + "_end", host::OptionType::Int, needle.end,
                              {.label = "End (°)", .description = sector, .min = 0, .max = 180});
        arg_parser.add_option(letter + "_color", host::OptionType::Color, std::string(needle.color),
                              {.label = "Color"});
    }
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
}

// From (0, 0) to (10, 10) atan2 gives -135 degrees; the fmod calls lift it to 225 and the
// subtraction folds it to 45, the same as for the reverse segment. Rounding comes before the fold,
// so 359.7 becomes 360 and then 180.
long long CutworkSegmentation::segment_direction(toolkit::Point from, toolkit::Point to) {
    const double degrees = std::atan2(from.y - to.y, from.x - to.x) * 180.0 / std::numbers::pi;
    double direction = toolkit::round_half_even(std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0));
    if (direction > 180) direction -= 180;
    return static_cast<long long>(direction);
}

// Makes one path of the collected points and empties the run, so that the sector can start another
// in the same subpath. Fewer than two points make no path.
void CutworkSegmentation::write_run(CutworkSector& sector, const host::Node& stroke_node) {
    std::vector<toolkit::Point> points = std::move(sector.run);
    sector.run.clear();
    if (points.size() < 2) return;
    host::Style style(stroke_node.get("style", ""));
    style.set("stroke-width", "1");
    style.set("stroke", sector.color);
    std::string d = "M ";
    for (const auto& p : points) {
        toolkit::append_shortest_text(d, p.x);
        d += ", ";
        toolkit::append_shortest_text(d, p.y);
        d += ' ';
    }
    host::Node path = document->create_element("svg:path");
    path.set("style", style.to_string());
    const std::string correction = get_correction_transform(stroke_node);
    if (!correction.empty()) path.set("transform", correction);
    path.set("korvanell:ties", "3");
    path.set("korvanell:running_stitch_length_mm", "1");
    path.set("korvanell:cutwork_needle", std::to_string(sector.needle));
    path.set("d", d);
    runs_.push_back({sector.needle, path});
}

void CutworkSegmentation::effect() {
    if (document->selection().empty()) {
        host::errormsg(_("Please select one or more stroke elements."));
        return;
    }
    if (!get_elements()) return;

    std::vector<CutworkSector> sectors;
    int needle = 1;
    for (const char letter : {'a', 'b', 'c', 'd'}) {
        const std::string l(1, letter);
        // The number advances even for a needle that is off: without b the others are still 1, 3
        // and 4.
        CutworkSector sector{needle++,
                             options.get_int(l + "_start"),
                             options.get_int(l + "_end"),
                             ThreadColor(options.get_str(l + "_color")).to_hex_str(),
                             {}};
        if (!sector.off()) sectors.push_back(std::move(sector));
    }

    runs_.clear();
    std::vector<host::Node> strokes;
    host::Node parent;
    std::size_t index = 0;
    for (const auto& element : elements) {
        if (element->name() != Stroke::NAME) continue;
        const host::Node node = element->node;
        strokes.push_back(node);
        // The last stroke with a parent decides where the new group goes; its index is taken while
        // all strokes are still in place.
        if (node.parent()) {
            parent = node.parent();
            index = node.index();
        }
        for (const auto& points : element->paths()) {
            for (auto& sector : sectors) sector.run.clear();
            std::vector<bool> previous(sectors.size(), false);
            for (std::size_t k = 1; k < points.size(); ++k) {
                const long long direction = segment_direction(points[k - 1], points[k]);
                const bool last = k + 1 == points.size();
                for (std::size_t s = 0; s < sectors.size(); ++s) {
                    CutworkSector& sector = sectors[s];
                    const bool inside = sector.contains(direction);
                    // Each segment inside adds its start point, and the end point follows when the
                    // run closes. With P0-P1 and P1-P2 inside and P2-P3 outside, P0 and P1 are
                    // added first, then P2 as the run is written.
                    if (inside) {
                        sector.run.push_back(points[k - 1]);
                        if (last) {
                            sector.run.push_back(points[k]);
                            write_run(sector, node);
                        }
                    } else if (previous[s]) {
                        sector.run.push_back(points[k - 1]);
                        write_run(sector, node);
                    }
                    previous[s] = inside;
                }
            }
            // A run still open here never reached a point past the subpath's end.
            for (auto& sector : sectors) sector.run.clear();
        }
    }
    if (strokes.empty()) {
        host::errormsg(_("Please select at least one element with a stroke color."));
        return;
    }
    if (!parent) parent = svg();

    const bool sort = options.get_bool("sort_by_color");
    // Every insertion below goes to the front, so the list is walked backwards. Runs made for
    // needles 2, 1, 2 are sorted to 2, 2, 1, which leaves needle 1 first and needle 2's runs in
    // the order they were made; that needs a stable sort.
    std::reverse(runs_.begin(), runs_.end());
    if (sort)
        std::stable_sort(runs_.begin(), runs_.end(), [](const auto& a, const auto& b) { return a.needle > b.needle; });

    host::Node group = document->create_element("svg:g");
    group.set_label("Cutwork Group");
    group.set_id(uniqueId("__korvanell_cutwork_group__"));
    parent.insert(index, group);
    host::Node needle_group;
    int previous_needle = 0;
    for (const auto& run : runs_) {
        host::Node target = group;
        if (sort) {
            if (!needle_group || run.needle != previous_needle) {
                needle_group = document->create_element("svg:g");
                needle_group.set_label(toolkit::replace_all(_("Needle #%s"), "%s", std::to_string(run.needle)));
                needle_group.set_id(uniqueId("__korvanell_cutwork_needle_group__"));
                group.insert(0, needle_group);
            }
            previous_needle = run.needle;
            target = needle_group;
        }
        target.insert(0, run.path);
    }

    if (!options.get_bool("keep_original"))
        for (host::Node node : strokes) node.remove();
}

}  // namespace korvanell
