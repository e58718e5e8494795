#pragma once

// Statistics of the selected elements: each element is stitched on its own and described
// (kind, method, size, stitches, jumps, stitch lengths), the whole selection stitched
// together gives the totals, and the window shows both and copies the statistics as
// tab-separated text.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/extensions/base.h"
#include "lib/gui/list_item.h"

namespace korvanell {

class ElementInfo : public KorvanellExtension {
public:
    static constexpr bool OPENS_WINDOW = true;
    ElementInfo() = default;
    void effect() override;

    // The rows and the statistics text of `elements`, as the window gets them.
    void collect(double collapse_len_mm, double min_stitch_len_mm);

    // Appends the element's rows; gives its statistics line (empty for an element without
    // stitches) and the stitch group that leads into the next element.
    std::pair<std::string, std::optional<StitchGroup>> _element_info(EmbroideryElement& element,
                                                                     const StitchGroup* previous,
                                                                     const EmbroideryElement* next);
    // Puts the rows of the whole selection in front of the element rows.
    void _general_info();

    std::vector<ListItem> list_items;
    std::string export_txt;

private:
    double collapse_len_mm_ = 3.0;
    double min_stitch_len_mm_ = 0.1;
    // The longest and shortest recorded stitch of each element (0 for one without).
    std::vector<double> max_lengths_;
    std::vector<double> min_lengths_;
};

// The display name of the element's stitch method in its kind's table: empty when the
// stored method is not in the table, absent for a kind without methods.
std::optional<std::string> element_method_name(const EmbroideryElement& element);
// The row label of that method ("Fill Method", ...); absent for a kind without methods.
std::optional<std::string> element_method_label(const EmbroideryElement& element);

}  // namespace korvanell
