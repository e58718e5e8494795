// Every command that writes shapes, places or widths, run on one drawing in three documents: a
// px document, a millimetre document and a group that moves, turns and scales the drawing. The
// editor itself measures what each run left on the page; in every document it must stand where
// the px run puts it relative to the drawing, and its lines must be as wide in proportion.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/document.h"
#include "host/style.h"
#include "lib/svg/path.h"
#include "lib/svg/units.h"
#include "tests/e2e/sandbox.h"
#include "tests/lib/lettering/font_fixtures.h"
#include "toolkit/number_text.h"

namespace fs = std::filesystem;

namespace {

using korvanell::PIXELS_PER_MM;

// A box on the page in px, as the editor measures it (stroke widths included).
struct Box {
    double left = 0, top = 0, width = 0, height = 0;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
    double size() const { return std::max(width, height); }
};

// How one document holds the drawing: its page, what surrounds the drawing in the layer, and
// where a point of the px document's page lands on its own page (with the lengths' scale).
struct Variant {
    const char* name;
    // Lengths of the drawing in the document's user units per px.
    double units_per_px;
    const char* page;
    const char* open_drawing;
    const char* close_drawing;
    std::function<Box(const Box&)> map;
    // Whether the drawing is turned on the page.
    bool turned = false;
};

// An A4 page in px, the same page in mm, and the px drawing in a group that moves it, turns it
// a quarter (so that boxes stay boxes) and scales it: the drawing, written two thirds as large,
// has the px drawing's size on the page, so that stitch lengths in millimetres cut it alike.
const Variant VARIANTS[] = {
    {"px", 1, "width='793.7008' height='1122.5197' viewBox='0 0 793.7008 1122.5197'", "", "",
     [](const Box& b) { return b; }},
    {"mm", 1 / PIXELS_PER_MM, "width='210mm' height='297mm' viewBox='0 0 210 297'", "", "",
     [](const Box& b) { return b; }},
    {"group", 1 / 1.5, "width='793.7008' height='1122.5197' viewBox='0 0 793.7008 1122.5197'",
     "<g id='frame' transform='translate(1000,50) rotate(90) scale(1.5)'>", "</g>",
     [](const Box& b) {
         return Box{1000 - b.bottom(), 50 + b.left, b.height, b.width};
     },
     true},
};

// Fills, strokes, satin columns, a zigzag, an image, a clone and a gradient: something for
// every command of the table. Coordinates and widths are px, written in the document's units.
std::string drawing(double k) {
    const auto n = [k](double v) { return toolkit::shortest_text(v * k); };
    const auto d = [&](std::initializer_list<double> xy, const char* close = "") {
        std::string out;
        std::size_t i = 0;
        for (double v : xy) {
            out += i == 0 ? "M " : i % 2 == 0 ? " L " : ",";
            out += n(v);
            ++i;
        }
        return out + close;
    };
    const std::string thin = n(0.3 * PIXELS_PER_MM);
    const std::string line_style = "style='fill:none;stroke:#c03030;stroke-width:" + thin + "'";
    const std::string satin_style = "style='fill:none;stroke:#30a030;stroke-width:" + thin + "' ";
    return "<defs><linearGradient id='gradient' gradientUnits='userSpaceOnUse' x1='" + n(340) + "' x2='" + n(500) +
           "' y1='0' y2='0'><stop offset='0' style='stop-color:#f00'/><stop offset='1' style='stop-color:#00f'/>"
           "</linearGradient></defs>"
           "<path id='fill' d='" +
           d({100, 100, 300, 100, 300, 220, 100, 220}, " Z") +
           "' style='fill:#3050c0;stroke:none'/>"
           "<rect id='shaded' x='" +
           n(340) + "' y='" + n(100) + "' width='" + n(160) + "' height='" + n(120) +
           "' style='fill:url(#gradient);stroke:none'/>"
           "<path id='line' d='M " +
           n(100) + "," + n(300) + " C " + n(160) + "," + n(260) + " " + n(240) + "," + n(340) + " " + n(300) + "," +
           n(300) + "' " + line_style +
           "/>"
           "<path id='line2' d='" +
           d({340, 300, 500, 300}) + "' " + line_style +
           "/>"
           "<path id='satin' d='" +
           d({100, 420, 300, 440}) + " " + d({100, 460, 300, 480}) + "' " + satin_style +
           "korvanell:satin_column='True'/>"
           "<path id='satin2' d='" +
           d({340, 420, 500, 420}) + " " + d({340, 460, 500, 460}) + "' " + satin_style +
           "korvanell:satin_column='True'/>"
           "<path id='zigzag' d='" +
           d({100, 550, 120, 580, 140, 550, 160, 580, 180, 550, 200, 580}) +
           "' style='fill:none;stroke:#a030a0;stroke-width:" + thin +
           "'/>"
           "<image id='picture' x='" +
           n(340) + "' y='" + n(540) + "' width='" + n(60) + "' height='" + n(40) +
           "' xlink:href='data:image/png;base64,'/>"
           "<use id='clone' xlink:href='#line' transform='translate(0," +
           n(350) +
           ")'/>"
           "<path id='rung' d='" +
           d({200, 90, 200, 230}) + "' " + line_style +
           "/>"
           "<path id='cut' d='" +
           d({420, 400, 420, 480}) + "' " + line_style +
           "/>"
           "<text id='names' x='" +
           n(340) + "' y='" + n(640) + "' style='font-size:" + n(16) +
           "px;fill:#ff0000'><tspan>Red 1</tspan><tspan>Blue 3</tspan></text>"
           "<g id='words' korvanell:lettering='{\"text\": \"ab ce\", \"font\": \"unitfont\"}'/>"
           "<path id='guide' d='" +
           d({100, 760, 500, 760}) + "' " + line_style + "/>";
}

std::string document(const Variant& v) {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
           "xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
           "xmlns:korvanell='http://korvanell.org/namespace' " +
           std::string(v.page) +
           "><metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
           "<g id='layer' inkscape:groupmode='layer' inkscape:label='Layer 1'>" +
           v.open_drawing + drawing(v.units_per_px) + v.close_drawing + "</g></svg>";
}

// One command of the table.
struct Row {
    const char* name;
    std::vector<std::string> args;
    // Symbols, numbers and pointers keep their size and stand upright on the page: on the
    // turned drawing only where they stand is compared.
    bool page_sized = false;
    // The route or the stitches follow the page's axes (a route starts at the leftmost end, fill
    // rows run across the page): on the turned drawing each group of output is compared whole.
    bool routed = false;
    // The label of a group whose content stands by the page, not by the drawing.
    const char* beside_page = nullptr;
    // Command symbols are shifted along the outline by a random fraction on every run: the
    // other runs' symbols are put where the px run's stand, so that only that shift is taken
    // out and their groups, connectors and sizes are still compared.
    bool shifted_symbols = false;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// What the editor measured of one element, and its stroke width on the page (zero without one).
struct Measured {
    Box box;
    // Whether the editor gave it a box (a clone of a removed element has none).
    bool measured = false;
    double stroke_width = 0;
    // The nearest ancestor with an id; the group around the turned drawing counts as its layer.
    std::string group;
};

using Measures = std::map<std::string, Measured>;

// Where each command symbol of a run stands, by id: a box of no size at its place in document px.
using Symbols = std::map<std::string, Box>;

bool command_symbol(const host::Node& node) {
    return node.has_tag("svg:use") && node.get("xlink:href", "").starts_with("#korvanell_");
}

bool drawn(const host::Node& node) {
    for (const char* tag : {"svg:path", "svg:rect", "svg:circle", "svg:ellipse", "svg:line", "svg:polyline",
                            "svg:polygon", "svg:text", "svg:use", "svg:image"})
        if (node.has_tag(tag)) return true;
    return false;
}

// Not on the page itself: definitions, and what only another element draws.
bool defined(const host::Node& node) {
    for (const host::Node& a : node.ancestors())
        for (const char* tag : {"svg:defs", "svg:symbol", "svg:marker", "svg:pattern", "svg:clipPath", "svg:mask"})
            if (a.has_tag(tag)) return true;
    return false;
}

// What stands by the page rather than by the drawing: a layer's command symbols above the
// page, and the content of a group with the row's label.
bool beside_page(const host::Node& node, const char* label) {
    const std::string href = node.get("xlink:href", "");
    for (const char* command : {"#korvanell_ignore_layer", "#korvanell_origin", "#korvanell_stop_position"})
        if (href == command) return true;
    if (!label) return false;
    for (const host::Node& a : node.ancestors())
        if (a.label() == label) return true;
    return false;
}

double own_stroke_width(const host::Node& node) {
    const host::Style style(node.get("style", ""));
    const auto stroke = style.get("stroke");
    const auto width = style.get("stroke-width");
    if (!stroke || *stroke == "none" || !width) return 0;
    try {
        return korvanell::convert_length(*width) * korvanell::transform_scale(korvanell::get_node_transform(node));
    } catch (const std::exception&) {
        return 0;
    }
}

class DocumentUnits : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        editor = korvanell_e2e::find_editor();
        if (editor.empty()) GTEST_SKIP() << "inkscape is not installed (scripts/bootstrap.sh installs it)";
        sandbox.emplace("units");
        // Letters 10 wide and 20 tall, 12 apart, sewn as running stitch.
        std::string glyphs, advances;
        for (char c : std::string("abce")) {
            glyphs +=
                korvanell::test::glyph_layer(std::string(1, c),
                                             "<path style=\"fill:none;stroke:#000000\" d=\"M 0,0 L 10,0 L 10,-20\"/>");
            advances += std::string(advances.empty() ? "" : ", ") + "\"" + c + "\": 12";
        }
        const fs::path font = sandbox->root / "home" / ".korvanell" / "fonts" / "unitfont";
        fs::create_directories(font);
        std::ofstream(font / "font.json") << "{\"name\": \"Unit Font\", \"leading\": 50, \"auto_satin\": false, "
                                             "\"horiz_adv_x\": {" +
                                                 advances + "}}";
        std::ofstream(font / "ltr.svg") << korvanell::test::glyph_document(glyphs);
    }

