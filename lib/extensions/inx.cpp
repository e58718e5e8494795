#include "lib/extensions/inx.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "lib/extensions/base.h"
#include "toolkit/color.h"
#include "toolkit/number_text.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

// Parameters that Inkscape passes as --name=value and never shows.
std::string hidden_param(std::string_view name, std::string_view value) {
    return "  <param name=\"" + toolkit::xml_escaped(name) + "\" type=\"string\" gui-hidden=\"true\">" +
           toolkit::xml_escaped(value) + "</param>\n";
}

std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + toolkit::xml_escaped(value) + "\"";
}

// The effects-menu element that places an entry in Korvanell's submenu `menu` (submenus joined
// by " > "), one nested submenu element per step.
std::string effects_menu(std::string_view menu) {
    std::vector<std::string> path = {std::string(MENU_ROOT)};
    for (std::size_t from = 0; !menu.empty();) {
        const std::size_t to = menu.find(MENU_SEPARATOR, from);
        path.emplace_back(menu.substr(from, to - from));
        if (to == std::string_view::npos) break;
        from = to + MENU_SEPARATOR.size();
    }
    std::string opening, closing;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const std::string indent(6 + 2 * i, ' ');
        if (i + 1 == path.size()) {
            opening += indent + "<submenu" + attribute("name", path[i]) + "/>\n";
        } else {
            opening += indent + "<submenu" + attribute("name", path[i]) + ">\n";
            closing = indent + "</submenu>\n" + closing;
        }
    }
    return "    <effects-menu>\n" + opening + closing + "    </effects-menu>\n";
}

// What the dialog passes when the user changes nothing: the command's own default, in the
// form the dialog's widget for the type reads.
std::string default_text(const host::OptionDeclaration& option) {
    return std::visit(
        [&](const auto& value) -> std::string {
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, bool>) {
                return value ? "true" : "false";
            } else if constexpr (std::is_same_v<V, long long>) {
                return std::to_string(value);
            } else if constexpr (std::is_same_v<V, double>) {
                return toolkit::shortest_text(value);
            } else if (option.type == host::OptionType::Color) {
                // The colour widget holds a 32-bit RGBA number; the colour is opaque.
                const auto color = toolkit::Rgb::try_parse(value);
                const std::uint32_t rgb = color ? color->to_rgb24() : 0;
                return std::to_string((static_cast<std::uint64_t>(rgb) << 8) | 0xffu);
            } else {
                return value;
            }
        },
        option.default_value);
}

// A visible parameter of the dialog for a labelled option, its lines indented by `indent`.
std::string option_param(const host::OptionDeclaration& option, const std::string& indent) {
    const host::OptionGui& gui = option.gui;
    std::string head = indent + "<param" + attribute("name", option.name);
    std::string text = attribute("gui-text", gui.label);
    if (!gui.description.empty()) text += attribute("gui-description", gui.description);
    if (!gui.choices.empty()) {
        std::string out = head + " type=\"optiongroup\" appearance=\"combo\"" + text + ">\n";
        for (const auto& [value, label] : gui.choices)
            out += indent + "  <option" + attribute("value", value) + ">" + toolkit::xml_escaped(label) + "</option>\n";
        return out + indent + "</param>\n";
    }
    std::string type;
    switch (option.type) {
        case host::OptionType::Bool: type = " type=\"bool\""; break;
        case host::OptionType::String: type = " type=\"string\""; break;
        // A button that opens the chooser: the full chooser would take 300 px of the dialog,
        // and more once its wheel is opened.
        case host::OptionType::Color: type = " type=\"color\" appearance=\"colorbutton\""; break;
        case host::OptionType::Int:
            type = " type=\"int\"" + attribute("min", host::bound_text(gui.min)) +
                   attribute("max", host::bound_text(gui.max));
            break;
        case host::OptionType::Float:
            type = " type=\"float\"" + attribute("min", host::bound_text(gui.min)) +
                   attribute("max", host::bound_text(gui.max)) + attribute("precision", std::to_string(gui.precision));
            break;
    }
    return head + type + text + ">" + toolkit::xml_escaped(default_text(option)) + "</param>\n";
}

// The name by which the editor passes a page: its title in lower-case letters and digits, every
// other run of characters one underscore.
std::string page_name(std::string_view title) {
    std::string out;
    for (const char c : title) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += c;
        } else if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if (!out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

// The visible parameters of a command's dialog: the labelled options that name no page, then one
// notebook with a page for every title, in the order of each page's first option. The editor
// passes the page that was showing as --notebook, which the commands accept and ignore.
std::string dialog_params(const std::vector<host::OptionDeclaration>& options) {
    std::string above;
    std::vector<std::pair<std::string, std::string>> pages;  // title, parameters
    for (const host::OptionDeclaration& option : options) {
        if (option.gui.label.empty()) continue;
        if (option.gui.page.empty()) {
            above += option_param(option, "  ");
            continue;
        }
        auto page = std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.first == option.gui.page; });
        if (page == pages.end()) page = pages.insert(pages.end(), {option.gui.page, std::string()});
        page->second += option_param(option, "      ");
    }
    if (pages.empty()) return above;
    std::string notebook = "  <param name=\"" + std::string(PAGE_OPTION) + "\" type=\"notebook\">\n";
    for (const auto& [title, params] : pages)
        notebook += "    <page" + attribute("name", page_name(title)) + attribute("gui-text", title) + ">\n" + params +
                    "    </page>\n";
    return above + notebook + "  </param>\n";
}

