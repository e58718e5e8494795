#pragma once

// Command symbols: instructions the user attaches to a design by placing a `use` of one of
// our `symbol` elements in the document.
//
// An object command is a group (connector path + `use`) placed right after its object; the
// connector's inkscape:connection-start/-end link the `use` and the object. Layer commands
// (inside a layer) and global commands (once per document) are a bare `use`.
//
// Reading never throws for a damaged command: the finders skip every connector or `use`
// that cannot be read as a command.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/document.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

struct CommandInfo {
    std::string_view name;
    // Untranslated; translate with _() where it is shown.
    std::string_view description;
};

// Every command, in menu order.
inline constexpr std::array<CommandInfo, 12> COMMANDS = {{
    {"starting_point", "Starting position"},
    {"ending_point", "Ending position"},
    {"target_point", "Target position"},
    {"autoroute_start", "Auto-route starting position"},
    {"autoroute_end", "Auto-route ending position"},
    {"stop", "Stop (pause machine) after sewing this object"},
    {"trim", "Trim thread after sewing this object"},
    {"ignore_object", "Ignore this object (do not stitch)"},
    {"satin_cut_point", "Satin cut point (use with Cut Satin Column)"},
    {"ignore_layer", "Ignore layer (do not stitch any objects in this layer)"},
    {"origin", "Origin for exported embroidery files"},
    {"stop_position", "Jump destination for Stop commands (a.k.a. \"Frame Out position\")."},
}};

// Attached to one object through a connector.
inline constexpr std::array<std::string_view, 9> OBJECT_COMMANDS = {
    "starting_point", "ending_point", "target_point",  "autoroute_start", "autoroute_end",
    "stop",           "trim",         "ignore_object", "satin_cut_point",
};
// Their connector is hidden and their symbol sits right at the outline.
inline constexpr std::array<std::string_view, 5> HIDDEN_CONNECTOR_COMMANDS = {
    "starting_point", "ending_point", "autoroute_start", "autoroute_end", "satin_cut_point",
};
inline constexpr std::array<std::string_view, 1> LAYER_COMMANDS = {"ignore_layer"};
// At most one of each per document.
inline constexpr std::array<std::string_view, 2> GLOBAL_COMMANDS = {"origin", "stop_position"};

// A symbol's id is this prefix and the command name; a `use` links to "#" + that id.
inline constexpr std::string_view COMMAND_SYMBOL_PREFIX = "korvanell_";
inline constexpr std::string_view COMMAND_HREF_PREFIX = "#korvanell_";

// The untranslated description; throws std::out_of_range for a name outside the table.
std::string_view get_command_description(std::string_view name);

// The connector or `use` cannot be read as a command. Finders catch it and skip the node.
class CommandParseError : public std::runtime_error {
public:
    explicit CommandParseError(const std::string& text) : std::runtime_error(text) {}
};

// What both command kinds share: the symbol they show and the command it names.
class BaseCommand {
public:
    host::Node svg;       // the document root
    host::Node symbol;    // the linked `symbol` element
    std::string command;  // the command name

    // Untranslated.
    std::string_view description() const { return get_command_description(command); }

    // The element a "#id" link names: the first element of the whole document (of `any`)
    // carrying that id. Throws CommandParseError for an absent, malformed or dangling link.
    static host::Node get_node_by_url(const host::Node& any, const std::optional<std::string>& url);

protected:
    // Checks that `symbol` is one of our symbols and takes the command name from its id
    // (the text after the prefix, up to the first "-").
    void parse_symbol();
};

// A command joined to its object by a connector.
class Command : public BaseCommand {
public:
    // Reads the command from its connector path. Throws CommandParseError.
    explicit Command(host::Node connector);

    host::Node connector;
    host::Node use;
    host::Node target;
    // The `use` is at the connector's end rather than its start.
    bool symbol_is_end = false;
    // The position of the `use` in document coordinates.
    Point target_point;

    // "Command('trim', (1.000, 2.000))"
    std::string to_string() const;

    // Copies this command onto `new_target` (not the document root) and returns the new
    // command group, appended as the last child of the new target's parent.
    host::Node clone(host::Node new_target) const;
};

// Any command `use` read on its own, connected ones included.
class StandaloneCommand : public BaseCommand {
public:
    // Throws CommandParseError.
    explicit StandaloneCommand(host::Node use);

    host::Node node;
    // The position of the `use` in document coordinates.
    Point point;
};

// The commands whose connector links to `node` (by its id), in document order.
std::vector<Command> find_commands(const host::Node& node);

// Every readable command `use` inside `container` (any depth), in document order.
std::vector<StandaloneCommand> standalone_commands(const host::Node& container);
// Those of one name inside the layer.
std::vector<StandaloneCommand> layer_commands(const host::Node& layer, std::string_view name);
// Those of one name anywhere in the node's document.
std::vector<StandaloneCommand> global_commands(const host::Node& svg, std::string_view name);
// The one command of that name, or nullopt. More than one writes the two-line error to the
// program's error stream and ends the run with status 1 (throws SystemExit).
std::optional<StandaloneCommand> global_command(const host::Node& svg, std::string_view name);
// The same choice among points already gathered: the one point, nullopt for none, and for more
// than one the same error.
std::optional<Point> single_command_point(const std::vector<Point>& points, std::string_view name);

// A connector: the node has inkscape:connection-start or inkscape:connection-end.
bool is_command(const host::Node& node);
// A `use` whose link is "#korvanell_" followed by exactly one of the command names.
bool is_command_symbol(const host::Node& node);

// The symbol file, its parsed root and its defs; the file is read once per process.
// A file missing from the installation throws UserError; an unreadable one host::OSError or
// XMLSyntaxError.
std::filesystem::path symbols_path();
host::Node symbols_svg();
host::Node symbol_defs();

// Copies the command's symbol into the document's defs unless the defs already has it as
// a direct child. Throws std::runtime_error when the symbol file lacks it.
void ensure_symbol(const host::Node& svg, std::string_view command);
// ensure_symbol for every command that a `use` inside the group links to.
void ensure_command_symbols(const host::Node& group);

// The command group of a new object command, placed right after `node`.
host::Node add_group(const host::Node& svg, host::Node node, std::string_view command);
// The `use` of a new object command, appended to `group` at `position` (document coordinates).
host::Node add_symbol(const host::Node& svg, host::Node group, std::string_view command, const Point& position);

// One standalone `use` per name, appended to the layer (or the document root), 20 px apart.
// Layer commands for the document root: message and status 1 before anything is added.
void add_layer_commands(host::Node layer, const std::vector<std::string>& commands);

// Turns every command symbol inside the node upright (rotation and skew removed).
void point_command_symbols_up(const host::Node& node);

// Adds object commands to a path read as a stroke. Reading a path as a stroke is the element
// layer's work, so code below it that draws commands (the stitch-plan rendering) is handed
// one of these by its caller.
// `drawn`: the polyline the path's data was written from (`M p0 p1 ...`), when the caller
// knows it, so that it is not read back from the text; empty otherwise.
using StrokeCommandAdder = std::function<void(host::Node path, const std::vector<std::string>& commands,
                                              std::span<const toolkit::Point> drawn)>;

}  // namespace korvanell
