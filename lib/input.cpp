#include "lib/input.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "host/extension.h"
#include "lib/commands_placement.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/stitch_plan/rendering.h"
#include "lib/svg/units.h"
#include "lib/utils/system_exit.h"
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
    refuse(_("File does not exist and cannot be opened. Please correct the file path and try again.") + "\r" + path);
}

}  // namespace

void validate_file_path(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) cannot_open(path);
    // Text readers treat a file they cannot open as empty; an unreadable file must fail here.
    std::ifstream probe(path, std::ios::binary);
    if (!probe) cannot_open(path);
}

namespace {

// The colour blocks of the plan that import_stitch_plan builds, handed to `take` one by one in
// order as they are completed, so that a large design is never held as a whole plan. The
// last non-empty block is held back until the records end, as it loses a final stop mark.
template <class Take>
void import_color_blocks(const std::vector<tormelay::RecordBlock>& blocks, std::string_view import_commands,
                         Take&& take) {
    const double scale = PIXELS_PER_MM / 10.0;
    const bool split_only = import_commands == "none";
    std::optional<ColorBlock> held;
    ColorBlock current;
    auto start_block = [&](ColorBlock next) {
        if (!current.stitches.empty()) {
            if (held) take(std::move(*held));
            held = std::move(current);
        }
        current = std::move(next);
    };
    for (const tormelay::RecordBlock& block : blocks) {
        const ThreadColor color = block_color(block.thread);
        start_block(ColorBlock(color));
        current.stitches.reserve(block.stitches.size());
        for (const tormelay::Record& record : block.stitches) {
            if (record.command == tormelay::STITCH) current.add_stitch(record.x * scale, record.y * scale);
            if (current.stitches.empty()) continue;
            if (record.command == tormelay::TRIM) {
                if (split_only) {
                    start_block(ColorBlock(color));
                } else {
                    current.add_stitch(StitchOptions().set_trim());
                }
            } else if (record.command == tormelay::STOP) {
                if (!split_only) current.add_stitch(StitchOptions().set_stop());
                start_block(ColorBlock(color));
            }
        }
    }
    start_block(ColorBlock());
    if (!held) return;
    if (held->stitches.back().stop) held->stitches.pop_back();
    if (!held->stitches.empty()) take(std::move(*held));
}

}  // namespace

StitchPlan import_stitch_plan(const tormelay::EmbPattern& pattern, std::string_view import_commands) {
    StitchPlan plan;
    import_color_blocks(pattern.get_as_colorblocks(), import_commands,
                        [&](ColorBlock&& block) { plan.add_color_block(std::move(block)); });
    return plan;
}

std::unique_ptr<host::Document> generate_stitch_plan(const std::string& path, std::string_view import_commands) {
    validate_file_path(path);
    std::optional<tormelay::EmbPattern> pattern;
    try {
        pattern = tormelay::read(path);
    } catch (const std::exception& failure) {
        // Readers fail only on what the file holds (a damaged or cut-short file); that is no
        // fault of the program.
        throw UnreadableFile(failure.what());
    }
    if (!pattern) {
        refuse(_("Korvanell cannot open files of this type:") + " " + path);
    }

    // Every stitch record becomes a stitch of the plan at the same place, and only those do:
    // the marks repeat a stitch's place. So the records alone tell the page size, and whether
    // there is anything to draw.
    // Read once: a block without thread gets a new filler colour each time it is read.
    const std::vector<tormelay::RecordBlock> blocks = pattern->get_as_colorblocks();
    const double scale = PIXELS_PER_MM / 10.0;
    bool stitches = false;
    double ex = 0, ey = 0;
    for (const tormelay::RecordBlock& block : blocks) {
        for (const tormelay::Record& record : block.stitches) {
            if (record.command != tormelay::STITCH) continue;
            stitches = true;
            const double x = record.x * scale, y = record.y * scale;
            ex = std::max({ex, -x, x});
            ey = std::max({ey, -y, y});
        }
    }
    if (!stitches) {
        refuse(_("The file holds no stitches:") + " " + path);
    }

    std::unique_ptr<host::Document> document = host::Document::create();
    host::Node root = document->root();
    const std::string width = toolkit::shortest_text(2 * ex);
    const std::string height = toolkit::shortest_text(2 * ey);
    root.set("width", width);
    root.set("height", height);
    root.set("viewBox", "0 0 " + width + " " + height);

    // The blocks are drawn as they are read, so that the design is held as records and
    // drawing only, never also as a whole plan. The trim and stop symbols are placed together
    // once the runs are drawn, and before the layer is moved, which would change their groups'
    // correction transform.
    StrokeCommandBatch commands;
    const StrokeCommandAdder marks = import_commands == "symbols" ? commands.adder() : StrokeCommandAdder();
    host::Node layer = new_stitch_plan_layer(root);
    std::size_t index = 0;
    import_color_blocks(blocks, import_commands, [&](ColorBlock&& block) {
        color_block_to_paths(block, root, add_color_block_group(layer, index++), marks);
    });
    // The records are not needed any more; a large design should not hold them while the
    // symbols are placed and the document is written.
    pattern.reset();
    commands.place();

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
            target.add_stitch(
                record.x * scale, record.y * scale,
                StitchOptions().set_jump(record.command == tormelay::JUMP).set_trim(record.command == tormelay::TRIM));
        }
    }
    return plan;
}

}  // namespace korvanell