std::string document(std::string_view name, std::string_view id, std::string_view params, std::string_view body,
                     std::string_view program) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<inkscape-extension xmlns=\"http://www.inkscape.org/namespace/inkscape/extension\">\n";
    text += "  <name>" + toolkit::xml_escaped(name) + "</name>\n";
    text += "  <id>" + toolkit::xml_escaped(id) + "</id>\n";
    text += params;
    text += body;
    // A native executable: no interpreter, the path relative to this file.
    text += "  <script>\n    <command location=\"inx\">" + toolkit::xml_escaped(program) + "</command>\n  </script>\n";
    text += "</inkscape-extension>\n";
    return text;
}

std::string file_type_name(std::string_view description, std::string_view extension) {
    return "Korvanell: " + std::string(description) + " (*" + std::string(extension) + ")";
}

// The <output> or <input> element of a file type (`extension` with its point); `extra` closes its
// list of facts.
std::string file_type(std::string_view element, std::string_view extension, std::string_view mimetype,
                      std::string_view description, std::string_view extra) {
    return "  <" + std::string(element) + ">\n" + "    <extension>" + toolkit::xml_escaped(extension) +
           "</extension>\n" + "    <mimetype>" + toolkit::xml_escaped(mimetype) + "</mimetype>\n" +
           "    <filetypename>" + toolkit::xml_escaped(file_type_name(description, extension)) + "</filetypename>\n" +
           "    <filetypetooltip>" + toolkit::xml_escaped(description) + "</filetypetooltip>\n" + std::string(extra) +
           "  </" + std::string(element) + ">\n";
}

std::string format_type(std::string_view element, const tormelay::FormatEntry& format, std::string_view extra) {
    return file_type(element, "." + format.extension, format.mimetype, format.description, extra);
}

InxFile output_file(const tormelay::FormatEntry& format, std::string_view program) {
    const std::string params = hidden_param("extension", OUTPUT_COMMAND) + hidden_param("format", format.extension);
    // Only the stitches reach the file: saving in it loses the drawing.
    const std::string body = format_type("output", format, "    <dataloss>true</dataloss>\n");
    return {"korvanell-output-" + format.extension + ".inx",
            document("Korvanell: save " + format.description + " (." + format.extension + ")",
                     "org.korvanell.output." + format.extension, params, body, program)};
}

InxFile input_file(const tormelay::FormatEntry& format, std::string_view program) {
    const std::string body = format_type("input", format, "");
    return {"korvanell-input-" + format.extension + ".inx",
            document("Korvanell: open " + format.description + " (." + format.extension + ")",
                     "org.korvanell.input." + format.extension, hidden_param("extension", INPUT_COMMAND), body,
                     program)};
}

// A command of the menu, or one whose file the editor saves as a file type of its own.
InxFile command_file(const CommandEntry& entry, std::string_view program) {
    const std::string command = command_name_of(entry.class_name);
    std::string params = hidden_param("extension", command);
    // A command with a window of its own asks there; the editor's dialog would only come first.
    if (entry.options && !entry.opens_window) params += dialog_params(entry.options());
    std::string name(entry.title);
    std::string body;
    if (const auto& type = entry.file_type) {
        // The file holds what the command makes of the drawing, never the drawing itself.
        body = file_type("output", type->extension, type->mimetype, type->name, "    <dataloss>true</dataloss>\n");
        name = "Korvanell: save " + std::string(type->name) + " (" + std::string(type->extension) + ")";
    } else {
        if (name.empty())
            throw std::invalid_argument("the command " + command +
                                        " has no place in the menu: name its submenu and title in the registry");
        body =
            "  <effect needs-live-preview=\"false\">\n"
            "    <object-type>all</object-type>\n" +
            effects_menu(entry.menu) + "  </effect>\n";
    }
    return {"korvanell-" + command + ".inx", document(name, "org.korvanell." + command, params, body, program)};
}

}  // namespace

std::vector<InxFile> inx_files(std::string_view program, const std::vector<CommandEntry>& registry,
                               const std::vector<tormelay::FormatEntry>& formats) {
    std::vector<InxFile> files;
    auto offered = [&](std::string_view command) {
        const CommandEntry* entry = find_command_class(class_name_for_command(command), registry);
        return entry && !entry->development_only;
    };
    if (offered(OUTPUT_COMMAND)) {
        for (const auto& format : formats)
            if (format.writer) files.push_back(output_file(format, program));
    }
    if (offered(INPUT_COMMAND)) {
        for (const auto& format : formats)
            if (format.reader) files.push_back(input_file(format, program));
    }
    for (const CommandEntry& entry : registry) {
        const std::string command = command_name_of(entry.class_name);
        if (entry.development_only || command == OUTPUT_COMMAND || command == INPUT_COMMAND) continue;
        files.push_back(command_file(entry, program));
    }
    return files;
}

}  // namespace korvanell
