// The stroke's ripple stitch: what the ripple reads of the stroke, and its stitch groups.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "host/extension.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/i18n.h"

namespace korvanell {

namespace {

// A satin column as the ripple reads it.
class SatinRippleSource : public RippleSatin {
public:
    explicit SatinRippleSource(std::shared_ptr<const SatinColumn> satin) : satin_(std::move(satin)) {}

    std::vector<RipplePointPair> plot_points_on_rails(double spacing) const override {
        return satin_->plot_points_on_rails(spacing);
    }
    std::vector<RippleSection> flattened_sections() const override { return satin_->flattened_sections(); }
    std::vector<Point> center_line() const override {
        const Geometry& line = satin_->center_line();
        if (line.is_null() || line.is_empty()) return {};
        return line.coords();
    }

private:
    std::shared_ptr<const SatinColumn> satin_;
};

// The guide satin read with the stroke's rail choices. They are written onto a copy of the
// guide's node (in document coordinates, outside the document): the guide keeps its own
// settings, and a stitching run, also one in a preview worker, never edits a shared node.
std::shared_ptr<const SatinColumn> guide_with_rail_choices(const SatinColumn& guide, const Stroke& stroke) {
    host::Node copy = guide.apply_transform()->node;
    {
        SatinColumn writer(copy);
        writer.set_param("reverse_rails", stroke.reverse_rails());
        writer.set_param("swap_satin_rails", stroke.swap_rails());
    }
    return std::make_shared<SatinColumn>(copy);
}

}  // namespace

RippleStroke Stroke::ripple_stroke() const {
    RippleStroke r;
    for (const auto& line : unclipped_paths())
        if (line.size() >= 2) r.lines.push_back(line);
    r.closed = is_closed_unclipped();
    r.manual_pattern_placement = manual_pattern_placement();
    if (r.manual_pattern_placement && !parse_path().empty())
        r.manual_outline = strip_control_points(parse_path().front());

    if (r.lines.size() > 1) {
        // The stroke's own two rails: a satin on the stroke's node.
        r.satin = std::make_shared<SatinRippleSource>(std::make_shared<SatinColumn>(node));
    } else if (const auto& guide = get_guide_line(true)) {
        if (const auto* satin = std::get_if<std::shared_ptr<SatinColumn>>(&*guide)) {
            r.guide_satin = std::make_shared<SatinRippleSource>(guide_with_rail_choices(**satin, *this));
        } else {
            const Geometry& lines = std::get<Geometry>(*guide);
            if (!lines.is_empty()) r.guide_line = lines.geometry_n(0).coords();
        }
    }
    if (auto anchor = get_anchor_line(); anchor && !anchor->is_empty()) r.anchor_line = anchor->coords();
    r.target = get_ripple_target();
    if (const auto& clip = clip_shape()) r.clip_shape = &*clip;

    r.grid_size = grid_size();
    r.running_stitch_length = running_stitch_length();
    r.running_stitch_tolerance = running_stitch_tolerance();
    r.enable_random_stitch_length = enable_random_stitch_length();
    r.random_stitch_length_jitter = random_stitch_length_jitter();
    r.random_seed = random_seed();
    r.line_count = line_count();
    r.min_line_dist = min_line_dist();
    r.join_style = join_style();
    r.flip_copies = flip_copies();
    r.exponent = exponent();
    r.flip_exponent = flip_exponent();
    r.satin_guide_pattern_position = satin_guide_pattern_position();
    r.scale_start = scale_start();
    r.scale_end = scale_end();
    r.scale_axis = scale_axis();
    r.rotate_ripples = rotate_ripples();
    r.staggers = staggers();
    r.skip_start = skip_start();
    r.skip_end = skip_end();
    r.reverse = reverse();
    r.repeats = repeats();
    r.grid_first = grid_first();
    return r;
}

std::vector<StitchGroup> Stroke::ripple_stitch_groups() const {
    std::vector<std::vector<Stitch>> lists;
    try {
        lists = ripple_stitch(ripple_stroke());
    } catch (const RippleLimitError& e) {
        fatal(e.what());
    }
    const bool nothing = std::all_of(lists.begin(), lists.end(), [](const auto& l) { return l.empty(); });
    if (nothing) {
        // Nothing the user drew is left out unannounced: the stroke is named, the rest of the
        // design is still sewn.
        const auto label = node.label();
        const auto id = node.id();
        const std::string name = label && id ? *label + " (" + *id + ")"
                                 : label     ? *label
                                             : id.value_or(node.local_name());
        host::errormsg(name + ": " +
                       _("Ripple stitch: no ripple lines could be placed, so this stroke is not stitched. A ripple "
                         "needs a line of some length, and a satin guide line needs two rails."));
    }
    std::vector<StitchGroup> groups;
    groups.reserve(lists.size());
    const TagSet tags{"ripple_stitch"};
    for (auto& list : lists) {
        // Empty groups stay: each list is one group, jumps fall between them.
        StitchGroup group(thread_color(), std::move(list), std::nullopt, false, false, lock_stitches(),
                          force_lock_stitches(), tags);
        apply_bean_repeats(group);
        groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace korvanell
