/*
 * Collects the validation problems of the elements and draws them into a layer of their own, with
 * a pointer and caption at each problem shown and a panel of explanations. effect creates the
 * layer and one group per category, then calls insert_pointer, which draws the pointer and notes
 * the kind of problem in kinds_. add_descriptions writes the panel from kinds_ and so has to run
 * after the last pointer. If kinds_ stays empty, nothing was found: the layer is removed and a
 * message appears instead.
 */
#include "lib/extensions/inspect/troubleshoot.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "host/path.h"
#include "lib/commands.h"
#include "lib/elements/element.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "lib/utils/text_wrap.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

// Fixed, so that the next run finds this layer by its id and removes it.
constexpr std::string_view LAYER_ID = "__validation_layer__";
constexpr std::size_t PANEL_COLUMNS = 60;

// The texts are stored untranslated: N_ only marks them for the catalogue, and _ translates them
// where they are used.
struct CategoryText {
    std::string_view color;
    std::string_view group_id;
    std::string_view group_label;
    std::string_view header;
    std::string_view explanation;
};

// Indexed by Category, so the entries must stay in the order of that enum; category_groups_ and
// kinds_ have three places to match.
constexpr std::array<CategoryText, 3> CATEGORIES = {{
    {"#ff0000", "__validation_errors__", N_("Errors"), N_("Errors"),
     N_("Problems that will prevent the shape from being embroidered.")},
    {"#ffdd00", "__validation_warnings__", N_("Warnings"), N_("Warnings"),
     N_("These are problems that won't prevent the shape from being embroidered. You should consider to fix the "
        "warning, but if you don't, Korvanell will do its best to process the object.")},
    {"#ff9900", "__validation_ignored__", N_("Type Warnings"), N_("Object Type Warnings"),
     N_("These objects may not work properly with Korvanell. Follow the instructions to correct unwanted "
        "behaviour.")},
}};

std::string number(double v) { return toolkit::shortest_text(v); }

// Appends at the end, and SVG paints later siblings over earlier ones; what must lie behind is put
// in with insert(0, ...) instead.
host::Node new_child(host::Node parent, std::string_view tag) {
    host::Node node = parent.document().create_element(tag);
    parent.append(node);
    return node;
}

}  // namespace

Troubleshoot::Troubleshoot() {
    arg_parser.add_option("pointer-size", host::OptionType::Float, 5.0,
                          {.label = "Pointer size (mm)", .min = 0.1, .max = 100, .precision = 2});
    arg_parser.add_alias('p', "pointer-size");
    arg_parser.add_option("font-size", host::OptionType::Float, 2.0,
                          {.label = "Font size (mm)", .min = 0.1, .max = 100, .precision = 2});
    arg_parser.add_alias('f', "font-size");
    arg_parser.add_option("show-errors", host::OptionType::Bool, true, {.label = "Show errors"});
    arg_parser.add_alias('e', "show-errors");
    arg_parser.add_option("show-warnings", host::OptionType::Bool, true, {.label = "Show warnings"});
    arg_parser.add_alias('w', "show-warnings");
    arg_parser.add_option("show-type-warning", host::OptionType::Bool, true, {.label = "Show object type warnings"});
    arg_parser.add_alias('o', "show-type-warning");
    // The tab of the command's dialog; it changes nothing.
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
}

