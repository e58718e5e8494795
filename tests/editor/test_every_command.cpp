// Every command, output and input of the program as a user meets it: through the editor, with
// the program installed into the editor's profile in a private home. Menu commands run through
// their menu actions with the dialog's values from the editor's preferences; every output type
// saves through the editor, every input type opens through it; each must give what the program
// gives when run directly. The table names every command of the registry, so a command added
// without a row here fails.
//
// To stay fast each kind of row runs in as few editor processes as it can: all menu commands of
// a shard in one editor on the virtual screen, a window per document and each command undone
// before the next; all files to open in one headless editor; one headless editor per saved
// file, and one editor on the screen per type that only the editor's Save a Copy dialog saves.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/document.h"
#include "lib/extensions/base.h"
#include "lib/extensions/registry.h"
#include "tests/e2e/designs.h"
#include "tests/e2e/sandbox.h"
#include "tests/fuzz/seeds.h"
#include "tests/lib/lettering/font_fixtures.h"
#include "tormelay/tormelay.h"

// Last: it brings in Xlib.
#include "tests/editor/editor_screen.h"

namespace fs = std::filesystem;
using korvanell::ProcessResult;
using korvanell_e2e::read_file;

namespace {

// ---------------------------------------------------------------------------------------------
// The table: how the editor offers each command of the registry.

enum class Road {
    // A menu command: run through its action, on a selection, with its dialog's values.
    Menu,
    // Asks in a window of its own, which the editor does not drive: only listed.
    Window,
    // An output type of its own: the editor saves the file through it.
    Saves,
    // The output command: one output type per format that the file package writes.
    SavesEveryFormat,
    // The input command: one input type per format that the file package reads.
    OpensEveryFormat,
};

struct Row {
    const char* command;
    Road road;
    // The document, by its name for `design_of`, and the ids selected before the command runs.
    const char* design = "design";
    std::vector<std::string> selection = {};
    // The dialog's values, set in the editor's preferences and given on the command line.
    // "{home}" stands for the home folder of the run.
    std::vector<std::pair<std::string, std::string>> options = {};
    // What the command writes besides the document, relative to the home folder: a file, or a
    // folder whose files are compared.
    std::vector<std::string> writes = {};
    // Command symbols stand a random fraction along their shape's outline in every run.
    bool shifted_symbols = false;
    // The document comes back unchanged and nothing is written: what the command does happens
    // elsewhere.
    bool changes_nothing = false;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.command; }

const std::vector<Row>& table() {
    static const std::vector<Row> rows = {
        {"cut_satin", Road::Menu, "design", {"satin2", "cut"}},
        {"flip", Road::Menu, "design", {"satin"}},
        {"input", Road::OpensEveryFormat},
        {"lettering_organize_glyphs", Road::Menu, "font", {}, {{"action", "step1"}}},
        {"output", Road::SavesEveryFormat},
        {"satin_to_stroke", Road::Menu, "design", {"satin"}},
        {"stroke_to_lpe_satin", Road::Menu, "design", {"line"}, {{"pattern", "diamond"}, {"rungs", "true"}}},
        {"stroke_to_satin", Road::Menu, "design", {"line"}},
        {"update_svg", Road::Menu, "old", {}, {{"update-from", "0"}}},
        {"zigzag_line_to_satin", Road::Menu, "design", {"zigzag"}},
        {"layer_commands", Road::Menu, "design", {}, {{"ignore_layer", "true"}}},
        {"global_commands", Road::Menu, "design", {}, {{"origin", "true"}}},
        {.command = "object_commands",
         .road = Road::Menu,
         .selection = {"fill"},
         .options = {{"trim", "true"}},
         .shifted_symbols = true},
        {.command = "object_commands_toggle_visibility", .road = Road::Menu, .design = "commanded"},
        {"commands_scale_symbols", Road::Menu, "commanded", {}, {{"size", "50"}}},
        {"auto_run", Road::Menu, "design", {"line", "line2"}},
        {"auto_satin", Road::Menu, "design", {"satin", "satin2"}},
        {"redwork", Road::Menu, "design", {"line", "line2"}},
        {"thread_list", Road::Saves},
        {"png_realistic", Road::Saves},
        {"png_simple", Road::Saves},
        {"zip", Road::Saves, "", {}, {{"format-dst", "true"}, {"format-threadlist", "true"}}},
        {"stitch_plan_preview", Road::Menu},
        {"stitch_plan_preview_undo", Road::Menu, "previewed"},
        {"density_map", Road::Menu},
        {"simulator", Road::Window},
        {"print", Road::Window},
        {"preferences", Road::Window},
        {"about", Road::Window},
        {"lettering_generate_json",
         Road::Menu,
         "design",
         {},
         {{"font-file", "{home}/files/font_json/ltr.svg"}, {"font-name", "Unit"}},
         {"files/font_json/font.json"}},
        {"lettering_svg_font_to_layers", Road::Menu, "svg_font", {}, {{"reference", "M"}, {"height", "10"}}},
        {"lettering_remove_kerning",
         Road::Menu,
         "design",
         {},
         {{"font-files", "{home}/files/font_kerning/ltr.svg"}},
         {"files/font_kerning/ltr.svg"}},
        {"lettering_edit_json", Road::Window},
        {"letters_to_font", Road::Menu, "empty", {}, {{"font-dir", "{home}/files/letters"}, {"file-format", "*.csv"}}},
        {"lettering_custom_font_dir",
         Road::Menu,
         "design",
         {},
         {{"path", "{home}/files/my_fonts"}},
         {".config/korvanell/custom_dirs.json"}},
        {"lettering_force_lock_stitches", Road::Menu, "font", {}, {{"last_element", "true"}}},
        {"lettering_set_color_sort_index", Road::Menu, "font", {"glyph_b"}, {{"color-sort-index", "2"}}},
        {"lettering", Road::Window},
        {"lettering_font_sample", Road::Window},
        {"break_apart", Road::Menu, "design", {"pair"}},
        {"outline", Road::Menu, "design", {"zigzag"}, {{"buffer", "2"}}},
        {"remove_duplicated_points", Road::Menu, "design", {"doubled"}},
        {"cutwork_segmentation", Road::Menu, "design", {"line"}},
        {"knockdown_fill", Road::Menu, "design", {"fill"}},
        {"gradient_blocks", Road::Menu, "design", {"shaded"}},
        {"params", Road::Window},
        {"tartan", Road::Window},
        {"fill_to_stroke", Road::Menu, "design", {"fill"}},
        {"fill_to_satin", Road::Menu, "design", {"fill", "rung"}},
        {"satin_multicolor", Road::Window},
        {"cleanup", Road::Menu},
        {"apply_attribute", Road::Menu, "design", {"line2"}, {{"key", "running_stitch_length_mm"}, {"value", "2.2"}}},
        {"duplicate_params", Road::Menu, "design", {"line", "line2"}},
        {"remove_embroidery_settings", Road::Menu, "design", {"line"}, {{"del_params", "all"}}},
        {"transform_elements", Road::Menu, "design", {"fill", "satin"}, {{"rotate", "30"}}},
        {"reorder", Road::Menu, "design", {"line2", "fill"}},
        {"unlink_clone", Road::Menu, "design", {"clone"}},
        {"selection_to_anchor_line", Road::Menu, "design", {"line"}},
        {"selection_to_guide_line", Road::Menu, "design", {"line"}},
        {"selection_to_pattern", Road::Window},
        // It hands the ids to the running editor's own selection over the session bus, which a
        // virtual screen does not have: the document comes back as it was, with the same message.
        {.command = "select_elements",
         .road = Road::Menu,
         .options = {{"select-running-stitch", "true"}},
         .changes_nothing = true},
        {"batch_lettering", Road::Saves, "", {}, {{"text", "ab"}, {"font", "Unit Font"}, {"file-formats", "dst"}}},
        {"lettering_along_path", Road::Menu, "design", {"words", "guide"}},
        {"apply_palette", Road::Window},
        {"apply_threadlist", Road::Menu, "design", {}, {{"filepath", "{home}/files/threads.txt"}}},
        {"generate_palette",
         Road::Menu,
         "design",
         {"names"},
         {{"palette_name", "Metro"}, {"palette_folder", "{home}/files/palettes"}},
         {"files/palettes"}},
        {"palette_split_text", Road::Menu, "design", {"names"}},
        {"palette_to_text", Road::Menu, "design", {}, {{"file", "{home}/files/palette.gpl"}}},
        {"install", Road::Menu, "design", {}, {{"install-palettes", "true"}}, {".config/inkscape/palettes"}},
        {"install_custom_palette",
         Road::Menu,
         "design",
         {},
         {{"filepath", "{home}/files/palette.gpl"}},
         {".config/inkscape/palettes"}},
        {"cross_stitch_assistant", Road::Window},
        {"jump_to_stroke", Road::Menu, "design", {"line", "line2"}},
        {"jump_to_trim", Road::Menu, "design", {"line", "line2", "rung", "cut"}},
        {"troubleshoot", Road::Menu},
        {"element_info", Road::Window},
        {"display_stacking_order", Road::Menu, "design", {"fill", "line", "satin"}},
        {"test_swatches", Road::Window},
    };
    return rows;
}

std::vector<Row> rows_of(Road road) {
    std::vector<Row> out;
    for (const Row& row : table())
        if (row.road == road) out.push_back(row);
    return out;
}

// ---------------------------------------------------------------------------------------------
// The documents.

const char* const HEAD =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
    "xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\" "
    "xmlns:korvanell=\"http://korvanell.org/namespace\" width=\"210mm\" height=\"297mm\" viewBox=\"0 0 210 297\">";
const char* const VERSION = "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>";

std::string layer(const std::string& body) {
    return "<g id=\"layer\" inkscape:groupmode=\"layer\" inkscape:label=\"Layer 1\">" + body + "</g>";
}

// Fills, strokes, satin columns, a zigzag, a clone, a gradient, texts and lettering on an A4
// page in millimetres: something for every command of the table.
std::string design() {
    const std::string line = "style=\"fill:none;stroke:#c03030;stroke-width:0.3\"";
    const std::string green = "style=\"fill:none;stroke:#30a030;stroke-width:0.3\" korvanell:satin_column=\"True\"";
    return std::string(HEAD) + VERSION +
           "<defs><linearGradient id=\"gradient\" gradientUnits=\"userSpaceOnUse\" x1=\"90\" x2=\"130\" y1=\"0\" "
           "y2=\"0\"><stop offset=\"0\" style=\"stop-color:#f00\"/><stop offset=\"1\" style=\"stop-color:#00f\"/>"
           "</linearGradient></defs>" +
           layer(
               "<path id=\"fill\" d=\"M 25,25 L 75,25 L 75,55 L 25,55 Z\" style=\"fill:#3050c0;stroke:none\"/>"
               "<rect id=\"shaded\" x=\"90\" y=\"25\" width=\"40\" height=\"30\" "
               "style=\"fill:url(#gradient);stroke:none\"/>"
               "<path id=\"line\" d=\"M 25,80 C 40,70 60,90 75,80\" " +
               line +
               " korvanell:running_stitch_length_mm=\"1.5\"/>"
               "<path id=\"line2\" d=\"M 90,80 L 130,80\" " +
               line +
               "/>"
               "<path id=\"satin\" d=\"M 25,110 L 75,115 M 25,120 L 75,125\" " +
               green +
               "/>"
               "<path id=\"satin2\" d=\"M 90,110 L 130,110 M 90,120 L 130,120\" " +
               green +
               "/>"
               "<path id=\"cut\" d=\"M 110,105 L 110,125\" " +
               line +
               "/>"
               "<path id=\"rung\" d=\"M 50,22 L 50,58\" " +
               line +
               "/>"
               "<path id=\"zigzag\" d=\"M 25,145 L 30,152 L 35,145 L 40,152 L 45,145 L 50,152\" "
               "style=\"fill:none;stroke:#a030a0;stroke-width:0.3\"/>"
               "<path id=\"doubled\" d=\"M 90,145 L 90,145 L 100,150 L 100,150.001 L 110,145\" " +
               line +
               "/>"
               "<path id=\"pair\" d=\"M 150,25 h 20 v 20 h -20 Z M 180,25 h 20 v 20 h -20 Z\" "
               "style=\"fill:#a0a020;stroke:none\"/>"
               "<path id=\"speck\" d=\"M 150,150 h 1 v 1 h -1 Z\" style=\"fill:#20a0a0;stroke:none\"/>"
               "<use id=\"clone\" xlink:href=\"#line\" transform=\"translate(0,90)\"/>"
               "<text id=\"names\" x=\"90\" y=\"160\" style=\"font-size:4px;fill:#ff0000\">"
               "<tspan sodipodi:role=\"line\" x=\"90\" y=\"160\">Red 1</tspan>"
               "<tspan sodipodi:role=\"line\" x=\"90\" y=\"166\">Blue 3</tspan></text>"
               "<g id=\"words\" korvanell:lettering='{\"text\": \"ab ce\", \"font\": \"unitfont\"}'/>"
               "<path id=\"guide\" d=\"M 25,190 L 125,190\" " +
               line + "/>") +
           "</svg>";
}

// Glyph layers of a font being made.
std::string font_document() {
    using korvanell::test::glyph_layer;
    const std::string running = std::string("style=\"") + korvanell::test::RUNNING_STYLE + "\"";
    return korvanell::test::glyph_document(
        glyph_layer("a", "<path id=\"glyph_a\" " + running + " d=\"M 0,0 L 10,0 L 10,-20\"/>") +
        glyph_layer("b", "<path id=\"glyph_b\" " + running + " d=\"M 0,0 L 8,-10 L 0,-20\"/>"));
}

// An SVG font of two glyphs and a kerning pair.
std::string svg_font() {
    return std::string(HEAD) + VERSION +
           "<defs><font horiz-adv-x=\"500\"><font-face units-per-em=\"1000\"/>"
           "<glyph unicode=\"M\" glyph-name=\"M\" horiz-adv-x=\"1000\" d=\"M 0 0 L 0 500 L 500 500 Z\"/>"
           "<glyph unicode=\"e\" glyph-name=\"e\" horiz-adv-x=\"250\" d=\"M 0 0 L 100 100\"/>"
           "<hkern g1=\"M\" g2=\"e\" k=\"100\"/></font></defs></svg>";
}

// A document of the first version, with parameters under their old names.
std::string old_document() {
    return std::string(HEAD) +
           "<metadata><korvanell:korvanell_svg_version>1</korvanell:korvanell_svg_version></metadata>" +
           layer(
               "<path id=\"p\" d=\"M 20,20 L 60,20 L 60,60 Z\" style=\"fill:#ff0000\" "
               "korvanell:fill_method=\"auto_fill\" korvanell:auto_fill=\"false\" "
               "embroider_max_stitch_length_mm=\" 2.5 \"/>") +
           "</svg>";
}

// ---------------------------------------------------------------------------------------------
// Runs in private homes.

using Env = std::vector<std::pair<std::string, std::string>>;

bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci && std::string_view(ci) == "true";
}

