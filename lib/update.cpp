/*
 * Brings a document to the current version by rewriting parameter attributes and command symbols
 * in place. update_korvanell_document compares the stored version with the current one, picks the
 * nodes and hands each to run_steps, which applies the missing steps in rising order. One
 * LegacyParamReader serves a node through its steps and one MigrationRun is shared by the nodes of
 * a call, so the order of reads and writes inside the steps matters. The version is stamped last,
 * after the nodes are done.
 */
#include "lib/update.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "host/errors.h"
#include "host/extension.h"
#include "host/path.h"
#include "host/style.h"
#include "lib/commands.h"
#include "lib/i18n.h"
#include "lib/metadata.h"
#include "lib/svg/path.h"
#include "lib/svg/svg.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "lib/utils/string.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

constexpr std::string_view INSTALL_PAGE_URL = "https://korvanell.org/install/";
constexpr std::string_view LEGACY_PREFIX = "embroider_";

std::mutex question_mutex;
UpdateQuestion& question_slot() {
    static UpdateQuestion question;
    return question;
}

// Copies the question under the lock but calls it after the lock is released, so a question that
// itself calls set_update_question does not deadlock.
bool ask_update_question() {
    UpdateQuestion question;
    {
        std::lock_guard lock(question_mutex);
        question = question_slot();
    }
    // Without a window nobody can decline, so the document is updated.
    return question ? question() : false;
}

// The parameter reads the migration needs, each remembered per (parameter, default) for
// the life of the reader, as an element's typed readers are. Writes go to the node at once
// and do not refresh what was read.
class LegacyParamReader {
public:
    explicit LegacyParamReader(host::Node node) : node_(node) {}

    host::Node node() const { return node_; }

    // The stripped text; absent when missing or only white space.
    std::optional<std::string> text(std::string_view name) {
        const std::string key(name);
        if (auto it = texts_.find(key); it != texts_.end()) return it->second;
        // Absence is remembered too: a parameter written after a read that found nothing still
        // reads as absent here.
        return texts_[key] = current(name);
    }

    bool boolean(std::string_view name, bool fallback) {
        // The fallback is part of the key because a missing parameter answers with it; a result
        // remembered for true must not serve a call with false.
        const std::string key = std::string(name) + (fallback ? "|1" : "|0");
        if (auto it = booleans_.find(key); it != booleans_.end()) return it->second;
        const auto value = current(name);
        return booleans_[key] = value ? is_true_text(*value) : fallback;
    }

    // Text that does not parse gives the fallback, just as a missing attribute does. An empty
    // fallback is keyed as "-", apart from a fallback of 0.
    std::optional<long long> integer(std::string_view name, std::optional<long long> fallback) {
        const std::string key = std::string(name) + "|" + (fallback ? std::to_string(*fallback) : "-");
        if (auto it = integers_.find(key); it != integers_.end()) return it->second;
        std::optional<long long> result = fallback;
        if (const auto value = current(name))
            if (const auto parsed = toolkit::parse_integer(*value, toolkit::kLenientSyntax)) result = parsed;
        return integers_[key] = result;
    }

    std::optional<double> number(std::string_view name) {
        const std::string key(name);
        if (auto it = numbers_.find(key); it != numbers_.end()) return it->second;
        std::optional<double> result;
        if (const auto value = current(name)) result = toolkit::parse_number(*value, toolkit::kLenientSyntax);
        return numbers_[key] = result;
    }

    // The attribute as the node holds it now, past any remembered read.
    std::optional<std::string> current(std::string_view name) const {
        const auto value = node_.get(KORVANELL_ATTRIBS.at(name));
        if (!value) return std::nullopt;
        std::string s(toolkit::trim(*value));
        if (s.empty()) return std::nullopt;
        return s;
    }

    // Leaves the remembered reads alone; code that needs a value written earlier in the run has to
    // use current, as to_version_4 does for fill_method.
    void set(std::string_view name, std::string_view value) { node_.set(KORVANELL_ATTRIBS.at(name), value); }
    void remove(std::string_view name) { node_.remove_attribute(KORVANELL_ATTRIBS.at(name)); }

private:
    host::Node node_;
    std::map<std::string, std::optional<std::string>> texts_;
    std::map<std::string, bool> booleans_;
    std::map<std::string, std::optional<long long>> integers_;
    std::map<std::string, std::optional<double>> numbers_;
};

