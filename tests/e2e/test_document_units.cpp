// Every command that writes shapes, places or widths, run on one drawing in five documents: a
// px document, a millimetre document, one of ten user units per millimetre, one whose viewBox
// starts off the origin and has another shape than its page, and a group that moves and turns
// the drawing by 30 degrees. The editor itself measures what each run left on the page; in
// every document it must stand where the px run puts it relative to the drawing, its lines as
// wide; symbols and panels keep their size on the page, and every run writes something. The px
// run's output stands where the command's own rules put it on the px drawing, so that a
// command that is wrong alike in every document is caught too.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/document.h"
#include "host/path.h"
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
// where a point of the px document's page lands in it.
struct Variant {
    const char* name;
    // Lengths of the drawing in the user units around it per millimetre on the page.
    double units_per_mm;
    const char* page;
    const char* open_drawing = "";
    const char* close_drawing = "";
    // Where the editor shows a point of the px drawing on this page.
    host::Transform on_page;
    // The same point in the program's document coordinates (the viewBox mapped as the program
    // maps it), where a command symbol placed at it has its x and y.
    host::Transform in_document;
    // The page's width in px: what stands beside the page is measured from its right edge.
    double page_width;
    // The program's document coordinates start elsewhere relative to the drawing: stitches
    // that lie on a grid from that origin (fill rows) fall elsewhere on the drawing.
    bool moved = false;
    // Whether the drawing is turned on the page.
    bool turned = false;
};

// A page 210 mm wide and 300 user units square: 2.6457 px per unit, the viewBox shifted by
// (-40, -25) and centred on the taller page.
constexpr double SHIFTED_SCALE = 210 * PIXELS_PER_MM / 300;

// An A4 page in px, the same page in mm, a page of ten units per mm, the shifted viewBox, and
// the px drawing in a group that moves it, turns it by 30 degrees and scales it: the drawing,
// written two thirds as large, has the px drawing's size on the page, so that stitch lengths
// in millimetres cut it alike.
const std::vector<Variant>& variants() {
    const char* const a4_px = "width='793.7008' height='1122.5197' viewBox='0 0 793.7008 1122.5197'";
    const host::Transform turn = host::Transform::translate(500, 80) * host::Transform::rotate(30);
    static const std::vector<Variant> all = {
        {.name = "px", .units_per_mm = PIXELS_PER_MM, .page = a4_px, .page_width = 793.7008},
        {.name = "mm",
         .units_per_mm = 1,
         .page = "width='210mm' height='297mm' viewBox='0 0 210 297'",
         .page_width = 210 * PIXELS_PER_MM},
        {.name = "tenth_mm",
         .units_per_mm = 10,
         .page = "width='100mm' height='100mm' viewBox='0 0 1000 1000'",
         .page_width = 100 * PIXELS_PER_MM},
        {.name = "shifted",
         .units_per_mm = 300 / 210.0,
         .page = "width='210mm' height='297mm' viewBox='-40 -25 300 300'",
         .on_page = host::Transform::translate(40 * SHIFTED_SCALE,
                                               25 * SHIFTED_SCALE + (297 * PIXELS_PER_MM - 300 * SHIFTED_SCALE) / 2),
         .in_document = host::Transform::translate(40, 25),
         .page_width = 210 * PIXELS_PER_MM,
         .moved = true},
        {.name = "turned",
         .units_per_mm = PIXELS_PER_MM / 1.5,
         .page = a4_px,
         .open_drawing = "<g id='frame' transform='translate(500,80) rotate(30) scale(1.5)'>",
         .close_drawing = "</g>",
         .on_page = turn,
         .in_document = turn,
         .page_width = 793.7008,
         .moved = true,
         .turned = true},
    };
    return all;
}

// Fills (one of two separate squares), strokes, satin columns, a zigzag, an image, a clone and
// a gradient: something for every command of the table. Coordinates and widths are px, written
// in the document's units; the line "four" is 60 mm long, written as that many units.
std::string drawing(double units_per_mm) {
    const double k = units_per_mm / PIXELS_PER_MM;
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
           d({100, 760, 500, 760}) + "' " + line_style +
           "/>"
           "<path id='pair' d='" +
           d({540, 100, 600, 100, 600, 160, 540, 160}, " Z") + " " + d({620, 100, 680, 100, 680, 160, 620, 160}, " Z") +
           "' style='fill:#30c050;stroke:none'/>"
           "<path id='four' d='M " +
           n(100) + "," + n(820) + " h " + toolkit::shortest_text(60 * units_per_mm) + "' " + line_style + "/>";
}

std::string document(const Variant& v) {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
           "xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
           "xmlns:korvanell='http://korvanell.org/namespace' " +
           std::string(v.page) +
           "><metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
           "<g id='layer' inkscape:groupmode='layer' inkscape:label='Layer 1'>" +
           v.open_drawing + drawing(v.units_per_mm) + v.close_drawing + "</g></svg>";
}

// Where the px run must put what a command writes, worked out from what the command is to do
// with the drawing, which the px page shows at its own coordinates: the box on the page (lines'
// widths included) of the element `id`, of every element whose id begins with what follows
// "ids:", or of everything in the groups whose id holds what follows "group:". Only the edges
// and sizes given are pinned, each within `slack` px; `stroke_mm`, when given, is the width of
// every line in it.
struct Pin {
    const char* id;
    double left = NAN, top = NAN, right = NAN, bottom = NAN;
    double width = NAN, height = NAN;
    double slack = 0.5;
    double stroke_mm = NAN;
};

// A command symbol whose middle must stand `distance` px from the line through `points` (px),
// within `slack`.
struct SymbolBeside {
    const char* id;
    std::vector<host::Point> points;
    double distance;
    double slack;
};

