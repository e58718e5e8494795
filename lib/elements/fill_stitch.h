#pragma once

// The filled area of a shape, sewn as rows of stitches. The element reads its shape as
// one polygon whose shell is the largest subpath (the others are holes, wherever they
// lie), repairs and clips it, and sews it part by part: underlay passes first, then the
// top fill of the chosen method, each part starting where the previous one ended.

#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/gradient.h"
#include "lib/elements/capabilities.h"
#include "lib/elements/element.h"
#include "lib/workers.h"

namespace korvanell {

struct FillCommon;
struct TatamiFillParams;
class TatamiPreparation;
class Tree;
struct ContourFillParams;

class InvalidShapeError : public ValidationError {
    KORVANELL_VALIDATION_KIND(ValidationError)
};
// A repeat count whose doubling passes would not fit in memory.
class TooManyRepeatsError : public ValidationError {
    KORVANELL_VALIDATION_KIND(ValidationError)
};
// A fill method this build does not sew; the label names the method.
class FillMethodNotAvailableError : public NotAvailableError {
    KORVANELL_VALIDATION_KIND(NotAvailableError)
};
class UnconnectedWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};
class BorderCrossWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};
class SmallShapeWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};
class ExpandWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};
class UnderlayInsetWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};
class MissingGuideLineWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};
class DisjointGuideLineWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};
class MultipleGuideLineWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};
class NoGradientWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};
class StrokeAndFillWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};
class NoTartanStripeWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};
class DefaultTartanStripeWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};
class CrossPatternCoverageWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};

// The reason and location of a planar-geometry validity explanation ("reason[x y]").
struct InvalidLocation {
    std::string reason;
    std::optional<Point> position;
};
InvalidLocation parse_invalid_reason(const std::string& explanation);

class FillStitch : public EmbroideryElement {
public:
    using EmbroideryElement::EmbroideryElement;

    static constexpr std::string_view NAME = "FillStitch";
    std::string_view name() const override { return NAME; }
    std::optional<std::string> element_name() const override;

    static const std::vector<ParamOption>& fill_methods();
    static const std::vector<ParamOption>& stitch_position_options();
    static const std::vector<ParamOption>& cross_stitch_options();
    // The translated name of a method, as the parameter dialog shows it.
    static std::string method_name(FillMethod method);

    static std::vector<ParamDeclaration> get_params();
    std::vector<ParamDeclaration> params() const override { return get_params(); }

    // ---- parameters (px, radians unless stated)
    bool fill() const;
    // The stored method text (default "tatami_fill"), and the method it names, parsed once.
    std::string fill_method() const;
    FillMethod method() const;
    long long guided_fill_strategy() const;
    long long contour_strategy() const;
    long long join_style() const;
    bool avoid_self_crossing() const;
    bool clockwise() const;
    std::string meander_pattern() const;
    double meander_angle() const;
    std::pair<double, double> meander_scale() const;
    bool clip() const;
    double smoothness() const;
    double expand() const;
    long long gap_fill_rows() const;
    double angle() const;
    std::optional<double> guided_fill_angle() const;
    double tartan_angle() const;  // degrees
    double max_stitch_length() const;
    double row_spacing() const;
    std::optional<double> end_row_spacing() const;
    std::string stitch_position_method() const;
    double staggers() const;
    std::pair<double, double> pull_compensation_px() const;
    std::pair<double, double> pull_compensation_percent() const;
    bool skip_last() const;
    bool flip() const;
    bool reverse() const;
    bool stop_at_ending_point() const;
    bool underpath() const;
    double running_stitch_length() const;
    double running_stitch_tolerance() const;
    bool enable_random_stitch_length() const;
    double random_stitch_length_jitter() const;  // a fraction
    long long repeats() const;
    std::vector<int> bean_stitch_repeats() const;
    double zigzag_spacing() const;
    double zigzag_width() const;
    long long rows_per_thread() const;
    double herringbone_width() const;
    bool fill_underlay() const;
    std::vector<double> fill_underlay_angle() const;
    double fill_underlay_row_spacing() const;
    double fill_underlay_max_stitch_length() const;
    double fill_underlay_inset() const;
    bool fill_underlay_skip_last() const;
    bool underlay_underpath() const;
    std::string random_seed() const;
    std::string cross_stitch_method() const;
    long long cross_thread_count() const;
    std::pair<double, double> pattern_size() const;
    bool canvas_grid_origin() const;
    std::pair<double, double> cross_offset() const;
    double cross_rotation() const;  // degrees
    long long fill_coverage() const;
    double max_cross_stitch_length() const;