// `program` with `args`, with `home` as its home folder and `env` added to the environment; the
// test's own display, home and program settings are not passed on.
ProcessResult run_in(const fs::path& home, const fs::path& program, std::vector<std::string> args,
                     const Env& env = {}) {
    std::vector<std::string> environment;
    for (const std::string& e : korvanell::environment_copy()) {
        bool drop = false;
        for (const char* prefix : {"HOME=", "XDG_", "KORVANELL_", "DOCUMENT_PATH=", "INKSCAPE_PROFILE_DIR=", "DISPLAY=",
                                   "WAYLAND_DISPLAY=", "TMPDIR="})
            drop = drop || e.rfind(prefix, 0) == 0;
        if (!drop) environment.push_back(e);
    }
    environment.push_back("HOME=" + home.string());
    for (const auto& [k, v] : env) environment.push_back(k + "=" + v);
    args.insert(args.begin(), program.string());
    korvanell::ProcessOptions options;
    options.environment = environment;
    return korvanell::run_process(args, options);
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A home folder with what the rows read: a font to set letters in, font files to describe,
// letter files, a palette, a thread list and empty folders to write into.
void furnish(const fs::path& home) {
    std::string glyphs, advances;
    for (char c : std::string("abce")) {
        glyphs += korvanell::test::glyph_layer(std::string(1, c),
                                               "<path style=\"fill:none;stroke:#000000\" "
                                               "d=\"M 0,0 L 10,0 L 10,-20\"/>");
        advances += std::string(advances.empty() ? "" : ", ") + "\"" + c + "\": 12";
    }
    const fs::path font = home / ".korvanell" / "fonts" / "unitfont";
    write_file(font / "font.json",
               "{\"name\": \"Unit Font\", \"leading\": 50, \"auto_satin\": false, "
               "\"horiz_adv_x\": {" +
                   advances + "}}");
    write_file(font / "ltr.svg", korvanell::test::glyph_document(glyphs));
    const fs::path files = home / "files";
    write_file(files / "font_json" / "ltr.svg", font_document());
    write_file(files / "font_kerning" / "ltr.svg", svg_font());
    write_file(files / "letters" / "A.csv", korvanell_e2e::TWO_THREADS_CSV);
    write_file(files / "letters" / "b.csv", korvanell_e2e::TWO_THREADS_CSV);
    write_file(files / "palette.gpl",
               "GIMP Palette\nName: Korvanell: Test\nColumns: 4\n# RGB Value\t Color Name   Number\n"
               "240\t186\t212\tSugar Pink    1624\n30\t60\t200\tDeep Blue    1000\n");
    write_file(files / "threads.txt", "1 Sugar Pink (#f0bad4)\n2 Deep Blue (#1e3cc8)\n3 Lime (#80ff00)\n");
    // The editor's configuration, where palettes are installed.
    fs::create_directories(home / ".config" / "inkscape" / "palettes");
    fs::create_directories(files / "my_fonts");
    fs::create_directories(files / "palettes");
}

// ---------------------------------------------------------------------------------------------
// The editor's profile, with the program installed into it; one for the whole test process.

// One extension description the install put into the profile.
struct Description {
    enum Kind { Effect, Output, Input, Unknown };
    std::string file;
    std::string id;
    // What the editor calls it: the title of its dialog.
    std::string name;
    Kind kind = Unknown;
    // The hidden parameters naming the command and, for the output command, the format.
    std::string command, format;
    // What the file type's files end in, for outputs and inputs.
    std::string suffix;
};

std::string between(const std::string& text, const std::string& open, const std::string& close, std::size_t from = 0) {
    const std::size_t start = text.find(open, from);
    if (start == std::string::npos) return {};
    const std::size_t end = text.find(close, start + open.size());
    if (end == std::string::npos) return {};
    return text.substr(start + open.size(), end - start - open.size());
}

Description describe(const fs::path& file) {
    const std::string text = read_file(file);
    Description d;
    d.file = file.filename().string();
    d.id = between(text, "<id>", "</id>");
    d.name = between(text, "<name>", "</name>");
    d.command = between(text, "<param name=\"extension\" type=\"string\" gui-hidden=\"true\">", "</param>");
    d.format = between(text, "<param name=\"format\" type=\"string\" gui-hidden=\"true\">", "</param>");
    for (const auto& [tag, kind] : {std::pair<const char*, Description::Kind>{"<effect", Description::Effect},
                                    {"<output", Description::Output},
                                    {"<input", Description::Input}}) {
        const std::size_t at = text.find(tag);
        if (at == std::string::npos) continue;
        d.kind = kind;
        if (kind != Description::Effect) d.suffix = between(text, "<extension>", "</extension>", at);
    }
    return d;
}

struct Editor {
    fs::path root = fs::temp_directory_path() / ("korvanell_editor_" + std::to_string(::getpid()));
    fs::path home = root / "home";
    fs::path config = home / ".config" / "inkscape";
    fs::path prefix = config / "extensions" / "korvanell";
    fs::path tmp = root / "tmp";
    fs::path inkscape = korvanell_e2e::find_editor();
    fs::path timeout = korvanell_e2e::find_program("timeout");
    // Why the rows cannot run; empty when they can.
    std::string missing;
    std::vector<Description> descriptions;

    Editor() {
        fs::remove_all(root);
        fs::create_directories(tmp);
        if (inkscape.empty() || timeout.empty()) {
            missing = "inkscape is not installed (scripts/bootstrap.sh installs it)";
            return;
        }
        const ProcessResult r =
            korvanell::run_process({KORVANELL_CMAKE, "--install", KORVANELL_BUILD_DIR, "--prefix", prefix.string()});
        if (r.status != 0) {
            missing = "the install failed: " + r.stdout_bytes + r.stderr_bytes;
            return;
        }
        for (const auto& entry : fs::directory_iterator(prefix))
            if (entry.path().extension() == ".inx") descriptions.push_back(describe(entry.path()));
        furnish(home);
    }
    ~Editor() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // The description that runs `command` (and, for the output command, writes `format`).
    const Description* description(std::string_view command, std::string_view format = {}) const {
        for (const Description& d : descriptions)
            if (d.command == command && d.format == format) return &d;
        return nullptr;
    }

    // The preferences the editor starts with: no welcome screen, and `groups` (XML) beside it.
    void preferences(const std::string& groups) const {
        write_file(config / "preferences.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                   "<inkscape xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" version=\"1\">\n"
                   "  <group id=\"options\"><group id=\"boot\" enabled=\"0\"/></group>\n" +
                       groups + "</inkscape>\n");
    }

    // The editor in the profile's home, ended after `seconds`.
    ProcessResult run_editor(std::vector<std::string> args, int seconds, const Env& env = {}) const {
        args.insert(args.begin(), {"-k", "10", std::to_string(seconds), inkscape.string()});
        Env all = env;
        all.push_back({"TMPDIR", tmp.string()});
        return run_in(home, timeout, std::move(args), all);
    }

    // What a run of the editor said, and what it noted about extensions it could not load: for
    // a failure's message.
    std::string said(const ProcessResult& run) const {
        return "\nthe editor (status " + std::to_string(run.status) + "): " + run.stderr_bytes + "\n" +
               read_file(config / "extension-errors.log");
    }
};

Editor& editor() {
    static Editor e;
    return e;
}

// Why these rows cannot run here; empty when they can. `screen`: they need the virtual screen.
std::string missing_tool(bool screen) {
    if (!editor().missing.empty()) return editor().missing;
    if (screen && !std::getenv("DISPLAY")) return "no display: the test runs on a virtual screen (through ctest)";
    return {};
}

// In CI a missing editor or screen is a failure; elsewhere the rows are skipped.
#define REQUIRE_EDITOR(screen)                                            \
    do {                                                                  \
        if (const std::string why = missing_tool(screen); !why.empty()) { \
            if (in_ci()) FAIL() << why;                                   \
            GTEST_SKIP() << why;                                          \
        }                                                                 \
    } while (false)

// The parameter names of the cases of the suite named `suite` that this process runs (its
// shard, its filter): the rows each batch runs in one editor.
std::set<std::string> cases_to_run(std::string_view suite) {
    std::set<std::string> out;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& s = *unit.GetTestSuite(i);
        if (!std::string_view(s.name()).ends_with(suite)) continue;
        for (int j = 0; j < s.total_test_count(); ++j)
            if (s.GetTestInfo(j)->should_run()) {
                // A parameter's case is named "<test>/<parameter name>".
                const std::string_view name = s.GetTestInfo(j)->name();
                out.insert(std::string(name.substr(name.rfind('/') + 1)));
            }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Comparing documents: the editor's copy of a document against the program's.

// Whether two style attributes set the same properties, in whatever order; the editor's own
// name for a hairline, which it adds beside a non-scaling stroke, left out.
bool same_style(const std::string& editor_style, const std::string& program_style) {
    const auto properties = [](const std::string& style) {
        std::map<std::string, std::string> out;
        std::istringstream in(style);
        for (std::string item; std::getline(in, item, ';');) {
            const std::size_t colon = item.find(':');
            if (colon == std::string::npos) continue;
            const auto trim = [](std::string t) {
                t.erase(0, t.find_first_not_of(" \t\n"));
                t.erase(t.find_last_not_of(" \t\n") + 1);
                return t;
            };
            out[trim(item.substr(0, colon))] = trim(item.substr(colon + 1));
        }
        return out;
    };
    auto ours = properties(editor_style);
    const auto theirs = properties(program_style);
    if (!theirs.count("-inkscape-stroke") && ours["vector-effect"] == "non-scaling-stroke")
        ours.erase("-inkscape-stroke");
    return ours == theirs;
}

// Where the two documents part, or nothing. Left out: the editor's view of the document
// (sodipodi:namedview) and its stamp on the root, the empty definitions it adds, ids it gave
// elements that had none, the paths of typed connectors (it routes them itself) and of shapes with
// a path effect (it draws them from their original) and, for `shifted_symbols`, where command
// symbols and the connectors from them stand.
std::string difference(const host::Node& editor_node, const host::Node& program_node, bool shifted_symbols,
                       const std::string& path = "") {
    const std::string here = path + "/" + editor_node.tag() + (editor_node.id() ? "#" + *editor_node.id() : "");
    if (editor_node.tag() != program_node.tag()) return here + ": the program wrote <" + program_node.tag() + "> here";
    std::map<std::string, std::string> ours, theirs;
    for (const auto& [k, v] : editor_node.attributes()) ours[k] = v;
    for (const auto& [k, v] : program_node.attributes()) theirs[k] = v;
    auto skip = [&](const std::string& name) {
        if (path.empty() && (name == "inkscape:version" || name == "sodipodi:docname")) return true;
        // A shape with a path effect: the editor draws its path from the original, and marks it
        // when it cannot fold the shape's transform in.
        if (name == "d" && theirs.count("inkscape:original-d")) return true;
        if (name == "class" && !theirs.count("class") && ours.at("class") == "UnoptimicedTransforms") return true;
        if (name == "id" && !theirs.count("id")) return true;
        if ((name == "d" || name == "inkscape:connector-curvature") &&
            (ours.count("inkscape:connector-type") || theirs.count("inkscape:connector-type")))
            return true;
        if (shifted_symbols && (name == "x" || name == "y") && editor_node.has_tag("svg:use") &&
            editor_node.get("xlink:href", "").starts_with("#korvanell_"))
            return true;
        // A command's connector starts at its symbol.
        if (shifted_symbols && name == "d" && theirs.count("inkscape:connection-start")) return true;
        return false;
    };
    for (const auto& [k, v] : ours) {
        if (skip(k)) continue;
        const auto other = theirs.find(k);
        if (other == theirs.end()) return here + ": the editor added " + k + "=\"" + v + "\"";
        if (other->second != v && !(k == "style" && same_style(v, other->second)))
            return here + ": " + k + " is \"" + v + "\", the program wrote \"" + other->second + "\"";
    }
    for (const auto& [k, v] : theirs)
        if (!skip(k) && !ours.count(k)) return here + ": the editor dropped " + k + "=\"" + v + "\"";
    auto trimmed = [](std::string s) {
        const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
        while (!s.empty() && blank(s.back())) s.pop_back();
        std::size_t i = 0;
        while (i < s.size() && blank(s[i])) ++i;
        return s.substr(i);
    };
    if (trimmed(editor_node.text()) != trimmed(program_node.text()))
        return here + ": text \"" + editor_node.text() + "\", the program wrote \"" + program_node.text() + "\"";
    auto content = [](const host::Node& n) {
        std::vector<host::Node> out;
        for (const host::Node& c : n.children())
            if (!c.has_tag("sodipodi:namedview") && !(c.has_tag("svg:defs") && c.children().empty())) out.push_back(c);
        return out;
    };
    const auto a = content(editor_node), b = content(program_node);
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (std::string d = difference(a[i], b[i], shifted_symbols, here); !d.empty()) return d;
        if (trimmed(a[i].tail()) != trimmed(b[i].tail())) return here + ": text after an element differs";
    }
    if (a.size() != b.size())
        return here + ": " + std::to_string(a.size()) + " elements, the program wrote " + std::to_string(b.size());
    return {};
}

std::string difference(const std::string& editor_svg, const std::string& program_svg, bool shifted_symbols = false) {
    const auto a = host::Document::parse(editor_svg);
    const auto b = host::Document::parse(program_svg);
    return difference(a->root(), b->root(), shifted_symbols);
}

// `before` with the editor's view of the document taken from `after`: the editor writes it
// into the document it hands a command, and only after the document it exports before.
std::string with_view_of(const std::string& before, const std::string& after) {
    auto doc = host::Document::parse(before);
    const auto view = host::Document::parse(after);
    host::Node to = doc->namedview(true);
    const host::Node from = view->namedview(false);
    if (from)
        for (const auto& [k, v] : from.attributes())
            if (k != "id" && !to.has(k)) to.set(k, v);
    return doc->to_string();
}

// Every file below `path` (the path itself when it is a file), relative to `base`.
std::vector<fs::path> files_below(const fs::path& base, const fs::path& path) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (fs::is_regular_file(base / path, ec)) return {path};
    if (!fs::is_directory(base / path, ec)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(base / path))
        if (entry.is_regular_file()) out.push_back(fs::relative(entry.path(), base));
    std::sort(out.begin(), out.end());
    return out;
}

