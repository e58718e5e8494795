#pragma once
// Runs a command class in-process on a small SVG text: the options and --id arguments as the
// editor passes them, the document's selection from the ids, then the command's step. The
// messages it writes are kept.

#include <memory>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/path.h"
#include "lib/svg/tags.h"
#include "tests/lib/support.h"

namespace korvanell::test {

inline const char* const SVG_HEAD =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
    "xmlns:sodipodi='http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd' "
    "xmlns:xlink='http://www.w3.org/1999/xlink' xmlns:korvanell='http://korvanell.org/namespace' ";

// The pages users have, as root attributes, with their user units per millimetre: px, an A4
// page in millimetres, ten units per millimetre, and a viewBox off the origin and of another
// shape than its page.
struct UnitDocument {
    const char* root_attributes;
    double units_per_mm;
};
inline constexpr UnitDocument UNIT_DOCUMENTS[] = {
    {"width='793.7008' height='1122.5197' viewBox='0 0 793.7008 1122.5197'", 96 / 25.4},
    {"width='210mm' height='297mm' viewBox='0 0 210 297'", 1},
    {"width='100mm' height='100mm' viewBox='0 0 1000 1000'", 10},
    {"width='210mm' height='297mm' viewBox='-40 -25 300 300'", 300 / 210.0},
};

// A document of 100 x 100 user units with the body inside one layer "layer".
inline std::string svg_document(const std::string& body, const std::string& root_attributes = {}) {
    return std::string(SVG_HEAD) + root_attributes +
           "><metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
           "<g id='layer' inkscape:groupmode='layer'>" +
           body + "</g></svg>";
}

template <class C>
struct Ran {
    std::unique_ptr<C> command;
    std::string messages;
    host::Document& doc() const { return *command->document; }
    host::Node node(const std::string& id) const { return command->document->get_element_by_id(id); }
};

template <class C>
Ran<C> run_command(const std::string& svg, const std::vector<std::string>& args) {
    Ran<C> ran{std::make_unique<C>(), {}};
    ran.command->parse_arguments(args);
    ran.command->document = host::Document::parse(svg);
    ran.command->document->set_selection(ran.command->options.ids);
    Messages messages;
    ran.command->effect();
    ran.messages = messages.text();
    return ran;
}

// The on-curve points of every subpath of path data.
inline std::vector<std::vector<host::Point>> subpath_points(const std::string& d) {
    std::vector<std::vector<host::Point>> out;
    for (const host::Path& part : host::Path(d).break_apart()) out.push_back(part.end_points());
    return out;
}

// The children of `root` labelled as glyph layers, in document order.
inline std::vector<host::Node> glyph_layers(const host::Node& root) {
    std::vector<host::Node> layers;
    for (const host::Node& child : root.children()) {
        if (child.get(INKSCAPE_LABEL, "").starts_with("GlyphLayer-")) layers.push_back(child);
    }
    return layers;
}

}  // namespace korvanell::test
