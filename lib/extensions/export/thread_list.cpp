/*
 * Writes a stitch plan's threads as a text report, built whole in memory before it is output. The
 * plan's colour blocks are walked once, which prints the numbered order and gathers the distinct
 * threads for the closing list.
 */
#include "lib/extensions/export/thread_list.h"

#include <algorithm>
#include <vector>

#include "lib/extensions/export/export_plan.h"
#include "lib/i18n.h"
#include "lib/utils/system_exit.h"
#include "toolkit/number_text.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

std::string thread_line(const std::optional<ThreadColor>& color) {
    // A block without a colour takes a default ThreadColor, and each missing part prints as
    // "None". A thread with a name and a hex value only gives "Red #None - None (#ff0000)".
    const ThreadColor thread = color.value_or(ThreadColor());
    const auto or_none = [](const ThreadColor::Text& text) { return text ? *text : std::string("None"); };
    return or_none(thread.name) + " #" + or_none(thread.number) + " - " + or_none(thread.manufacturer) + " (#" +
           toolkit::lower(thread.hex_digits()) + ")";
}

// A size in mm as the list shows it: rounded to two decimals, then the shortest text.
std::string size_text(double mm) { return toolkit::shortest_text(toolkit::round_half_even(mm, 2)); }

}  // namespace

std::string get_threadlist(const StitchPlan& plan, std::string_view design_name) {
    std::string out;
    const auto line = [&out](std::string_view text) {
        out += text;
        out += '\n';
    };
    line(_("Design Details"));
    line(std::string(30, '='));
    line("");
    line(_("Title") + ": " + std::string(design_name));
    const auto [width, height] = plan.dimensions_mm();
    line(_("Size") + " (mm): " + size_text(width) + " x " + size_text(height));
    line(_("Stitches") + ": " + std::to_string(plan.num_stitches()));
    line(_("Colors") + ": " + std::to_string(plan.num_colors()));
    line("");
    line(_("Thread Order"));
    line(std::string(27, '='));
    line("");
    std::vector<std::string> used;
    std::size_t number = 1;
    for (const ColorBlock& block : plan) {
        std::string thread = thread_line(block.color);
        line(std::to_string(number++) + " " + thread);
        // Threads are compared by their printed text: blocks red, blue, red are numbered 1 to 3
        // above, but only red and blue are listed as used. The move empties `thread`, so it must
        // come after the numbered line is written.
        if (std::find(used.begin(), used.end(), thread) == used.end()) used.push_back(std::move(thread));
    }
    line("");
    line(_("Thread Used"));
    line(std::string(27, '='));
    line("");
    for (const std::string& thread : used) line(thread);
    return out;
}

void ThreadList::effect() {
    std::optional<StitchPlan> plan = export_stitch_plan(*this);
    if (!plan) return;
    host::write_output(get_threadlist(*plan, get_base_file_name()));
    throw SystemExit(0);
}

}  // namespace korvanell