// ---------------------------------------------------------------------------------------------
// Menu commands: one editor on the virtual screen runs the whole shard's rows, in a window per
// document, each command undone before the next: the document exported before and after it.

struct MenuRun {
    std::string before, after;
    // The editor's message boxes shown while the command ran.
    int message_boxes = 0;
};

struct MenuBatch {
    std::map<std::string, MenuRun> runs;
    ProcessResult editor;
};

// The document a row starts from. The derived ones are a design the program changed directly.
std::string design_of(const std::string& name) {
    if (name == "design") return design();
    if (name == "font") return font_document();
    if (name == "svg_font") return svg_font();
    if (name == "old") return old_document();
    if (name == "empty") return std::string(HEAD) + VERSION + layer("") + "</svg>";
    static std::map<std::string, std::string> derived;
    if (auto found = derived.find(name); found != derived.end()) return found->second;
    std::vector<std::string> args;
    if (name == "commanded") args = {"--extension=object_commands", "--trim=true", "--stop=true", "--id=fill"};
    if (name == "previewed") args = {"--extension=stitch_plan_preview"};
    EXPECT_FALSE(args.empty()) << "no design " << name;
    if (args.empty()) return {};
    const fs::path file = editor().root / "designs" / (name + ".svg");
    write_file(file, design());
    args.push_back(file.string());
    const ProcessResult r = run_in(editor().root / "designs", KORVANELL_BINARY, args);
    EXPECT_EQ(r.status, 0) << r.stderr_bytes;
    return derived[name] = r.stdout_bytes;
}

