/*
 * Turns the colour blocks of a stitch plan into SVG paths in a layer of their own. A block is
 * first cut into runs of points; each run then becomes one stroked line, or, in the realistic
 * mode, each pair of neighbouring points becomes a filled stitch shape that refers to a shared
 * filter by its id. Points stay in document coordinates, and each path carries the inverse of the
 * viewBox transform to bring them back to the root's units. In the line mode, trims and stops are
 * recorded on the path they follow, either through a callback or as attributes. The whole-plan
 * entry point replaces the earlier layer before it draws, and puts the filter in place after the
 * stitches.
 */
#include "lib/stitch_plan/rendering.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

#include "host/path.h"
#include "host/transform.h"
#include "lib/commands.h"
#include "lib/i18n.h"
#include "lib/svg/svg.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"

namespace korvanell {

namespace {

// The transform text that turns document coordinates back into the root's user units.
std::string inverse_viewbox_text(const host::Node& svg) {
    return host::transform_text(host::inverse(get_viewbox_transform(svg.root())));
}

const ThreadColor& block_color(const ColorBlock& block) {
    // Static because a reference to it is returned; for a block with a colour the reference points
    // into the block, which must outlive its use.
    static const ThreadColor black;
    return block.color ? *block.color : black;
}

// Looks the id up again after each removal, so duplicates of the id go too.
void remove_all_with_id(host::Document& document, std::string_view id) {
    while (host::Node old = document.get_element_by_id(id)) old.remove();
}

void mark(host::Node path, std::span<const Point> drawn, std::string_view command,
          const StrokeCommandAdder& visual_commands) {
    // An empty callback selects the plain attribute, whose key is the command plus "_after", such
    // as "trim_after". The callback gets the run's points as well, so it need not read them back
    // from the path.
    if (visual_commands)
        visual_commands(path, {std::string(command)}, drawn);
    else
        path.set(KORVANELL_ATTRIBS[std::string(command) + "_after"], "true");
}

// The shortest text that reads back as the same double. Drawing writes millions of
// numbers, so this goes straight to the library's shortest round-trip conversion.
void append_number(std::string& out, double v) {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the conversion cannot run out of room and its error code is not looked at.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

std::string shading_text(double v) {
    std::string out;
    append_number(out, v);
    return out;
}

// A coordinate of a realistic stitch shape: a ten-thousandth of a pixel is far below what
// the shape's own spikes and curves show, and short numbers keep large drawings small.
void append_shape_number(std::string& out, double v) {
    const double scaled = std::round(v * 1e4);
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // takes the general route. Below the limit the cast to long long cannot overflow.
    if (!(std::fabs(scaled) < 1e15)) return append_number(out, v);
    long long n = static_cast<long long>(scaled);
    // The sign is written by hand because the whole part may be zero: -0.5 gives n = -5000, and n
    // / 10000 alone would print 0 without the minus.
    if (n < 0) {
        out.push_back('-');
        n = -n;
    }
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, n / 10000);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
    int fraction = static_cast<int>(n % 10000);
    // Whole numbers end here, which also guarantees a nonzero digit for the loop that strips
    // trailing zeros. For 12.05, n is 120500, the fraction 500 is padded to "0500" and stripped to
    // "05".
    if (fraction == 0) return;
    out.push_back('.');
    char digits[4];
    for (int i = 3; i >= 0; --i, fraction /= 10) digits[i] = static_cast<char>('0' + fraction % 10);
    int length = 4;
    while (digits[length - 1] == '0') --length;
    out.append(digits, static_cast<std::size_t>(length));
}

}  // namespace

std::vector<std::vector<Point>> color_block_to_point_lists(const ColorBlock& block, bool render_jumps) {
    // Starts with one empty run, so back() is valid from the first stitch on.
    std::vector<std::vector<Point>> runs(1);
    for (const Stitch& stitch : block) {
        if (stitch.trim) {
            // A trim after some points closes the run, and its own position is dropped. Points A,
            // B, a trim at C, then D, E give the runs A-B and D-E.
            if (!runs.back().empty()) {
                runs.emplace_back();
                continue;
            }
            // A trim that meets an empty run becomes the first point of the next run.
        } else if (stitch.jump && !render_jumps && !runs.back().empty()) {
            runs.emplace_back();
            continue;
        }
        // Jumps, colour changes and stops add no point. With jumps rendered, the run simply goes
        // on, so the line leads straight from the last point before the jump to the first one
        // after it.
        if (!stitch.jump && !stitch.color_change && !stitch.stop) runs.back().emplace_back(stitch.x, stitch.y);
    }
    // A single point draws no line, and this also clears the empty run left when the block ends in
    // a trim.
    std::erase_if(runs, [](const std::vector<Point>& run) { return run.size() < 2; });
    return runs;
}

void color_block_to_paths(const ColorBlock& block, const host::Node& svg, host::Node destination,
                          const StrokeCommandAdder& visual_commands, double line_width, bool render_jumps) {
    const std::vector<std::vector<Point>> runs = color_block_to_point_lists(block, render_jumps);
    // These are views into the runs above, which must stay alive until the paths are written.
    const std::vector<std::span<const Point>> views(runs.begin(), runs.end());
    runs_to_paths(views, block_color(block), block.trim_after(), block.stop_after(), svg, destination, visual_commands,
                  line_width);
}

void runs_to_paths(const std::vector<std::span<const Point>>& runs, const ThreadColor& color, bool trim_after,
                   bool stop_after, const host::Node& svg, host::Node destination,
                   const StrokeCommandAdder& visual_commands, double line_width) {
    // Without a run there is no path to carry a mark, so a trim or stop after the block is dropped
    // here; the marking after the loop relies on at least one path.
    if (runs.empty()) return;

    host::Document& document = svg.document();
    std::string width_text;
    append_number(width_text, line_width);
    const std::string style = "stroke: " + color.visible_on_white().to_hex_str() + "; stroke-width: " + width_text +
                              "; fill: none;stroke-linejoin: round;stroke-linecap: round;";
    const std::string transform = inverse_viewbox_text(svg);
    const std::string_view stroke_method = KORVANELL_ATTRIBS["stroke_method"];

    host::Node previous;
    std::span<const Point> previous_run;
    for (const std::span<const Point> run : runs) {
        // Marking waits until a next run turns up, so every break inside the block counts as a
        // trim, while the last path gets one only if the caller asks for it.
        if (previous) mark(previous, previous_run, "trim", visual_commands);

        // Room for two full-length numbers per point, so that the text is not regrown and
        // copied again and again on long runs; the text goes with the run, so that a long
        // run's is not kept while the document holds its copy.
        std::string d("M");
        d.reserve(run.size() * 40);
        for (std::size_t i = 0; i < run.size(); ++i) {
            if (i) d.push_back(' ');
            append_number(d, run[i].x);
            d.push_back(' ');
            append_number(d, run[i].y);
        }
        host::Node path = document.create_element(SVG_PATH_TAG);
        path.set("id", generate_unique_id(document, "object"));
        path.set("style", style);
        path.set("d", d);
        if (!transform.empty()) path.set("transform", transform);
        path.set(stroke_method, "manual_stitch");
        previous = destination.append(path);
        previous_run = run;
    }

    if (trim_after) mark(previous, previous_run, "trim", visual_commands);
    if (stop_after) mark(previous, previous_run, "stop", visual_commands);
}

// A run of n points gives n - 1 separate paths, and no trim or stop marks are written. The style
// names the filter only by its id, so the caller has to see that the filter is in the document.
void color_block_to_realistic_stitches(const ColorBlock& block, const host::Node& svg, host::Node destination,
                                       bool render_jumps) {
    host::Document& document = svg.document();
    const std::string style = "fill: " + block_color(block).visible_on_white().darker().to_hex_str() +
                              "; stroke: none; filter: url(#" + std::string(REALISTIC_FILTER_ID) + ");";
    const std::string transform = inverse_viewbox_text(svg);
    for (const std::vector<Point>& run : color_block_to_point_lists(block, render_jumps)) {
        for (std::size_t i = 1; i < run.size(); ++i) {
            host::Node path = document.create_element(SVG_PATH_TAG);
            path.set("style", style);
            path.set("d", realistic_stitch(run[i - 1], run[i]));
            if (!transform.empty()) path.set("transform", transform);
            destination.append(path);
        }
    }
}

std::array<RealisticStitchStep, 12> realistic_stitch_steps(const Point& start, const Point& end) {
    const Point delta = end - start;
    const double length = delta.length();
    const Point middle = (start + end) * 0.5;
    // For two equal points atan2(0, 0) is 0, so the shape is left unturned.
    const double degrees = std::atan2(delta.y, delta.x) * 180.0 / std::numbers::pi;
    // The straight part is 0.2 mm shorter than the stitch, making room for the bulging ends. Each
    // cubic reaches 0.75 * 0.613, about 0.46, past its end. Stitches shorter than 0.2 mm are held
    // at zero length, leaving just the two ends.
    const double l = std::max(0.0, length - 0.2 * PIXELS_PER_MM);

    // The shape's long axis runs along x from -l to 0 and its height is 1.4; it is turned
    // about its own centre and then moved so that the centre lands on the stitch's middle.
    const double cx = -l / 2, cy = STITCH_HEIGHT / 2;
    // The right-hand factor applies first. The turn leaves the centre (-l / 2, STITCH_HEIGHT / 2)
    // where it is, and the move then cancels both parts, leaving the middle. The table below
    // writes the height as 1.4, so STITCH_HEIGHT has to agree with it.
    const host::Transform map = host::Transform::translate(middle.x + l / 2, middle.y - STITCH_HEIGHT / 2) *
                                host::Transform::rotate(degrees, cx, cy);

    // The capsule: a tiny out-and-back spike at each corner and a bulging cubic at each end.
    struct Step {
        char letter;
        int points;
        double coords[6];
    };
    const Step steps[] = {
        {'M', 1, {0, 0}},
        {'L', 1, {0.55, -0.1}},
        {'L', 1, {0, 0}},
        {'C', 3, {0.613, 0, 0.613, 1.4, 0, 1.4}},
        {'L', 1, {0.55, 1.5}},
        {'L', 1, {0, 1.4}},
        {'L', 1, {-l, 1.4}},
        {'L', 1, {-l - 0.55, 1.5}},
        {'L', 1, {-l, 1.4}},
        {'C', 3, {-l - 0.613, 1.4, -l - 0.613, 0, -l, 0}},
        {'L', 1, {-l - 0.55, -0.1}},
        {'L', 1, {-l, 0}},
    };
    std::array<RealisticStitchStep, 12> out{};
    // The loop runs over the output's size, so a step added to or taken from the table needs the
    // array's size changed with it.
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].letter = steps[i].letter;
        out[i].points = steps[i].points;
        for (int p = 0; p < steps[i].points; ++p)
            out[i].point[p] = map.apply({steps[i].coords[2 * p], steps[i].coords[2 * p + 1]});
    }
    return out;
}

