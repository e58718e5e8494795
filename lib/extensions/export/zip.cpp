/*
 * Packs the chosen forms of one design into a ZIP archive on standard output. The constructor
 * turns each name in `formats` into a yes/no option, and effect() walks the same list, writing a
 * file into a temporary folder for each chosen one. All members come from a single stitch plan,
 * which is first multiplied when repeats are asked for, so they agree on stitches and threads. The
 * archive is put together from those files at the end, while the folder still exists.
 */
#include "lib/extensions/export/zip.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include "lib/extensions/export/export_plan.h"
#include "lib/extensions/export/png_simple.h"
#include "lib/extensions/export/thread_list.h"
#include "lib/i18n.h"
#include "lib/output.h"
#include "lib/stitch_plan/rendering.h"
#include "lib/svg/units.h"
#include "lib/utils/system_exit.h"
#include "lib/utils/temp_dir.h"
#include "lib/utils/zip_archive.h"
#include "tormelay/tormelay.h"

namespace korvanell {

namespace fs = std::filesystem;

namespace {

// Only table formats of these categories are offered in the bundle. A writer whose category is not
// named here is left out by bundle_formats().
constexpr std::string_view BUNDLE_CATEGORIES[] = {"embroidery", "color", "image", "stitch", "quilting"};
// Names that effect() handles in branches of its own; one added here without a branch would fall
// through to write_embroidery_file. "svg" must stay ahead of the pictures, whose rendering adds
// layers to the document that the SVG member would otherwise contain.
constexpr std::string_view PSEUDO_FORMATS[] = {"svg", "threadlist", "png_realistic", "png_simple"};

// "png_realistic" -> "format-png-realistic": the option that chooses a format.
std::string format_option(std::string_view format) {
    std::string name = "format-" + std::string(format);
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

// What the dialog calls a format of the bundle: the table's description and the extension.
std::string format_label(std::string_view format) {
    if (format == "svg") return "SVG document (.svg)";
    if (format == "threadlist") return "Thread list (.txt)";
    if (format == "png_realistic") return "Realistic PNG render (.png)";
    if (format == "png_simple") return "Simple PNG render (.png)";
    for (const tormelay::FormatEntry& entry : tormelay::supported_formats())
        if (entry.extension == format) return entry.description + " (." + std::string(format) + ")";
    return std::string(format);
}

void write_text(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    // One test after closing is enough: a failed open, write or flush leaves the stream in a
    // failed state.
    if (!out) throw ZipArchiveError("Cannot write " + path.string());
}

// Renders the plan into the document, has Inkscape export the layer in a folder of its own and
// moves the image to `member`. The image is always made under the fixed name "temp.png", so the
// member's name (taken from the user's text) never enters Inkscape's action list.
void make_png_member(host::Document& document, const StitchPlan& plan, bool realistic, double line_width, long long dpi,
                     const fs::path& member) {
    const host::Node layer = render_stitch_plan(document.root(), plan, realistic, {}, false, line_width);
    const TemporaryDirectory folder;
    const fs::path svg_path = folder.path() / "temp.svg";
    const fs::path png_path = folder.path() / "temp.png";
    save_document(document, svg_path);
    generate_png(document, layer, svg_path, png_path, dpi);
    // The image has to be copied out before this function ends, since `folder` takes its files
    // with it.
    fs::copy_file(png_path, member, fs::copy_options::overwrite_existing);
}

}  // namespace

std::vector<std::string> bundle_formats() {
    std::vector<std::string> formats;
    for (const tormelay::FormatEntry& entry : tormelay::supported_formats()) {
        // An entry without a writer cannot be exported, so it gets no option.
        if (entry.writer == nullptr) continue;
        if (std::find(std::begin(BUNDLE_CATEGORIES), std::end(BUNDLE_CATEGORIES), entry.category) ==
            std::end(BUNDLE_CATEGORIES))
            continue;
        formats.push_back(entry.extension);
    }
    formats.insert(formats.end(), std::begin(PSEUDO_FORMATS), std::end(PSEUDO_FORMATS));
    return formats;
}

// Reduces a name to its last path component, so that a member built from it stays inside the
// temporary folder: "designs/rose" gives "rose", and "designs/" gives an empty name, for which the
// caller needs a fallback. Both kinds of slash count on every platform. Control characters are
// dropped, while UTF-8 bytes from 0x80 up are kept.
std::string plain_file_name(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::string out;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) out += c;
    }
    // Tested after the control characters are gone, since removing one from between two dots would
    // leave "..".
    if (out == "." || out == "..") out.clear();
    return out;
}