bool paint_is_set(std::optional<std::string> value) { return value && toolkit::trim(*value) != "none"; }

bool has_stroke(const host::Node& node) { return paint_is_set(host::computed_style(node).get("stroke")); }
bool has_fill(const host::Node& node) { return paint_is_set(host::computed_style(node).get("fill")); }

bool own_style_has_dasharray(const host::Node& node) {
    const auto dash = host::node_style(node).get("stroke-dasharray");
    return dash && toolkit::trim(*dash) != "none" && !toolkit::trim(*dash).empty();
}

// Old command symbol names and the commands that replaced them.
constexpr std::pair<std::string_view, std::string_view> OLD_COMMAND_SYMBOLS[] = {
    {"korvanell_fill_start", "starting_point"},   {"korvanell_fill_end", "ending_point"},
    {"korvanell_satin_start", "autoroute_start"}, {"korvanell_satin_end", "autoroute_end"},
    {"korvanell_run_start", "autoroute_start"},   {"korvanell_run_end", "autoroute_end"},
    {"korvanell_ripple_target", "target_point"},
};

// What a whole migration run shares between its nodes.
struct MigrationRun {
    // The old command symbols are document-wide; once they are renamed no node finds any.
    bool symbols_renamed = false;
    // Connectors by the link ("#id") at either end, gathered once so that finding a
    // node's commands does not search the whole document for every node. Re-placing a
    // node's commands only touches that node's own entries.
    std::optional<std::map<std::string, std::vector<host::Node>>> connectors;
};

// Parses the connectors that name this node at either end. The index is built by the first call
// whose node has an id and is not rebuilt, so connectors created later in the run are not found
// through it.
std::vector<Command> commands_of(const host::Node& node, MigrationRun& run) {
    std::vector<Command> found;
    const auto id = node.id();
    if (!id) return found;
    if (!run.connectors) {
        run.connectors.emplace();
        node.root().walk([&](host::Node n) {
            std::optional<std::string> ends[] = {n.get(CONNECTION_START), n.get(CONNECTION_END)};
            for (const auto& end : ends)
                if (end) (*run.connectors)[*end].push_back(n);
            return true;
        });
    }
    const auto it = run.connectors->find("#" + *id);
    if (it == run.connectors->end()) return found;
    std::vector<host::Node> seen;
    for (const host::Node& connector : it->second) {
        // The index still holds connectors removed since it was built, and lists one twice if both
        // its ends name the same id; both cases are dropped here.
        if (!connector.is_attached() || std::find(seen.begin(), seen.end(), connector) != seen.end()) continue;
        seen.push_back(connector);
        try {
            found.emplace_back(connector);
        } catch (const CommandParseError&) {
        } catch (const host::ValueError&) {}
    }
    return found;
}

// Collects nodes first and edits afterwards, so neither walk runs over a tree that is being
// changed.
void rename_old_command_symbols(const host::Node& root) {
    std::map<std::string, std::string_view> renamed;  // old id -> new command
    std::vector<host::Node> old_symbols;
    root.walk([&](host::Node n) {
        if (!n.has_tag(SVG_SYMBOL_TAG)) return true;
        const std::string id = n.id().value_or("");
        for (const auto& [old_name, command] : OLD_COMMAND_SYMBOLS) {
            // A prefix match, so ids with a suffix are caught as well: "korvanell_fill_end2" maps
            // to ending_point. The whole id becomes the key, since links carry it in full.
            if (id.starts_with(old_name)) {
                renamed.emplace(id, command);
                old_symbols.push_back(n);
                break;
            }
        }
        return true;
    });
    if (old_symbols.empty()) return;
    for (host::Node symbol : old_symbols) symbol.remove();
    for (const auto& [old_id, command] : renamed) ensure_symbol(root, command);
    std::vector<host::Node> uses;
    root.walk([&](host::Node n) {
        if (n.has_tag(SVG_USE_TAG)) uses.push_back(n);
        return true;
    });
    for (host::Node use : uses) {
        for (std::string_view attribute : {XLINK_HREF, std::string_view("href")}) {
            const auto link = use.get(attribute);
            if (!link || !link->starts_with("#")) continue;
            const auto it = renamed.find(link->substr(1));
            if (it != renamed.end()) use.set(attribute, std::string(COMMAND_HREF_PREFIX) + std::string(it->second));
        }
    }
}