// The editor names a command's action after its id, with dashes for underscores.
std::string action_of(const Description& d) { return replaced(d.id, "_", "-") + ".noprefs"; }

std::string option_value(const std::string& value, const fs::path& home) {
    return replaced(value, "{home}", home.string());
}

const MenuBatch& menu_batch() {
    static MenuBatch batch;
    static std::once_flag once;
    std::call_once(once, [] {
        Editor& e = editor();
        const std::set<std::string> wanted = cases_to_run("MenuCommand");
        // The rows by document: a window per document, and each command undone before the next.
        std::vector<Row> rows;
        for (const Row& row : rows_of(Road::Menu))
            if (wanted.count(row.command) && e.description(row.command)) rows.push_back(row);
        if (rows.empty()) return;
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return std::string_view(a.design) < b.design; });
        const fs::path folder = e.root / "menu";
        const auto file = [&](const Row& row, const char* what) {
            return (folder / (std::string(row.command) + what)).string();
        };
        std::string prefs = "  <group id=\"extensions\"";
        std::string actions;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            const Description& d = *e.description(row.command);
            for (const auto& [name, value] : row.options)
                prefs += "\n    " + d.id + "." + name + "=\"" + option_value(value, e.home) + "\"";
            if (i == 0 || rows[i - 1].design != std::string_view(row.design)) {
                const fs::path document = folder / (std::string(row.design) + ".svg");
                write_file(document, design_of(row.design));
                if (i > 0) actions += "file-open:" + document.string() + ";window-open;";
            }
            // What the editor will hand the command, as far as it shows it before.
            actions += "select-clear;export-filename:" + file(row, ".before.svg") + ";export-do;";
            if (!row.selection.empty()) {
                std::string ids;
                for (const std::string& id : row.selection) ids += (ids.empty() ? "" : ",") + id;
                actions += "select-by-id:" + ids + ";";
            }
            actions += action_of(d) + ";export-filename:" + file(row, ".after.svg") + ";export-do;undo;";
        }
        e.preferences(prefs + "/>\n");

        std::atomic<bool> ended{false};
        auto editor_run = std::async(std::launch::async, [&] {
            ProcessResult r =
                e.run_editor({"--with-gui", "--batch-process", "--actions=" + actions,
                              (folder / (std::string(rows[0].design) + ".svg")).string()},
                             300 + 60 * static_cast<int>(rows.size()), {{"DISPLAY", std::getenv("DISPLAY")}});
            ended = true;
            return r;
        });
        // A message box waits for a click: each is closed, and counted for the command that was
        // running, the first whose document was not exported after it yet.
        korvanell_editor::Screen screen;
        std::set<Window> seen;
        while (screen.connected() && !ended) {
            for (Window box : screen.message_boxes()) {
                if (seen.insert(box).second) {
                    std::size_t running = 0;
                    while (running + 1 < rows.size() && fs::exists(file(rows[running], ".after.svg"))) ++running;
                    ++batch.runs[rows[running].command].message_boxes;
                }
                screen.close(box);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        batch.editor = editor_run.get();
        for (const Row& row : rows) {
            MenuRun& run = batch.runs[row.command];
            run.before = read_file(file(row, ".before.svg"));
            run.after = read_file(file(row, ".after.svg"));
        }
    });
    return batch;
}

