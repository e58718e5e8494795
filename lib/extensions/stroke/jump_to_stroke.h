#pragma once

// Jump stitches between consecutive elements of one colour become running stitches: a new
// running-stitch path where each jump was, or, where the strokes on either side allow it,
// the connection joined into their paths so that they become one path.

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/document.h"
#include "host/path.h"
#include "lib/extensions/base.h"
#include "toolkit/point.h"

namespace korvanell {

// Path data made ready for a connection to be appended: a closing command goes, and when
// the path does not end where it began, a straight line back to its start takes its place.
// Absolute commands throughout.
host::Path prepare_path_for_merge(const host::Path& path);

class JumpToStroke : public KorvanellExtension {
public:
    JumpToStroke();
    void effect() override;

private:
    struct Place {
        host::Node parent;
        std::size_t index = 0;
    };

    // Replaces every multi-subpath plain stroke of `elements` by one copy per subpath.
    void split_subpaths();
    // `group` is the element's stitch group that the jump leads into.
    void connect(EmbroideryElement& last, EmbroideryElement& element, toolkit::Point start, toolkit::Point end,
                 const StitchGroup& group);
    bool merge(EmbroideryElement& last, EmbroideryElement& element, toolkit::Point start, toolkit::Point end);
    bool is_mergeable(const EmbroideryElement& a, const EmbroideryElement& b) const;
    void write_connector(const std::string& color, const Place& place, toolkit::Point start, toolkit::Point end);

    double collapse_len_px_ = 0;
    std::unordered_set<std::string> selected_ids_;
};

}  // namespace korvanell