// The drawing's line width (0.3 mm) in px, half of it, and a line of 1 px in mm.
constexpr double THIN = 0.3 * PIXELS_PER_MM;
constexpr double HALF = THIN / 2;
constexpr double ONE_PX_MM = 1 / PIXELS_PER_MM;

// The box around the points, grown by `grow_x` to the left and right and `grow_y` (`grow_x` when
// not given) above and below: a line's butt ends add nothing along it.
Box around(const std::vector<host::Point>& points, double grow_x = 0, double grow_y = NAN) {
    if (std::isnan(grow_y)) grow_y = grow_x;
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const host::Point& p : points) {
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
    return {left - grow_x, top - grow_y, right - left + 2 * grow_x, bottom - top + 2 * grow_y};
}

std::vector<host::Point> moved(std::vector<host::Point> points, const host::Transform& by) {
    for (host::Point& p : points) p = by.apply(p);
    return points;
}

// Points along the drawing's shapes, in px.
namespace px_drawing {

std::vector<host::Point> curve_points() {
    // The curve "line", M 100,300 C 160,260 240,340 300,300, finely sampled.
    std::vector<host::Point> out;
    for (int i = 0; i <= 400; ++i) {
        const double t = i / 400.0, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out.push_back({a * 100 + b * 160 + c * 240 + d * 300, a * 300 + b * 260 + c * 340 + d * 300});
    }
    return out;
}
const std::vector<host::Point> LINE = curve_points();
const std::vector<host::Point> LINE2 = {{340, 300}, {500, 300}};
const std::vector<host::Point> SATIN = {{100, 420}, {300, 440}, {100, 460}, {300, 480}};
const std::vector<host::Point> SATIN2 = {{340, 420}, {500, 420}, {340, 460}, {500, 460}};
const std::vector<host::Point> ZIGZAG = {{100, 550}, {120, 580}, {140, 550}, {160, 580}, {180, 550}, {200, 580}};
const std::vector<host::Point> FILL = {{100, 100}, {300, 100}, {300, 220}, {100, 220}};
const std::vector<host::Point> RUNG = {{200, 90}, {200, 230}};

}  // namespace px_drawing

// The box around both.
Box united(const Box& a, const Box& b) {
    const double left = std::min(a.left, b.left), top = std::min(a.top, b.top);
    return {left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top};
}

// A pin of all four edges of the box.
Pin at(const char* id, const Box& b, double slack = 0.5, double stroke_mm = NAN) {
    return {.id = id,
            .left = b.left,
            .top = b.top,
            .right = b.right(),
            .bottom = b.bottom(),
            .slack = slack,
            .stroke_mm = stroke_mm};
}

// A pin of a box `w` x `h` centred on (x, y).
Pin centred(const char* id, double x, double y, double w, double h, double slack) {
    return at(id, Box{x - w / 2, y - h / 2, w, h}, slack);
}

// One command of the table.
struct Row {
    const char* name;
    std::vector<std::string> args;
    // Symbols, numbers and pointers keep their size and stand upright on the page: on the
    // turned drawing only where they stand is compared.
    bool page_sized = false;
    // The route or the stitches follow the page's axes or the document's origin (a route
    // starts at the leftmost end, fill rows run across the page on a grid from the origin):
    // where the drawing is turned or the origin moved, each group of output is compared whole.
    bool routed = false;
    // The label of a group whose content stands by the page, not by the drawing.
    const char* beside_page = nullptr;
    // Command symbols are shifted along the outline by a random fraction on every run: the
    // other runs' symbols are put where the px run's stand, so that only that shift is taken
    // out and their groups, connectors and sizes are still compared.
    bool shifted_symbols = false;
    // The output is sorted into groups by the directions of its lines on the page (a cutwork
    // needle for each) or by how close its stitches fall (a colour of density each): where the
    // drawing is turned or the origin moved, those groups are compared as one.
    bool sorted_by_stitches = false;
    // Turns or scales about the middle of the selection's box on the page, whose middle on
    // the turned drawing is not the px box's middle turned: there only sizes are compared.
    bool about_page_box = false;
    // Where the px run must put its output (the other runs are held to it).
    std::vector<Pin> pins = {};
    std::vector<SymbolBeside> symbols_beside = {};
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
    // It stands by the page rather than by the drawing.
    bool beside_page = false;
    // A command symbol: as large on the page and upright wherever it stands.
    bool symbol = false;
};

using Measures = std::map<std::string, Measured>;

// Where each command symbol of a run stands, by id, in document px.
using Symbols = std::map<std::string, host::Point>;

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

// The drawn elements of a document as text: each one's markup and where it stands.
std::string drawn_content(const host::Document& doc) {
    std::string out;
    for (const host::Node& node : doc.root().descendants()) {
        if (!drawn(node) || defined(node)) continue;
        out += node.to_string() + " at " + host::transform_text(korvanell::get_node_transform(node)) + "\n";
    }
    return out;
}

// The px run's output turned as the turned document turns its drawing: the reference that the
// turned run must match.
std::unique_ptr<host::Document> turned_alike(host::Document& px, const Variant& turned) {
    auto doc = host::Document::parse(px.to_string());
    host::Node root = doc->root();
    host::Node turn = doc->create_element("svg:g");
    turn.set_id("turn");
    turn.set_transform(turned.on_page);
    for (host::Node child : root.children())
        if (!child.has_tag("svg:defs") && !child.has_tag("svg:metadata") && !child.has_tag("sodipodi:namedview"))
            turn.append(child);
    root.append(turn);
    return doc;
}

class DocumentUnitsSandbox : public ::testing::Test {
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

