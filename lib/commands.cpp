/*
 * Reads embroidery commands out of an SVG document and writes new ones into it. An attached
 * command is a connector path whose two ends link to a symbol `use` and to the object it applies
 * to; a standalone command is read from the use alone. Reading follows these links, and the
 * constructors throw CommandParseError on malformed input, which the finders catch to skip that
 * one command. Writing needs the symbol in the document's own defs, where it is copied from a
 * bundled file that the whole process shares under a lock. Code that adds an attached command also
 * tells CommandIndexScope, so that open indexes do not miss it.
 */
#include "lib/commands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "host/errors.h"
#include "host/extension.h"
#include "host/path.h"
#include "host/style.h"
#include "lib/command_index.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/svg/svg.h"
#include "lib/svg/tags.h"
#include "lib/utils/paths.h"
#include "lib/utils/system_exit.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

bool is_known_command(std::string_view name) {
    return std::any_of(COMMANDS.begin(), COMMANDS.end(), [&](const CommandInfo& c) { return c.name == name; });
}

template <std::size_t N>
bool in_list(std::string_view name, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// A coordinate attribute of a `use`: 0 when missing; a text that is no plain number makes
// the command unreadable.
double coordinate(const host::Node& node, std::string_view name) {
    auto text = node.get(name);
    if (!text) return 0.0;
    const auto v = toolkit::parse_number(*text, {.blanks = true});
    if (!v) throw CommandParseError("invalid coordinate: " + std::string(toolkit::trim(*text)));
    return *v;
}

// The position is x and y run through the node's transform: x 10, y 5 under a shift of (100, 0)
// gives (110, 5).
Point use_position(const host::Node& use) {
    const double x = coordinate(use, "x"), y = coordinate(use, "y");
    host::Transform transform;
    try {
        transform = get_node_transform(use);
    } catch (const host::ValueError& e) {
        // Turned into a parse error so that the finders skip this one command instead of failing
        // for the whole document.
        throw CommandParseError(e.what());
    }
    const Point p = transform.apply({x, y});
    return {p.x, p.y};
}

// Looks at direct children only, so an element with this id deeper down does not count. Gives a
// null node when there is none.
host::Node find_direct_child_with_id(const host::Node& parent, std::string_view id) {
    for (const host::Node& child : parent.children())
        if (child.id() == id) return child;
    return {};
}

std::string command_label(std::string_view command) {
    return "Korvanell Command: " + _(get_command_description(command));
}

// The symbol file is one document shared by the whole process; copying out of it
// records the copy in that document, so every access goes through this lock.
std::mutex& symbol_file_mutex() {
    static std::mutex m;
    return m;
}

host::Document& symbol_document() {
    // Loaded on first use and kept for the life of the process; the static makes concurrent first
    // callers wait for a single load.
    static const std::unique_ptr<host::Document> doc = host::Document::load_file(symbols_path().string());
    return *doc;
}

}  // namespace

std::string_view get_command_description(std::string_view name) {
    for (const CommandInfo& c : COMMANDS)
        if (c.name == name) return c.description;
    // Callers must pass a name from COMMANDS; names read from a document are checked in
    // parse_symbol before they get here.
    throw std::out_of_range(std::string(name));
}

// ---------------------------------------------------------------------------
// Reading

host::Node BaseCommand::get_node_by_url(const host::Node& any, const std::optional<std::string>& url) {
    // `any` only tells which document to search; it need not be related to the element the url
    // names.
    if (!url) throw CommandParseError("url is missing");
    if (!std::string_view(*url).starts_with("#")) throw CommandParseError("invalid connection url: " + *url);
    host::Node node = any.document().get_element_by_id(std::string_view(*url).substr(1));
    if (!node) throw CommandParseError("could not find node by url " + *url);
    return node;
}

void BaseCommand::parse_symbol() {
    if (!symbol.has_tag(SVG_SYMBOL_TAG)) throw CommandParseError("use points to non-symbol");
    const std::string id = symbol.id().value_or("");
    if (!std::string_view(id).starts_with(COMMAND_SYMBOL_PREFIX))
        throw CommandParseError("symbol is not an Korvanell command");
    const std::string rest = id.substr(COMMAND_SYMBOL_PREFIX.size());
    // The name ends at the first hyphen, so a rest of `name-2` reads as `name`. Without a hyphen
    // find gives npos and the whole rest is taken.
    command = rest.substr(0, rest.find('-'));
    // A name outside the table would fail every later description lookup.
    if (!is_known_command(command)) throw CommandParseError("unknown command " + command);
}

