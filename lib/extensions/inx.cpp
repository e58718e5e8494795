#include "lib/extensions/inx.h"

#include <cstdint>
#include <type_traits>
#include <variant>

#include "lib/extensions/base.h"
#include "toolkit/color.h"
#include "toolkit/number_text.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

// The menu text of a command: its class name with a blank before every inner capital
// (UpdateSvg -> "Update Svg").
std::string menu_name(std::string_view class_name) {
    std::string out;
    for (std::size_t i = 0; i < class_name.size(); ++i) {
        const char c = class_name[i];
        if (i > 0 && c >= 'A' && c <= 'Z') out += ' ';
        out += c;
    }
    return out;
}

// Parameters that Inkscape passes as --name=value and never shows.
std::string hidden_param(std::string_view name, std::string_view value) {
    return "  <param name=\"" + toolkit::xml_escaped(name) + "\" type=\"string\" gui-hidden=\"true\">" +
           toolkit::xml_escaped(value) + "</param>\n";
}

std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + toolkit::xml_escaped(value) + "\"";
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

// A visible parameter of the dialog for a labelled option.
std::string option_param(const host::OptionDeclaration& option) {
    const host::OptionGui& gui = option.gui;
    std::string head = "  <param" + attribute("name", option.name);
    std::string text = attribute("gui-text", gui.label);
    if (!gui.description.empty()) text += attribute("gui-description", gui.description);
    if (!gui.choices.empty()) {
        std::string out = head + " type=\"optiongroup\" appearance=\"combo\"" + text + ">\n";
        for (const auto& [value, label] : gui.choices)
            out += "    <option" + attribute("value", value) + ">" + toolkit::xml_escaped(label) + "</option>\n";
        return out + "  </param>\n";
    }
    std::string type;
    switch (option.type) {
        case host::OptionType::Bool: type = " type=\"bool\""; break;
        case host::OptionType::String: type = " type=\"string\""; break;
        case host::OptionType::Color: type = " type=\"color\""; break;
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

std::string file_type_name(const tormelay::FormatEntry& format) {
    return "Korvanell: " + format.description + " (*." + format.extension + ")";
}

// The <output> or <input> element of a format's file type; `extra` closes its list of facts.
std::string file_type(std::string_view element, const tormelay::FormatEntry& format, std::string_view extra) {
    return "  <" + std::string(element) + ">\n" + "    <extension>." + toolkit::xml_escaped(format.extension) +
           "</extension>\n" + "    <mimetype>" + toolkit::xml_escaped(format.mimetype) + "</mimetype>\n" +
           "    <filetypename>" + toolkit::xml_escaped(file_type_name(format)) + "</filetypename>\n" +
           "    <filetypetooltip>" + toolkit::xml_escaped(format.description) + "</filetypetooltip>\n" +
           std::string(extra) + "  </" + std::string(element) + ">\n";
}

InxFile output_file(const tormelay::FormatEntry& format, std::string_view program) {
    const std::string params = hidden_param("extension", OUTPUT_COMMAND) + hidden_param("format", format.extension);
    // Only the stitches reach the file: saving in it loses the drawing.
    const std::string body = file_type("output", format, "    <dataloss>true</dataloss>\n");
    return {"korvanell-output-" + format.extension + ".inx",
            document("Korvanell: save " + format.description + " (." + format.extension + ")",
                     "org.korvanell.output." + format.extension, params, body, program)};
}

InxFile input_file(const tormelay::FormatEntry& format, std::string_view program) {
    const std::string body = file_type("input", format, "");
    return {"korvanell-input-" + format.extension + ".inx",
            document("Korvanell: open " + format.description + " (." + format.extension + ")",
                     "org.korvanell.input." + format.extension, hidden_param("extension", INPUT_COMMAND), body,
                     program)};
}

InxFile effect_file(const CommandEntry& entry, std::string_view program) {
    const std::string command = command_name_of(entry.class_name);
    std::string params = hidden_param("extension", command);
    // A command with a window of its own asks there; the editor's dialog would only come first.
    if (entry.options && !entry.opens_window) {
        for (const host::OptionDeclaration& option : entry.options())
            if (!option.gui.label.empty()) params += option_param(option);
    }
    const std::string body =
        "  <effect needs-live-preview=\"false\">\n"
        "    <object-type>all</object-type>\n"
        "    <effects-menu>\n"
        "      <submenu name=\"Korvanell\"/>\n"
        "    </effects-menu>\n"
        "  </effect>\n";
    return {"korvanell-" + command + ".inx",
            document(menu_name(entry.class_name), "org.korvanell." + command, params, body, program)};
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
        files.push_back(effect_file(entry, program));
    }
    return files;
}

}  // namespace korvanell
