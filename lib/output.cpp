#include "lib/output.h"

#include <cctype>
#include <limits>
#include <system_error>

#include "host/extension.h"
#include "lib/commands.h"
#include "lib/exceptions.h"
#include "lib/extensions/base.h"
#include "lib/i18n.h"
#include "lib/svg/units.h"
#include "toolkit/text.h"
#include "tormelay/tormelay.h"

namespace korvanell {

namespace {

// The count the error reports: its first run of decimal digits.
std::string first_number(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && !std::isdigit(static_cast<unsigned char>(text[start]))) ++start;
    std::size_t end = start;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    return std::string(text.substr(start, end - start));
}

[[noreturn]] void write_error(const std::string& path, std::string_view error) {
    host::errormsg(toolkit::replace_all(toolkit::replace_all(_("Error writing to %(path)s: %(error)s"), "%(path)s", path),
                               "%(error)s", error));
    throw SystemExit(1);
}

}  // namespace

Point get_origin(const host::Node& svg, const StitchBox& bounding_box) {
    if (auto origin = global_command(svg, "origin")) return origin->point;
    return Point((bounding_box[0] + bounding_box[2]) / 2, (bounding_box[1] + bounding_box[3]) / 2);
}

void jump_to_stop_point(tormelay::EmbPattern& pattern, const host::Node& svg) {
    if (auto stop_position = global_command(svg, "stop_position"))
        pattern.add_stitch_absolute(tormelay::JUMP, stop_position->point.x, stop_position->point.y);
}

tormelay::Word get_command(const Stitch& stitch) {
    if (stitch.jump) return tormelay::JUMP;
    if (stitch.trim) return tormelay::TRIM;
    if (stitch.color_change) return tormelay::COLOR_CHANGE;
    if (stitch.stop) return tormelay::STOP;
    return tormelay::NEEDLE_AT;
}

tormelay::EmbPattern plan_to_pattern(const StitchPlan& plan, const host::Node& svg) {
    tormelay::EmbPattern pattern;
    pattern.metadata("name", base_file_name(svg.get("sodipodi:docname", "embroidery.svg")));
    std::size_t records = 1;
    for (const ColorBlock& block : plan) records += block.stitches.size();
    pattern.stitches.reserve(records);
    // The stop position is looked up once, at the first stop, and reused for the others.
    std::optional<std::optional<Point>> stop_point;
    const Stitch* last = nullptr;
    for (const ColorBlock& block : plan) {
        pattern.add_thread(block.color.value_or(ThreadColor()).tormelay_thread());
        for (const Stitch& stitch : block.stitches) {
            if (stitch.stop) {
                if (!stop_point) {
                    auto command = global_command(svg, "stop_position");
                    stop_point = command ? std::optional<Point>(command->point) : std::nullopt;
                }
                if (*stop_point) pattern.add_stitch_absolute(tormelay::JUMP, (*stop_point)->x, (*stop_point)->y);
            }
            pattern.add_stitch_absolute(get_command(stitch), stitch.x, stitch.y);
            last = &stitch;
        }
    }
    pattern.add_stitch_absolute(tormelay::END, last ? last->x : 0.0, last ? last->y : 0.0);
    return pattern;
}

tormelay::Settings export_settings(const std::string& path, const Point& origin, const tormelay::Settings* settings) {
    tormelay::Settings s = settings ? *settings : tormelay::Settings();
    const double scale = 10.0 / PIXELS_PER_MM;
    s.set("translate", tormelay::Numbers{-origin.x, -origin.y});
    s.set("scale", tormelay::Numbers{scale, scale});
    s.set("full_jump", true);
    s.set("trims", true);
    const auto ends_with = [&path](std::string_view suffix) { return path.ends_with(suffix); };
    if (!ends_with(".col") && !ends_with(".edr") && !ends_with(".inf")) s.set("encode", true);
    if (ends_with(".csv")) {
        // The debug file shows the design as encoded, without split stitches or added trims.
        s.set("max_stitch", std::numeric_limits<double>::infinity());
        s.set("max_jump", std::numeric_limits<double>::infinity());
        s.set("explicit_trim", false);
    }
    return s;
}

void write_embroidery_file(const std::string& path, const StitchPlan& plan, const host::Node& svg,
                           const tormelay::Settings* settings) {
    // A plan with no stitch at all has no box; its origin is then the document's (or 0, 0).
    bool has_stitch = false;
    for (const ColorBlock& block : plan) has_stitch = has_stitch || !block.stitches.empty();
    const StitchBox box = has_stitch ? plan.bounding_box() : StitchBox{0, 0, 0, 0};
    const Point origin = get_origin(svg, box);
    tormelay::EmbPattern pattern = plan_to_pattern(plan, svg);
    const tormelay::Settings s = export_settings(path, origin, settings);
    try {
        tormelay::write(pattern, path, &s);
    } catch (const tormelay::IoError& e) {
        write_error(path, e.what());
    } catch (const std::system_error& e) {
        write_error(path, e.code().message());
    } catch (const tormelay::TooManyColorChangesError& e) {
        const std::string count = first_number(e.what());
        host::errormsg(_("Couldn't save embrodiery file.") + "\n\n" +
                       toolkit::replace_all(_("There are {num_color_changes} color changes in your design. This is way too "
                                     "many."),
                                   "{num_color_changes}", count) +
                       "\n" + _("Please reduce color changes. Find more information on our website:") + "\n\n" +
                       std::string(TOO_MANY_COLOR_CHANGES_URL));
        throw SystemExit(1);
    }
}

}  // namespace korvanell