    // ---- geometry
    // Flattened subpaths, largest enclosed area first; tiny subpaths become 1 px triangles.
    PointLists paths() const override;
    const Geometry& original_shape() const;
    Geometry shape() const override;  // a copy of `cached_shape()`
    // The shape to fill (clipped, repaired, as polygons), computed once.
    const Geometry& cached_shape() const;
    // Whether cached_shape is valid, checked once: validation and every row set of the fill ask.
    bool cached_shape_valid() const;
    // Starts working out cached_shape on a worker. The document is read here, on the calling
    // thread, so that nothing but the engine's repair and rounding of the outline (most of a
    // small fill's time when the outline crosses itself) runs beside; cached_shape then waits
    // for it. Nothing happens when it is already known or under way, or when reading fails:
    // the failure then shows where the shape is needed.
    void prepare_shape() const;

    // A shape under way on a worker, with copies of the outline and clip it is worked out from.
    struct PreparedShape {
        Geometry original;
        std::optional<Geometry> clip;
        Beside<Geometry> shape;
    };
    // Hands over the shape that prepare_shape started and not yet delivered, if any.
    std::optional<PreparedShape> take_prepared_shape() const;
    // Takes a shape that another element started (a clone's earlier copy of this one) as this
    // element's own, but only when its outline and clip equal this element's exactly.
    void adopt_prepared_shape(PreparedShape prepared) const;
    std::optional<ElementPaint> color() const override;
    ThreadColor thread_color() const;
    std::optional<host::LinearGradient> gradient() const;

    static Geometry shrink_or_grow_shape(const GeometryView& shape, double amount, bool validate = false);
    Geometry underlay_shape(const GeometryView& shape) const;
    Geometry fill_shape(const GeometryView& shape) const;

    // ---- stitching
    // The parameters every fill method reads alike, read once per stitching.
    FillCommon fill_common() const;
    std::optional<Point> first_stitch() const override;
    // Where the stitches of this fill end when they start at `start` (none: with nothing before)
    // and are led to `end`, as far as the shape tells without sewing: on the outline of the
    // piece sewn last, nearest `end`. Nothing for a method that ends otherwise. A forecast, for
    // sewing the next element ahead: what is sewn from it is checked against the stitches.
    std::optional<Point> foreseen_end(std::optional<Point> start, Point end) const;
    // Whether sewing this fill is worth handing to a worker (see worth_a_worker).
    bool worth_a_worker() const;