class MenuCommand : public ::testing::TestWithParam<Row> {};

TEST_P(MenuCommand, ChangesTheDocumentAsTheProgramRunDirectlyDoes) {
    const Row& row = GetParam();
    REQUIRE_EDITOR(true);
    Editor& e = editor();
    const Description* d = e.description(row.command);
    ASSERT_NE(d, nullptr) << "no description runs " << row.command;
    ASSERT_EQ(d->kind, Description::Effect) << d->file << " is not a menu command";
    const MenuBatch& batch = menu_batch();
    const MenuRun& run = batch.runs.at(row.command);
    const std::string editor_said = e.said(batch.editor);
    ASSERT_FALSE(run.before.empty()) << "the editor did not get to the command" << editor_said;
    ASSERT_FALSE(run.after.empty()) << "the editor did not finish the command" << editor_said;

    // The program run directly, in a home of its own, on what the editor handed it.
    const fs::path home = e.root / "direct" / row.command;
    furnish(home);
    std::vector<std::string> args = {"--extension=" + std::string(row.command)};
    for (const auto& [name, value] : row.options) args.push_back("--" + name + "=" + option_value(value, home));
    for (const std::string& id : row.selection) args.push_back("--id=" + id);
    const fs::path input = home / "input.svg";
    write_file(input, with_view_of(run.before, run.after));
    args.push_back(input.string());
    const ProcessResult direct = run_in(home, KORVANELL_BINARY, args);
    ASSERT_EQ(direct.status, 0) << direct.stderr_bytes;

    EXPECT_EQ(difference(run.after, direct.stdout_bytes, row.shifted_symbols), "") << "through the editor:\n"
                                                                                   << run.after << "\ndirectly:\n"
                                                                                   << direct.stdout_bytes;
    // The program's messages reach the user in the editor's message box.
    EXPECT_EQ(run.message_boxes, direct.stderr_bytes.empty() ? 0 : 1) << "the program wrote: " << direct.stderr_bytes;

    for (const std::string& written : row.writes) {
        const std::vector<fs::path> files = files_below(home, written);
        EXPECT_FALSE(files.empty()) << "the direct run wrote nothing to " << written;
        for (const fs::path& file : files)
            EXPECT_EQ(replaced(read_file(e.home / file), e.home.string(), "{home}"),
                      replaced(read_file(home / file), home.string(), "{home}"))
                << file;
    }
    // The row shows the command at work.
    if (row.writes.empty() && !row.changes_nothing) {
        EXPECT_NE(difference(run.before, direct.stdout_bytes), "") << "the command changed nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(Editor, MenuCommand, ::testing::ValuesIn(rows_of(Road::Menu)),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.command); });

// ---------------------------------------------------------------------------------------------
// Saved files: every output type, saved by the editor from the design.

struct Saving {
    std::string name;     // the test case: the format or the command
    std::string command;  // "output" for the formats
    std::string format;
    std::vector<std::pair<std::string, std::string>> options;
};

void PrintTo(const Saving& s, std::ostream* os) { *os << s.name; }

std::vector<Saving> savings() {
    std::vector<Saving> out;
    for (const tormelay::FormatEntry& format : tormelay::supported_formats())
        if (format.writer) out.push_back({format.extension, "output", format.extension});
    for (const Row& row : rows_of(Road::Saves)) out.push_back({row.command, row.command, "", row.options});
    return out;
}

struct SavedCopy {
    std::string bytes;
    ProcessResult editor;
};

// Two runs in two colours, as a file named as its document says. Small: a debug build takes
// minutes for the realistic picture of a fill.
fs::path design_file(const fs::path& folder) {
    const fs::path file = folder / "design.svg";
    write_file(file, std::string(HEAD).insert(4, " sodipodi:docname=\"design.svg\"") + VERSION +
                         layer("<path id=\"line\" d=\"M 25,80 C 40,70 60,90 75,80\" "
                               "style=\"fill:none;stroke:#c03030;stroke-width:0.3\"/>"
                               "<path id=\"line2\" d=\"M 25,100 L 75,110\" "
                               "style=\"fill:none;stroke:#3030c0;stroke-width:0.3\"/>") +
                         "</svg>");
    return file;
}

// The file types' dialog values, as the editor keeps them in its preferences.
std::string saving_preferences() {
    std::string prefs = "  <group id=\"extensions\"";
    for (const Saving& s : savings()) {
        const Description* d = editor().description(s.command, s.format);
        if (!d) continue;
        for (const auto& [name, value] : s.options) prefs += "\n    " + d->id + "." + name + "=\"" + value + "\"";
    }
    return prefs + "/>\n";
}

// Saves through the editor's Save a Copy dialog, on the virtual screen: the dialog opens on the
// type and folder that the preferences name, and the person at the screen presses Return.
SavedCopy save_a_copy(const Description& d, const fs::path& folder) {
    Editor& e = editor();
    const fs::path input = design_file(folder);
    const fs::path out = folder / "copy";
    fs::create_directories(out);
    e.preferences(saving_preferences() + "  <group id=\"dialogs\"><group id=\"save_copy\" default=\"" + d.id +
                  "\" path=\"" + out.string() + "\" use_current_dir=\"0\" append_extension=\"1\"/></group>\n");
    std::atomic<bool> ended{false};
    auto editor_run = std::async(std::launch::async, [&] {
        ProcessResult r = e.run_editor({"--with-gui", input.string()}, 300, {{"DISPLAY", std::getenv("DISPLAY")}});
        ended = true;
        return r;
    });
    const fs::path saved = out / ("design" + d.suffix);
    korvanell_editor::Screen screen;
    if (screen.connected()) {
        const auto stop = [&] { return ended.load(); };
        const Window main = screen.wait_for([&] { return screen.titled("design.svg - Inkscape"); }, stop);
        // The window may show before it takes keys: the shortcut again until the dialog is there.
        Window dialog = 0;
        while (main && !dialog && !ended) {
            screen.type(main, XK_s, {XK_Control_L, XK_Shift_L, XK_Alt_L});
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            dialog = screen.wait_for([&] { return screen.titled("Select file to save a copy to"); },
                                     [&] { return ended || std::chrono::steady_clock::now() > give_up; });
        }
        // Return saves, in the file chooser and then in the type's own dialog of options, if it
        // has one; the editor then runs the program.
        const auto answer = [&](const std::string& title) {
            while (!ended && !fs::exists(saved)) {
                if (const Window w = screen.titled(title)) screen.type(w, XK_Return);
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                screen.wait_for([&] { return screen.titled(title) ? 0 : main; },
                                [&] { return ended || std::chrono::steady_clock::now() > give_up; });
                if (!screen.titled(title)) return;
            }
        };
        if (dialog) {
            answer("Select file to save a copy to");
            screen.wait_for([&] { return fs::exists(saved) ? main : screen.titled(d.name); }, stop);
            answer(d.name);
        }
        // Done once the editor shows no other window and the file is there; then it is closed.
        screen.wait_for([&] { return screen.shown().size() == 1 && fs::exists(saved) ? main : 0; }, stop);
        while (main && !ended) {
            screen.close(main);
            screen.wait_for([] { return Window(0); },
                            [&, give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5)] {
                                return ended || std::chrono::steady_clock::now() > give_up;
                            });
        }
    }
    return {read_file(saved), editor_run.get()};
}

const std::map<std::string, SavedCopy>& saved_files() {
    static std::map<std::string, SavedCopy> saved;
    static std::once_flag once;
    std::call_once(once, [] {
        Editor& e = editor();
        const std::set<std::string> wanted = cases_to_run("SavedFile");
        for (const Saving& s : savings()) {
            const Description* d = e.description(s.command, s.format);
            if (!wanted.count(s.name) || !d || d->kind != Description::Output) continue;
            const fs::path folder = e.root / "saved" / s.name;
            if (d->suffix == ".png") {
                // The editor's command line saves PNG only through its own renderer.
                if (std::getenv("DISPLAY")) saved[s.name] = save_a_copy(*d, folder);
                continue;
            }
            const fs::path input = design_file(folder);
            const fs::path out = folder / ("saved" + d->suffix);
            e.preferences(saving_preferences());
            SavedCopy& file = saved[s.name];
            file.editor =
                e.run_editor({"--export-filename=" + out.string(), "--export-extension=" + d->id, input.string()}, 300);
            file.bytes = read_file(out);
        }
    });
    return saved;
}

// A saved file with the moment it was written left out: a date and time written as 14 digits
// (20250101123000), and in a ZIP archive each member's date and time.
std::string without_dates(std::string bytes, bool zip) {
    const auto digit = [&](std::size_t i) { return bytes[i] >= '0' && bytes[i] <= '9'; };
    for (std::size_t at = 0; at + 14 <= bytes.size(); ++at) {
        if (bytes.compare(at, 2, "20") != 0) continue;
        std::size_t end = at;
        while (end < bytes.size() && digit(end)) ++end;
        if (end - at == 14) std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 14, '-');
        at = end;
    }
    for (std::size_t at = 0; zip && at + 46 <= bytes.size(); ++at) {
        const std::string_view signature(bytes.data() + at, 4);
        if (signature == std::string_view("PK\x03\x04", 4))
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 10, 4, '\0');
        if (signature == std::string_view("PK\x01\x02", 4))
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 12, 4, '\0');
    }
    return bytes;
}

