#pragma once

// A satin column: a band of thread laid across a shape drawn as two rails (the long edges of
// the band) and optional rungs (short lines across the rails that set the stitch direction),
// or as one stroke whose width is the band's width.
//
// This file holds the kind's parameters, its geometry (rails, rungs, sections and the needle
// pairs that all satin stitching rests on) and the editing operations that make new satins
// from it; the stitches themselves are sewn in satin_stitching. Like every element, a satin
// is a snapshot of its node: the geometry is computed once, when first asked for, and kept.

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "lib/elements/element.h"

namespace korvanell {

class SatinColumn;

// A satin that yields no stitches: its drawing is neither one stroke nor two rails with rungs.
class NotStitchableError : public ValidationError {
    KORVANELL_VALIDATION_KIND(ValidationError)
};

class ClosedPathWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};

class DanglingRungWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};

class NoRungWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};

class TooManyIntersectionsWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};

class StrokeSatinWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};

class NarrowSatinWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};

class TwoRungsWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};

class UnequalPointsWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};

// A needle pair: the point on rail 0 and the point on rail 1.
using PointPair = std::pair<Point, Point>;
// The part of both rails between two neighbouring rung positions.
using SatinSection = std::pair<std::vector<Point>, std::vector<Point>>;
// The geometry of a satin made by an editing operation: rail 0, rail 1, then the rungs.
using SatinPathList = std::vector<Geometry>;
// A place on a satin: a fraction (0..1) of the way along it, or a point near it.
using SplitPoint = std::variant<double, Point>;

// Turns raw rail points into needle points: pull compensation or insets, and, on request, the
// satin's random width and spacing. Made anew for every plotting, so the random draws repeat
// for equal arguments.
class SatinProcessor {
public:
    SatinProcessor(const SatinColumn& satin, std::pair<double, double> offset_px,
                   std::pair<double, double> offset_proportional, bool use_random);

    PointPair process_points(Point p0, Point p1);
    double get_stitch_spacing_multiple();

private:
    std::array<double, 8> draw();

    std::pair<double, double> offset_px_;
    std::pair<double, double> offset_proportional_;
    bool use_random_;
    std::string seed_;
    unsigned long long counter_ = 0;
    std::pair<double, double> width_increase_{0, 0};
    std::pair<double, double> width_decrease_{0, 0};
    double zigzag_spacing_ = 0;
};

class SatinColumn : public EmbroideryElement {
public:
    using EmbroideryElement::EmbroideryElement;
    using Pair = std::pair<double, double>;

    static constexpr std::string_view NAME = "SatinColumn";
    std::string_view name() const override { return NAME; }
    std::optional<std::string> element_name() const override;

    static std::vector<ParamDeclaration> get_params();
    std::vector<ParamDeclaration> params() const override { return get_params(); }

    // The option tables, in the order the dialog offers them.
    static std::vector<ParamOption> _satin_methods();
    static std::vector<ParamOption> _split_methods();
    static std::vector<ParamOption> _reverse_rails_options();

    // ---- parameters (what stitching reads; lengths in px)
    bool satin_column() const;
    std::string satin_method() const;
    std::vector<double> short_stitch_inset() const;
    double short_stitch_distance() const;
    double zigzag_spacing() const;
    Pair pull_compensation_percent() const;
    Pair pull_compensation_px() const;
    Pair push_compensation_px() const;
    std::string reverse_rails() const;
    bool swap_rails() const;
    double running_stitch_length() const;
    double running_stitch_tolerance() const;
    double running_stitch_position() const;
    bool start_at_nearest_point() const;
    bool end_at_nearest_point() const;
    Pair random_width_increase() const;
    Pair random_width_decrease() const;
    double random_zigzag_spacing() const;
    std::string split_method() const;
    std::optional<double> max_stitch_length_px() const;
    double random_split_jitter() const;
    bool random_split_phase() const;
    std::optional<double> min_random_split_length_px() const;
    double split_staggers() const;
    std::string random_seed() const;
    bool contour_underlay() const;
    double contour_underlay_stitch_length() const;
    double contour_underlay_stitch_tolerance() const;
    Pair contour_underlay_inset_px() const;
    Pair contour_underlay_inset_percent() const;
    bool center_walk_underlay() const;
    double center_walk_underlay_stitch_length() const;
    double center_walk_underlay_stitch_tolerance() const;
    long long center_walk_underlay_repeats() const;
    double center_walk_underlay_position() const;
    bool zigzag_underlay() const;
    double zigzag_underlay_spacing() const;
    Pair zigzag_underlay_inset_px() const;
    Pair zigzag_underlay_inset_percent() const;
    std::optional<double> zigzag_underlay_max_stitch_length() const;