void Troubleshoot::effect() {
    const host::Node root = svg();
    // Every run starts from a fresh layer: nothing of an earlier run survives.
    if (host::Node old = document->get_element_by_id(LAYER_ID)) old.remove();
    // Built before anything is checked, because insert_pointer needs the layer and its groups in
    // place; both ways out without a finding remove it again.
    layer_ = new_child(root, SVG_GROUP_TAG);
    layer_.set_id(LAYER_ID);
    layer_.set_label(_("Troubleshoot"));
    layer_.set("inkscape:groupmode", "layer");
    add_layer_commands(layer_, {"ignore_layer"});
    for (std::size_t c = 0; c < CATEGORIES.size(); ++c) {
        category_groups_[c] = new_child(layer_, SVG_GROUP_TAG);
        category_groups_[c].set_id(CATEGORIES[c].group_id);
        category_groups_[c].set_label(_(CATEGORIES[c].group_label));
    }

    const bool show_errors = options.get_bool("show-errors");
    const bool show_warnings = options.get_bool("show-warnings");
    const bool show_type_warnings = options.get_bool("show-type-warning");
    // With all three checks off the run just clears the layer of an earlier run and shows no
    // message.
    if (!show_errors && !show_warnings && !show_type_warnings) {
        layer_.remove();
        return;
    }

    if (get_elements(true)) {
        for (const auto& element : elements) {
            // Errors are not even computed when switched off. Warnings are, because both sorts
            // come in one list and have to be told apart by their type.
            if (show_errors) {
                for (const auto& error : element->validation_errors()) insert_pointer(ERRORS, *error);
            }
            for (const auto& warning : element->validation_warnings()) {
                if (dynamic_cast<const ObjectTypeWarning*>(warning.get())) {
                    if (show_type_warnings) insert_pointer(TYPE_WARNINGS, *warning);
                } else if (show_warnings) {
                    insert_pointer(WARNINGS, *warning);
                }
            }
        }
    }

    const bool found = std::any_of(std::begin(kinds_), std::end(kinds_), [](const auto& k) { return !k.empty(); });
    if (found) {
        add_descriptions();
        // A category without a problem has an empty group, which goes; the panel just added has
        // children and stays.
        for (host::Node child : layer_.children())
            if (child.has_tag("svg:g") && child.children().empty()) child.remove();
        return;
    }

    layer_.remove();
    // The message lists only the checks that were switched on. With errors off nothing can be said
    // about validity, so the other message speaks of warnings alone.
    if (show_errors) {
        std::string message =
            _("All selected shapes are valid!") + "\n\n" + _("Checked for:") + "\n" + _("* errors") + "\n";
        if (show_warnings) message += _("* warnings") + "\n";
        if (show_type_warnings) message += _("* type_warnings");
        message += "\n\n" + _("If you are still having trouble with a shape not being embroidered, check if it is "
                              "in a layer with an ignore command.");
        host::errormsg(message);
    } else {
        host::errormsg(_("No warnings found for selected shapes!"));
    }
}

// Problems with the same name share one group within their category, found again by its label; a
// problem without a name counts under the empty name.
void Troubleshoot::insert_pointer(Category category, const ValidationMessage& problem) {
    const std::string name = problem.name().value_or("");
    auto& kinds = kinds_[category];
    // One entry per name: the description and the steps come from the first problem that has it,
    // so the panel explains a kind once however many pointers it has.
    if (std::none_of(kinds.begin(), kinds.end(), [&](const Kind& kind) { return kind.name == name; }))
        kinds.push_back({name, problem.description().value_or(""), problem.steps_to_solve()});

    const double s = options.get_float("pointer-size") * PIXELS_PER_MM;
    const double f = options.get_float("font-size") * PIXELS_PER_MM;
    const double x = problem.position.x, y = problem.position.y;
    const std::string color(CATEGORIES[category].color);
    const std::string transform = get_correction_transform(layer_, true);

    host::Node& category_group = category_groups_[category];
    host::Node problem_group;
    for (const host::Node& node : category_group.descendants()) {
        if (node.label() == name) {
            problem_group = node;
            break;
        }
    }
    if (!problem_group) {
        problem_group = new_child(category_group, SVG_GROUP_TAG);
        problem_group.set_label(name);
    }

    // A triangle whose tip is at the problem, its base below it.
    host::Node pointer = document->create_element(SVG_PATH_TAG);
    // Pointers go to the front of the group and captions to the end, so with several problems in
    // one group the captions are painted over the pointers.
    problem_group.insert(0, pointer);
    pointer.set_id(uniqueId("korvanell__invalid_pointer__"));
    pointer.set_label(_("Invalid Pointer"));
    if (!transform.empty()) pointer.set("transform", transform);
    pointer.set("style", "stroke:#000000;stroke-width:0.1;fill:" + color);
    // After m, further pairs are relative lines. With s = 10 the path runs from the tip x,y to
    // x+2,y+10, then 4 left to x-2,y+10, then by 2,-10 back to the tip.
    pointer.set("d", "m " + number(x) + "," + number(y) + " " + number(s / 5) + "," + number(s) + " h " +
                         number(-s / 2.5) + " l " + number(s / 5) + "," + number(-s));

    host::Node caption = new_child(problem_group, SVG_TEXT_TAG);
    caption.set("x", number(x));
    // This is the baseline of the text, so one font size below the base keeps the letters clear of
    // the triangle: s = 10 and f = 4 give y+14.
    caption.set("y", number(y + s + f));
    if (!transform.empty()) caption.set("transform", transform);
    caption.set("style", "fill:" + color + ";stroke:#000000;stroke-width:0.1;font-size:" + number(f) +
                             "px;text-align:center;text-anchor:middle");
    caption.set_label(_("Description"));
    new_child(caption, SVG_TSPAN_TAG).set_text(problem.title());
}