// Writes a new object command whose symbol sits where the old connector met the node.
// The symbol lies on the outline, so the connector runs from the symbol to that same point.
void add_command_at(const host::Node& root, host::Node node, std::string_view command, const Point& position) {
    ensure_symbol(root, command);
    host::Node group = add_group(root, node, command);
    host::Node use = add_symbol(root, group, command, position);
    host::Node connector = root.document().create_element(SVG_PATH_TAG);
    connector.set("id", generate_unique_id(root.document(), "command_connector"));
    // Both points are the same: a position of (10, 20) gives a path of the form "M 10,20 10,20", a
    // line of no length.
    std::string d = "M ";
    host::append_path_number(d, position.x);
    d += ",";
    host::append_path_number(d, position.y);
    d += " ";
    host::append_path_number(d, position.x);
    d += ",";
    host::append_path_number(d, position.y);
    connector.set("d", d);
    connector.set("style",
                  "fill:none;stroke:#000000;stroke-width:1;stroke-opacity:0.5;vector-effect: non-scaling-stroke;"
                  "-inkscape-stroke: hairline;display:none");
    connector.set(CONNECTION_START, "#" + use.ensure_id("command_use"));
    connector.set(CONNECTION_END, "#" + node.ensure_id("object"));
    connector.set(INKSCAPE_LABEL, "connector");
    group.insert(0, connector);
}

// Rebuilds the node's first starting_point and first ending_point command through add_command_at;
// further commands of the same name stay. The list is taken before the edits, so new commands are
// not visited.
void replace_start_and_end_commands(const host::Node& root, host::Node node, MigrationRun& run) {
    const std::vector<Command> commands = commands_of(node, run);
    for (std::string_view name : {std::string_view("starting_point"), std::string_view("ending_point")}) {
        for (const Command& command : commands) {
            if (command.command != name) continue;
            const host::Path path = apply_transforms(host::Path(command.connector.get("d", "")), command.connector);
            const std::vector<Point> ends = path.end_points();
            // Without points there is no position to use, so the old command stays and the next
            // name is tried.
            if (ends.empty()) break;
            // The node is at the end away from the symbol: a symbol at the path's end means the
            // node is at its front.
            const Point at = command.symbol_is_end ? ends.front() : ends.back();
            add_command_at(root, node, name, Point{at.x, at.y});
            host::Node group = command.connector.parent();
            // The whole group goes only if it directly holds both connector and use and is not the
            // root; otherwise just those two nodes are removed.
            if (group && group.has_tag(SVG_GROUP_TAG) && group != root && command.use.parent() == group) {
                group.remove();
            } else {
                host::Node connector = command.connector, use = command.use;
                connector.remove();
                use.remove();
            }
            break;
        }
    }
}