// Replaces each character outside ASCII with a decimal character reference and leaves ASCII, and
// so the tags, as it is. The two bytes C3 A9 give (3 << 6) | 0x29 = 233 and come out as "&#233;".
std::string ascii_markup(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // The lead byte tells the length of the sequence. A stray continuation byte (0x80 to 0xBF)
        // gets length 1 and the replacement code 0xfffd, written as "&#65533;".
        const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
        char32_t code = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0f : length == 2 ? lead & 0x1f : 0xfffd;
        std::size_t used = 1;
        for (; used < length && i + used < utf8.size(); ++used) {
            const auto next = static_cast<unsigned char>(utf8[i + used]);
            if ((next & 0xc0) != 0x80) break;
            code = (code << 6) | (next & 0x3f);
        }
        // The serialiser writes well-formed UTF-8; a broken sequence still becomes one
        // replacement character rather than bytes outside ASCII.
        if (used != length) code = 0xfffd;
        out += "&#" + std::to_string(static_cast<unsigned long>(code)) + ";";
        // Only the bytes taken are skipped. In E2 82 41 the loop stops at 41 with two bytes used,
        // so one replacement is written and the "A" is then read as itself.
        i += used;
    }
    return out;
}

// `formats` is filled before the body runs, as the loop below creates one option for each of its
// names. effect() looks the options up through the same format_option(), so the spellings cannot
// drift apart.
Zip::Zip() : formats(bundle_formats()) {
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
    arg_parser.add_option("custom-file-name", host::OptionType::String, std::string(),
                          {.label = "Custom file name",
                           .description = "The name of the files in the archive; empty for the document's name"});
    // The dialog's pages: machine files, other files, the two pictures with their settings, and
    // the repeats.
    for (const std::string& format : formats) {
        const auto entry = tormelay::find_format(format);
        const bool picture = format == "png_realistic" || format == "png_simple";
        arg_parser.page(picture                                    ? "Pictures"
                        : entry && entry->category == "embroidery" ? "Embroidery formats"
                                                                   : "Other files");
        // Off by default: a run that chooses no format reaches the end of effect() without
        // members.
        arg_parser.add_option(format_option(format), host::OptionType::Bool, false, {.label = format_label(format)});
        // A picture's settings count only when the picture is chosen: they are held to their
        // range in effect(), where it is.
        const auto held = [](host::OptionGui gui) {
            gui.held_by_command = true;
            return gui;
        };
        if (format == "png_realistic") {
            arg_parser.add_option("dpi-realistic", host::OptionType::Int, 300LL,
                                  held(dpi_option_gui("Realistic PNG resolution (dpi)")));
        } else if (format == "png_simple") {
            arg_parser.add_option("png-simple-line-width", host::OptionType::Float, 0.3,
                                  held(line_width_option_gui("Simple PNG line width (mm)")));
            arg_parser.add_option("dpi-simple", host::OptionType::Int, 300LL,
                                  held(dpi_option_gui("Simple PNG resolution (dpi)")));
        }
    }
    arg_parser.page("Repeats");
    // A spacing counts only along an axis with more than one copy: elsewhere any value is
    // ignored, so the spacings are held to their range in effect(), where they are used.
    arg_parser.add_option("x-repeats", host::OptionType::Int, 1LL,
                          {.label = "Horizontal repeats", .description = "Copies side by side", .min = 1, .max = 100});
    arg_parser.add_option("y-repeats", host::OptionType::Int, 1LL,
                          {.label = "Vertical repeats", .description = "Copies in a column", .min = 1, .max = 100});
    arg_parser.add_option("x-spacing", host::OptionType::Float, 100.0,
                          {.label = "Horizontal spacing (mm)",
                           .description = "Distance between the copies",
                           .min = 0,
                           .max = 1000,
                           .held_by_command = true,
                           .precision = 2});
    arg_parser.add_option("y-spacing", host::OptionType::Float, 100.0,
                          {.label = "Vertical spacing (mm)",
                           .description = "Distance between the copies",
                           .min = 0,
                           .max = 1000,
                           .held_by_command = true,
                           .precision = 2});
}

// The first name that survives plain_file_name wins: the custom one, then the document's, then
// "embroidery". The result is thus never empty and holds no slash.
std::string Zip::bundle_base_name() const {
    std::string name = plain_file_name(options.get_str("custom-file-name"));
    if (name.empty()) name = plain_file_name(get_base_file_name());
    return name.empty() ? std::string("embroidery") : name;
}

