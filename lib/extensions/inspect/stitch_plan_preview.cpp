/*
 * Draws the stitch plan of the chosen elements into the document as a preview and adapts the look
 * of the other layers to it. The render mode is settled while the arguments are parsed; effect
 * then resets an earlier preview, builds and draws the plan and, for a raster mode, has Inkscape
 * turn the drawing into an embedded image. What is needed to restore the layers is written on the
 * preview node itself, where reset_stitch_plan reads it in a later run. Hidden layers are
 * therefore recorded before the preview hides others.
 */
#include "lib/extensions/inspect/stitch_plan_preview.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/style.h"
#include "host/transform.h"
#include "lib/commands.h"
#include "lib/commands_placement.h"
#include "lib/elements/element.h"
#include "lib/elements/utils/marker_shapes.h"
#include "lib/extensions/export/export_plan.h"
#include "lib/extensions/export/png_simple.h"
#include "lib/extensions/inspect/layer_style.h"
#include "lib/extensions/inspect/stitch_plan_preview_undo.h"
#include "lib/extensions/utils/inkscape_command.h"
#include "lib/stitch_plan/rendering.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "lib/utils/system_exit.h"
#include "lib/utils/temp_dir.h"
#include "toolkit/base64.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace korvanell {

namespace fs = std::filesystem;

namespace {

constexpr double DEFAULT_MOVE_ASIDE = 800;

// Takes an optional minus, at least one digit and, if there is a point, at least one digit after
// it. So -12.5 and 7 pass, while .5, 5., 1e3, +3 and an empty line do not.
bool is_plain_number(std::string_view line) {
    std::size_t i = 0;
    if (i < line.size() && line[i] == '-') ++i;
    const std::size_t digits_start = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    if (i == digits_start) return false;
    if (i < line.size() && line[i] == '.') {
        const std::size_t fraction_start = ++i;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
        if (i == fraction_start) return false;
    }
    return i == line.size();
}

}  // namespace

// raster_dpi stays empty except for a raster mode, and effect takes a value in it as the sign to
// call Inkscape. So realistic-300 gives realistic with 300 dpi, realistic-vector gives realistic
// alone.
RenderMode RenderMode::parse(std::string_view mode) {
    // Option errors are not translated: they speak of the command line, not of the design.
    if (mode == "simple") return {};
    constexpr std::string_view realistic = "realistic-";
    if (!mode.starts_with(realistic)) refuse("Invalid render mode " + std::string(mode));
    std::string_view part = mode.substr(realistic.size());
    // Only the text up to the next dash counts, so realistic-300-x reads as 300; without a dash
    // find gives npos and substr keeps the whole rest.
    part = part.substr(0, part.find('-'));
    RenderMode result;
    result.realistic = true;
    if (part == "vector") return result;
    const std::optional<long long> dpi = toolkit::parse_integer(part, toolkit::kLenientSyntax);
    if (!dpi) refuse("Invalid raster mode " + std::string(part));
    // A resolution beyond this asks Inkscape for an image too large to hold.
    if (*dpi < 1 || *dpi > MAX_PNG_DPI)
        refuse("Invalid raster mode " + std::string(part) + ": the resolution must be from 1 to " +
               std::to_string(MAX_PNG_DPI) + " dpi");
    result.raster_dpi = *dpi;
    return result;
}

// Inkscape can print messages among its answers, so other lines are passed over. Three lines with
// 12.5, a warning and 3 give 12.5 and 3, in that order.
std::vector<double> query_numbers(std::string_view output) {
    std::vector<double> numbers;
    for (std::string_view line : toolkit::split(output, "\n")) {
        // Where lines end in \r\n the split leaves the \r, which would make is_plain_number fail.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!is_plain_number(line)) continue;
        if (const auto number = toolkit::parse_number(line, toolkit::kLenientSyntax)) numbers.push_back(*number);
    }
    return numbers;
}

// Cuts the viewBox into pieces and reads the third: "0, 0 210 297" gives 210.
double move_aside_distance(const host::Node& svg) {
    const std::optional<std::string> view_box = svg.get("viewBox");
    if (!view_box) return DEFAULT_MOVE_ASIDE;
    std::vector<std::string_view> numbers;
    std::string_view rest = *view_box;
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(" \t\r\n,");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const std::size_t end = rest.find_first_of(" \t\r\n,");
        numbers.push_back(rest.substr(0, end));
        // substr throws for a start past the end, so the last number needs the npos case.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    if (numbers.size() < 3) return DEFAULT_MOVE_ASIDE;
    const std::optional<double> width = toolkit::parse_number(numbers[2], toolkit::kLenientSyntax);
    return width && std::isfinite(*width) ? *width : DEFAULT_MOVE_ASIDE;
}