    // Runs the row's command on the variant's document and has the editor measure every drawn
    // element of the result. Elements without an id get one by their place in document order,
    // which the group around the drawing does not change. The command symbols found are kept
    // in `found`; those in `place` (the px run's) are moved to their places on this page first.
    Measures measure(const Row& row, const Variant& v, std::string& failure, const Symbols* place = nullptr,
                     Symbols* found = nullptr) const {
        const fs::path folder = sandbox->root / v.name;
        fs::create_directories(folder / "tmp");
        std::vector<std::string> args = row.args;
        args.push_back(sandbox->write(std::string(v.name) + "/in.svg", document(v)));
        const korvanell::ProcessResult r = sandbox->run(KORVANELL_BINARY, args);
        if (r.status != 0 || r.stdout_bytes.empty()) {
            failure = "status " + std::to_string(r.status) + ", " + std::to_string(r.stdout_bytes.size()) +
                      " bytes: " + r.stderr_bytes;
            return {};
        }
        auto doc = host::Document::parse(r.stdout_bytes);
        for (host::Node node : doc->root().descendants()) {
            if (!command_symbol(node) || !node.id()) continue;
            // A command's group undoes every transform above it: its symbol stands in document px.
            if (found) (*found)[*node.id()] = Box{std::stod(node.get("x", "0")), std::stod(node.get("y", "0"))};
            if (!place) continue;
            const auto at = place->find(*node.id());
            if (at == place->end()) continue;
            const Box b = v.map(at->second);
            node.set("x", toolkit::shortest_text(b.left));
            node.set("y", toolkit::shortest_text(b.top));
        }
        Measures out;
        std::size_t unnamed = 0;
        for (host::Node node : doc->root().descendants()) {
            if (!drawn(node) || defined(node) || beside_page(node, row.beside_page)) continue;
            if (!node.id()) node.set_id("unnamed_" + std::to_string(++unnamed));
            Measured& m = out[*node.id()];
            m.stroke_width = own_stroke_width(node);
            for (const host::Node& a : node.ancestors()) {
                if (!a.id()) continue;
                m.group = *a.id() == "frame" ? "layer" : *a.id();
                break;
            }
        }
        const std::string written = sandbox->write(std::string(v.name) + "/out.svg", doc->to_string());
        const korvanell::ProcessResult q = sandbox->run(editor, {"--query-all", written},
                                                        {{"INKSCAPE_PROFILE_DIR", (folder / "profile").string()},
                                                         {"TMPDIR", (folder / "tmp").string()}});
        if (q.status != 0) {
            failure = "the editor could not measure: " + q.stderr_bytes;
            return {};
        }
        std::istringstream lines(q.stdout_bytes);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string id;
            Box b;
            char comma = 0;
            if (!std::getline(fields, id, ',')) continue;
            if (!(fields >> b.left >> comma >> b.top >> comma >> b.width >> comma >> b.height)) continue;
            if (auto found = out.find(id); found != out.end()) {
                found->second.box = b;
                found->second.measured = true;
            }
        }
        return out;
    }

    void TearDown() override {
        if (!sandbox) return;
        // The test's name holds a slash: the sandbox is a folder inside one of its own.
        const fs::path parent = sandbox->root.parent_path();
        sandbox.reset();
        std::error_code ec;
        if (parent != fs::temp_directory_path()) fs::remove(parent, ec);
    }

    fs::path editor;
    std::optional<korvanell_e2e::Sandbox> sandbox;
};