    // Runs the row's command on the variant's document and gives back what it wrote, which
    // must differ from the drawing it was given. The command symbols found are kept in `found`;
    // those in `place` (the px run's) are moved to their places on this page first.
    std::unique_ptr<host::Document> run(const Row& row, const Variant& v, std::string& failure,
                                        const Symbols* place = nullptr, Symbols* found = nullptr) const {
        fs::create_directories(sandbox->root / v.name);
        const std::string input = document(v);
        std::vector<std::string> args = row.args;
        args.push_back(sandbox->write(std::string(v.name) + "/in.svg", input));
        const korvanell::ProcessResult r = sandbox->run(KORVANELL_BINARY, args);
        if (r.status != 0 || r.stdout_bytes.empty()) {
            failure = "status " + std::to_string(r.status) + ", " + std::to_string(r.stdout_bytes.size()) +
                      " bytes: " + r.stderr_bytes;
            return nullptr;
        }
        auto doc = host::Document::parse(r.stdout_bytes);
        if (drawn_content(*doc) == drawn_content(*host::Document::parse(input))) {
            failure = "the command wrote nothing: " + r.stderr_bytes;
            return nullptr;
        }
        std::map<std::string, host::Point> moved;
        for (host::Node node : doc->root().descendants()) {
            if (!command_symbol(node) || !node.id()) continue;
            // A command's group undoes every transform above it: its symbol stands in document px.
            if (found) (*found)[*node.id()] = {std::stod(node.get("x", "0")), std::stod(node.get("y", "0"))};
            if (!place) continue;
            const auto at = place->find(*node.id());
            if (at == place->end()) continue;
            const host::Point p = v.in_document.apply(at->second);
            node.set("x", toolkit::shortest_text(p.x));
            node.set("y", toolkit::shortest_text(p.y));
            moved["#" + *node.id()] = p;
        }
        // A connector runs from its symbol to where the line towards its element's middle meets
        // the element, and the editor keeps it as drawn: it follows its symbol's shift too, so
        // it is drawn where the px run has it (its end is kept under its own id).
        for (host::Node node : doc->root().descendants()) {
            const std::string symbol = node.get("inkscape:connection-start", "");
            if (symbol.empty() || !node.id()) continue;
            const host::Path path = host::Path::parse(node.get("d", ""));
            const std::vector<host::Point> ends = path.end_points();
            if (ends.size() != 2) {
                failure = "a connector is not one line: " + node.get("d", "");
                return nullptr;
            }
            if (found) (*found)[*node.id()] = ends.back();
            const auto from = moved.find(symbol);
            const auto to = place ? place->find(*node.id()) : Symbols::const_iterator{};
            if (from == moved.end() || !place || to == place->end()) continue;
            const host::Point end = v.in_document.apply(to->second);
            node.set("d", "M " + toolkit::shortest_text(from->second.x) + "," + toolkit::shortest_text(from->second.y) +
                              " " + toolkit::shortest_text(end.x) + "," + toolkit::shortest_text(end.y));
        }
        return doc;
    }