Command::Command(host::Node connector_) : connector(connector_) {
    svg = connector.root();
    try {
        // The path is built only to prove that it can be read and is not empty; the result is not
        // kept.
        const host::Path path = apply_transforms(host::Path(connector.get("d", "")), connector);
        if (path.empty()) throw CommandParseError("connector has no path information");
    } catch (const host::ValueError&) {
        throw CommandParseError("connector has no path information");
    }

    host::Node start = get_node_by_url(connector, connector.get(CONNECTION_START));
    host::Node end = get_node_by_url(connector, connector.get(CONNECTION_END));
    // The symbol may hang on either end of the connector. After the swap `start` is the symbol's
    // end, and symbol_is_end remembers the direction for clone. When both ends are uses, the start
    // is taken as the symbol.
    if (!start.has_tag(SVG_USE_TAG)) {
        std::swap(start, end);
        symbol_is_end = true;
    }
    if (!start.has_tag(SVG_USE_TAG)) throw CommandParseError("connector does not point to a use tag");

    use = start;
    target = end;
    // parse_symbol reads the symbol field, so it has to be resolved first.
    symbol = get_node_by_url(use, use.get(XLINK_HREF));
    parse_symbol();
    target_point = use_position(use);
}

std::string Command::to_string() const { return "Command('" + command + "', " + target_point.to_string() + ")"; }

// Rebuilds the group, use and connector next to new_target, links the new connector to the new use
// and target, and returns the new group. The original command is left in place.
host::Node Command::clone(host::Node new_target) const {
    host::Node group = connector.parent();
    if (!group || !group.has_tag(SVG_GROUP_TAG))
        throw std::logic_error("a command connector must lie inside its command group");
    // The new group becomes a sibling of the new target, so the target must have a parent.
    host::Node parent = new_target.parent();
    if (!parent) throw std::logic_error("a command cannot be copied onto the document root");

    // The group's placement as seen from the old target, free of whatever parents both have. With
    // the target at (100, 0) and the group at (130, 0) this is a shift of 30, so for a new target
    // moved to (500, 0) the copied group lands at (530, 0).
    const host::Transform relative = host::inverse(target.composed_transform()) * group.composed_transform();
    host::Node new_group = parent.append(copy_no_children(group));
    new_group.set_transform(new_target.transform() * relative);

    host::Node new_use = new_group.append(copy_no_children(use));
    point_upwards(new_use);
    // Placed before the use, because SVG paints later siblings on top and the symbol should cover
    // the end of the line.
    host::Node new_connector = new_group.insert(0, copy_no_children(connector));

    // Both ends need an id before they can be linked to; ensure_id supplies one where it is
    // absent.
    const std::string use_link = "#" + new_use.ensure_id("use");
    const std::string target_link = "#" + new_target.ensure_id("object");
    // The links are written to the same ends as in the original, so the copy keeps its direction
    // and no longer refers to the original's use and target.
    new_connector.set(symbol_is_end ? CONNECTION_END : CONNECTION_START, use_link);
    new_connector.set(symbol_is_end ? CONNECTION_START : CONNECTION_END, target_link);
    CommandIndexScope::connector_added(new_connector.document(), use_link);
    // Both links are announced, since an index built earlier knows nothing of this connector and
    // would leave it out of its answer for either end.
    CommandIndexScope::connector_added(new_connector.document(), target_link);
    return new_group;
}

StandaloneCommand::StandaloneCommand(host::Node use) : node(use) {
    svg = use.root();
    symbol = get_node_by_url(use, use.get(XLINK_HREF));
    parse_symbol();
    point = use_position(use);
}

// ---------------------------------------------------------------------------
// Finding

std::vector<Command> find_commands(const host::Node& node) {
    std::vector<Command> found;
    const auto id = node.id();
    // Connectors refer to objects by id, so an object without one cannot have commands attached.
    if (!id) return found;
    const std::string link = "#" + *id;
    std::optional<std::vector<host::Node>> connectors = CommandIndexScope::connectors_linking(node, link);
    // No open scope can answer, so gather every connector in the document and let the loop below
    // pick out the matching ones.
    if (!connectors) connectors = find_elements(node, "//*[@inkscape:connection-start or @inkscape:connection-end]");
    for (const host::Node& connector : *connectors) {
        // Needed for both sources: the walk returns connectors of all objects, and the index lists
        // links as they were when it was built.
        if (connector.get(CONNECTION_START) != link && connector.get(CONNECTION_END) != link) continue;
        try {
            found.emplace_back(connector);
        } catch (const CommandParseError&) {}
    }
    return found;
}

