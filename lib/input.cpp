#include "lib/input.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host/extension.h"
#include "lib/commands_placement.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/stitch_plan/rendering.h"
#include "lib/svg/units.h"
#include "toolkit/number_text.h"
#include "tormelay/tormelay.h"

namespace korvanell {

namespace {

ThreadColor block_color(const tormelay::ThreadPtr& thread) {
    // A reader may leave a block without thread (a colour index it could not resolve); it is
    // drawn black rather than dropped.
    return thread ? ThreadColor(*thread) : ThreadColor();
}

[[noreturn]] void cannot_open(const std::string& path) {
    host::errormsg(_("File does not exist and cannot be opened. Please correct the file path and try again.") + "\r" +
                   path);
    throw SystemExit(1);
}

}  // namespace

void validate_file_path(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) cannot_open(path);
    // Text readers treat a file they cannot open as empty; an unreadable file must fail here.
    std::ifstream probe(path, std::ios::binary);
    if (!probe) cannot_open(path);
}

StitchPlan import_stitch_plan(const tormelay::EmbPattern& pattern, std::string_view import_commands) {
    const double scale = PIXELS_PER_MM / 10.0;
    const bool split_only = import_commands == "none";
    StitchPlan plan;
    for (const tormelay::RecordBlock& block : pattern.get_as_colorblocks()) {
        const ThreadColor color = block_color(block.thread);
        plan.new_color_block(color).stitches.reserve(block.stitches.size());
        for (const tormelay::Record& record : block.stitches) {
            if (record.command == tormelay::STITCH) {
                plan.color_blocks.back().add_stitch(record.x * scale, record.y * scale);
            }
            ColorBlock& current = plan.color_blocks.back();
            if (current.stitches.empty()) continue;
            if (record.command == tormelay::TRIM) {
                if (split_only) {
                    plan.new_color_block(color);
                } else {
                    current.add_stitch(StitchOptions().set_trim());
                }
            } else if (record.command == tormelay::STOP) {
                if (!split_only) current.add_stitch(StitchOptions().set_stop());
                plan.new_color_block(color);
            }
        }
    }
    plan.delete_empty_color_blocks();
    if (ColorBlock* last = plan.last_color_block(); last && last->stitches.back().stop) last->stitches.pop_back();
    plan.delete_empty_color_blocks();
    return plan;
}

std::unique_ptr<host::Document> generate_stitch_plan(const std::string& path, std::string_view import_commands) {
    validate_file_path(path);
    std::optional<tormelay::EmbPattern> pattern = tormelay::read(path);
    if (!pattern) {
        host::errormsg(_("Korvanell cannot open files of this type:") + " " + path);
        throw SystemExit(1);
    }
    const StitchPlan plan = import_stitch_plan(*pattern, import_commands);
    // The records are not needed any more; a large design should not hold them while the
    // document is drawn and written.
    pattern.reset();
    if (plan.empty()) {
        host::errormsg(_("The file holds no stitches:") + " " + path);
        throw SystemExit(1);
    }

    double ex = 0, ey = 0;
    for (const ColorBlock& block : plan) {
        for (const Stitch& s : block.stitches) {
            ex = std::max({ex, -s.x, s.x});
            ey = std::max({ey, -s.y, s.y});
        }
    }

    std::unique_ptr<host::Document> document = host::Document::create();
    host::Node root = document->root();
    const std::string width = toolkit::shortest_text(2 * ex);
    const std::string height = toolkit::shortest_text(2 * ey);
    root.set("width", width);
    root.set("height", height);
    root.set("viewBox", "0 0 " + width + " " + height);

    const bool symbols = import_commands == "symbols";
    render_stitch_plan(root, plan, false, symbols ? StrokeCommandAdder(add_commands_to_stroke) : StrokeCommandAdder());

    host::Node layer = document->get_element_by_id(STITCH_PLAN_LAYER_ID);
    // The label is the plain file name; the XML writer escapes it once, so the host shows the
    // name exactly as it is spelled.
    layer.set("inkscape:label", std::filesystem::path(path).filename().string());
    layer.remove_attribute("id");
    layer.set("transform", "translate(" + toolkit::shortest_text(ex) + "," + toolkit::shortest_text(ey) + ")");
    return document;
}

StitchPlan stitch_plan_from_file(const std::string& path) {
    StitchPlan plan;
    const std::optional<tormelay::EmbPattern> pattern = tormelay::read(path);
    if (!pattern) return plan;
    const double scale = PIXELS_PER_MM / 10.0;
    for (const tormelay::RecordBlock& block : pattern->get_as_colorblocks()) {
        ColorBlock& target = plan.new_color_block(block.thread ? ThreadColor(*block.thread) : ThreadColor());
        target.stitches.reserve(block.stitches.size());
        for (const tormelay::Record& record : block.stitches) {
            target.add_stitch(record.x * scale, record.y * scale,
                              StitchOptions()
                                  .set_jump(record.command == tormelay::JUMP)
                                  .set_trim(record.command == tormelay::TRIM));
        }
    }
    return plan;
}

}  // namespace korvanell