    // ---- geometry (document px, computed once)
    // The subpaths of two or more points; a single stroke becomes its rails and rungs
    // (satin_subpaths, kept).
    const PointLists& filtered_subpaths() const;
    // The (at most two) indices of filtered_subpaths that are rails.
    const std::vector<std::size_t>& rail_indices() const;
    // The rails in subpath order, exchanged when swap_rails is on.
    const PointLists& rails() const;
    // The subpaths that are no rails, or the rungs made from the rails' nodes for a satin of
    // exactly two subpaths.
    const PointLists& rungs() const;
    PointLists _synthesize_rungs() const;
    // Whether to reverse rail 0 and rail 1 so that they run the same way.
    std::pair<bool, bool> _get_rails_to_reverse() const;
    // The rails snapped to a fine grid and reversed by the flags above; empty when a rail is
    // empty.
    const std::vector<Geometry>& line_string_rails() const;
    const std::vector<Geometry>& line_string_rungs() const;
    std::vector<Geometry> _get_compensated_line_string_rails(double start, double end) const;
    // The rails cut at the rungs, push-compensated.
    const std::vector<SatinSection>& flattened_sections() const;

    // The multi-line of the line-string rails.
    Geometry shape() const override;
    std::optional<Point> first_stitch() const override;
    std::optional<ElementPaint> color() const override;

    // Needle pairs from the start of the rails to their end, about `spacing` px apart, moved
    // outwards by the offsets (inwards where negative). Deterministic: equal arguments give
    // equal pairs, so the answer is kept per argument set.
    std::vector<PointPair> plot_points_on_rails(double spacing, Pair offset_px = {0, 0},
                                                Pair offset_proportional = {0, 0}, bool use_random = false) const;
    // The line through the middles of the pairs at zigzag_spacing.
    const Geometry& center_line() const;
    // A running stitch at `position` percent from rail 0 towards rail 1.
    std::vector<Point> _get_center_line_stitches(double position, std::optional<double> stitch_length = {}) const;
    const Geometry& offset_center_line() const;
    // The two needle-point rows of the top layer.
    const Geometry& compensated_shape() const;
    // The stitch pair nearest to a place on the satin; absent for a satin without pairs.
    std::optional<PointPair> find_cut_points(const SplitPoint& split_point) const;

    // Shortened by `start` px at its start and `end` px at its end; lengthened where negative.
    static Geometry _apply_push_comp(const GeometryView& line, double start, double end);
    static std::vector<Point> _apply_push_comp_on_point_list(const std::vector<Point>& points, double start,
                                                             double end);
    // The line lengthened by -value (value < 0) along its first (or last) segment.
    static Geometry _extend_line(const GeometryView& line, double value, bool at_end);