// Stitch lengths and spacings are millimetres on the page: what follows them may end a
// fraction of a stitch apart.
double slack(const Box& b) { return 1 + 0.002 * b.size(); }

void expect_box_near(const Box& got, const Box& want, double slack, const std::string& where) {
    EXPECT_NEAR(got.left, want.left, slack) << where;
    EXPECT_NEAR(got.top, want.top, slack) << where;
    EXPECT_NEAR(got.right(), want.right(), slack) << where;
    EXPECT_NEAR(got.bottom(), want.bottom(), slack) << where;
}

void expect_width_near(double got, double want, const std::string& where) {
    EXPECT_NEAR(got, want, 0.005 + 0.01 * want) << where << " stroke width";
}

// Element by element: the same elements, each where the px run put it.
void expect_same_elements(const Variant& v, const Measures& reference, const Measures& got) {
    for (const auto& [id, m] : got) EXPECT_TRUE(reference.count(id)) << v.name << ": " << id << " is not in the px run";
    for (const auto& [id, want_px] : reference) {
        const std::string where = std::string(v.name) + ": " + id;
        const auto found = got.find(id);
        if (found == got.end()) {
            ADD_FAILURE() << where << " is missing";
            continue;
        }
        const Measured& m = found->second;
        ASSERT_EQ(m.measured, want_px.measured) << where;
        if (m.measured) expect_box_near(m.box, v.map(want_px.box), slack(want_px.box), where);
        expect_width_near(m.stroke_width, want_px.stroke_width, where);
    }
}

