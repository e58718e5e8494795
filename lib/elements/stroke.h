#pragma once

// A shape's outline sewn as a line: running stitch (optionally random and with bean
// repeats), zig-zag along the line, manual stitch through the path's nodes, or ripple
// stitch.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "lib/elements/capabilities.h"
#include "lib/elements/element.h"
#include "lib/stitches/ripple_stitch.h"

namespace korvanell {

// A stroke method this build does not sew; the label names the method.
class StrokeMethodNotAvailableError : public NotAvailableError {
    KORVANELL_VALIDATION_KIND(NotAvailableError)
};

class TooNarrowSatinWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};

// The stroke's own kind of this name; the fill has another with different texts.
class StrokeMultipleGuideLineWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};

class SatinColumn;

class Stroke : public EmbroideryElement {
public:
    using EmbroideryElement::EmbroideryElement;
    // A ripple's guide: a stroke guide line's lines, or a satin.
    using GuideLine = std::variant<Geometry, std::shared_ptr<SatinColumn>>;

    static constexpr std::string_view NAME = "Stroke";
    std::string_view name() const override { return NAME; }
    std::optional<std::string> element_name() const override;

    static std::vector<ParamDeclaration> get_params();
    std::vector<ParamDeclaration> params() const override { return get_params(); }
    // Running, zigzag and manual stitches take time in proportion to the path, as its key's
    // digest and the read of its stored stitches would; only ripples are worth storing.
    bool caches_stitches() const override { return method() == StrokeMethod::ripple_stitch; }

    // ---- parameters
    bool satin_column() const;
    // The stored method text (default "running_stitch"), and the method it names, parsed once.
    std::string stroke_method() const;
    StrokeMethod method() const;
    // The translated name of a method, as the parameter dialog shows it.
    static std::string method_name(StrokeMethod method);
    long long repeats() const;
    std::vector<int> bean_stitch_repeats() const;
    bool manual_pattern_placement() const;
    std::vector<double> running_stitch_length() const;
    double running_stitch_tolerance() const;
    bool enable_random_stitch_length() const;
    double random_stitch_length_jitter() const;
    std::optional<double> max_stitch_length() const;
    std::vector<double> zigzag_spacing() const;
    std::pair<double, double> pull_compensation() const;
    double zigzag_angle() const;
    long long line_count() const;
    std::optional<double> min_line_dist() const;
    std::string satin_guide_pattern_position() const;
    double staggers() const;
    long long skip_start() const;
    long long skip_end() const;
    bool flip_copies() const;
    double exponent() const;
    bool flip_exponent() const;
    bool reverse() const;
    std::string reverse_rails() const;
    bool swap_rails() const;
    double grid_size() const;
    bool grid_first() const;
    long long scale_axis() const;
    double scale_start() const;
    double scale_end() const;
    bool rotate_ripples() const;
    long long join_style() const;
    // The text, or the node's id (a node without one is given one first).
    std::string random_seed() const;
    // "Cut <n>" for a non-zero needle number.
    std::optional<std::string> cutwork_needle() const;

    // ---- geometry
    std::optional<ElementPaint> color() const override;
    // The thread colour of the groups: the stroke colour (black for a gradient or pattern
    // reference, or without a stroke), named after the cutwork needle when there is one.
    ThreadColor thread_color() const;
    PointLists paths() const override;
    PointLists unclipped_paths() const;
    // Computed once; valid while the element lives.
    const Geometry& as_multi_line_string(bool clipped = true) const;
    Geometry shape() const override;
    Geometry unclipped_shape() const;
    std::optional<Point> first_stitch() const override;
    bool is_closed_unclipped() const;
    bool is_closed_clipped() const;
    // The ripple's guide from the guide-line markers of the node's group: the first satin guide
    // line, else the first stroke guide line (as a satin when forced and it has several lines).
    // Computed once per argument.
    const std::optional<GuideLine>& get_guide_line(bool force_satin = false) const;
    Point get_ripple_target() const;
    // What ripple stitch reads of this stroke.
    RippleStroke ripple_stroke() const;

    // ---- stitching
    std::vector<StitchGroup> to_stitch_groups(const StitchGroup* last_stitch_group,
                                              const EmbroideryElement* next_element) override;
    // About how many stitches the stroke lays (no number for a path that has none); 0 for a
    // ripple, which bounds its own.
    double stitch_estimate() const;
    std::vector<ValidationErrorPtr> validation_errors() const override;
    std::vector<ValidationMessagePtr> validation_warnings() const override;
    json get_cache_key_data(const std::optional<Stitch>& previous_stitch,
                            const EmbroideryElement* next_element) const override;

    // Splits every segment longer than max_length into equal parts.
    static std::vector<Point> split_long_segments(const std::vector<Point>& points, double max_length);

private:
    StitchGroup running_stitch_group(const std::vector<Point>& path) const;
    StitchGroup zigzag_stitch_group(const std::vector<Point>& path) const;
    StitchGroup manual_stitch_group(const std::vector<Point>& path) const;
    std::vector<StitchGroup> ripple_stitch_groups() const;
    void apply_bean_repeats(StitchGroup& group) const;
    Point representative_point() const;

    Lazy<StrokeMethod> method_;
    Lazy<PointLists> paths_;
    Lazy<PointLists> unclipped_paths_;
    Lazy<Geometry> clipped_lines_;
    Lazy<Geometry> unclipped_lines_;
    Lazy<std::optional<GuideLine>> guide_lines_[2];
    // Every key of a stroke (alone, before the next element) carries the same data.
    Lazy<json> cache_key_data_;
};

}  // namespace korvanell