std::vector<StandaloneCommand> standalone_commands(const host::Node& container) {
    std::vector<host::Node> uses;
    container.walk([&](host::Node n) {
        // Only the href is looked at, so the uses of attached commands are collected too, not just
        // those without a connector.
        if (n.has_tag(SVG_USE_TAG) && std::string_view(n.get(XLINK_HREF, "")).starts_with(COMMAND_HREF_PREFIX))
            uses.push_back(n);
        return true;
    });
    std::vector<StandaloneCommand> found;
    for (const host::Node& use : uses) {
        try {
            found.emplace_back(use);
        } catch (const CommandParseError&) {}
    }
    return found;
}

namespace {
std::vector<StandaloneCommand> only_named(std::vector<StandaloneCommand> all, std::string_view name) {
    std::erase_if(all, [&](const StandaloneCommand& c) { return c.command != name; });
    return all;
}
}  // namespace

std::vector<StandaloneCommand> layer_commands(const host::Node& layer, std::string_view name) {
    return only_named(standalone_commands(layer), name);
}

std::vector<StandaloneCommand> global_commands(const host::Node& svg, std::string_view name) {
    // Searches from the root, whichever node of the document is passed in.
    return only_named(standalone_commands(svg.root()), name);
}

namespace {
// Shows the general message first, then ends through refuse with the command's name and
// description. It does not return, so callers can go on as if there were at most one command.
[[noreturn]] void more_than_one_command(std::string_view name) {
    std::string first =
        _("Error: there is more than one %(command)s command in the document, but there can only be one.  "
          "Please remove all but one.");
    host::errormsg(toolkit::replace_all(first, "%(command)s", name));
    std::string second =
        toolkit::replace_all(_("%(command)s: %(description)s"), "%(description)s", _(get_command_description(name)));
    refuse(toolkit::replace_all(second, "%(command)s", name));
}
}  // namespace

std::optional<StandaloneCommand> global_command(const host::Node& svg, std::string_view name) {
    std::vector<StandaloneCommand> commands = global_commands(svg, name);
    if (commands.empty()) return std::nullopt;
    if (commands.size() > 1) more_than_one_command(name);
    return std::move(commands.front());
}

// Applies the rule of global_command to points the caller has already gathered: none gives
// nullopt, one is returned, two or more stop the run.
std::optional<Point> single_command_point(const std::vector<Point>& points, std::string_view name) {
    if (points.empty()) return std::nullopt;
    if (points.size() > 1) more_than_one_command(name);
    return points.front();
}

// True for the connector, not for the symbol or the object. One link attribute is enough, even if
// it leads nowhere.
bool is_command(const host::Node& node) { return node.has(CONNECTION_START) || node.has(CONNECTION_END); }

bool is_command_symbol(const host::Node& node) {
    // Judges by the href text alone: everything after the prefix must be a name in COMMANDS, and
    // the linked symbol is not looked up.
    const std::string href = node.get(XLINK_HREF, "");
    return std::string_view(href).starts_with(COMMAND_HREF_PREFIX) &&
           is_known_command(std::string_view(href).substr(COMMAND_HREF_PREFIX.size()));
}

// ---------------------------------------------------------------------------
// The symbol file

std::filesystem::path symbols_path() {
    static const std::filesystem::path path = get_bundled_dir("symbols") / "korvanell.svg";
    return path;
}

host::Node symbols_svg() { return symbol_document().root(); }

host::Node symbol_defs() {
    std::lock_guard lock(symbol_file_mutex());
    for (const host::Node& child : symbols_svg().children())
        if (child.has_tag(SVG_DEFS_TAG)) return child;
    throw std::runtime_error("the command symbol file has no defs");
}

void ensure_symbol(const host::Node& svg, std::string_view command) {
    const std::string id = std::string(COMMAND_SYMBOL_PREFIX) + std::string(command);
    host::Document& document = svg.document();
    host::Node defs = document.defs();
    // A symbol already in the defs is kept as it is, so calling this again for the same command
    // adds nothing.
    if (find_direct_child_with_id(defs, id)) return;

    // Fetched before the lock below is taken: symbol_defs locks the same mutex, which is not
    // recursive, so calling it inside the block would deadlock.
    host::Node source_defs = symbol_defs();
    host::Node copy;
    {
        std::lock_guard lock(symbol_file_mutex());
        host::Node source = find_direct_child_with_id(source_defs, id);
        if (!source) throw std::runtime_error("Unable to find " + std::string(command) + " in Korvanell symbols!");
        copy = source.copy(true);
        defs.append(copy);
    }
    // Scale and opacity are set on the document's copy only, leaving the shared symbol file
    // unchanged for later copies. A drawing 40 units wide comes out 10 wide.
    copy.set("transform", "scale(0.25)");
    host::Style style = host::node_style(copy);
    style.set("opacity", "0.7");
    host::set_node_style(copy, style);
}

