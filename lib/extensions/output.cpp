#include "lib/extensions/output.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "lib/elements/element.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/threads/catalog.h"
#include "lib/utils/cache.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"
#include "tormelay/emb_thread.h"
#include "tormelay/number_text.h"

namespace korvanell {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(const std::string& message) {
    host::errormsg(message);
    throw SystemExit(1);
}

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
            host::errormsg("Invalid option " + arg + ": expected --name=value");
            throw SystemExit(1);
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
        host::errormsg("Missing option --format: the file extension to export to");
        throw SystemExit(1);
    }
    format = ExportFormat::parse(*format_text);
    check_writer_options(texts);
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
        refuse(_("The CT0 file is written beside the TBF file being saved, and the command line does not name that "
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
            asked = tormelay::float_repr(*number);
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
    return elements_to_stitch_groups(elements);
}

std::string Output::design_variant() const {
    const tormelay::Value* laser_mode = settings.find("laser_mode");
    return laser_mode && laser_mode->truthy() ? "laser" : "";
}

namespace {

class FactWriter {
public:
    std::string out;
    void byte(bool v) { out.push_back(v ? '\1' : '\0'); }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
    void f64(double v) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
    }
    void text(std::string_view t) {
        u32(static_cast<std::uint32_t>(t.size()));
        out.append(t);
    }
    void number(const std::optional<double>& v) {
        byte(v.has_value());
        if (v) f64(*v);
    }
    void points(const std::vector<Point>& list) {
        u32(static_cast<std::uint32_t>(list.size()));
        for (const Point& p : list) {
            f64(p.x);
            f64(p.y);
        }
    }
};

// Every read is checked against the bytes left; a short or damaged record reads as none.
class FactReader {
public:
    explicit FactReader(std::string_view in) : in_(in) {}
    bool ok = true;
    bool done() const { return ok && in_.empty(); }
    bool byte() { return take(1) && taken_[0] != '\0'; }
    std::uint32_t u32() {
        if (!take(4)) return 0;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(taken_[i])) << (8 * i);
        return v;
    }
    double f64() {
        if (!take(8)) return 0;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(taken_[i])) << (8 * i);
        return std::bit_cast<double>(bits);
    }
    std::string text() {
        const std::uint32_t n = u32();
        return take(n) ? std::string(taken_) : std::string();
    }
    std::optional<double> number() {
        if (!byte()) return std::nullopt;
        return f64();
    }
    std::vector<Point> points() {
        const std::uint32_t n = u32();
        std::vector<Point> list;
        if (!ok || n > in_.size() / 16) {
            ok = false;
            return list;
        }
        list.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const double x = f64();
            list.emplace_back(x, f64());
        }
        return list;
    }

private:
    bool take(std::size_t n) {
        if (!ok || n > in_.size()) {
            ok = false;
            return false;
        }
        taken_ = in_.substr(0, n);
        in_.remove_prefix(n);
        return true;
    }
    std::string_view in_;
    std::string_view taken_;
};

}  // namespace

std::string Output::encode(const ExportFacts& facts) {
    FactWriter w;
    w.text(facts.document.docname);
    w.points(facts.document.origins);
    w.points(facts.document.stop_positions);
    w.number(facts.collapse_len_mm);
    w.number(facts.min_stitch_len_mm);
    w.byte(facts.palette_name.has_value());
    if (facts.palette_name) w.text(*facts.palette_name);
    w.number(facts.rotate_on_export);
    return std::move(w.out);
}

std::optional<Output::ExportFacts> Output::decode(std::string_view bytes) {
    FactReader r(bytes);
    ExportFacts facts;
    facts.document.docname = r.text();
    facts.document.origins = r.points();
    facts.document.stop_positions = r.points();
    facts.collapse_len_mm = r.number();
    facts.min_stitch_len_mm = r.number();
    if (r.byte()) facts.palette_name = r.text();
    facts.rotate_on_export = r.number();
    if (!r.done()) return std::nullopt;
    return facts;
}

std::unique_ptr<host::Document> Output::load(const std::string& path) {
    const std::string source = host::Document::read_source(path);
    remember_source(source);
    messages_before_load_ = host::errormsg_count();
    if (auto stored = stored_design()) {
        auto facts = decode(stored->facts());
        auto blocks = deserialize_color_blocks(stored->stitches());
        if (facts && blocks && !blocks->empty()) {
            stored_facts_ = std::move(facts);
            stored_blocks_ = std::move(*blocks);
            return host::Document::create();
        }
    }
    return document_of(source);
}

void Output::effect() {
    ExportFacts facts;
    StitchPlan plan;
    const tormelay::Value* laser_mode = settings.find("laser_mode");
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

        // The elements' entries and the design's are committed together.
        const StitchPlanCacheRun cache_run;
        std::optional<std::vector<StitchGroup>> groups = stitch_groups();
        if (!groups) throw SystemExit(0);
        // The elements keep their parsed paths and shapes; a large design should not hold
        // them while the plan and the file are built.
        elements.clear();
        plan = stitch_groups_to_stitch_plan(std::move(*groups), facts.collapse_len_mm, facts.min_stitch_len_mm,
                                            laser_mode && laser_mode->truthy());
        // A run that wrote messages is not kept, so that the next run shows them again.
        if (stitched_elements_ && host::errormsg_count() == messages_before_load_)
            store_design(encode(facts), serialize_color_blocks(plan.color_blocks));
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
    host::write_output(out.view());
    throw SystemExit(0);
}

}  // namespace korvanell
