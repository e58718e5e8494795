/*
 * Turns a stitch plan into a pattern and its settings and writes both in the format named by an
 * extension. Each write first collects what the document says about origin and stop positions,
 * then builds pattern and settings, and only then starts the write inside a common error handler.
 * Pattern points stay in document pixels; the shift to the origin and the scaling are left to the
 * settings. The overloads that take the plan by rvalue empty it on the way to save memory.
 */
#include "lib/output.h"

#include <limits>
#include <system_error>

#include "host/extension.h"
#include "lib/commands.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/svg/units.h"
#include "lib/utils/string.h"
#include "lib/utils/system_exit.h"
#include "toolkit/allocator.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

// The text is translated with its placeholders still in it and filled in afterwards, because the
// translation is looked up by the unfilled text.
[[noreturn]] void write_error(const std::string& path, std::string_view error) {
    refuse(toolkit::replace_all(toolkit::replace_all(_("Error writing to %(path)s: %(error)s"), "%(path)s", path),
                                "%(error)s", error));
}

// One write of the plan: the pattern and the settings the package gets, made before the format
// is checked, so that a document that cannot be exported (two origins) says so first.
struct PreparedWrite {
    tormelay::EmbPattern pattern;
    tormelay::Settings settings;
};

// The point that becomes (0, 0) in the file.
Point file_origin(const StitchPlan& plan, const DocumentFacts& facts) {
    // A plan with no stitch at all has no box; its origin is then the document's (or 0, 0).
    bool has_stitch = false;
    for (const ColorBlock& block : plan) has_stitch = has_stitch || !block.stitches.empty();
    // The zero box matters only when the document has no origin command; its centre is then (0,
    // 0).
    return get_origin(facts, has_stitch ? plan.bounding_box() : Box(0, 0, 0, 0));
}

PreparedWrite prepare(const ExportFormat& format, const StitchPlan& plan, const DocumentFacts& facts,
                      const tormelay::Settings* settings) {
    const Point origin = file_origin(plan, facts);
    return {plan_to_pattern(plan, facts), export_settings(format, origin, settings)};
}

// The same for a plan that is used up: its stitches are freed as they become records.
PreparedWrite prepare(const ExportFormat& format, StitchPlan&& plan, const DocumentFacts& facts,
                      const tormelay::Settings* settings) {
    // The origin has to be worked out first: the next line frees the stitches, and the bounding
    // box is measured from them.
    const Point origin = file_origin(plan, facts);
    return {plan_to_pattern(std::move(plan), facts), export_settings(format, origin, settings)};
}

PreparedWrite prepare(const ExportFormat& format, const StitchPlan& plan, const host::Node& svg,
                      const tormelay::Settings* settings) {
    return prepare(format, plan, document_facts(svg), settings);
}

// Runs `write`, telling the user about the package's errors under the file's `name` and ending
// the run with status 1 after any of them.
template <class Write>
void reporting_errors(const std::string& name, const ExportFormat& format, Write&& write) {
    try {
        // An unknown format is thrown inside the try, so it meets the same handlers as an error of
        // the write itself. Exceptions of types not listed below go on to the caller.
        if (!format.entry) throw tormelay::unsupported_format(format.key);
        write(*format.entry);
    } catch (const tormelay::IoError& e) {
        write_error(name, e.what());
    } catch (const std::system_error& e) {
        // Only the system's reason is shown, as the message already names the file.
        write_error(name, e.code().message());
    } catch (const tormelay::SettingError& e) {
        refuse(e.what());
    } catch (const tormelay::DesignTooLargeError&) {
        refuse(_("Couldn't save embrodiery file.") + "\n\n" +
               _("The design reaches far beyond anything a machine can sew: its moves add up to more than the file "
                 "can hold. Please check the size of the design and of its objects."));
    } catch (const tormelay::TooManyColorChangesError& e) {
        refuse(_("Couldn't save embrodiery file.") + "\n\n" +
               toolkit::replace_all(_("There are {num_color_changes} color changes in your design. This is way too "
                                      "many."),
                                    "{num_color_changes}", std::to_string(e.color_changes)) +
               "\n" + _("Please reduce color changes. Find more information on our website:") + "\n\n" +
               std::string(TOO_MANY_COLOR_CHANGES_URL));
    }
}

}  // namespace