class SavedFile : public ::testing::TestWithParam<Saving> {};

TEST_P(SavedFile, HoldsTheBytesTheProgramWrites) {
    const Saving& s = GetParam();
    REQUIRE_EDITOR(false);
    Editor& e = editor();
    const Description* d = e.description(s.command, s.format);
    ASSERT_NE(d, nullptr) << "no description saves " << s.name;
    ASSERT_EQ(d->kind, Description::Output) << d->file << " is not an output type: the editor cannot save through it";
    if (d->suffix == ".png") REQUIRE_EDITOR(true);
    const SavedCopy& saved = saved_files().at(s.name);
    const std::string editor_said = e.said(saved.editor);
    ASSERT_FALSE(saved.bytes.empty()) << "the editor saved nothing" << editor_said;

    const fs::path home = e.root / "direct" / ("saved_" + s.name);
    furnish(home);
    std::vector<std::string> args = {"--extension=" + s.command};
    if (!s.format.empty()) args.push_back("--format=" + s.format);
    for (const auto& [name, value] : s.options) args.push_back("--" + name + "=" + value);
    args.push_back(design_file(home).string());
    const ProcessResult direct = run_in(home, KORVANELL_BINARY, args);
    ASSERT_EQ(direct.status, 0) << direct.stderr_bytes;
    ASSERT_FALSE(direct.stdout_bytes.empty()) << direct.stderr_bytes;
    const bool zip = d->suffix == ".zip";
    EXPECT_EQ(without_dates(saved.bytes, zip), without_dates(direct.stdout_bytes, zip)) << editor_said;
}