// Works in two steps: first a flat list of text and style pairs, then one tspan for each wrapped
// line. Empty texts in the list stand for blank lines.
void Troubleshoot::add_descriptions() {
    // The panel stands beside the page, in page px: as large on the page in every document.
    // A document without a size has no page edge; 800 px stands in for it.
    const host::Node root = svg();
    const double page_width = get_doc_size(root).first;
    // For a page 700 px wide the text starts at 705 and the background reaches from 700 to 865.
    const double x0 = (page_width > 0 ? page_width : 800) + 5;
    host::Node group = document->create_element(SVG_GROUP_TAG);
    group.set_label(_("Problem descriptions"));
    // The inverse cancels the root's page transform, so that numbers inside the group count in
    // page px.
    const std::string to_page = host::transform_text(host::inverse(get_page_transform(root)));
    if (!to_page.empty()) group.set("transform", to_page);
    host::Node text = new_child(group, SVG_TEXT_TAG);
    text.set("x", number(x0));
    text.set("y", "5");
    text.set("style", "fill:#000000;font-size:5px;line-height:1;");

    std::vector<std::pair<std::string, std::string>> lines = {{_("Troubleshoot"), "font-weight: bold; font-size: 8px;"},
                                                              {"", ""}};
    for (std::size_t c = 0; c < CATEGORIES.size(); ++c) {
        if (kinds_[c].empty()) continue;
        const std::string color(CATEGORIES[c].color);
        lines.emplace_back(_(CATEGORIES[c].header),
                           "font-weight: bold; fill: " + color + "; text-decoration: underline; font-size: 7px;");
        lines.emplace_back("", "");
        lines.emplace_back(_(CATEGORIES[c].explanation), "fill:" + color + ";");
        lines.emplace_back("", "");
        for (const Kind& kind : kinds_[c]) {
            lines.emplace_back(kind.name, "font-weight: bold; fill: " + color + ";");
            lines.emplace_back(kind.description, "font-size: 3px;");
            lines.emplace_back("", "");
            if (!kind.steps_to_solve.empty()) {
                lines.emplace_back(_("Possible solutions"),
                                   "font-weight: bold; text-decoration: underline; font-size: 4px;");
                for (const std::string& step : kind.steps_to_solve) lines.emplace_back(step, "font-size: 4px;");
            }
            lines.emplace_back("", "");
        }
    }
    const std::string closing_style = "font-style: italic; font-size: 4px;";
    for (std::string& piece :
         wrap_text(_("It is possible, that one object contains more than one error, yet there will be only one "
                     "pointer per object.  Run this function again, when further errors occur.  Remove pointers by "
                     "deleting the layer named \"Troubleshoot\" through the objects panel (Object -> Objects...)."),
                   PANEL_COLUMNS))
        lines.emplace_back(std::move(piece), closing_style);

    for (const auto& [line, style] : lines) {
        std::vector<std::string> pieces = wrap_text(line, PANEL_COLUMNS);
        const bool empty = pieces.empty();
        // An empty text wraps to no pieces; one empty piece is put back, or the blank lines would
        // vanish.
        if (empty) pieces.emplace_back();
        for (const std::string& piece : pieces) {
            host::Node span = new_child(text, SVG_TSPAN_TAG);
            // Inkscape sets each tspan with this role on a line of its own, which is why no x or y
            // is given.
            span.set("sodipodi:role", "line");
            span.set("style", empty ? std::string() : style);
            span.set_text(piece);
        }
    }

    // The background lies behind the text.
    host::Node background = document->create_element(SVG_PATH_TAG);
    group.insert(0, background);
    // A fixed 165 by 605 px, whatever the number of lines in the text.
    background.set("d", "M " + number(x0 - 5) + ",-5 L " + number(x0 + 160) + ",-5 L " + number(x0 + 160) + ",600 L " +
                            number(x0 - 5) + ",600 Z");
    background.set("style", "fill: #51a888; stroke: red;");
    layer_.append(group);
}

}  // namespace korvanell