// What each group holds: the box around it all and its narrowest and widest stroke.
struct Group {
    Box box;
    bool any = false;
    double thinnest = INFINITY, widest = 0;
    // The size of its largest element.
    double largest = 0;
};

std::map<std::string, Group> groups(const Variant& v, const Measures& measures) {
    std::map<std::string, Group> out;
    for (const auto& [id, m] : measures) {
        Group& g = out[m.group];
        if (m.stroke_width > 0) {
            g.thinnest = std::min(g.thinnest, m.stroke_width);
            g.widest = std::max(g.widest, m.stroke_width);
        }
        if (!m.measured) continue;
        const Box b = v.map(m.box);
        g.largest = std::max(g.largest, b.size());
        if (!g.any) {
            g.box = b;
            g.any = true;
            continue;
        }
        const double left = std::min(g.box.left, b.left), top = std::min(g.box.top, b.top);
        g.box = Box{left, top, std::max(g.box.right(), b.right()) - left, std::max(g.box.bottom(), b.bottom()) - top};
    }
    return out;
}

void expect_same_groups(const Variant& v, const Row& row, const Measures& reference, const Measures& got) {
    const Variant& px = VARIANTS[0];
    const auto want = groups(v, reference);
    const auto have = groups(px, got);
    for (const auto& [id, g] : have)
        EXPECT_TRUE(want.count(id)) << v.name << ": group " << id << " is not in the px run";
    for (const auto& [id, w] : want) {
        const std::string where = std::string(v.name) + ": group " + id;
        const auto found = have.find(id);
        if (found == have.end()) {
            ADD_FAILURE() << where << " is missing";
            continue;
        }
        if (row.page_sized) {
            // Upright on the turned page, each stands about its own size away from where the
            // turned px run puts it, around the point it marks.
            expect_box_near(found->second.box, w.box, 2 * w.largest + 4, where);
            continue;
        }
        expect_box_near(found->second.box, w.box, 2 * slack(w.box), where);
        if (w.widest > 0) {
            expect_width_near(found->second.thinnest, w.thinnest, where);
            expect_width_near(found->second.widest, w.widest, where);
        }
    }
}

TEST_P(DocumentUnits, OutputStandsWithTheDrawingInEveryDocument) {
    const Row& row = GetParam();
    std::string failures[std::size(VARIANTS)];
    std::vector<Measures> measured(std::size(VARIANTS));
    // The px run goes first when the others need its symbols' places.
    Symbols symbols;
    std::size_t first = 0;
    if (row.shifted_symbols) measured[first++] = measure(row, VARIANTS[0], failures[0], nullptr, &symbols);
    std::vector<std::future<Measures>> runs;
    for (std::size_t i = first; i < std::size(VARIANTS); ++i)
        runs.push_back(std::async(std::launch::async, [&, i] {
            return measure(row, VARIANTS[i], failures[i], row.shifted_symbols ? &symbols : nullptr);
        }));
    for (std::size_t i = first; i < std::size(VARIANTS); ++i) measured[i] = runs[i - first].get();
    for (std::size_t i = 0; i < std::size(VARIANTS); ++i) ASSERT_EQ(failures[i], "") << VARIANTS[i].name;
    if (row.shifted_symbols) {
        ASSERT_FALSE(symbols.empty()) << "the px run placed no command symbol";
    }

    const Measures& reference = measured[0];
    ASSERT_FALSE(reference.empty());
    for (std::size_t i = 1; i < std::size(VARIANTS); ++i) {
        const Variant& v = VARIANTS[i];
        if (v.turned && (row.routed || row.page_sized)) {
            expect_same_groups(v, row, reference, measured[i]);
        } else {
            expect_same_elements(v, reference, measured[i]);
        }
    }
}