    // Has the editor measure every drawn element of the document. Elements without an id get
    // one by their place in document order, which the groups around the drawing do not change.
    Measures measure(host::Document& doc, const Row& row, const std::string& name, std::string& failure) const {
        const fs::path folder = sandbox->root / name;
        fs::create_directories(folder / "tmp");
        Measures out;
        std::size_t unnamed = 0;
        for (host::Node node : doc.root().descendants()) {
            if (!drawn(node) || defined(node)) continue;
            if (!node.id()) node.set_id("unnamed_" + std::to_string(++unnamed));
            Measured& m = out[*node.id()];
            m.stroke_width = own_stroke_width(node);
            m.beside_page = beside_page(node, row.beside_page);
            m.symbol = command_symbol(node);
            for (const host::Node& a : node.ancestors()) {
                if (!a.id() || *a.id() == "turn") continue;
                m.group = *a.id() == "frame" ? "layer" : *a.id();
                break;
            }
        }
        const std::string written = sandbox->write(name + "/out.svg", doc.to_string());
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

class DocumentUnits : public DocumentUnitsSandbox, public ::testing::WithParamInterface<Row> {};

// Stitch lengths and spacings are millimetres on the page: what follows them may end a
// fraction of a stitch apart.
double slack(const Box& b) { return 1 + 0.002 * b.size(); }

void expect_box_near(const Box& got, const Box& want, double slack, const std::string& where) {
    EXPECT_NEAR(got.left, want.left, slack) << where;
    EXPECT_NEAR(got.top, want.top, slack) << where;
    EXPECT_NEAR(got.right(), want.right(), slack) << where;
    EXPECT_NEAR(got.bottom(), want.bottom(), slack) << where;
}

void expect_size_near(const Box& got, const Box& want, const std::string& where) {
    EXPECT_NEAR(got.width, want.width, slack(want)) << where << " width";
    EXPECT_NEAR(got.height, want.height, slack(want)) << where << " height";
}

void expect_width_near(double got, double want, const std::string& where) {
    EXPECT_NEAR(got, want, 0.005 + 0.01 * want) << where << " stroke width";
}

// The entry of `id` in `got`, or nothing after a failure naming it as missing.
template <class Map>
const typename Map::mapped_type* find_or_fail(const Map& got, const std::string& id, const std::string& where) {
    const auto found = got.find(id);
    if (found != got.end()) return &found->second;
    ADD_FAILURE() << where << " is missing";
    return nullptr;
}

// The px run's measures where a document that does not turn the drawing shows them.
Measures on_page(const Variant& v, Measures measures) {
    for (auto& [id, m] : measures) {
        if (m.beside_page) continue;
        const host::Point a = v.on_page.apply({m.box.left, m.box.top});
        const host::Point b = v.on_page.apply({m.box.right(), m.box.bottom()});
        m.box = Box{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
    }
    return measures;
}

// The px run's output where the row's pins put it.
void expect_pinned(const Row& row, const Measures& px) {
    for (const Pin& pin : row.pins) {
        const std::string id = pin.id;
        const auto chosen = [&](const std::string& element, const Measured& m) {
            if (id.starts_with("group:")) return m.group.find(id.substr(6)) != std::string::npos;
            if (id.starts_with("ids:")) return element.starts_with(id.substr(4));
            return element == id;
        };
        std::vector<const Measured*> members;
        for (const auto& [element, m] : px)
            if (chosen(element, m) && m.measured) members.push_back(&m);
        if (members.empty()) {
            ADD_FAILURE() << id << " is not on the page";
            continue;
        }
        Box b = members.front()->box;
        for (const Measured* m : members) b = united(b, m->box);
        const auto expect_edge = [&](double got, double want, const char* edge) {
            if (std::isnan(want)) return;
            EXPECT_NEAR(got, want, pin.slack) << id << " " << edge;
        };
        expect_edge(b.left, pin.left, "left");
        expect_edge(b.top, pin.top, "top");
        expect_edge(b.right(), pin.right, "right");
        expect_edge(b.bottom(), pin.bottom, "bottom");
        expect_edge(b.width, pin.width, "width");
        expect_edge(b.height, pin.height, "height");
        if (std::isnan(pin.stroke_mm)) continue;
        for (const Measured* m : members) expect_width_near(m->stroke_width, pin.stroke_mm * PIXELS_PER_MM, id);
    }
    for (const SymbolBeside& beside : row.symbols_beside) {
        const auto found = px.find(beside.id);
        if (found == px.end() || !found->second.measured) {
            ADD_FAILURE() << beside.id << " is not on the page";
            continue;
        }
        const Box& b = found->second.box;
        const host::Point middle{b.left + b.width / 2, b.top + b.height / 2};
        double nearest = INFINITY;
        for (std::size_t i = 0; i + 1 < beside.points.size(); ++i) {
            const host::Point a = beside.points[i], d = beside.points[i + 1];
            const double dx = d.x - a.x, dy = d.y - a.y;
            const double t =
                std::clamp(((middle.x - a.x) * dx + (middle.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            nearest = std::min(nearest, std::hypot(middle.x - a.x - t * dx, middle.y - a.y - t * dy));
        }
        EXPECT_NEAR(nearest, beside.distance, beside.slack) << beside.id << " from its element";
    }
}

// Element by element: the same elements, each where the reference has it. Symbols on the
// turned drawing stand upright: as large as in the px run, about where the reference has them.
void expect_same_elements(const Variant& v, const Row& row, const Measures& want, const Measures& got,
                          const Measures& px) {
    for (const auto& [id, m] : got) EXPECT_TRUE(want.count(id)) << v.name << ": " << id << " is not in the px run";
    for (const auto& [id, w] : want) {
        if (w.beside_page) continue;
        const std::string where = std::string(v.name) + ": " + id;
        const Measured* found = find_or_fail(got, id, where);
        if (!found) continue;
        const Measured& m = *found;
        ASSERT_EQ(m.measured, w.measured) << where;
        if (m.measured && v.turned && w.symbol) {
            const Box& own = px.at(id).box;
            expect_size_near(m.box, own, where);
            expect_box_near(m.box, w.box, own.size(), where);
        } else if (m.measured && v.turned && row.about_page_box) {
            expect_size_near(m.box, w.box, where);
        } else if (m.measured) {
            expect_box_near(m.box, w.box, slack(w.box), where);
        }
        expect_width_near(m.stroke_width, w.stroke_width, where);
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

std::map<std::string, Group> groups(const Measures& measures, bool as_one) {
    std::map<std::string, Group> out;
    for (const auto& [id, m] : measures) {
        if (m.beside_page) continue;
        Group& g = out[as_one && m.group != "layer" ? "the command's groups" : m.group];
        if (m.stroke_width > 0) {
            g.thinnest = std::min(g.thinnest, m.stroke_width);
            g.widest = std::max(g.widest, m.stroke_width);
        }
        if (!m.measured) continue;
        g.largest = std::max(g.largest, m.box.size());
        g.box = g.any ? united(g.box, m.box) : m.box;
        g.any = true;
    }
    return out;
}

void expect_same_groups(const Variant& v, const Row& row, const Measures& reference, const Measures& got) {
    const auto want = groups(reference, row.sorted_by_stitches);
    const auto have = groups(got, row.sorted_by_stitches);
    for (const auto& [id, g] : have)
        EXPECT_TRUE(want.count(id)) << v.name << ": group " << id << " is not in the px run";
    for (const auto& [id, w] : want) {
        const std::string where = std::string(v.name) + ": group " + id;
        const Group* found = find_or_fail(have, id, where);
        if (!found) continue;
        if (row.page_sized) {
            // Upright on the turned page, each stands about its own size away from where the
            // turned px run puts it, around the point it marks.
            expect_box_near(found->box, w.box, 2 * w.largest + 4, where);
            continue;
        }
        expect_box_near(found->box, w.box, 2 * slack(w.box), where);
        if (w.widest > 0) {
            expect_width_near(found->thinnest, w.thinnest, where);
            expect_width_near(found->widest, w.widest, where);
        }
    }
}

// What stands by the page is as large on the page as in the px run; a panel beside the page
// stands as far from the page's right edge.
void expect_alike_beside_page(const Variant& v, const Measures& px, const Measures& got) {
    const Variant& px_variant = variants().front();
    for (const auto& [id, w] : px) {
        if (!w.beside_page) continue;
        const std::string where = std::string(v.name) + ": " + id + " beside the page";
        const Measured* found = find_or_fail(got, id, where);
        if (!found) continue;
        const Measured& m = *found;
        ASSERT_EQ(m.measured, w.measured) << where;
        expect_width_near(m.stroke_width, w.stroke_width, where);
        if (!m.measured) continue;
        expect_size_near(m.box, w.box, where);
        if (w.symbol) continue;
        EXPECT_NEAR(m.box.left - v.page_width, w.box.left - px_variant.page_width, slack(w.box)) << where;
        EXPECT_NEAR(m.box.top, w.box.top, slack(w.box)) << where;
    }
}

TEST_P(DocumentUnits, OutputStandsWithTheDrawingInEveryDocument) {
    const Row& row = GetParam();
    const std::vector<Variant>& all = variants();
    const Variant& turned = all.back();
    // One failure per document, and one for the px run turned alike.
    std::vector<std::string> failures(all.size() + 1);
    std::vector<Measures> measured(all.size());

    // The px run goes first: the others may need its symbols' places, and the turned drawing is
    // compared with the px run turned alike.
    Symbols symbols;
    const std::unique_ptr<host::Document> px = run(row, all[0], failures[0], nullptr, &symbols);
    ASSERT_TRUE(px) << failures[0];
    measured[0] = measure(*px, row, all[0].name, failures[0]);
    ASSERT_EQ(failures[0], "");
    ASSERT_FALSE(measured[0].empty());
    if (row.shifted_symbols) {
        ASSERT_FALSE(symbols.empty()) << "the px run placed no command symbol";
    }
    const std::unique_ptr<host::Document> reference_doc = turned_alike(*px, turned);

    std::vector<std::future<Measures>> runs;
    for (std::size_t i = 1; i < all.size(); ++i)
        runs.push_back(std::async(std::launch::async, [&, i] {
            const auto doc = run(row, all[i], failures[i], row.shifted_symbols ? &symbols : nullptr);
            return doc ? measure(*doc, row, all[i].name, failures[i]) : Measures{};
        }));
    std::future<Measures> reference_run = std::async(std::launch::async, [&] {
        return measure(*reference_doc, row, std::string(turned.name) + "_reference", failures.back());
    });
    for (std::size_t i = 1; i < all.size(); ++i) measured[i] = runs[i - 1].get();
    const Measures turned_reference = reference_run.get();
    for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(failures[i], "") << all[i].name;
    ASSERT_EQ(failures.back(), "") << "the px run turned";

    const Measures& reference = measured[0];
    expect_pinned(row, reference);
    for (std::size_t i = 1; i < all.size(); ++i) {
        const Variant& v = all[i];
        expect_alike_beside_page(v, reference, measured[i]);
        const Measures want = v.turned ? turned_reference : on_page(v, reference);
        if ((v.moved && row.routed) || (v.turned && row.page_sized)) {
            expect_same_groups(v, row, want, measured[i]);
        } else {
            expect_same_elements(v, row, want, measured[i], reference);
        }
    }
}

// Width and height of a PNG file, read from its header.
std::pair<unsigned, unsigned> png_size(std::string_view png) {
    const auto number = [&](std::size_t at) {
        unsigned n = 0;
        for (std::size_t i = at; i < at + 4; ++i) n = n << 8 | static_cast<unsigned char>(png[i]);
        return n;
    };
    return {number(16), number(20)};
}

// The simple PNG of the 160 px line `line2` at 960 dpi, ten pixels per px, is as large as the
// line's box on the page with its round ends: in every document the line comes out as wide on
// the page, from the PNG command and from the bundle.
TEST_F(DocumentUnitsSandbox, SimplePngLinesAreAsWideInEveryDocument) {
    const std::vector<std::string> commands[] = {
        {"--extension=png_simple", "--line_width=0.3", "--dpi=960", "--id=line2"},
        {"--extension=zip", "--format-png-simple=true", "--png-simple-line-width=0.3", "--dpi-simple=960",
         "--id=line2"},
    };
    std::vector<std::future<std::string>> runs;
    for (const Variant& v : variants()) {
        fs::create_directories(sandbox->root / v.name);
        const std::string input = sandbox->write(std::string(v.name) + "/in.svg", document(v));
        for (const auto& command : commands) {
            runs.push_back(std::async(std::launch::async, [this, input, args = command]() mutable {
                args.push_back(input);
                const korvanell::ProcessResult r = sandbox->run(KORVANELL_BINARY, args);
                return r.status == 0 ? r.stdout_bytes : "status " + std::to_string(r.status) + ": " + r.stderr_bytes;
            }));
        }
    }
    std::size_t i = 0;
    for (const Variant& v : variants()) {
        const double turn = v.turned ? std::numbers::pi / 6 : 0;
        for (const auto& command : commands) {
            const std::string where = std::string(v.name) + ": " + command.front();
            const std::string out = runs[i++].get();
            // A bundle stores its members as they are.
            const std::size_t at = out.find("\x89PNG\r\n\x1a\n");
            ASSERT_NE(at, std::string::npos) << where << ": " << out.substr(0, 200);
            ASSERT_GE(out.size(), at + 24) << where;
            const auto [width, height] = png_size(std::string_view(out).substr(at));
            EXPECT_NEAR(width / 10.0 - 160 * std::cos(turn), 0.3 * PIXELS_PER_MM, 0.25) << where;
            EXPECT_NEAR(height / 10.0 - 160 * std::sin(turn), 0.3 * PIXELS_PER_MM, 0.25) << where;
        }
    }
}

// The line "line" with its 0.3 mm stroke, and the same box moved.
const Box LINE_BOX = around(px_drawing::LINE, 0, HALF);
const Box LINE2_BOX = around(px_drawing::LINE2, 0, HALF);

Box shifted(Box b, double dx, double dy) {
    b.left += dx;
    b.top += dy;
    return b;
}

// The pins follow what each command is to do with the drawing (coordinates in px):
const Row ROWS[] = {
    // The square's skeleton: a middle line from (160, 160) to (240, 160) and, the corner
    // branches (85 px) being longer than the 10 mm threshold, one branch to each corner; 1 mm
    // lines in a group after the fill.
    {.name = "fill_to_stroke",
     .args = {"--extension=fill_to_stroke", "--id=fill"},
     .routed = true,
     .pins = {at("group:centerline_group_", around(px_drawing::FILL), 1.5, 1)}},
    {.name = "fill_to_stroke_keeping_the_fill",
     .args = {"--extension=fill_to_stroke", "--id=fill", "--keep_original=true"},
     .routed = true,
     .pins = {at("group:centerline_group_", around(px_drawing::FILL), 1.5, 1),
              at("fill", around(px_drawing::FILL), 0.1)}},
    // Two satins sewn end to end, each whole and in its place, as wide as before.
    {.name = "auto_satin",
     .args = {"--extension=auto_satin", "--id=satin", "--id=satin2"},
     .routed = true,
     .pins = {at("autosatin1", around(px_drawing::SATIN, 0, HALF), 0.5, 0.3),
              at("autosatin2", around(px_drawing::SATIN2, 0, HALF), 0.5, 0.3)}},
    // The second satin is sewn twice: its satin pass is the satin reversed, whose rung 0.2 px
    // from the rails' start, 10 % longer than the 40 px between them, now stands at its end.
    {.name = "auto_satin_with_a_stroke_keeping_the_originals",
     .args = {"--extension=auto_satin", "--id=satin", "--id=satin2", "--id=line2", "--keep_originals=true"},
     .routed = true,
     .pins = {at("autosatin1", around(px_drawing::SATIN, 0, HALF), 0.5, 0.3),
              {.id = "autosatin2", .left = 340, .top = 418, .right = 500, .bottom = 462, .stroke_mm = 0.3}}},
    // Each line sewn as an underpath and then as the top pass over it, with the first stroke's width.
    {.name = "redwork",
     .args = {"--extension=redwork", "--id=line", "--id=line2"},
     .routed = true,
     .pins = {at("redwork_1", LINE_BOX, 0.5, 0.3), at("redwork_2", LINE2_BOX, 0.5, 0.3)}},
    // The shapes with a first point: a text or an empty group is numbered at the page's origin.
    // Each number (4 px high, about 2 wide) is centred on the shape's first point.
    {.name = "display_stacking_order",
     .args = {"--extension=display_stacking_order", "--id=fill", "--id=line", "--id=satin", "--id=zigzag", "--id=rung"},
     .page_sized = true,
     .pins = {centred("unnamed_1", 100, 100, 2, 3, 1), centred("unnamed_2", 100, 300, 2, 3, 1),
              centred("unnamed_3", 100, 420, 2, 3, 1), centred("unnamed_4", 100, 550, 2, 3, 1),
              centred("unnamed_5", 200, 90, 2, 3, 1)}},
    // Objects whose pointers mark one point: a two-point rail's representative point is either
    // end, as the rounding of its coordinates has it. A pointer is a triangle 5 mm high and
    // 2 mm wide with its tip at the image's middle and at the middle of the clone's box; the
    // panel's background runs from the page's right edge to 165 px beyond it, from -5 to 600.
    {.name = "troubleshoot",
     .args = {"--extension=troubleshoot", "--id=picture", "--id=names", "--id=clone"},
     .page_sized = true,
     .beside_page = "Problem descriptions",
     .pins = {at("korvanell__invalid_pointer__1", Box{370 - PIXELS_PER_MM, 560, 2 * PIXELS_PER_MM, 5 * PIXELS_PER_MM},
                 0.3),
              at("korvanell__invalid_pointer__2", Box{200 - PIXELS_PER_MM, 650, 2 * PIXELS_PER_MM, 5 * PIXELS_PER_MM},
                 0.3),
              at("unnamed_4", Box{793.7008 - 0.5, -5.5, 166, 606}, 0.3)}},
    // The rung crosses the square: one satin of 1 px lines whose rails, each cap cut short of
    // its corner, run along the top and the bottom, and the rung from 90 to 230 across them.
    {.name = "fill_to_satin",
     .args = {"--extension=fill_to_satin", "--id=fill", "--id=rung"},
     .pins = {at("satin_1", Box{100, 90, 200, 140}, 0.3, ONE_PX_MM)}},
    // Cut at x 420: the front keeps the rung 0.2 px from its start; the back gets rungs 0.3 px
    // from both ends and one in the middle, each 10 % longer than the 40 px between the rails.
    {.name = "cut_satin",
     .args = {"--extension=cut_satin", "--id=satin2", "--id=cut"},
     .pins = {{.id = "satin2_2",
               .left = 340.2 - HALF,
               .top = 418,
               .right = 420,
               .bottom = 462,
               .slack = 0.3,
               .stroke_mm = 0.3},
              {.id = "satin2_1",
               .left = 420.3 - HALF,
               .top = 418,
               .right = 499.7 + HALF,
               .bottom = 462,
               .slack = 0.3,
               .stroke_mm = 0.3}}},
    // Letters 10 px wide and 20 high with 1 px lines, standing on the guide from its start:
    // "a" at 0, "b" 12 further, then a 20 px word space after b's advance, "c" and "e".
    {.name = "lettering_along_path",
     .args = {"--extension=lettering_along_path", "--id=words", "--id=guide"},
     .pins = {at("unnamed_1", Box{100, 740, 10.5, 20.5}, 0.3), at("unnamed_2", Box{112, 740, 10.5, 20.5}, 0.3),
              at("unnamed_3", Box{144, 740, 10.5, 20.5}, 0.3), at("unnamed_4", Box{156, 740, 10.5, 20.5}, 0.3)}},
    // The lines stand from the bottom of the text's box upwards, half its height apart (a line
    // of 16 px letters is some 12.4 px high), at the box's left edge (a capital's side bearing,
    // 1.6 px, beyond x 340).
    {.name = "palette_split_text",
     .args = {"--extension=palette_split_text", "--id=names"},
     .pins = {{.id = "unnamed_2", .left = 343.2, .bottom = 640.2, .slack = 1.5},
              {.id = "unnamed_1", .left = 343.2, .bottom = 640.2 - 6.2, .slack = 1.5}}},
    // Rails half the 0.3 mm stroke width to either side of the line, drawn 1 px wide: above and
    // below the curve by that and half a pixel, about as far beyond its slanted ends.
    {.name = "stroke_to_satin",
     .args = {"--extension=stroke_to_satin", "--id=line"},
     .pins = {{.id = "path1",
               .left = 100 - HALF,
               .top = around(px_drawing::LINE).top - HALF - 0.5,
               .right = 300 + HALF,
               .bottom = around(px_drawing::LINE).bottom() + HALF + 0.5,
               .slack = 0.2,
               .stroke_mm = ONE_PX_MM}}},
    // The centre line from (100, 440) to (300, 460), 1 px wide.
    {.name = "satin_to_stroke",
     .args = {"--extension=satin_to_stroke", "--id=satin"},
     .pins = {at("path1", around({{100, 440}, {300, 460}}, 0, 0.5), 0.3, ONE_PX_MM)}},
    // The two squares, each 60 px, as separate paths.
    {.name = "break_apart",
     .args = {"--extension=break_apart", "--id=pair"},
     .pins = {at("ids:pair_", Box{540, 100, 140, 60}, 0.1),
              {.id = "pair_1", .width = 60, .height = 60, .slack = 0.1},
              {.id = "pair_2", .width = 60, .height = 60, .slack = 0.1}}},
    // The ring around the 60 mm line is 2 mm wide on either side, its 0.3 mm line included.
    {.name = "outline",
     .args = {"--extension=outline", "--id=line", "--id=four", "--buffer=2", "--inset=0", "--smoothness=0",
              "--threshold=0"},
     .pins = {at("four", around({{100, 820}, {100 + 60 * PIXELS_PER_MM, 820}}, 2 * PIXELS_PER_MM + HALF), 0.3)}},
    // The square's own area: no stroke, no growth.
    {.name = "knockdown_fill",
     .args = {"--extension=knockdown_fill", "--id=fill"},
     .pins = {at("unnamed_1", around(px_drawing::FILL), 0.2)}},
    // The gradient's two stops lie on the rectangle's edges: the whole rectangle is one band
    // between them, a blending block in each colour.
    {.name = "gradient_blocks",
     .args = {"--extension=gradient_blocks", "--id=shaded"},
     .pins = {at("path1", Box{340, 100, 160, 120}, 0.2), at("path2", Box{340, 100, 160, 120}, 0.2)}},
    // The runs together cover the curve, in 1 px lines.
    {.name = "cutwork_segmentation",
     .args = {"--extension=cutwork_segmentation", "--id=line"},
     .routed = true,
     .sorted_by_stitches = true,
     .pins = {at("group:__korvanell_cutwork_needle_group__", around(px_drawing::LINE, 0.5), 0.5, ONE_PX_MM)}},
    // One route: the curve, a jump, the straight line; each top path on its stroke.
    {.name = "auto_run",
     .args = {"--extension=auto_run", "--id=line", "--id=line2"},
     .routed = true,
     .pins = {at("autorun_0_1", LINE_BOX, 0.5, 0.3), at("autorun_1_1", LINE2_BOX, 0.5, 0.3)}},
    // The 40 px jump from the curve's end to the line's start, as a line 1 px wide.
    {.name = "jump_to_stroke",
     .args = {"--extension=jump_to_stroke", "--id=line", "--id=line2"},
     .pins = {at("path1", around({{300, 300}, {340, 300}}, 0, 0.5), 0.1, ONE_PX_MM)}},
    // The marker stands at the line's start: the other edges stay.
    {.name = "selection_to_anchor_line",
     .args = {"--extension=selection_to_anchor_line", "--id=line"},
     .pins = {{.id = "line", .top = LINE_BOX.top, .right = LINE_BOX.right(), .bottom = LINE_BOX.bottom()}}},
    {.name = "selection_to_guide_line",
     .args = {"--extension=selection_to_guide_line", "--id=line"},
     .pins = {{.id = "line", .top = LINE_BOX.top, .right = LINE_BOX.right(), .bottom = LINE_BOX.bottom()}}},
    // SymbolBeside the page is a shift along the page's axes, not the drawing's. A colour block for
    // each change of colour in the drawing's order, its stitches on the shapes in 0.4 px lines
    // with round ends.
    {.name = "stitch_plan_preview",
     .args = {"--extension=stitch_plan_preview", "--move-to-side=false"},
     .routed = true,
     .pins = {at("group:__color_block_0__", around(px_drawing::FILL, 0.2), 0.5, 0.4 * ONE_PX_MM),
              at("group:__color_block_1__", around({{340, 100}, {500, 220}}, 0.2)),
              at("group:__color_block_2__",
                 around({{100, around(px_drawing::LINE).top}, {500, around(px_drawing::LINE).bottom()}}, 0.2)),
              at("group:__color_block_3__", around({{100, 420}, {500, 480}}, 0.2)),
              at("group:__color_block_4__", around(px_drawing::ZIGZAG, 0.2)),
              at("group:__color_block_5__", around({{100, 90}, {500, 760}}, 0.2)),
              at("group:__color_block_6__", around({{540, 100}, {680, 160}}, 0.2)),
              at("group:__color_block_7__", around({{100, 820}, {100 + 60 * PIXELS_PER_MM, 820}}, 0.2))}},
    // A circle of radius 1 px (its 0.02 % outline adds 0.19 px) on every stitch of the drawing.
    {.name = "density_map",
     .args = {"--extension=density_map"},
     .routed = true,
     .sorted_by_stitches = true,
     .pins = {at("group:_density_layer__", around({{100, 90}, {680, 820}}, 1.097), 0.5),
              {.id = "density_marker1", .width = 2.194, .height = 2.194, .slack = 0.05}}},
    // Turned by 30 degrees about the middle of the two shapes' box, (200, 290).
    {.name = "transform_elements",
     .args = {"--extension=transform_elements", "--rotate=30", "--id=fill", "--id=satin"},
     .about_page_box = true,
     .pins = {at("fill", around(moved(px_drawing::FILL, host::Transform::rotate(30, 200, 290))), 1),
              at("satin", around(moved(px_drawing::SATIN, host::Transform::rotate(30, 200, 290)), HALF), 1)}},
    // The rails change places: the satin stays where it was.
    {.name = "flip",
     .args = {"--extension=flip", "--id=satin"},
     .pins = {at("satin", around(px_drawing::SATIN, 0, HALF), 0.5, 0.3)}},
    // A real copy of the curve, 350 px lower.
    {.name = "unlink_clone",
     .args = {"--extension=unlink_clone", "--id=clone"},
     .pins = {at("clone", shifted(LINE_BOX, 0, 350), 0.5, 0.3)}},
    // No two points of the zigzag are that close: it keeps its corners (mitred, 1 px beyond).
    {.name = "remove_duplicated_points",
     .args = {"--extension=remove_duplicated_points", "--id=zigzag"},
     .pins = {at("zigzag", around(px_drawing::ZIGZAG, 1), 0.6, 0.3)}},
    // The curve, the line and the rung each end 10 mm or more from the next one's start: each
    // gets a trim symbol, placed 10 px from it.
    {.name = "jump_to_trim",
     .args = {"--extension=jump_to_trim", "--use-command-symbols=true", "--id=line", "--id=line2", "--id=rung",
              "--id=cut"},
     .shifted_symbols = true,
     .symbols_beside = {{"command_use1", px_drawing::LINE, 10, 0.5},
                        {"command_use2", px_drawing::LINE2, 10, 0.5},
                        {"command_use3", px_drawing::RUNG, 10, 0.5}}},
    // The same nodes, dealt out to two rails and smoothed: the column keeps the zigzag's place.
    {.name = "zigzag_line_to_satin",
     .args = {"--extension=zigzag_line_to_satin", "--id=zigzag"},
     .pins = {at("zigzag", around(px_drawing::ZIGZAG, 1), 1, 0.3)}},
    {.name = "zigzag_line_to_satin_zigzag",
     .args = {"--extension=zigzag_line_to_satin", "--id=zigzag", "--pattern=zigzag"},
     .pins = {at("zigzag", around(px_drawing::ZIGZAG, 1), 1, 0.3)}},
    // The plain pattern repeated whole every 15 mm along the 160 px line (two repeats, 30 mm),
    // 1.5 mm wide about it, in 0.756 px lines.
    {.name = "stroke_to_lpe_satin",
     .args = {"--extension=stroke_to_lpe_satin", "--id=line", "--id=line2"},
     .pins = {at("line2",
                 Box{340, 300 - (1.5 * PIXELS_PER_MM + 0.756) / 2, 30 * PIXELS_PER_MM, 1.5 * PIXELS_PER_MM + 0.756},
                 0.5, 0.756 * ONE_PX_MM)}},
    // Stretched over the whole curve, whose ends it widens by the 1.5 mm narrowest width across.
    {.name = "stroke_to_lpe_satin_diamond_with_rungs",
     .args = {"--extension=stroke_to_lpe_satin", "--id=line", "--pattern=diamond", "--rungs=true", "--stretched=true"},
     .pins = {{.id = "line", .left = 98, .right = 302, .slack = 1, .stroke_mm = 0.756 * ONE_PX_MM}}},
    // Repeats of 15 mm: four on the 60 mm line, two on the other, and 7 mm wide.
    {.name = "stroke_to_lpe_satin_diamond_repeats",
     .args = {"--extension=stroke_to_lpe_satin", "--id=four", "--id=line2", "--pattern=diamond"},
     .pins = {at("four", Box{100, 820 - (7 * PIXELS_PER_MM + 0.756) / 2, 60 * PIXELS_PER_MM, 7 * PIXELS_PER_MM + 0.756},
                 0.5),
              at("line2",
                 Box{340, 300 - (7 * PIXELS_PER_MM + 0.756) / 2, 30 * PIXELS_PER_MM, 7 * PIXELS_PER_MM + 0.756}, 0.5)}},
    // The two symbols above the page's corner, 20 px apart, at y -10.
    {.name = "global_commands",
     .args = {"--extension=global_commands", "--origin=true", "--stop_position=true"},
     .pins = {centred("use1", 0, -10, 8, 8, 5), centred("use2", 20, -10, 8, 8, 5)}},
};

INSTANTIATE_TEST_SUITE_P(Commands, DocumentUnits, ::testing::ValuesIn(ROWS),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
