/*
 * Copies a file's colour blocks into a new plan one by one, carrying over position, jump and trim.
 */
#include "lib/stitch_plan/read_file.h"

#include "lib/svg/units.h"
#include "tormelay/tormelay.h"

namespace korvanell {

StitchPlan stitch_plan_from_file(const std::string& path) {
    StitchPlan plan;
    const std::optional<tormelay::EmbPattern> pattern = tormelay::read(path);
    if (!pattern) return plan;
    // Ten units of a record's coordinates make one millimetre.
    const double scale = PIXELS_PER_MM / 10.0;
    for (const tormelay::RecordBlock& block : pattern->get_as_colorblocks()) {
        // A block without a thread gets the default ThreadColor, so each block has a colour.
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