    bool uses_previous_stitch() const override;
    bool uses_next_element() const override;
    std::optional<Point> get_starting_point(const StitchGroup* previous_stitch_group) const;
    std::optional<Point> get_ending_point(std::optional<Point> next_stitch) const;
    std::vector<StitchGroup> to_stitch_groups(const StitchGroup* last_stitch_group,
                                              const EmbroideryElement* next_element) override;
    // Throws FillTooDense, before anything is laid, for a row fill or underlay far too dense
    // for the shape.
    void check_row_density(FillMethod chosen, const GeometryView& shape, const FillCommon& common) const;
    // One tatami pass per underlay angle; returns the groups and where the last one ended.
    // `valid`, when given, is whether `polygon` is valid.
    std::pair<std::vector<StitchGroup>, std::optional<Point>> do_underlay(
        const GeometryView& polygon, std::optional<Point> start, std::optional<bool> valid = std::nullopt) const;
    // The top fill of one polygon by each method, on `common` (the element's fill_common).
    // With `prepared`, the fill's start-free share comes from there (see prepare_tatami_fill).
    std::vector<StitchGroup> do_tatami_fill(const FillCommon& common, const GeometryView& polygon,
                                            std::optional<Point> start, std::optional<Point> end,
                                            Beside<TatamiPreparation>* prepared = nullptr) const;
    // The top tatami pass's parameters, without its end points.
    TatamiFillParams tatami_fill_params(const FillCommon& common) const;
    std::vector<StitchGroup> do_legacy_fill(const FillCommon& common, const GeometryView& polygon) const;
    // With `prepared`, the tree of rings comes from there (see prepare_contour_tree).
    std::vector<StitchGroup> do_contour_fill(const FillCommon& common, const GeometryView& polygon,
                                             std::optional<Point> start, Beside<Tree>* prepared = nullptr) const;
    ContourFillParams contour_fill_params(const FillCommon& common) const;
    std::vector<StitchGroup> do_circular_fill(const FillCommon& common, const GeometryView& polygon,
                                              std::optional<Point> start, std::optional<Point> end) const;
    // `original` is the part before `expand`, which clipping keeps to; `index` the polygon's
    // position among the polygons that part grew into.
    std::vector<StitchGroup> do_meander_fill(const FillCommon& common, const GeometryView& polygon,
                                             const GeometryView& original, std::size_t index,
                                             std::optional<Point> start, std::optional<Point> end) const;
    std::vector<StitchGroup> do_linear_gradient_fill(const FillCommon& common, const GeometryView& polygon,
                                                     std::optional<Point> start, std::optional<Point> end) const;
    std::vector<StitchGroup> do_tartan_fill(const FillCommon& common, const GeometryView& polygon,
                                            std::optional<Point> start, std::optional<Point> end) const;
    // Groups of one colour together, colours in order of first appearance (a stable sort).
    static void color_sort(std::vector<StitchGroup>& groups);
    std::vector<StitchGroup> do_guided_fill(const FillCommon& common, const GeometryView& polygon,
                                            std::optional<Point> start, std::optional<Point> end) const;
    // The polygons that cross stitch sews, nearest the start first (else left to right); the
    // views point into `whole`.
    struct CrossStitchParts {
        Geometry whole;
        std::vector<GeometryView> parts;
    };
    CrossStitchParts _prepare_cross_stitch_shape(std::optional<Point> start) const;
    std::vector<StitchGroup> do_cross_stitch(const StitchGroup* previous_stitch_group, std::optional<Point> start,
                                             std::optional<Point> end) const;

    // ---- validation
    std::vector<ValidationErrorPtr> validation_errors() const override;
    std::vector<ValidationMessagePtr> validation_warnings() const override;
    json get_cache_key_data(const std::optional<Stitch>& previous_stitch,
                            const EmbroideryElement* next_element) const override;

    // Doubling passes beyond this would exhaust memory.
    static constexpr long long MAX_DOUBLING_REPEATS = 16;
    static constexpr long long MAX_GAP_FILL_ROWS = 100;

protected:
    json gradient_cache_key_data() const override;

private:
    Point point_inside_shape() const;
    // The pieces of `whole` in the order they are sewn from `start`: nearest first.
    static std::vector<GeometryView> parts_in_order(const Geometry& whole, std::optional<Point> start);

    std::vector<ValidationErrorPtr> find_validation_errors() const;

    Lazy<FillMethod> method_;
    Lazy<PointLists> paths_;
    Lazy<Geometry> original_shape_;
    Lazy<Geometry> shape_;
    Lazy<bool> shape_valid_;
    Lazy<std::vector<double>> fill_underlay_angle_;
    Lazy<std::vector<ValidationErrorPtr>> validation_errors_;

    mutable std::mutex prepared_mutex_;
    mutable bool prepare_started_ = false;
    mutable std::optional<PreparedShape> prepared_;  // works on copies, so it may outlive nothing it reads
    mutable std::optional<bool> outline_valid_;      // of a small unclipped outline, when prepare_shape checked it
};

// Starts the shapes of the fills among list[from, to) on the workers (see prepare_shape), so
// that they are ready when the stitching reaches them.
template <class ElementPtr>
void prepare_fill_shapes(const std::vector<ElementPtr>& list, std::size_t from, std::size_t to) {
    // Lists of other element kinds (a command's own, a test's) have no fills to start.
    if constexpr (std::is_polymorphic_v<std::remove_cvref_t<decltype(*list[0])>>) {
        for (std::size_t j = from; j < to && j < list.size(); ++j)
            if (const auto* fill = dynamic_cast<const FillStitch*>(&*list[j])) fill->prepare_shape();
    }
}

// How far ahead of the element being stitched prepare_fill_shapes looks.
std::size_t fill_shapes_ahead();

}  // namespace korvanell
