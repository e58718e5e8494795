/*
 * Turns a stitch plan into PNG bytes by way of Inkscape: the plan is drawn as a layer of the open
 * document, the document is saved to a temporary folder, and Inkscape exports that layer to a file
 * whose bytes go to standard output. The layer must therefore be in the document before the save.
 * The output path and page colour are checked before they join the action list, where a ";" would
 * begin another action.
 */
#include "lib/extensions/export/png_simple.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "host/color.h"
#include "host/shapes.h"
#include "lib/extensions/export/export_plan.h"
#include "lib/extensions/utils/inkscape_command.h"
#include "lib/i18n.h"
#include "lib/stitch_plan/rendering.h"
#include "lib/svg/units.h"
#include "lib/utils/svg_data.h"
#include "lib/utils/system_exit.h"
#include "lib/utils/temp_dir.h"
#include "toolkit/number_text.h"
#include "toolkit/text.h"

namespace korvanell {

namespace fs = std::filesystem;

namespace {

// For --dpi=0 the message reads "Invalid option --dpi=0: expected a whole number from 1 to 2400".
// The checks below rely on this call not returning.
[[noreturn]] void refuse_option(std::string_view name, const std::string& value, std::string_view expected) {
    // Option errors are not translated: they speak of the command line, not of the design.
    refuse("Invalid option --" + std::string(name) + "=" + value + ": expected " + std::string(expected));
}

// Whether the layer is less than one pixel wide or high at the resolution: Inkscape rounds the
// picture's size to whole pixels and makes none of size 0.
bool under_one_pixel(host::Document& document, const host::Node& layer, long long dpi) {
    const host::Box box = host::bounding_box(layer);
    // Pixels per document unit, counted from 96 px to the inch: where a unit is 1 px, 300 dpi
    // gives 3.125, so a layer 0.3 units wide comes to 0.94 pixels and is too small. An empty box
    // is too small at any resolution.
    const double pixels = document.uutounit(1, "px") * static_cast<double>(dpi) / 96.0;
    return box.empty() || box.width() * pixels < 1 || box.height() * pixels < 1;
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Inkscape did not write the PNG file " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

}  // namespace

std::string png_background(host::Document& document) {
    const std::string pagecolor = get_pagecolor(document.namedview(false));
    // The colour parser accepts surrounding blanks only; a ";" would end the action.
    if (pagecolor.find(';') == std::string::npos && host::Color::try_parse(pagecolor))
        return std::string(toolkit::trim(pagecolor));
    return "white";
}

std::string png_export_actions(host::Document& document, const host::Node& layer, const fs::path& png_path,
                               long long dpi) {
    // export-do stands last because it carries out the export with the settings named before it.
    // action_path throws while this text is being built, so a path it rejects stops the run before
    // Inkscape starts.
    return "export-id: " + layer.get("id", "") +
           "; export-id-only; export-type:png; export-dpi: " + std::to_string(dpi) +
           "; export-filename: " + action_path(png_path) + "; export-background: " + png_background(document) +
           "; export-do";
}

std::string action_path(const fs::path& path) {
    std::string text = path.string();
    for (const char c : text) {
        // Without the cast, the bytes of a non-ASCII letter would be negative where char is signed
        // and would pass for control characters: 0xC3 would read as -61, which is below 0x20.
        if (c == ';' || static_cast<unsigned char>(c) < 0x20)
            throw std::runtime_error("The PNG cannot be exported to " + text +
                                     ": Inkscape's action list cannot carry this path");
    }
    return text;
}

void save_document(host::Document& document, const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    if (!out) throw std::system_error(errno, std::generic_category(), "Cannot write " + path.string());
    document.write_to(
        [&out](std::string_view piece) { out.write(piece.data(), static_cast<std::streamsize>(piece.size())); });
    // Closing flushes what is still buffered, so a full disk may show only here. The test after it
    // also covers the failure of an earlier piece.
    out.close();
    if (!out) throw std::system_error(errno, std::generic_category(), "Cannot write " + path.string());
}

// The presence of the PNG decides success, so `png_path` must not exist beforehand: a leftover
// file would pass for a new one.
void generate_png(host::Document& document, const host::Node& layer, const fs::path& svg_path, const fs::path& png_path,
                  long long dpi) {
    inkscape(svg_path.string(), {}, {{"actions", png_export_actions(document, layer, png_path, dpi)}});
    if (fs::is_regular_file(png_path)) return;
    // Measured only once no file has appeared, to tell a design too small for the resolution,
    // which the user can change, from an unexplained failure.
    if (under_one_pixel(document, layer, dpi)) {
        refuse(toolkit::replace_all(_("The design is less than one pixel wide or high at %d dpi, so no PNG can be "
                                      "made of it. Please choose a higher resolution."),
                                    "%d", std::to_string(dpi)));
    }
    throw std::runtime_error("Inkscape did not write the PNG file " + png_path.string());
}

void write_png_output(host::Document& document, const host::Node& layer, long long dpi) {
    const TemporaryDirectory folder;
    const fs::path svg_path = folder.path() / "temp.svg";
    const fs::path png_path = folder.path() / "temp.png";
    save_document(document, svg_path);
    generate_png(document, layer, svg_path, png_path, dpi);
    // The file is read whole before anything is output, so a failed read leaves standard output
    // empty.
    host::write_output(read_bytes(png_path));
}

void check_dpi_option(const host::Options& options, std::string_view name) {
    const long long dpi = options.get_int(name);
    if (dpi < 1 || dpi > MAX_PNG_DPI)
        refuse_option(name, std::to_string(dpi), "a whole number from 1 to " + std::to_string(MAX_PNG_DPI));
}

void check_non_negative_option(const host::Options& options, std::string_view name, double max) {
    const double width = options.get_float(name);
    // isfinite also turns away NaN. With the default `max` of infinity the last comparison holds
    // for every finite width.
    if (std::isfinite(width) && width >= 0 && width <= max) return;
    if (!std::isfinite(max)) refuse_option(name, toolkit::shortest_text(width), "a number of at least 0");
    // A whole bound is shown as an integer, and one such as 2.5 through shortest_text. The cast
    // needs a finite `max`, which the line above ensures.
    const std::string upper =
        std::trunc(max) == max ? std::to_string(static_cast<long long>(max)) : toolkit::shortest_text(max);
    refuse_option(name, toolkit::shortest_text(width), "a number from 0 to " + upper);
}

host::OptionGui dpi_option_gui(std::string label) {
    return {.label = std::move(label), .min = 1, .max = static_cast<double>(MAX_PNG_DPI)};
}

host::OptionGui line_width_option_gui(std::string label) {
    return {.label = std::move(label), .min = 0, .max = 10, .precision = 2};
}

double line_width_option_px(const host::Options& options, std::string_view name) {
    return options.get_float(name) * PIXELS_PER_MM;
}

PngSimple::PngSimple() {
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
    arg_parser.add_option("line_width", host::OptionType::Float, 0.3, line_width_option_gui("Line width (mm)"));
    arg_parser.add_option("dpi", host::OptionType::Int, 300LL, dpi_option_gui("Resolution (dpi)"));
}

void PngSimple::parse_arguments(const std::vector<std::string>& args) {
    KorvanellExtension::parse_arguments(args);
    // The base call fills `options`, so the checks have to follow it.
    check_non_negative_option(options, "line_width");
    check_dpi_option(options, "dpi");
}

void PngSimple::effect() {
    const std::optional<StitchPlan> plan = export_stitch_plan(*this);
    if (!plan) return;
    const host::Node layer =
        render_stitch_plan(svg(), *plan, false, {}, false, line_width_option_px(options, "line_width"));
    write_png_output(*document, layer, options.get_int("dpi"));
    throw SystemExit(0);
}

}  // namespace korvanell