DocumentFacts document_facts(const host::Node& svg) {
    DocumentFacts facts;
    facts.docname = svg.get("sodipodi:docname", "embroidery.svg");
    // The search starts at the document root, whichever node was passed in. All matching commands
    // are collected, and single_command_point() later deals with the case of several.
    for (const StandaloneCommand& command : standalone_commands(svg.root())) {
        if (command.command == "origin") facts.origins.push_back(command.point);
        if (command.command == "stop_position") facts.stop_positions.push_back(command.point);
    }
    return facts;
}

Point get_origin(const DocumentFacts& facts, const Box& bounding_box) {
    if (auto origin = single_command_point(facts.origins, "origin")) return *origin;
    return bounding_box.center();
}

Point get_origin(const host::Node& svg, const Box& bounding_box) {
    if (auto origin = global_command(svg, "origin")) return origin->point;
    return bounding_box.center();
}

// One stitch gives one command, and the first flag set wins: with both trim and stop set the
// result is TRIM. Changing the order changes the exported file.
tormelay::Word get_command(const Stitch& stitch) {
    if (stitch.jump) return tormelay::JUMP;
    if (stitch.trim) return tormelay::TRIM;
    if (stitch.color_change) return tormelay::COLOR_CHANGE;
    if (stitch.stop) return tormelay::STOP;
    return tormelay::NEEDLE_AT;
}

tormelay::EmbPattern plan_to_pattern(const StitchPlan& plan, const host::Node& svg) {
    return plan_to_pattern(plan, document_facts(svg));
}

namespace {

// With `owned` (the same plan as `plan`), each block's stitches are freed once they are records:
// a large design need not hold both whole.
tormelay::EmbPattern pattern_of(const StitchPlan& plan, const DocumentFacts& facts, StitchPlan* owned) {
    tormelay::EmbPattern pattern;
    pattern.metadata("name", base_file_name(facts.docname));
    // Starts at 1 for the closing END record. The extra jumps to a stop position are not counted,
    // so the vector may still grow.
    std::size_t records = 1;
    for (const ColorBlock& block : plan) records += block.stitches.size();
    pattern.stitches.reserve(records);
    // The stop position is looked up once, at the first stop, and reused for the others.
    std::optional<std::optional<Point>> stop_point;
    std::optional<Point> last;
    for (std::size_t b = 0; b < plan.color_blocks.size(); ++b) {
        const ColorBlock& block = plan.color_blocks[b];
        // Each block adds a thread, even one without stitches, so thread numbers match block
        // numbers. A block without a colour gets the default ThreadColor.
        pattern.add_thread(block.color.value_or(ThreadColor()).tormelay_thread());
        for (const Stitch& stitch : block.stitches) {
            if (stitch.stop) {
                if (!stop_point) stop_point = single_command_point(facts.stop_positions, "stop_position");
                // The jump is a record of its own before the stitch's record. With a stop position
                // at (0, 0), a stop stitch at (10, 10) gives JUMP 0, 0 and then STOP 10, 10,
                // unless an earlier flag decides its command.
                if (*stop_point) pattern.add_stitch_absolute(tormelay::JUMP, (*stop_point)->x, (*stop_point)->y);
            }
            pattern.add_stitch_absolute(get_command(stitch), stitch.x, stitch.y);
        }
        // Copied before the stitches are freed below. A block without stitches leaves the earlier
        // point in place.
        if (!block.stitches.empty()) last = block.stitches.back();
        // Swapping with an empty vector gives the memory back, which clear() would not do. `block`
        // refers to the same data and must not be read for stitches after this.
        if (owned) std::vector<Stitch>().swap(owned->color_blocks[b].stitches);
    }
    // END sits on the last stitch, so it adds no further move; an empty plan ends at (0, 0).
    pattern.add_stitch_absolute(tormelay::END, last ? last->x : 0.0, last ? last->y : 0.0);
    return pattern;
}

}  // namespace

tormelay::EmbPattern plan_to_pattern(const StitchPlan& plan, const DocumentFacts& facts) {
    return pattern_of(plan, facts, nullptr);
}

// The named parameter is an lvalue, so it can serve as the plan to read and as the one to empty.
// Blocks and colours stay; only the stitches go.
tormelay::EmbPattern plan_to_pattern(StitchPlan&& plan, const DocumentFacts& facts) {
    return pattern_of(plan, facts, &plan);
}

