#include "lib/extensions/export/output.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

#include "lib/command_index.h"
#include "lib/elements/element.h"
#include "lib/elements/fill_stitch.h"
#include "lib/elements/sew_ahead.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/svg/tags.h"
#include "lib/threads/catalog.h"
#include "lib/utils/byte_record.h"
#include "lib/utils/cache.h"
#include "lib/utils/system_exit.h"
#include "toolkit/allocator.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"
#include "tormelay/emb_thread.h"

namespace korvanell {

namespace fs = std::filesystem;

namespace {

// A path as the file system will take it: the folder with links and dots resolved (as far as it
// exists), the file name as written, so a link in that place is replaced, never followed.
fs::path resolved(const fs::path& path) {
    if (path.empty()) return {};
    const fs::path absolute = fs::absolute(path);
    std::error_code error;
    fs::path folder = fs::weakly_canonical(absolute.parent_path(), error);
    if (error) folder = absolute.parent_path().lexically_normal();
    return folder / absolute.filename();
}

}  // namespace

fs::path ct0_companion_path(const std::string& saved_path) { return resolved(saved_path).replace_extension(".ct0"); }

tormelay::Value setting_value(std::string_view text) {
    if (const auto number = toolkit::parse_number(text, toolkit::kLenientSyntax)) return *number;
    if (toolkit::iequals(text, "true")) return true;
    if (toolkit::iequals(text, "false")) return false;
    return std::string(text);
}

void Output::parse_arguments(const std::vector<std::string>& args) {
    settings.clear();
    output_path.reset();
    std::optional<std::string> format_text;
    std::vector<std::string> remaining;
    std::vector<std::pair<std::string, std::string>> texts;
    for (const std::string& arg : args) {
        if (!arg.starts_with("--") || arg.starts_with("--id=")) {
            remaining.push_back(arg);
            continue;
        }
        // The value is everything after the first "=", so values may hold "=" themselves.
        const std::size_t equals = arg.find('=');
        if (equals == std::string::npos) {
            refuse("Invalid option " + arg + ": expected --name=value");
        }
        const std::string_view name = std::string_view(arg).substr(2, equals - 2);
        const std::string_view value = std::string_view(arg).substr(equals + 1);
        // The extension is taken as written: it names the file, it is no writer setting.
        if (name == "format") {
            format_text = std::string(value);
        } else if (name == "output") {
            output_path = std::string(value);
        } else {
            settings.set(name, setting_value(value));
            texts.emplace_back(name, value);
        }
    }
    if (!format_text || format_text->empty()) {
        refuse("Missing option --format: the file extension to export to");
    }
    format = ExportFormat::parse(*format_text);
    check_writer_options(texts);
    // Before the design is stitched: a setting the writer refuses would only be found then.
    if (format.entry && format.entry->writer && format.entry->writer->check_settings) {
        try {
            format.entry->writer->check_settings(settings);
        } catch (const tormelay::SettingError& e) {
            refuse(e.what());
        }
    }
    place_ct0_companion();
    KorvanellExtension::parse_arguments(remaining);
}

void Output::place_ct0_companion() {
    const tormelay::Value* ct0 = settings.find("ct0");
    if (ct0 == nullptr || format.key != "tbf") return;
    if (ct0->is_bool() && !ct0->as_bool()) {
        settings.erase("ct0");
        return;
    }
    if (!output_path || fs::path(*output_path).filename().empty()) {
        refuse(
            _("The CT0 file is written beside the TBF file being saved, and the command line does not name that "
              "file (--output)."));
    }
    const fs::path companion = ct0_companion_path(*output_path);
    if (companion == resolved(*output_path)) {
        refuse(toolkit::replace_all(_("The CT0 file cannot be written: it would take the place of the file being "
                                      "saved, %(path)s."),
                                    "%(path)s", companion.string()));
    }
    if (!ct0->is_bool() && !(ct0->is_string() && resolved(ct0->as_string()) == companion)) {
        std::string asked;
        if (ct0->is_string()) {
            asked = ct0->as_string();
        } else if (const auto number = ct0->number()) {
            asked = toolkit::shortest_text(*number);
        }
        refuse(toolkit::replace_all(
            toolkit::replace_all(_("The CT0 file is written only beside the TBF file being saved, as %(companion)s; "
                                   "it is not written to %(path)s."),
                                 "%(companion)s", companion.string()),
            "%(path)s", asked));
    }
    settings.set("ct0", companion.string());
}

void Output::check_writer_options(const std::vector<std::pair<std::string, std::string>>& texts) {
    if (format.key != "png" || format.entry == nullptr) return;
    for (const auto& [name, allowed] : format.entry->write_options) {
        tormelay::Value* value = settings.find(name);
        if (value == nullptr) continue;
        // The table lists the allowed whole numbers, or only the two ends of a long range.
        std::int64_t low = 0;
        std::int64_t high = -1;
        for (const tormelay::Value& v : allowed) {
            if (!v.is_int()) continue;
            if (high < low) low = high = v.as_int();
            low = std::min(low, v.as_int());
            high = std::max(high, v.as_int());
        }
        if (high < low) continue;
        const bool colour = name == "background";
        if (colour && value->is_string() && tormelay::EmbThread::parse_string_color(value->as_string())) continue;
        const std::optional<double> number =
            value->is_double() || value->is_int() ? value->number() : std::optional<double>();
        if (number && std::trunc(*number) == *number && *number >= static_cast<double>(low) &&
            *number <= static_cast<double>(high)) {
            *value = tormelay::Value(static_cast<std::int64_t>(*number));
            continue;
        }
        // The value as written, from its last occurrence (the one the settings hold).
        std::string written;
        for (const auto& [option, text] : texts) {
            if (option == name) written = text;
        }
        // Option errors are not translated: they speak of the command line, not of the design.
        refuse("Invalid option --" + name + "=" + written + ": expected " + (colour ? "a colour or " : "") +
               "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    }
}

std::optional<std::vector<StitchGroup>> Output::stitch_groups() {
    if (!get_elements()) return std::nullopt;
    stitched_elements_ = true;
    // Each element is let go as soon as it is sewn (its follower, which it may look at, is not
    // yet), so that a large design never holds all its elements' parsed paths and shapes beside
    // all its stitches.
    std::vector<std::shared_ptr<EmbroideryElement>> list = std::move(elements);
    elements.clear();
    const CommandIndexScope command_index(document.get());
    const std::size_t ahead = fill_shapes_ahead();
    // Goes before the list: what is still sewn ahead when a failure ends the loop reads it.
    SewingAhead sewing(list, SewingAhead::default_depth());
    return stitch_groups_in_order(list.size(), [&](std::size_t i, const StitchGroup* last, std::optional<std::size_t>) {
        prepare_fill_shapes(list, i, i + 1 + ahead);
        std::vector<StitchGroup> groups = sewing.embroider(i, last);
        list[i].reset();
        return groups;
    });
}

std::string Output::design_variant() const {
    const tormelay::Value* laser_mode = settings.find("laser_mode");
    return laser_mode && laser_mode->truthy() ? "laser" : "";
}

namespace {

void write_points(RecordWriter& w, const std::vector<Point>& points) {
    w.u32(static_cast<std::uint32_t>(points.size()));
    for (const Point& p : points) {
        w.f64(p.x);
        w.f64(p.y);
    }
}

std::vector<Point> read_points(RecordReader& r) {
    std::vector<Point> points(r.count(16));
    for (Point& p : points) {
        p.x = r.f64();
        p.y = r.f64();
    }
    return points;
}

}  // namespace

std::string Output::encode(const ExportFacts& facts) {
    RecordWriter w;
    w.text(facts.document.docname);
    write_points(w, facts.document.origins);
    write_points(w, facts.document.stop_positions);
    w.opt_f64(facts.collapse_len_mm);
    w.opt_f64(facts.min_stitch_len_mm);
    w.opt_text(facts.palette_name);
    w.opt_f64(facts.rotate_on_export);
    return std::move(w.out);
}

std::optional<Output::ExportFacts> Output::decode(std::string_view bytes) {
    try {
        RecordReader r(bytes);
        ExportFacts facts;
        facts.document.docname = r.text();
        facts.document.origins = read_points(r);
        facts.document.stop_positions = read_points(r);
        facts.collapse_len_mm = r.opt_f64();
        facts.min_stitch_len_mm = r.opt_f64();
        facts.palette_name = r.opt_text();
        facts.rotate_on_export = r.opt_f64();
        if (r.left() != 0) return std::nullopt;
        return facts;
    } catch (const TruncatedRecord&) {
        return std::nullopt;
    }
}

namespace {

// Whether any node of the document could become an embroidery element: a shape or a clone.
bool has_shapes(const host::Document& document) {
    for (const host::Node& node : document.root().descendants())
        if (tag_in(node.tag(), EMBROIDERABLE_TAGS) || node.has_tag(SVG_USE_TAG)) return true;
    return false;
}

}  // namespace

std::unique_ptr<host::Document> Output::load(const std::string& path) {
    const std::string source = host::Document::read_source(path);
    remember_source(source);
    messages_before_load_ = host::errormsg_count();
    // A small file is read before the stitch cache is asked: one that draws nothing has no
    // stored design, and not opening the cache for it is most of its run.
    constexpr std::size_t SMALL_FILE = 64 * 1024;
    std::unique_ptr<host::Document> parsed;
    if (source.size() <= SMALL_FILE) parsed = host::Document::parse(source);
    if (parsed && !has_shapes(*parsed)) return document_of(std::move(parsed));
    if (auto stored = stored_design()) {
        auto facts = decode(stored->facts());
        auto blocks = deserialize_color_blocks(stored->stitches());
        if (facts && blocks && !blocks->empty()) {
            stored_facts_ = std::move(facts);
            stored_blocks_ = std::move(*blocks);
            return host::Document::create();
        }
    }
    return parsed ? document_of(std::move(parsed)) : document_of(source);
}

void Output::effect() {
    ExportFacts facts;
    StitchPlan plan;
    const tormelay::Value* laser_mode = settings.find("laser_mode");
    // The elements' entries and the design's are committed together, on a thread of their own
    // while the file is encoded: the commit is a sizeable part of a large design's run, and
    // neither needs the other. The thread is joined before anything leaves the run.
    std::optional<StitchPlanCacheRun> cache_run;
    std::exception_ptr commit_error;
    std::optional<DesignEntry> entry;
    std::jthread committing;
    if (stored_facts_) {
        facts = std::move(*stored_facts_);
        stored_facts_.reset();
        plan.color_blocks = std::move(stored_blocks_);
    } else {
        // The metadata first: reading it fills in missing defaults, a change to the document
        // that would have the styles the elements were sorted by computed again when they are
        // stitched.
        KorvanellMetadata metadata = get_korvanell_metadata();
        facts.document = document_facts(svg());
        facts.collapse_len_mm = metadata.number("collapse_len_mm");
        facts.min_stitch_len_mm = metadata.number("min_stitch_len_mm");
        if (const auto palette = metadata["thread-palette"]; palette && palette->is_string())
            facts.palette_name = palette->get<std::string>();
        facts.rotate_on_export = metadata.number("rotate_on_export");

        cache_run.emplace();
        std::optional<std::vector<StitchGroup>> groups = stitch_groups();
        if (!groups) throw SystemExit(0);
        plan = stitch_groups_to_stitch_plan(std::move(*groups), facts.collapse_len_mm, facts.min_stitch_len_mm,
                                            laser_mode && laser_mode->truthy());
        // The elements' and stitching's working memory is done with: the stored record and the
        // database's copy of it should not come on top of it.
        toolkit::return_freed_memory();
        // A run that wrote messages is not kept, so that the next run shows them again. The
        // entry is made here: the palette below changes the plan's colours.
        if (stitched_elements_ && host::errormsg_count() == messages_before_load_)
            entry = design_entry(encode(facts), [&](std::string& out) { append_color_blocks(out, plan.color_blocks); });
        const auto commit = [&cache_run, &commit_error, &entry] {
            try {
                if (entry) store_design(std::move(*entry));
            } catch (...) {
                commit_error = std::current_exception();
            }
            cache_run.reset();
        };
        try {
            committing = std::jthread(commit);
        } catch (const std::system_error&) {
            // No thread to be had (no memory for its stack, say): the commit is made here.
            commit();
        }
    }

    thread_catalog().match_and_apply_palette(plan.block_colors(), facts.palette_name);

    if (facts.rotate_on_export) {
        settings.set("rotate", *facts.rotate_on_export);
    } else {
        settings.set("rotate", tormelay::Value());
    }
    // The file is built whole in memory (writers go back to fill in headers) and goes out in one
    // piece once it is complete; a write error ends the run before any byte of it is written.
    // Messages name the file after the document, with the format's extension.
    tormelay::ByteWriter out(base_file_name(facts.document.docname) + "." + format.extension);
    write_embroidery(out, format, std::move(plan), facts.document, &settings);
    if (committing.joinable()) committing.join();
    if (commit_error) std::rethrow_exception(commit_error);
    host::write_output(out.view());
    throw SystemExit(0);
}

}  // namespace korvanell
