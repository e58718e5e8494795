/*
 * Selects elements in the editor by passing their ids to a script in a child process. effect()
 * settles the interpreter first, then filters the document's elements through is_selected(), which
 * compares each one with the dialog's options, and joins the ids of the matches into one argument.
 * The script runs in the bundled `dbus` folder with an environment prepared by
 * child_environment(). Every kind of element needs its own flag switched on, and the flags are off
 * by default, so untouched options select nothing.
 */
#include "lib/extensions/inspect/select_elements.h"

#include <algorithm>
#include <system_error>

#include <unistd.h>

#include "lib/elements/clone.h"
#include "lib/elements/fill_stitch.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/i18n.h"
#include "lib/utils/env.h"
#include "lib/utils/paths.h"
#include "lib/utils/process.h"
#include "lib/utils/system_exit.h"

namespace korvanell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view DEFAULT_INTERPRETER = "python3";
constexpr std::string_view SELECTION_SCRIPT = "select_elements.py";

// A bare command name looked up on PATH, as a shell would find it.
std::optional<fs::path> find_on_path(std::string_view name) {
    // `rest` is a view into the string held by `path`, which therefore has to live as long as the
    // loop.
    const auto path = get_env("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = *path;
    while (true) {
        const std::size_t colon = rest.find(':');
        // For the last entry `colon` is npos and substr() returns all that remains, so that entry
        // is still tried before the loop ends. With "/usr/bin::tools:/opt/bin" the folders tried
        // are /usr/bin and /opt/bin; the empty and the relative entry are skipped.
        const std::string_view dir = rest.substr(0, colon);
        // An empty entry would mean the current folder, where a planted file must not be run.
        if (!dir.empty() && dir.front() == '/') {
            const fs::path candidate = fs::path(dir) / fs::path(std::string(name));
            // The file test is needed beside access(), because a folder can carry the execute
            // permission too.
            if (is_file(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

bool starts_with(const std::string& text, std::string_view prefix) { return text.starts_with(prefix); }

// Ties an option of the dialog to the method id it stands for. An element matches when its method
// equals `method` and the option is on, so supporting another method takes a row here and a flag
// in add_arguments().
struct Flag {
    const char* option;
    std::string_view method;
};

// Running stitch has no row because is_selected() handles it separately, with two further
// conditions.
constexpr Flag STROKE_FLAGS[] = {
    {"select_ripples", "ripple_stitch"},
    {"select_zigzag", "zigzag_stitch"},
    {"select_manual", "manual_stitch"},
};
constexpr Flag SATIN_FLAGS[] = {
    {"select_satin", "satin_column"},
    {"select_e", "e_stitch"},
    {"select_s", "s_stitch"},
    {"select_satin_zigzag", "zigzag"},
};
constexpr Flag FILL_FLAGS[] = {
    {"select_tatami_fill", "tatami_fill"},     {"select_contour_fill", "contour_fill"},
    {"select_guided_fill", "guided_fill"},     {"select_meander_fill", "meander_fill"},
    {"select_circular_fill", "circular_fill"}, {"select_linear_gradient_fill", "linear_gradient_fill"},
    {"select_tartan_fill", "tartan_fill"},     {"select_legacy_fill", "legacy_fill"},
};

}  // namespace

SelectElements::SelectElements() { add_arguments(arg_parser); }

void SelectElements::add_arguments(host::OptionParser& parser) {
    using host::OptionType;
    // The dialog's pages.
    for (const char* page : {"notebook", "stitch-type", "info"})
        parser.add_option(page, OptionType::String, std::string());
    // Declares a checkbox that starts switched off.
    const auto flag = [&](const char* name, const char* label) {
        parser.add_option(name, OptionType::Bool, false, {.label = label});
    };
    parser.page("Strokes");
    flag("select-running-stitch", "Running stitch");
    parser.add_option("running-stitch-condition", OptionType::String, std::string("all"),
                      {.label = "Running stitch condition",
                       .choices = {{"all", "All"},
                                   {"autorun-top", "Auto-route running stitch: top"},
                                   {"autorun-underpath", "Auto-route running stitch: underpath"},
                                   {"autosatin-underpath", "Auto-route satin: underpath"}}});
    // Kept as text because it is compared with the attribute character by character, not as a
    // number.
    parser.add_option("bean-stitch-repeats", OptionType::String, std::string("0"),
                      {.label = "Bean stitch repeats",
                       .description = "A running stitch is selected only when its bean stitch repeats read exactly "
                                      "this."});
    flag("select-ripples", "Ripple stitch");
    flag("select-zigzag", "Zig-zag stitch");
    flag("select-manual", "Manual stitch");
    parser.page("Satin columns");
    flag("select-satin", "Satin column");
    flag("select-e", "E stitch");
    flag("select-s", "S stitch");
    flag("select-satin-zigzag", "Satin zig-zag");
    parser.page("Fills and clones");
    flag("select-tatami-fill", "Tatami fill");
    flag("select-contour-fill", "Contour fill");
    flag("select-guided-fill", "Guided fill");
    flag("select-meander-fill", "Meander fill");
    flag("select-circular-fill", "Circular fill");
    flag("select-linear-gradient-fill", "Linear gradient fill");
    flag("select-tartan-fill", "Tartan fill");
    flag("select-legacy-fill", "Legacy fill");
    flag("select-clone", "Clone");
    parser.page("Satin columns");
    parser.add_option("satin-underlay", OptionType::String, std::string("all"),
                      {.label = "Satin underlay",
                       .choices = {{"all", "All"},
                                   {"no", "No underlay"},
                                   {"center", "Center walk underlay"},
                                   {"contour", "Contour underlay"},
                                   {"zigzag", "Zig-zag underlay"}}});
    parser.add_option("rung-count", OptionType::String, std::string("all"),
                      {.label = "Rungs",
                       .choices = {{"all", "All"}, {"zero", "Two rails, no rungs"}, {"two", "Two rungs"}}});
    parser.page("Fills and clones");
    parser.add_option("fill-underlay", OptionType::String, std::string("all"),
                      {.label = "Fill underlay",
                       .choices = {{"all", "All"}, {"no", "No underlay"}, {"yes", "Underlay"}}});
    parser.page("Settings");
    parser.add_option("interpreter-path", OptionType::String, std::string(),
                      {.label = "Interpreter path",
                       .description = "The script interpreter that selects the elements in Inkscape; empty for the "
                                      "usual one."});
}

// Recognises routed stitches by the start of the id or by the path type attribute; either is
// enough. An element with the id "autorun5" holds for "autorun-top" even without a path type.
// Missing attributes read as empty strings and match neither test, and an unknown condition holds
// for nothing.
bool SelectElements::running_stitch_condition_holds(const EmbroideryElement& element) const {
    const std::string id = element.node.get("id", "");
    const std::string path_type = element.node.get("korvanell:path_type", "");
    const std::string& condition = options.get_str("running_stitch_condition");
    if (condition == "all") return true;
    if (condition == "autorun-top")
        return starts_with(id, "autorun") || starts_with(id, "redwork") || path_type == "redwork-top" ||
               path_type == "autorun-top";
    if (condition == "autorun-underpath")
        return starts_with(id, "underpath") || path_type == "redwork-underpath" || path_type == "autorun-underpath";
    if (condition == "autosatin-underpath") return starts_with(id, "autosatinrun") || path_type == "satin-underpath";
    return false;
}

// The static_casts depend on name() returning a class's NAME only for objects of that class. The
// underlay and rung settings can only rule an element out; the method flag still has to be on for
// it to be chosen.
bool SelectElements::is_selected(const EmbroideryElement& element) const {
    const std::string_view kind = element.name();
    if (kind == Stroke::NAME) {
        const std::string method = static_cast<const Stroke&>(element).stroke_method();
        if (method == "running_stitch") {
            // A missing repeats attribute counts as "0", the default of the option, so plain
            // running stitches match unless another value is entered.
            return options.get_bool("select_running_stitch") && running_stitch_condition_holds(element) &&
                   element.node.get("korvanell:bean_stitch_repeats", "0") == options.get_str("bean_stitch_repeats");
        }
        return std::any_of(std::begin(STROKE_FLAGS), std::end(STROKE_FLAGS),
                           [&](const Flag& f) { return method == f.method && options.get_bool(f.option); });
    }
    if (kind == FillStitch::NAME) {
        const auto& fill = static_cast<const FillStitch&>(element);
        const std::string& underlay = options.get_str("fill_underlay");
        // With "all" neither test applies, and the underlay plays no part.
        if ((underlay == "no" && fill.fill_underlay()) || (underlay == "yes" && !fill.fill_underlay())) return false;
        const std::string method = fill.fill_method();
        return std::any_of(std::begin(FILL_FLAGS), std::end(FILL_FLAGS),
                           [&](const Flag& f) { return method == f.method && options.get_bool(f.option); });
    }
    if (kind == SatinColumn::NAME) {
        const auto& satin = static_cast<const SatinColumn&>(element);
        const std::string& underlay = options.get_str("satin_underlay");
        const bool center = satin.center_walk_underlay();
        const bool contour = satin.contour_underlay();
        const bool zigzag = satin.zigzag_underlay();
        if (underlay == "no" && (center || contour || zigzag)) return false;
        // The named underlay has to be present, but others may be present beside it: a satin with
        // both center walk and contour underlay matches "center" as well as "contour".
        if ((underlay == "center" && !center) || (underlay == "contour" && !contour) ||
            (underlay == "zigzag" && !zigzag))
            return false;
        const std::string& rungs = options.get_str("rung_count");
        if (rungs == "zero" || rungs == "two") {
            // The two rails count as paths along with the rungs: no rungs make 2 paths, two rungs
            // make 4. A satin with three rungs has 5 and matches neither choice.
            const std::size_t expected = rungs == "zero" ? 2 : 4;
            if (satin.paths().size() != expected) return false;
        }
        const std::string method = satin.satin_method();
        return std::any_of(std::begin(SATIN_FLAGS), std::end(SATIN_FLAGS),
                           [&](const Flag& f) { return method == f.method && options.get_bool(f.option); });
    }
    if (kind == Clone::NAME) return options.get_bool("select_clone");
    return false;
}

// A name without a slash, such as "python3", is searched for on PATH, while text with a slash is
// taken as a path and not searched for.
std::optional<fs::path> SelectElements::interpreter() const {
    const std::string& given = options.get_str("interpreter_path");
    if (given.empty()) return find_on_path(DEFAULT_INTERPRETER);
    if (given.find('/') == std::string::npos) return find_on_path(given);
    if (is_file(given)) return fs::path(given);
    return std::nullopt;
}

// The dynamic loader reads LD_LIBRARY_PATH, so the interpreter would otherwise look for its
// libraries in the folders set for this process. For example, LD_LIBRARY_PATH=/app/lib with
// LD_LIBRARY_PATH_ORIG=/usr/lib gives the child LD_LIBRARY_PATH=/usr/lib. The other entries keep
// their order.
std::vector<std::string> SelectElements::child_environment(const std::vector<std::string>& environment) {
    std::vector<std::string> out;
    std::optional<std::string> original;
    for (const std::string& entry : environment) {
        // The equals sign in the prefix keeps this test from also dropping LD_LIBRARY_PATH_ORIG.
        if (entry.starts_with("LD_LIBRARY_PATH=")) continue;
        // 21 is the length of "LD_LIBRARY_PATH_ORIG=", so only the value remains. The entry itself
        // is passed on as well.
        if (entry.starts_with("LD_LIBRARY_PATH_ORIG=")) original = entry.substr(21);
        out.push_back(entry);
    }
    if (original) out.push_back("LD_LIBRARY_PATH=" + *original);
    return out;
}

void SelectElements::effect() {
    // Checked before any element is read, since without an interpreter the ids could not be
    // delivered.
    const auto program = interpreter();
    if (!program) {
        host::errormsg(
            _("Could not detect python path. Please insert python path manually as described in the help tab of "
              "the select elements dialog."));
        throw SystemExit(0);
    }

    std::vector<std::string> ids;
    // When there are no elements the list stays empty, and the script is still started, with an
    // empty id argument.
    if (get_elements()) {
        for (const auto& element : elements) {
            if (!is_selected(*element)) continue;
            const auto id = element->node.id();
            // One node can give several elements, for instance a fill and a stroke, so its id is
            // added only once. The ids keep the order of the elements.
            if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
        }
    }
    std::string joined;
    for (const std::string& id : ids) {
        if (!joined.empty()) joined += ',';
        joined += id;
    }

    ProcessOptions process;
    process.environment = child_environment(environment_copy());
    // The script is named without a folder, so the child has to start in the one that contains it.
    process.working_directory = get_bundled_dir("dbus").string();
    process.discard_output = true;
    try {
        run_process({program->string(), std::string(SELECTION_SCRIPT), joined}, process);
    } catch (const std::system_error& error) {
        // A failed start is reported to the user and the command then ends normally.
        host::errormsg(_("Could not run the selection script:") + " " + error.what());
    }
}

}  // namespace korvanell
