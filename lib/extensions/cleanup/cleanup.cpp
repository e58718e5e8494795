/*
 * Collects the nodes to remove and the groups to remove in two separate lists, then either prints
 * both or takes them out of the document. Paths without data go on the first list whatever the
 * options say; fills, strokes and satin columns join it when their own option is on and their area
 * or length is below the threshold, which is converted from millimetres to pixels first. Both
 * lists are complete before anything is removed, so a dry run reports the same candidates that a
 * real run works through.
 */
#include "lib/extensions/cleanup/cleanup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "lib/elements/element.h"
#include "lib/elements/fill_stitch.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/i18n.h"
#include "lib/svg/units.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

void add_once(std::vector<host::Node>& list, const host::Node& node) {
    // One node can arrive more than once, as a path without data or through several elements made
    // from it, such as its fill and its stroke. The check keeps it single, so the reported count
    // is one of nodes, and the order of finding is kept.
    if (std::find(list.begin(), list.end(), node) == list.end()) list.push_back(node);
}

std::string count_message(std::string_view format, std::size_t count) {
    // The text is translated while it still holds %s, so a single translation serves each count;
    // with 3 nodes, "%s elements to remove:" becomes "3 elements to remove:".
    return toolkit::replace_all(_(format), "%s", std::to_string(count));
}

}  // namespace

Cleanup::Cleanup() {
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
    arg_parser.add_option("rm_fill", host::OptionType::Bool, true,
                          {.label = "Remove small fills", .description = "Fills smaller than the fill threshold"});
    arg_parser.add_option("rm_stroke", host::OptionType::Bool, true,
                          {.label = "Remove short strokes",
                           .description = "Strokes shorter than the stroke threshold"});
    arg_parser.add_option("rm_satin", host::OptionType::Bool, true,
                          {.label = "Remove short satin columns",
                           .description = "Satin columns shorter than the satin threshold"});
    // Each threshold counts only when its kind is removed: it is held to its range then.
    arg_parser
        .add_option("fill_threshold", host::OptionType::Float, 5.0,
                    {.label = "Fill threshold (mm²)", .min = 0, .max = 10000, .held_by_command = true, .precision = 2});
    arg_parser
        .add_option("stroke_threshold", host::OptionType::Float, 1.35,
                    {.label = "Stroke threshold (mm)", .min = 0, .max = 100, .held_by_command = true, .precision = 2});
    arg_parser
        .add_option("satin_threshold", host::OptionType::Float, 1.35,
                    {.label = "Satin threshold (mm)", .min = 0, .max = 100, .held_by_command = true, .precision = 2});
    arg_parser.add_option("rm_groups", host::OptionType::Bool, true, {.label = "Remove empty groups and layers"});
    arg_parser.add_option("dry_run", host::OptionType::Bool, false,
                          {.label = "Dry run", .description = "Only list what would be removed"});
    arg_parser.add_alias('f', "rm_fill");
    arg_parser.add_alias('s', "rm_stroke");
    arg_parser.add_alias('n', "rm_satin");
    arg_parser.add_alias('a', "fill_threshold");
    arg_parser.add_alias('l', "stroke_threshold");
    arg_parser.add_alias('t', "satin_threshold");
    arg_parser.add_alias('g', "rm_groups");
    arg_parser.add_alias('d', "dry_run");
}

void Cleanup::effect() {
    const bool rm_fill = options.get_bool("rm_fill");
    const bool rm_stroke = options.get_bool("rm_stroke");
    const bool rm_satin = options.get_bool("rm_satin");
    if (rm_fill) arg_parser.hold_to_range(options, "fill_threshold");
    if (rm_stroke) arg_parser.hold_to_range(options, "stroke_threshold");
    if (rm_satin) arg_parser.hold_to_range(options, "satin_threshold");

    // Without elements the paths and groups below are still cleaned up.
    get_elements();

    // An area grows with the square of the length, hence the factor twice: at 4 pixels to the
    // millimetre, 5 mm² would be 5 * 4 * 4 = 80 square pixels. The two lengths below take it once.
    const double fill_threshold = options.get_float("fill_threshold") * PIXELS_PER_MM * PIXELS_PER_MM;
    const double stroke_threshold = options.get_float("stroke_threshold") * PIXELS_PER_MM;
    const double satin_threshold = options.get_float("satin_threshold") * PIXELS_PER_MM;

    std::vector<host::Node> to_remove;
    for (const host::Node& path : document->xpath("//svg:path")) {
        const auto d = path.get("d");
        // The missing attribute is tested first, since d may be dereferenced only when it holds a
        // value; a d of nothing but white space counts as empty too.
        if (!d || toolkit::trim(*d).empty()) add_once(to_remove, path);
    }
    for (const auto& element : elements) {
        const std::string_view kind = element->name();
        const bool has_parent = static_cast<bool>(element->node.parent());
        if (kind == FillStitch::NAME) {
            // The comparison is strict: a fill of exactly the threshold stays, and a threshold of
            // 0 removes no fill. The same holds for the two lengths below.
            if (rm_fill && element->shape().area() < fill_threshold) add_once(to_remove, element->node);
        } else if (kind == Stroke::NAME) {
            if (rm_stroke && has_parent && element->shape().length() < stroke_threshold)
                add_once(to_remove, element->node);
        } else if (kind == SatinColumn::NAME) {
            if (rm_satin && has_parent && element->shape().length() < satin_threshold)
                add_once(to_remove, element->node);
        }
    }

    std::vector<host::Node> groups;
    if (options.get_bool("rm_groups")) {
        // Tested while the nodes in to_remove are still in place, so a group whose whole content
        // is about to go still has a child and is not listed.
        for (const host::Node& group : document->xpath("//svg:g"))
            if (!group.first_child()) groups.push_back(group);
    }

    if (options.get_bool("dry_run")) {
        host::errormsg(count_message(N_("%s elements to remove:"), to_remove.size()));
        for (const host::Node& node : to_remove) {
            const std::string id = node.get("id", "");
            const auto label = node.label();
            host::errormsg(label ? " - " + *label + " (id: " + id + ")" : " - " + id);
        }
        host::errormsg("");
        host::errormsg(count_message(N_("%s groups/layers to remove:"), groups.size()));
        for (const host::Node& group : groups) {
            const std::string id = group.get("id", "");
            const auto label = group.label();
            host::errormsg(label ? " - " + *label + ": " + id : " - " + id);
        }
        // Returning here is what keeps a dry run from changing the document.
        return;
    }

    host::errormsg(toolkit::replace_all(_("{num_elements_removed} elements removed"), "{num_elements_removed}",
                                        std::to_string(to_remove.size())));
    // The list was filled before any removal, so the parent is looked up again for each node, and
    // one without a parent is passed over.
    for (host::Node& node : to_remove)
        if (node.parent()) node.remove();
    host::errormsg(toolkit::replace_all(_("{num_groups_removed} groups/layers removed"), "{num_groups_removed}",
                                        std::to_string(groups.size())));
    for (host::Node& group : groups)
        if (group.parent()) group.remove();
}

}  // namespace korvanell