std::string realistic_stitch(const Point& start, const Point& end) {
    std::string d;
    d.reserve(256);
    for (const RealisticStitchStep& step : realistic_stitch_steps(start, end)) {
        if (!d.empty()) d.push_back(' ');
        d.push_back(step.letter);
        for (int p = 0; p < step.points; ++p) {
            d.push_back(' ');
            append_shape_number(d, step.point[p].x);
            d.push_back(' ');
            append_shape_number(d, step.point[p].y);
        }
    }
    // The last step ends at (-l, 0) in the shape's own frame, so closing the path draws the
    // remaining long side back to its start.
    d.append(" Z");
    return d;
}

// The steps form a chain by their order: one without an "in" takes the result of the step before
// it, so moving one changes what the next receives. The filter is returned unattached, and the
// caller places it.
host::Node generate_realistic_filter(host::Document& document) {
    host::Node filter = document.create_element("svg:filter");
    filter.set("id", REALISTIC_FILTER_ID);
    filter.set("style", "color-interpolation-filters:sRGB");
    // In the default units, 0, 0, 1, 1 is exactly the shape's bounding box, without the margin a
    // filter region has by default.
    filter.set("x", "0");
    filter.set("y", "0");
    filter.set("width", "1");
    filter.set("height", "1");
    filter.set("inkscape:auto-region", "false");

    host::Node blur = filter.add_child("svg:feGaussianBlur");
    blur.set("edgeMode", "none");
    blur.set("stdDeviation", shading_text(RealisticShading::BLUR_DEVIATION));
    blur.set("in", "SourceAlpha");

    host::Node lighting = filter.add_child("svg:feSpecularLighting");
    lighting.set("result", "result2");
    lighting.set("surfaceScale", shading_text(RealisticShading::SURFACE_SCALE));
    lighting.set("specularConstant", shading_text(RealisticShading::SPECULAR_CONSTANT));
    lighting.set("specularExponent", shading_text(RealisticShading::SPECULAR_EXPONENT));
    host::Node light = lighting.add_child("svg:feDistantLight");
    light.set("azimuth", shading_text(RealisticShading::LIGHT_AZIMUTH));
    light.set("elevation", shading_text(RealisticShading::LIGHT_ELEVATION));

    host::Node atop = filter.add_child("svg:feComposite");
    atop.set("in2", "SourceAlpha");
    atop.set("operator", "atop");

    host::Node arithmetic = filter.add_child("svg:feComposite");
    arithmetic.set("in2", "SourceGraphic");
    arithmetic.set("operator", "arithmetic");
    arithmetic.set("result", "result3");
    // The arithmetic mode adds k1 * in * in2, k2 * in, k3 * in2 and k4; with k1 and k4 at zero,
    // only the weighted sum of light and thread colour is left.
    arithmetic.set("k1", "0");
    arithmetic.set("k2", shading_text(RealisticShading::LIGHT_WEIGHT));
    arithmetic.set("k3", shading_text(RealisticShading::COLOR_WEIGHT));
    arithmetic.set("k4", "0");
    return filter;
}