StitchPlanPreview::StitchPlanPreview() {
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
    arg_parser.add_option("move-to-side", host::OptionType::Bool, true,
                          {.label = "Move to the side", .description = "Places the preview beside the page."});
    // The chosen value is compared as text in effect and stored on the preview, where
    // reset_stitch_plan compares it with "unchanged"; a new value has to be handled in both.
    arg_parser.add_option("layer-visibility", host::OptionType::String, std::string("unchanged"),
                          {.label = "Design layer visibility",
                           .choices = {{"unchanged", "Unchanged"},
                                       {"hidden", "Hidden"},
                                       {"lower_opacity", "Lower opacity"}}});
    arg_parser.add_option("needle-points", host::OptionType::Bool, false,
                          {.label = "Needle points", .description = "Marks every needle point of the preview."});
    arg_parser.add_option("insensitive", host::OptionType::Bool, false,
                          {.label = "Lock", .description = "Locks the preview against selection."});
    arg_parser.add_option("visual-commands", host::OptionType::Bool, true,
                          {.label = "Commands as symbols",
                           .description = "Shows trims and stops as command symbols; else as trim after and stop "
                                          "after parameters."});
    arg_parser.add_option("render-jumps", host::OptionType::Bool, true,
                          {.label = "Render jumps", .description = "Draws jumps as lines."});
    // Any resolution works from the command line; the dialog offers the usual ones.
    arg_parser.add_option("render-mode", host::OptionType::String, std::string("simple"),
                          {.label = "Render mode",
                           .choices = {{"simple", "Simple"},
                                       {"realistic-vector", "Realistic (vector)"},
                                       {"realistic-300", "Realistic (raster, 300 dpi)"},
                                       {"realistic-600", "Realistic (raster, 600 dpi)"}}});
    arg_parser.add_option("ignore-layer", host::OptionType::Bool, true,
                          {.label = "Ignore the preview when stitching",
                           .description = "Marks the preview so that it is never stitched."});
    arg_parser.add_option("overwrite", host::OptionType::Bool, true,
                          {.label = "Overwrite", .description = "Replaces an earlier preview; else keeps it."});
    arg_parser.add_alias('s', "move-to-side");
    arg_parser.add_alias('v', "layer-visibility");
    arg_parser.add_alias('n', "needle-points");
    arg_parser.add_alias('i', "insensitive");
    arg_parser.add_alias('c', "visual-commands");
    arg_parser.add_alias('j', "render-jumps");
    arg_parser.add_alias('m', "render-mode");
    arg_parser.add_alias('l', "ignore-layer");
    arg_parser.add_alias('o', "overwrite");
}

void StitchPlanPreview::parse_arguments(const std::vector<std::string>& args) {
    KorvanellExtension::parse_arguments(args);
    render_mode = RenderMode::parse(options.get_str("render-mode"));
}