INSTANTIATE_TEST_SUITE_P(Editor, SavedFile, ::testing::ValuesIn(savings()),
                         [](const ::testing::TestParamInfo<Saving>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Opened files: a file of every format the program reads, opened by one headless editor.

std::vector<std::string> readable_formats() {
    std::vector<std::string> out;
    for (const tormelay::FormatEntry& format : tormelay::supported_formats())
        if (format.reader) out.push_back(format.extension);
    return out;
}

struct Opened {
    // The editor's copy of each opened file, by format; empty for a file it could not open.
    std::map<std::string, std::string> documents;
    ProcessResult editor;
};

// The document without the editor's view of it, every colour (#rrggbb) replaced by its number
// in the order of first appearance.
std::string colours_in_order(const std::string& document) {
    auto doc = host::Document::parse(document);
    for (host::Node view : doc->root().children())
        if (view.has_tag("sodipodi:namedview")) view.remove();
    const std::string svg = doc->to_string();
    std::map<std::string, std::string> numbers;
    std::string out;
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t i = 0; i < svg.size(); ++i) {
        if (svg[i] == '#' && i + 7 <= svg.size() &&
            std::all_of(svg.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        svg.begin() + static_cast<std::ptrdiff_t>(i) + 7, hex) &&
            (i + 7 == svg.size() || !std::isalnum(static_cast<unsigned char>(svg[i + 7])))) {
            std::string colour = svg.substr(i, 7);
            for (char& c : colour) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            auto [at, added] = numbers.try_emplace(colour, "#colour" + std::to_string(numbers.size()));
            out += at->second;
            i += 6;
            continue;
        }
        out += svg[i];
    }
    return out;
}

fs::path file_to_open(const fs::path& folder, const std::string& format) {
    return folder / ("open_" + format + "." + format);
}

const Opened& opened_files() {
    static Opened opened;
    static std::once_flag once;
    std::call_once(once, [] {
        Editor& e = editor();
        const fs::path folder = e.root / "opened";
        const auto seeds = korvanell_fuzz::seeds();
        std::vector<std::string> args = {"--export-type=svg"};
        std::vector<std::string> formats;
        for (const std::string& format : cases_to_run("OpenedFile")) {
            const auto seed = seeds.find(format);
            if (seed == seeds.end()) continue;
            const fs::path file = file_to_open(folder, format);
            write_file(file, std::string(seed->second.back().begin(), seed->second.back().end()));
            args.push_back(file.string());
            formats.push_back(format);
        }
        if (formats.empty()) return;
        opened.editor = e.run_editor(args, 120 + 10 * static_cast<int>(formats.size()));
        for (const std::string& format : formats)
            opened.documents[format] = read_file(fs::path(file_to_open(folder, format)).replace_extension(".svg"));
    });
    return opened;
}

class OpenedFile : public ::testing::TestWithParam<std::string> {};

TEST_P(OpenedFile, ShowsTheStitchesOfTheInputCommand) {
    const std::string& format = GetParam();
    REQUIRE_EDITOR(false);
    Editor& e = editor();
    const Description* d = nullptr;
    for (const Description& candidate : e.descriptions)
        if (candidate.kind == Description::Input && candidate.suffix == "." + format) d = &candidate;
    ASSERT_NE(d, nullptr) << "the editor offers no input type for ." << format;
    ASSERT_EQ(d->command, "input");
    ASSERT_TRUE(korvanell_fuzz::seeds().count(format)) << "tests/fuzz/seeds.h has no file of ." << format;
    const Opened& opened = opened_files();
    const std::string editor_said = e.said(opened.editor);

    const fs::path home = e.root / "direct" / ("opened_" + format);
    const fs::path file = file_to_open(home, format);
    write_file(file, read_file(file_to_open(e.root / "opened", format)));
    const ProcessResult direct = run_in(home, KORVANELL_BINARY, {"--extension=input", file.string()});
    ASSERT_EQ(direct.status, 0) << direct.stderr_bytes;
    const std::string& document = opened.documents.at(format);
    if (direct.stdout_bytes.empty()) {
        // A file of colours only: the program only says so, and the editor opens nothing.
        EXPECT_NE(direct.stderr_bytes, "");
        EXPECT_EQ(document, "") << editor_said;
        return;
    }
    ASSERT_FALSE(document.empty()) << "the editor did not open it" << editor_said;
    // Trims come in as command symbols, each a random fraction along its run. A file without
    // thread colours is given colours at random, which a second run shows: then only which
    // stitches share a colour is compared.
    const bool random =
        !difference(document, direct.stdout_bytes, true).empty() &&
        run_in(home, KORVANELL_BINARY, {"--extension=input", file.string()}).stdout_bytes != direct.stdout_bytes;
    const auto colours = [random](const std::string& svg) { return random ? colours_in_order(svg) : svg; };
    EXPECT_EQ(difference(colours(document), colours(direct.stdout_bytes), true), "") << "through the editor:\n"
                                                                                     << document << "\ndirectly:\n"
                                                                                     << direct.stdout_bytes;
}

INSTANTIATE_TEST_SUITE_P(Editor, OpenedFile, ::testing::ValuesIn(readable_formats()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// ---------------------------------------------------------------------------------------------
// The table itself.

TEST(EditorTable, NamesEveryCommandOfTheProgramOnce) {
    std::set<std::string> registered, listed;
    for (const korvanell::CommandEntry& entry : korvanell::extensions())
        if (!entry.development_only) registered.insert(korvanell::command_name_of(entry.class_name));
    for (const Row& row : table()) {
        EXPECT_TRUE(listed.insert(row.command).second) << row.command << " has two rows";
        EXPECT_TRUE(registered.count(row.command)) << row.command << " is not a command of the program";
    }
    for (const std::string& command : registered)
        EXPECT_TRUE(listed.count(command)) << command << " has no row: say how the editor offers it";
}

// A command with a window of its own is still offered in the menu.
TEST(EditorTable, CommandsWithAWindowAreMenuCommands) {
    REQUIRE_EDITOR(false);
    for (const Row& row : rows_of(Road::Window)) {
        const Description* d = editor().description(row.command);
        ASSERT_NE(d, nullptr) << row.command;
        EXPECT_EQ(d->kind, Description::Effect) << d->file;
    }
}

}  // namespace