host::Node new_stitch_plan_layer(const host::Node& svg) {
    host::Node root = svg.root();
    host::Document& document = root.document();
    // Also removes an image that a raster preview left under this id.
    remove_all_with_id(document, STITCH_PLAN_LAYER_ID);

    host::Node layer = document.create_element(SVG_GROUP_TAG);
    layer.set("id", STITCH_PLAN_LAYER_ID);
    layer.set(INKSCAPE_LABEL, _("Stitch Plan"));
    layer.set(INKSCAPE_GROUPMODE, "layer");
    // Appended last in the root, so the plan is painted over what the drawing already holds.
    root.append(layer);
    return layer;
}

host::Node add_color_block_group(host::Node layer, std::size_t index) {
    host::Node group = layer.document().create_element(SVG_GROUP_TAG);
    // The id counts from 0 and the label from 1: index 0 gives "__color_block_0__" and "color
    // block 1".
    group.set("id", "__color_block_" + std::to_string(index) + "__");
    group.set(INKSCAPE_LABEL, "color block " + std::to_string(index + 1));
    return layer.append(group);
}

host::Node render_stitch_plan(const host::Node& svg, const StitchPlan& plan, bool realistic,
                              const StrokeCommandAdder& visual_commands, bool render_jumps, double line_width) {
    host::Node root = svg.root();
    host::Document& document = root.document();
    host::Node layer = new_stitch_plan_layer(root);

    std::size_t i = 0;
    for (const ColorBlock& block : plan) {
        host::Node group = add_color_block_group(layer, i);
        if (realistic)
            color_block_to_realistic_stitches(block, root, group, render_jumps);
        else
            color_block_to_paths(block, root, group, visual_commands, line_width, render_jumps);
        ++i;
    }

    // Any earlier filter under this id is removed first, so repeated rendering leaves one
    // definition. It can follow the paths because they find it by id.
    if (realistic) {
        remove_all_with_id(document, REALISTIC_FILTER_ID);
        document.defs().append(generate_realistic_filter(document));
    }
    return layer;
}

}  // namespace korvanell