ExportFormat ExportFormat::parse(std::string_view text) {
    ExportFormat format;
    const std::size_t dot = text.rfind('.');
    // Text without a dot is taken whole: "PES" and "a.PES" both give extension "PES" and key
    // "pes". The extension keeps its letters as given, and only the key is lowered for the lookup.
    format.extension = std::string(dot == std::string_view::npos ? text : text.substr(dot + 1));
    format.key = format.extension;
    for (char& c : format.key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The entry may be null for an unknown format. That is no error yet; reporting_errors() raises
    // it when the write starts.
    format.entry = tormelay::format_entry(format.key);
    return format;
}

ExportFormat ExportFormat::of_path(std::string_view path) { return parse(tormelay::get_extension_by_filename(path)); }

tormelay::Settings export_settings(const ExportFormat& format, const Point& origin,
                                   const tormelay::Settings* settings) {
    // Works on a copy, so the caller's settings stay unchanged. The values set below replace the
    // caller's values of the same name.
    tormelay::Settings s = settings ? *settings : tormelay::Settings();
    // A length of PIXELS_PER_MM pixels, one millimetre, becomes 10 units, so the file counts in
    // tenths of a millimetre.
    const double scale = 10.0 / PIXELS_PER_MM;
    // The shift is in pixels, before scaling: with the origin at (50, 20), the point (60, 20)
    // moves to (10, 0).
    s.set("translate", tormelay::Numbers{-origin.x, -origin.y});
    s.set("scale", tormelay::Numbers{scale, scale});
    s.set("full_jump", true);
    s.set("trims", true);
    const std::string& extension = format.extension;
    // For these three extensions "encode" keeps whatever the caller's settings brought. The
    // comparison uses the extension as given, not the lower-case key.
    if (extension != "col" && extension != "edr" && extension != "inf") s.set("encode", true);
    if (extension == "csv") {
        // The debug file shows the design as encoded, without split stitches or added trims.
        s.set("max_stitch", std::numeric_limits<double>::infinity());
        s.set("max_jump", std::numeric_limits<double>::infinity());
        s.set("explicit_trim", false);
    }
    return s;
}

void write_embroidery(tormelay::ByteWriter& out, const ExportFormat& format, const StitchPlan& plan,
                      const host::Node& svg, const tormelay::Settings* settings) {
    // Preparation runs outside reporting_errors(), so an exception from it is not turned into a
    // message about the file.
    PreparedWrite w = prepare(format, plan, svg, settings);
    reporting_errors(out.name(), format,
                     [&](const tormelay::FormatEntry& entry) { tormelay::write(w.pattern, entry, out, &w.settings); });
}

void write_embroidery(tormelay::ByteWriter& out, const ExportFormat& format, StitchPlan&& plan, const host::Node& svg,
                      const tormelay::Settings* settings) {
    // The document is read here, before the plan is used up; the rest of the write needs only the
    // collected facts.
    write_embroidery(out, format, std::move(plan), document_facts(svg), settings);
}

void write_embroidery(tormelay::ByteWriter& out, const ExportFormat& format, StitchPlan&& plan,
                      const DocumentFacts& facts, const tormelay::Settings* settings) {
    PreparedWrite w = prepare(format, std::move(plan), facts, settings);
    // Preparation freed only the stitches; this frees the blocks as well. The caller's plan is
    // empty from here on, even if the write then fails.
    std::vector<ColorBlock>().swap(plan.color_blocks);
    // The plan is gone: its memory goes back before the encoded copy of the pattern is made.
    toolkit::return_freed_memory();
    reporting_errors(out.name(), format,
                     [&](const tormelay::FormatEntry& entry) { tormelay::write(w.pattern, entry, out, &w.settings); });
}

void write_embroidery_file(const std::string& path, const StitchPlan& plan, const host::Node& svg,
                           const tormelay::Settings* settings) {
    // The format follows from the file name alone, and the path is also the name shown in error
    // messages. The plan is only read here and stays usable afterwards.
    const ExportFormat format = ExportFormat::of_path(path);
    PreparedWrite w = prepare(format, plan, svg, settings);
    reporting_errors(path, format,
                     [&](const tormelay::FormatEntry& entry) { tormelay::write(w.pattern, entry, path, &w.settings); });
}

}  // namespace korvanell