    // ---- editing: new satins on copies of the node, outside the document, without a
    // transform, holding document coordinates.
    // [part sewn first, part sewn second]; either may be null (absent).
    std::array<std::shared_ptr<SatinColumn>, 2> split(const SplitPoint& split_point,
                                                      const std::optional<PointPair>& cut_points = std::nullopt) const;
    std::shared_ptr<SatinColumn> reverse() const;
    std::shared_ptr<SatinColumn> flip() const;
    std::shared_ptr<SatinColumn> apply_transform() const;
    std::shared_ptr<SatinColumn> _coordinates_to_satin(const PointLists& point_lists) const;
    std::shared_ptr<SatinColumn> _path_list_to_satins(const std::optional<SatinPathList>& path_list) const;
    std::array<std::optional<SatinPathList>, 2> _cut_rails(const PointPair& cut_points) const;
    void _assign_rungs_to_split_rails(std::array<std::optional<SatinPathList>, 2>& split_rails) const;
    void _add_rungs_if_necessary(std::array<std::optional<SatinPathList>, 2>& path_lists) const;
    void _add_rung(SatinPathList& path_list, double position, bool normalized) const;
    static PointLists _get_filtered_rungs(const PointLists& rails, const PointLists& rungs);

    // ---- stitching: satin_stitching sews the satin, and defines to_stitch_groups and the
    // stitching kept without neighbours beside it
    std::vector<StitchGroup> to_stitch_groups(const StitchGroup* last_stitch_group,
                                              const EmbroideryElement* next_element) override;
    ThreadColor thread_color() const;
    std::optional<Point> start_point(const StitchGroup* last_stitch_group) const;
    std::optional<Point> end_point(std::optional<Point> next_stitch) const;
    std::optional<Point> _get_command_point(std::string_view command) const;
    bool uses_previous_stitch() const override;
    bool uses_next_element() const override;
    double min_stitch_len() const;
    double min_jump_stitch_len() const;
    // find_cut_points of a point, kept for the last point asked: one end point is looked up by
    // every layer of one stitching.
    std::optional<PointPair> cut_points_at(Point p) const;

    // ---- validation
    // About how many stitches the satin and its underlays lay (no number for rails that have
    // none).
    double stitch_estimate() const;
    std::vector<ValidationErrorPtr> validation_errors() const override;
    std::vector<ValidationMessagePtr> validation_warnings() const override;
    json get_cache_key_data(const std::optional<Stitch>& previous_stitch,
                            const EmbroideryElement* next_element) const override;

private:
    // The satin sewn without neighbours, kept: validation needs it, and so does the pipeline
    // whenever the neighbours change nothing.
    struct Neighbourless {
        std::optional<Point> start, end;
        std::vector<StitchGroup> groups;
    };
    const Neighbourless& neighbourless() const;

    std::vector<PointPair> compute_points_on_rails(double spacing, Pair offset_px, Pair offset_proportional,
                                                   bool use_random) const;

    Lazy<Pair> pull_compensation_percent_;
    Lazy<Pair> pull_compensation_px_;
    Lazy<Pair> push_compensation_px_;
    Lazy<Pair> random_width_increase_;
    Lazy<Pair> random_width_decrease_;
    Lazy<Pair> contour_underlay_inset_px_;
    Lazy<Pair> contour_underlay_inset_percent_;
    Lazy<Pair> zigzag_underlay_inset_percent_;
    Lazy<std::string> random_seed_;

    Lazy<PointLists> filtered_subpaths_;
    Lazy<std::vector<std::size_t>> rail_indices_;
    Lazy<PointLists> rails_;
    Lazy<PointLists> rungs_;
    Lazy<std::pair<bool, bool>> rails_to_reverse_;
    Lazy<std::vector<Geometry>> line_string_rails_;
    Lazy<std::vector<Geometry>> line_string_rungs_;
    Lazy<std::vector<SatinSection>> flattened_sections_;
    Lazy<Geometry> center_line_;
    Lazy<Geometry> offset_center_line_;
    Lazy<Geometry> compensated_shape_;
    Lazy<double> min_stitch_len_;
    Lazy<Neighbourless> neighbourless_;
    mutable std::mutex cut_mutex_;
    mutable std::optional<std::pair<Point, std::optional<PointPair>>> last_cut_;

    using PlotKey = std::tuple<double, double, double, double, double, bool>;
    mutable std::mutex plot_mutex_;
    mutable std::map<PlotKey, std::vector<PointPair>> plots_;
};

}  // namespace korvanell
