#include "lib/extensions/cleanup/remove_embroidery_settings.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/namespaces.h"
#include "lib/commands.h"
#include "lib/extensions/utils/korvanell_attributes.h"
#include "lib/extensions/utils/shape_selection.h"

namespace korvanell {

namespace {

// The local name of a korvanell attribute ("korvanell:angle" -> "angle").
std::string_view local_name(std::string_view qualified) {
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Removes the korvanell attributes whose local name ends with `ending` (all of them when it
// is empty).
void remove_params_ending_with(const std::vector<host::Node>& shapes, std::string_view ending) {
    for (host::Node node : shapes)
        for (const auto& [name, value] : get_korvanell_attributes(node))
            if (local_name(name).ends_with(ending)) node.remove_attribute(name);
}

// None, all, or one command, each by its description.
std::vector<std::pair<std::string, std::string>> command_choices() {
    std::vector<std::pair<std::string, std::string>> choices = {{"none", "None"}, {"all", "All"}};
    for (const CommandInfo& command : COMMANDS) choices.emplace_back(command.name, command.description);
    return choices;
}

bool is_command_group(const host::Node& node) {
    return node && node.has_tag("svg:g") && node.get("id", "").starts_with("command_group");
}

// The command a command symbol shows: its link after "#korvanell_".
std::string symbol_command(const host::Node& symbol) {
    auto href = symbol.get("xlink:href");
    if (!href) href = symbol.get("href");
    return href ? href->substr(COMMAND_HREF_PREFIX.size()) : std::string();
}

std::vector<host::Node> command_symbols(const host::Document& document) {
    std::vector<host::Node> out;
    for (const host::Node& use : document.xpath("//svg:use"))
        if (is_command_symbol(use)) out.push_back(use);
    return out;
}

// The symbol's command group, or the symbol alone when it stands outside one.
void remove_symbol_with_group(host::Node symbol) {
    host::Node parent = symbol.parent();
    if (!parent) return;
    if (is_command_group(parent))
        parent.remove();
    else
        symbol.remove();
}

}  // namespace

RemoveEmbroiderySettings::RemoveEmbroiderySettings() {
    arg_parser.add_option("tabs", host::OptionType::String, std::string());
    // The dialog always says which parameters to remove; a run without the option removes none.
    // Any parameter name may be given, so the dialog offers a text rather than a list.
    arg_parser.add_option("del_params", host::OptionType::String, std::string("none"),
                          {.label = "Parameters to remove",
                           .description = "none, all, or a parameter name: every parameter whose name ends with it"});
    arg_parser.add_option("del_commands", host::OptionType::String, std::string("none"),
                          {.label = "Commands to remove", .choices = command_choices()});
    arg_parser.add_option("del_print", host::OptionType::Bool, false,
                          {.label = "Remove document settings",
                           .description = "The print settings and every other document setting"});
    arg_parser.add_alias('p', "del_params");
    arg_parser.add_alias('c', "del_commands");
    arg_parser.add_alias('d', "del_print");
}

void RemoveEmbroiderySettings::effect() {
    const std::vector<host::Node> shapes =
        document->selection().empty() ? document_shape_elements(*document) : selected_shape_elements(*document);
    const std::string& params = options.get_str("del_params");
    if (params != "none") remove_params(shapes, params);
    const std::string& commands = options.get_str("del_commands");
    if (commands != "none") remove_commands(shapes, commands);
    if (options.get_bool("del_print")) remove_document_settings();
}

void RemoveEmbroiderySettings::remove_params(const std::vector<host::Node>& shapes, const std::string& which) {
    remove_params_ending_with(shapes, which == "all" ? std::string_view() : std::string_view(which));
}

void RemoveEmbroiderySettings::remove_commands(const std::vector<host::Node>& shapes, const std::string& which) {
    const bool all = which == "all";
    if (all || which == "trim") remove_params_ending_with(shapes, "trim_after");
    if (all || which == "stop") remove_params_ending_with(shapes, "stop_after");

    if (!document->selection().empty()) {
        for (const host::Node& shape : shapes) {
            if (!shape.is_attached()) continue;  // inside a command group removed a moment ago
            if (is_command_symbol(shape)) {
                if (!all && symbol_command(shape) != which) continue;
                if (!shape.parent().parent()) continue;
                remove_symbol_with_group(shape);
                continue;
            }
            for (const Command& command : find_commands(shape)) {
                if (!all && command.command != which) continue;
                if (host::Node group = command.connector.parent(); group && group.parent()) group.remove();
            }
        }
        return;
    }

    if (all) {
        for (host::Node group : document->xpath("//svg:g"))
            if (is_command_group(group) && group.parent()) group.remove();
        for (host::Node symbol : command_symbols(*document)) symbol.remove();
        for (host::Node path : document->xpath("//svg:path"))
            if (path.get("id", "").starts_with("command_connector")) path.remove();
        for (host::Node definition : document->xpath("//svg:symbol"))
            if (definition.get("id", "").starts_with(COMMAND_SYMBOL_PREFIX)) definition.remove();
        return;
    }

    const bool object_command =
        std::find(OBJECT_COMMANDS.begin(), OBJECT_COMMANDS.end(), which) != OBJECT_COMMANDS.end();
    if (object_command) {
        for (host::Node symbol : command_symbols(*document))
            if (symbol.parent() && symbol_command(symbol) == which) remove_symbol_with_group(symbol);
    }
    // Layer and global commands, and object commands that lost their connector.
    for (host::Node symbol : command_symbols(*document))
        if (symbol.parent() && symbol_command(symbol) == which) symbol.remove();
    if (host::Node definition = document->get_element_by_id(std::string(COMMAND_SYMBOL_PREFIX) + which); definition)
        if (definition.has_tag("svg:symbol")) definition.remove();
}

void RemoveEmbroiderySettings::remove_document_settings() {
    // The document version stays: without it the next load would take the parameters for
    // those of the oldest version and migrate them again.
    for (const host::Node& metadata : document->root().children()) {
        if (!metadata.has_tag("svg:metadata")) continue;
        for (host::Node entry : metadata.descendants()) {
            if (entry.namespace_uri() != host::KORVANELL_NS_URI) continue;
            if (entry.local_name() == "korvanell_svg_version") continue;
            entry.remove();
        }
    }
}

}  // namespace korvanell