void Zip::effect() {
    const long long x_repeats = options.get_int("x-repeats");
    const long long y_repeats = options.get_int("y-repeats");
    // Each setting is held to its range only when it will be used, and before export_stitch_plan,
    // so a bad value comes to light before any plan is built.
    if (x_repeats != 1) arg_parser.hold_to_range(options, "x-spacing");
    if (y_repeats != 1) arg_parser.hold_to_range(options, "y-spacing");
    if (options.get_bool(format_option("png_realistic"))) arg_parser.hold_to_range(options, "dpi-realistic");
    if (options.get_bool(format_option("png_simple"))) {
        arg_parser.hold_to_range(options, "png-simple-line-width");
        arg_parser.hold_to_range(options, "dpi-simple");
    }

    std::optional<StitchPlan> plan = export_stitch_plan(*this);
    if (!plan) return;

    if (x_repeats != 1 || y_repeats != 1) {
        // Counted before the copies are made, so that no count can ask for more than memory holds.
        const auto limit = static_cast<unsigned __int128>(MAX_REPEATED_STITCHES);
        // A 64-bit stitch count times a 64-bit repeat count fits in 128 bits, but a third factor
        // might not, so the second product is made only while the first is within the limit. For
        // 50000 stitches at 10 x 4 the total goes to 500000, then 2000000.
        unsigned __int128 total = plan->num_stitches();
        total *= static_cast<unsigned long long>(x_repeats);
        if (total <= limit) total *= static_cast<unsigned long long>(y_repeats);
        if (total > limit)
            refuse("The design repeated " + std::to_string(x_repeats) + " x " + std::to_string(y_repeats) +
                   " times would have more than " + std::to_string(MAX_REPEATED_STITCHES) +
                   " stitches. Please choose fewer repeats.");
        const double dx = options.get_float("x-spacing") * PIXELS_PER_MM;
        const double dy = options.get_float("y-spacing") * PIXELS_PER_MM;
        std::vector<Point> offsets;
        offsets.reserve(static_cast<std::size_t>(x_repeats * y_repeats));
        // Offsets are multiples of the spacing, measured from one copy's origin to the next and
        // not as a gap between them: at 100 mm the second copy lies 100 mm along, whatever the
        // design's width. They run column by column, so 2 x 2 gives (0, 0), (0, dy), (dx, 0), (dx,
        // dy), and the first copy keeps the design's place.
        for (long long i = 0; i < x_repeats; ++i)
            for (long long j = 0; j < y_repeats; ++j)
                offsets.emplace_back(static_cast<double>(i) * dx, static_cast<double>(j) * dy);
        // From here on every member is made from the repeated plan, the thread list's counts
        // included.
        plan = plan->make_offsets(offsets);
    }

    const std::string base = bundle_base_name();
    // Must live until the members have been read into the archive. The SystemExit at the end also
    // unwinds through it.
    const TemporaryDirectory folder;
    std::vector<fs::path> members;
    for (const std::string& format : formats) {
        if (!options.get_bool(format_option(format))) continue;
        fs::path member;
        if (format == "svg") {
            member = folder.path() / (base + ".svg");
            // Serialised before either picture is rendered, so their layers are not in this
            // member.
            write_text(member, ascii_markup(svg().to_string()));
        } else if (format == "threadlist") {
            member = folder.path() / (base + "_" + _("threadlist") + ".txt");
            write_text(member, get_threadlist(*plan, base));
        } else if (format == "png_realistic") {
            // The suffixes keep the two pictures from overwriting each other or a table format's
            // file, which is named by base and extension alone.
            member = folder.path() / (base + "_realistic.png");
            make_png_member(*document, *plan, true, 0.4, options.get_int("dpi-realistic"), member);
        } else if (format == "png_simple") {
            member = folder.path() / (base + "_simple.png");
            make_png_member(*document, *plan, false, line_width_option_px(options, "png-simple-line-width"),
                            options.get_int("dpi-simple"), member);
        } else {
            member = folder.path() / (base + "." + format);
            write_embroidery_file(member.string(), *plan, svg());
        }
        members.push_back(std::move(member));
    }
    if (members.empty()) host::errormsg(_("No embroidery file formats selected."));

    std::vector<ZipMember> archive_members;
    archive_members.reserve(members.size());
    for (const fs::path& member : members) archive_members.push_back(zip_member_from_file(member));
    // The archive is complete before it is handed to the output, so an exception while a member is
    // made leaves standard output empty.
    host::write_output(zip_archive(archive_members));
    throw SystemExit(0);
}

}  // namespace korvanell