// Moves prefixed attributes to their current names, then turns numbers and flags into named
// values. The renaming has to precede any read through element, which would otherwise remember the
// parameter as absent.
void to_version_1(LegacyParamReader& element) {
    host::Node node = element.node();
    bool legacy = false;
    for (const auto& [name, value] : node.attributes()) {
        if (!name.starts_with(LEGACY_PREFIX)) continue;
        legacy = true;
        const std::string_view rest = std::string_view(name).substr(LEGACY_PREFIX.size());
        // "embroider_ties" becomes the ties parameter with its value trimmed; a prefixed name the
        // table does not know is removed without a replacement.
        if (KORVANELL_ATTRIBS.contains(rest)) element.set(rest, toolkit::trim(value));
        node.remove_attribute(name);
    }

    if (const auto ties = element.text("ties")) {
        if (*ties == "True")
            element.set("ties", "0");
        else if (*ties == "False")
            element.set("ties", "3");
    }

    // The number indexes the names, so 2 becomes guided_fill. Numbers outside 0 to 3 and text that
    // is no integer, such as a method name, stay as they are.
    if (const auto method = element.integer("fill_method", std::nullopt)) {
        constexpr std::string_view names[] = {"auto_fill", "contour_fill", "guided_fill", "legacy_fill"};
        if (*method >= 0 && *method <= 3) element.set("fill_method", names[*method]);
    }

    // "45,90" becomes "45 90"; a value without a comma is not rewritten.
    if (auto angle = element.text("fill_underlay_angle"); angle && angle->find(',') != std::string::npos) {
        for (char& c : *angle)
            if (c == ',') c = ' ';
        element.set("fill_underlay_angle", *angle);
    }

    if (element.boolean("e_stitch", false)) {
        element.remove("e_stitch");
        element.set("satin_method", "e_stitch");
    }

    // stroke_method is still a number here, and 1 is what the stroke block below turns into
    // ripple_stitch. A first integer read after that rewrite would fall back to 0.
    if (element.boolean("satin_column", false) || element.integer("stroke_method", 0) == 1)
        element.set("reverse_rails", "none");

    if (legacy && !element.text("fill_underlay")) element.set("fill_underlay", "False");

    // A length of 0 counts as present and is kept. Stroke and fill are not checked, so a shape
    // with only a fill gets the value too.
    if (!element.boolean("satin_column", false) && !element.number("running_stitch_length_mm"))
        element.set("running_stitch_length_mm", "1.5");

    if (has_stroke(node) && !node.has(CONNECTION_START)) {
        // Written before the first text read of stroke_method below, so that read returns
        // manual_stitch and the branches after it leave the method alone.
        if (element.boolean("manual_stitch", false)) {
            element.remove("manual_stitch");
            element.set("stroke_method", "manual_stitch");
        }
        const auto method = element.text("stroke_method");
        if (method) {
            const auto number = toolkit::parse_integer(*method, toolkit::kLenientSyntax);
            if (number == 0)
                element.set("stroke_method", "running_stitch");
            else if (number == 1)
                element.set("stroke_method", "ripple_stitch");
        }
        // Looks at the raw attribute, not the boolean: a satin_column that says False is still a
        // setting and keeps the stroke from becoming zigzag_stitch.
        if (!method && toolkit::trim(node.get(KORVANELL_ATTRIBS.at("satin_column"), "")).empty() &&
            !own_style_has_dasharray(node))
            element.set("stroke_method", "zigzag_stitch");

        // Converts pixels to millimetres with two decimals. A grid of 0 stays under its old name.
        const auto grid = element.number("grid_size");
        if (grid && *grid != 0) {
            element.set("grid_size_mm", toolkit::fixed_text(*grid / PIXELS_PER_MM, 2));
            element.remove("grid_size");
        }
    }
}

// The stroke is looked up with node_style, not with the computed style that has_stroke uses. A
// stroke_method written by step 1 is overwritten.
void to_version_2(LegacyParamReader& element) {
    host::Node node = element.node();
    if (!node.has_tag(SVG_POLYLINE_TAG)) return;
    if (paint_is_set(host::node_style(node).get("stroke"))) element.set("stroke_method", "manual_stitch");
}

void to_version_3(LegacyParamReader& element, const host::Node& root, MigrationRun& run) {
    // In a run that began with step 1 this returns what that step read, so a zigzag_stitch it has
    // just written does not count here.
    if (element.text("stroke_method") == "zigzag_stitch") {
        const auto pull = element.text("pull_compensation_mm");
        if (pull && *pull != "0") {
            // A pull compensation of 0.4 gives a stroke value of 0.2; the original attribute is
            // kept.
            if (const auto value = toolkit::parse_number(*pull, toolkit::kLenientSyntax))
                element.set("stroke_pull_compensation_mm", toolkit::shortest_text(*value / 2));
        }
    }

    if (element.boolean("satin_column", false)) {
        element.set("start_at_nearest_point", "False");
        element.set("end_at_nearest_point", "False");
    }

    // Has to precede replace_start_and_end_commands, which looks for the new names. The first node
    // to reach this step does it for the whole document.
    if (!run.symbols_renamed) {
        rename_old_command_symbols(root);
        run.symbols_renamed = true;
    }
    replace_start_and_end_commands(root, element.node(), run);
}

void to_version_4(LegacyParamReader& element) {
    if (!has_fill(element.node())) return;
    const auto max_length = element.number("max_stitch_length_mm");
    // A maximum of 0 is treated like a missing one, unlike the running stitch length in step 1.
    if (!max_length || *max_length == 0) element.set("max_stitch_length_mm", "3");
    if (element.text("auto_fill") && !element.boolean("auto_fill", true)) {
        element.set("fill_method", "legacy_fill");
        element.remove("auto_fill");
    }
    // Uses current because the value may be fresh: a numeric 0 became auto_fill in step 1 and
    // becomes tatami_fill here, while a legacy_fill set just above stays.
    if (element.current("fill_method") == "auto_fill") element.set("fill_method", "tatami_fill");
}