const Row ROWS[] = {
    {"fill_to_stroke", {"--extension=fill_to_stroke", "--id=fill"}, false, true},
    {"fill_to_stroke_keeping_the_fill",
     {"--extension=fill_to_stroke", "--id=fill", "--keep_original=true"},
     false,
     true},
    {"auto_satin", {"--extension=auto_satin", "--id=satin", "--id=satin2"}, false, true},
    {"auto_satin_with_a_stroke_keeping_the_originals",
     {"--extension=auto_satin", "--id=satin", "--id=satin2", "--id=line2", "--keep_originals=true"},
     false,
     true},
    {"redwork", {"--extension=redwork", "--id=line", "--id=line2"}, false, true},
    // The shapes with a first point: a text or an empty group is numbered at the page's origin.
    {"display_stacking_order",
     {"--extension=display_stacking_order", "--id=fill", "--id=line", "--id=satin", "--id=zigzag", "--id=rung"},
     true},
    {"troubleshoot", {"--extension=troubleshoot"}, true, false, "Problem descriptions"},
    {"fill_to_satin", {"--extension=fill_to_satin", "--id=fill", "--id=rung"}},
    {"cut_satin", {"--extension=cut_satin", "--id=satin2", "--id=cut"}},
    {"lettering_along_path", {"--extension=lettering_along_path", "--id=words", "--id=guide"}},
    {"palette_split_text", {"--extension=palette_split_text", "--id=names"}},
    {"stroke_to_satin", {"--extension=stroke_to_satin", "--id=line"}},
    {"satin_to_stroke", {"--extension=satin_to_stroke", "--id=satin"}},
    {"break_apart", {"--extension=break_apart", "--id=fill"}},
    {"outline", {"--extension=outline", "--id=fill"}},
    {"knockdown_fill", {"--extension=knockdown_fill", "--id=fill"}},
    {"gradient_blocks", {"--extension=gradient_blocks", "--id=shaded"}},
    {"cutwork_segmentation", {"--extension=cutwork_segmentation", "--id=line"}, false, true},
    {"auto_run", {"--extension=auto_run", "--id=line", "--id=line2"}, false, true},
    {"jump_to_stroke", {"--extension=jump_to_stroke", "--id=line", "--id=line2"}},
    {"selection_to_pattern", {"--extension=selection_to_pattern", "--id=line"}},
    {"selection_to_anchor_line", {"--extension=selection_to_anchor_line", "--id=line"}},
    {"selection_to_guide_line", {"--extension=selection_to_guide_line", "--id=line"}},
    // Beside the page is a shift along the page's axes, not the drawing's.
    {"stitch_plan_preview", {"--extension=stitch_plan_preview", "--move-to-side=false"}, false, true},
    {"density_map", {"--extension=density_map"}, false, true},
    {"transform_elements", {"--extension=transform_elements", "--rotate=30", "--id=fill", "--id=satin"}},
    {"flip", {"--extension=flip", "--id=satin"}},
    {"unlink_clone", {"--extension=unlink_clone", "--id=clone"}},
    {"remove_duplicated_points", {"--extension=remove_duplicated_points", "--id=zigzag"}},
    {.name = "jump_to_trim",
     .args = {"--extension=jump_to_trim", "--use-command-symbols=true", "--id=line", "--id=line2", "--id=rung",
              "--id=cut"},
     .shifted_symbols = true},
    {"zigzag_line_to_satin", {"--extension=zigzag_line_to_satin", "--id=zigzag"}},
    {"zigzag_line_to_satin_zigzag", {"--extension=zigzag_line_to_satin", "--id=zigzag", "--pattern=zigzag"}},
    {"stroke_to_lpe_satin", {"--extension=stroke_to_lpe_satin", "--id=line", "--id=line2"}},
    {"stroke_to_lpe_satin_diamond_with_rungs",
     {"--extension=stroke_to_lpe_satin", "--id=line", "--pattern=diamond", "--rungs=true", "--stretched=true"}},
};

INSTANTIATE_TEST_SUITE_P(Commands, DocumentUnits, ::testing::ValuesIn(ROWS),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