// Inkscape runs as a separate program, so it gets a saved copy of the whole document and finds the
// layer in it by id. The picture is embedded as base64, so the result does not depend on the
// temporary file.
host::Node StitchPlanPreview::render_to_raster(host::Node layer, long long dpi) {
    const TemporaryDirectory folder;
    const fs::path svg_path = folder.path() / "temp.svg";
    const fs::path png_path = folder.path() / "temp.png";
    save_document(*document, svg_path);
    const std::string id = layer.get("id", "");
    // Queries apply to the selection, so the select comes first, and their order fixes the meaning
    // of numbers[0] to numbers[3]. export-id-only leaves out whatever else overlaps the layer, and
    // export-do comes last because it acts on the settings made before it.
    const std::string actions =
        "select-by-id: " + id + "; query-x; query-y; query-width; query-height; export-id: " + id +
        "; export-id-only; export-type: png; export-dpi: " + std::to_string(dpi) +
        "; export-png-color-mode: RGBA_16; export-filename: " + action_path(png_path) + "; export-do";
    const std::vector<double> numbers = query_numbers(inkscape(svg_path.string(), {}, {{"actions", actions}}));
    if (numbers.size() != 4)
        throw std::runtime_error("Inkscape gave " + std::to_string(numbers.size()) +
                                 " numbers for the position and size of the stitch plan instead of 4");
    std::ifstream in(png_path, std::ios::binary);
    if (!in) throw std::runtime_error("Inkscape did not write the PNG file " + png_path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();

    host::Node image = document->create_element("svg:image");
    image.set("xlink:href", "data:image/png;base64," + toolkit::base64_encoded(bytes.view()));
    // Inkscape's box is on the page; the picture stands at the root, in its user units.
    const host::Transform from_page = host::inverse(get_page_transform(document->root()));
    // The corner is a point and takes the whole transform; the size is a vector and must not be
    // shifted. If the page transform is a scale by 2, a box at 10,20 of 100 by 50 becomes 5,10 and
    // 50 by 25.
    const host::Point corner = from_page.apply({numbers[0], numbers[1]});
    const host::Point size = from_page.apply_vector({numbers[2], numbers[3]});
    image.set("x", toolkit::shortest_text(corner.x));
    image.set("y", toolkit::shortest_text(corner.y));
    image.set("height", toolkit::shortest_text(size.y));
    image.set("width", toolkit::shortest_text(size.x));
    if (options.get_bool("ignore-layer")) image.set(KORVANELL_ATTRIBS.at("ignore_object"), "true");
    // From here on the layer is out of the document, so the caller must go on with the returned
    // node.
    return layer.replace_with(image);
}

void StitchPlanPreview::effect() {
    const host::Node root = svg();
    // Either way the layers get their look back first, so that the new preview records their own
    // state and not the one an old preview gave them.
    if (options.get_bool("overwrite")) {
        reset_stitch_plan(root);
    } else {
        // The kept preview must give up its id, because later lookups by STITCH_PLAN_LAYER_ID have
        // to find the new one.
        reset_stitch_plan(root, false);
        // The old preview stays as an ordinary element of the document.
        if (host::Node old = document->get_element_by_id(STITCH_PLAN_LAYER_ID))
            old.set("id", uniqueId("korvanell_stitch_plan_"));
    }

    // The metadata first: building the view fills in missing defaults, and a change after the
    // elements were read would have their styles computed again when they are stitched.
    KorvanellMetadata metadata = get_korvanell_metadata();
    if (!get_elements()) return;
    const StitchPlan plan = elements_stitch_plan(*this, metadata);

    // Symbols are placed together once the runs are drawn, before anything moves the layer.
    StrokeCommandBatch commands;
    const StrokeCommandAdder visual_commands =
        options.get_bool("visual-commands") ? commands.adder() : StrokeCommandAdder();
    host::Node preview =
        render_stitch_plan(root, plan, render_mode.realistic, visual_commands, options.get_bool("render-jumps"));
    commands.place();
    // A raster preview is left out because its layer, with any command on it, is about to be
    // replaced; render_to_raster marks the image with an attribute instead.
    if (options.get_bool("ignore-layer") && !render_mode.raster_dpi) add_layer_commands(preview, {"ignore_layer"});
    // preview is reassigned so that the attributes, lock and transform below go on the image and
    // not on the replaced layer.
    if (render_mode.raster_dpi) preview = render_to_raster(preview, *render_mode.raster_dpi);

    // Ids of the layers that are hidden already, as in "layer2,layer5". Collected after
    // hide_all_layers, the list would also name layers the preview hid, and the undo would leave
    // those hidden.
    std::string invisible_layers;
    for (host::Node child = root.first_child(); child; child = child.next_sibling()) {
        if (!child.has_tag(SVG_GROUP_TAG) || child.get(INKSCAPE_GROUPMODE) != "layer") continue;
        if (host::node_style(child).get("display") != "none") continue;
        if (!invisible_layers.empty()) invisible_layers += ',';
        invisible_layers += child.get("id", "");
    }
    const std::string visibility = options.get_str("layer-visibility");
    preview.set(KORVANELL_ATTRIBS.at("invisible_layers"), invisible_layers);
    preview.set(KORVANELL_ATTRIBS.at("layer_visibility"), visibility);

    if (visibility == "hidden") {
        hide_all_layers();
        // hide_all_layers is given no layer to spare, so the preview is made visible after it.
        set_style_property(preview, "display", "inline");
    } else if (visibility == "lower_opacity") {
        lower_layer_opacity(root, preview);
    }

    if (options.get_bool("insensitive")) {
        preview.set(SODIPODI_INSENSITIVE, "true");
    } else {
        preview.remove_attribute(SODIPODI_INSENSITIVE);
    }

    if (options.get_bool("move-to-side")) {
        // Multiplied from the right, the shift acts before the transform the preview already has:
        // with scale(2) and a width of 210 it moves 420 in the parent's coordinates.
        const host::Transform moved = host::parse_transform(preview.get("transform", "")) *
                                      host::Transform::translate(move_aside_distance(root), 0);
        preview.set("transform", host::transform_text(moved));
    }

    if (options.get_bool("needle-points")) {
        // Collected first and marked afterwards, so that set_marker changes nothing while the walk
        // is under way. A raster preview contains no paths and so gets no markers.
        std::vector<host::Node> paths;
        preview.walk([&paths](host::Node node) {
            if (node.has_tag(SVG_PATH_TAG)) paths.push_back(node);
            return true;
        });
        for (const host::Node& path : paths) {
            // In SVG the mid marker covers only inner vertices, so the first and last points need
            // start and end.
            for (const char* position : {"start", "mid", "end"}) set_marker(path, position, "needle-point");
        }
    }
}

}  // namespace korvanell