void ensure_command_symbols(const host::Node& group) {
    // Names are gathered before anything is added, so the tree does not change during the walk,
    // and the set asks for each symbol once however many uses share it.
    std::set<std::string> names;
    group.walk([&](host::Node n) {
        if (n.has_tag(SVG_USE_TAG)) {
            const std::string href = n.get(XLINK_HREF, "");
            if (std::string_view(href).starts_with(COMMAND_HREF_PREFIX))
                names.insert(href.substr(COMMAND_HREF_PREFIX.size()));
        }
        return true;
    });
    for (const std::string& name : names) ensure_symbol(group.root(), name);
}

// ---------------------------------------------------------------------------
// Writing

host::Node add_group(const host::Node& svg, host::Node node, std::string_view command) {
    // Comes first because the object may still lack an id; an open index then has to give up on
    // all questions, not just those about one link.
    CommandIndexScope::command_added_for(node);
    host::Node group = svg.document().create_element(SVG_GROUP_TAG);
    group.set("id", generate_unique_id(svg.document(), "command_group"));
    group.set(INKSCAPE_LABEL, command_label(command));
    // The group sits beside the node under the same parent, so its transform is worked out from
    // that node.
    group.set("transform", get_correction_transform(node));
    return node.add_next(group);
}

host::Node add_symbol(const host::Node& svg, host::Node group, std::string_view command, const Point& position) {
    host::Node use = svg.document().create_element(SVG_USE_TAG);
    use.set("id", generate_unique_id(svg.document(), "command_use"));
    use.set(XLINK_HREF, std::string(COMMAND_HREF_PREFIX) + std::string(command));
    use.set("width", "100%");
    use.set("height", "100%");
    std::string x, y;
    host::append_path_number(x, position.x);
    host::append_path_number(y, position.y);
    use.set("x", x);
    use.set("y", y);
    use.set(INKSCAPE_LABEL, "command marker");
    return group.append(use);
}

void add_layer_commands(host::Node layer, const std::vector<std::string>& commands) {
    const bool is_root = !layer.parent();
    // The root is recognised by having no parent. Only the first name is tested against
    // LAYER_COMMANDS, and the refusal comes before anything is added to the document.
    if (is_root && !commands.empty() && in_list(commands.front(), LAYER_COMMANDS)) {
        refuse(_("Please select a layer to include layer commands."));
    }
    host::Document& document = layer.document();
    // In document px either way: the symbols are as large on the page in every document.
    const std::string transform = get_correction_transform(layer, is_root);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string& command = commands[i];
        // The symbol goes in before the use, so the href set below has something to point to.
        ensure_symbol(layer.root(), command);
        host::Node use = document.create_element(SVG_USE_TAG);
        use.set("id", generate_unique_id(document, "use"));
        use.set(INKSCAPE_LABEL, command_label(command));
        use.set(XLINK_HREF, std::string(COMMAND_HREF_PREFIX) + command);
        use.set("width", "100%");
        use.set("height", "100%");
        // Spreads the symbols in a row so they do not cover each other: the first at x 0, the
        // second at 20, the third at 40.
        use.set("x", std::to_string(20 * i));
        use.set("y", "-10");
        use.set("transform", transform);
        layer.append(use);
    }
}

void point_command_symbols_up(const host::Node& node) {
    std::vector<host::Node> uses;
    node.walk([&](host::Node n) {
        if (n.has_tag(SVG_USE_TAG)) uses.push_back(n);
        return true;
    });
    // Turned only after the walk has finished, so no node is altered while the tree is being
    // traversed.
    for (host::Node& use : uses) {
        host::Node linked;
        try {
            linked = BaseCommand::get_node_by_url(use, use.get(XLINK_HREF));
        } catch (const CommandParseError&) {
            // A use whose link is missing, points outside the document or names no element is left
            // alone.
            continue;
        }
        // Ordinary clones are uses as well; only those whose linked element has a command symbol's
        // id are turned.
        if (std::string_view(linked.id().value_or("")).starts_with(COMMAND_SYMBOL_PREFIX)) point_upwards(use);
    }
}

}  // namespace korvanell