// Excludes from_version and includes to_version: from 2 to 4 runs steps 3 and 4, and equal
// versions run none.
void run_steps(const host::Node& root, const host::Node& node, int from_version, int to_version, MigrationRun& run) {
    LegacyParamReader element(node);
    for (int version = from_version + 1; version <= to_version; ++version) {
        switch (version) {
            case 1: to_version_1(element); break;
            case 2: to_version_2(element); break;
            case 3: to_version_3(element, root, run); break;
            case 4: to_version_4(element); break;
            default: break;
        }
    }
}

// One element in the korvanell namespace, or one attribute with the current or legacy prefix, is
// enough. Once found is set, further calls return false without looking at the node.
bool has_embroidery_content(const host::Node& root) {
    bool found = false;
    root.walk([&](host::Node n) {
        if (found) return false;
        if (n.namespace_uri() == KORVANELL_NS) {
            found = true;
            return false;
        }
        for (const auto& [name, value] : n.attributes()) {
            if (name.starts_with("korvanell:") || name.starts_with(LEGACY_PREFIX)) {
                found = true;
                return false;
            }
        }
        return true;
    });
    return found;
}

void stamp_current_version(const host::Node& root) {
    KorvanellMetadata metadata(root);
    metadata.set("korvanell_svg_version", KORVANELL_SVG_VERSION);
}

}  // namespace

// The swap happens under the lock, so the caller gets exactly the function it replaced and can put
// it back later.
UpdateQuestion set_update_question(UpdateQuestion question) {
    std::lock_guard lock(question_mutex);
    return std::exchange(question_slot(), std::move(question));
}

int stored_svg_version(const host::Node& root) {
    std::optional<std::string> text;
    root.walk([&](host::Node n) {
        // The first matching element with text wins; an empty one is passed over and the search
        // goes on.
        if (text) return false;
        if (n.local_name() == "korvanell_svg_version") {
            std::string t = n.text();
            if (!t.empty()) text = std::move(t);
        }
        return true;
    });
    if (!text) return 0;
    const auto version = toolkit::parse_integer(*text, toolkit::kLenientSyntax);
    // The upper limit keeps the cast to int in range; a negative or larger number reads as 0, the
    // same as an unversioned document.
    if (!version || *version < 0 || *version > 1000000) return 0;
    return static_cast<int>(*version);
}

// Each call has its own MigrationRun, so going node by node repeats the document searches of step
// 3. The version is not stamped here.
void update_legacy_params(const host::Node& root, const host::Node& node, int from_version, int to_version) {
    MigrationRun run;
    run_steps(root, node, from_version, to_version, run);
}

void update_korvanell_document(host::Document& document, const std::optional<std::vector<host::Node>>& nodes,
                               bool warn_unversioned) {
    const host::Node root = document.root();
    const int version = stored_svg_version(root);
    if (version == KORVANELL_SVG_VERSION) return;

    if (version > KORVANELL_SVG_VERSION) {
        host::errormsg(_("This document was created with a newer Version of Korvanell. It is possible that not "
                         "everything works as expected.") +
                       "\n\n" + _("Please update your Korvanell version: ") + std::string(INSTALL_PAGE_URL));
        // A newer document gets the message but no migration, and its stored version is replaced
        // by the current one.
        stamp_current_version(root);
        return;
    }

    if (!has_embroidery_content(root)) {
        stamp_current_version(root);
        return;
    }

    MigrationRun run;
    if (nodes) {
        for (const host::Node& node : *nodes) run_steps(root, node, version, KORVANELL_SVG_VERSION, run);
    } else {
        // The question is evaluated last, so it is put only for an unversioned document with
        // warnings on; versions 1 to 3 are migrated unasked.
        const bool cancelled = version == 0 && warn_unversioned && ask_update_question();
        if (!cancelled) {
            // Gathered before any step runs, because step 3 adds and removes nodes and would
            // change the tree under the walk.
            std::vector<host::Node> shapes;
            root.walk([&](host::Node n) {
                if (tag_in(n.tag(), EMBROIDERABLE_TAGS)) shapes.push_back(n);
                return true;
            });
            for (const host::Node& node : shapes) run_steps(root, node, version, KORVANELL_SVG_VERSION, run);
        }
    }
    // Reached after a refusal too: the document is then stamped although nothing was migrated.
    stamp_current_version(root);
}

}  // namespace korvanell
