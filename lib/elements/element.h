#pragma once

// The embroidery element: one SVG node read as something to stitch.
//
// The base class reads the node's parameters (attributes of the korvanell namespace),
// style, colours and geometry, declares the parameters every kind offers (minimum
// lengths, lock stitches, trim and stop), and runs the one pipeline through which every
// kind produces stitch groups: disk cache, validation, the kind's `to_stitch_groups`,
// pattern markers, trim/stop flags and minimum lengths.
//
// The base class also finds the marked shapes beside its node (the marker finder below) and
// reads them as a plain element reads them: their fills, their strokes' lines, and a marked
// satin's rails and rungs, so that no kind built on it is needed to stitch or key it.
//
// An element is a snapshot: readings are kept for the object's life, so a parameter read
// once keeps its first value even after set_param. Code that changes a node and wants the
// new values builds a new element.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/document.h"
#include "host/style.h"
#include "host/superpath.h"
#include "lib/commands.h"
#include "lib/elements/capabilities.h"
#include "lib/elements/validation.h"
#include "lib/stitch_plan/lock_stitch.h"
#include "lib/stitch_plan/stitch_group.h"
#include "lib/svg/tags.h"
#include "lib/threads/color.h"
#include "lib/utils/cache.h"
#include "lib/utils/dotdict.h"
#include "lib/utils/geometry.h"
#include "lib/utils/param.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

class KorvanellMetadata;

// One choice of a choice parameter: a plain label (dropdown; the stored value is its
// index), an option record or a lock-stitch definition (combo; the stored value is the id).
using ParamChoice = std::variant<std::string, ParamOption, LockDefinitionPtr>;

// The declaration of one user parameter, shared by all elements of a kind. The parameter
// dialog writes `values` into the shared record.
struct Param {
    using json = nlohmann::ordered_json;

    std::string name;
    std::string description;
    std::optional<std::string> unit;
    // Never empty: an empty list becomes a list of one empty text.
    std::vector<json> values{json("")};
    std::optional<std::string> type;
    std::optional<std::string> group;
    bool inverse = false;
    std::vector<ParamChoice> options;
    // What the dialog shows and the cache key records for a missing attribute; null when
    // there is none. May differ from the fallback that stitching uses.
    json default_value = nullptr;
    std::optional<std::string> tooltip;
    int sort_index = 0;
    std::optional<std::vector<std::pair<std::string, std::string>>> select_items;
    std::optional<std::vector<std::string>> enables;

    // "Param({'name': ..., ...})" with the fields in declaration order.
    std::string to_string() const;
};

using ParamPtr = std::shared_ptr<Param>;

// A parameter record with the reading property it belongs to; kinds list these.
struct ParamDeclaration {
    std::string property;
    ParamPtr param;
};

// Appends one parameter record to a kind's table. `methods` lists the kind's method letters
// under which the dialog shows the parameter; `shown_for` turns them into its select items.
using ParamSelect = std::vector<std::pair<std::string, std::string>>;
Param& add_param(std::vector<ParamDeclaration>& table, ParamSelect (*shown_for)(std::string_view), std::string property,
                 std::string name, std::string description, std::optional<std::string> type, Param::json default_value,
                 int sort_index, std::string_view methods, std::optional<std::string> unit = std::nullopt,
                 std::optional<std::string> tooltip = std::nullopt);

// An element set up to sew beyond anything a machine can: a numeric parameter far out of range
// (a length far larger than any hoop, a count or percentage far beyond any design), or more
// stitches than one element of a design can hold. The element is not stitched; the text says
// what is beyond and what it may be.
class SewingLimitError : public ValidationError {
public:
    SewingLimitError(const Point& position, std::string name, std::string text);
    std::optional<std::string> name() const override { return name_; }
    std::optional<std::string> description() const override { return text_; }

private:
    std::string name_;
    std::string text_;
};

// A fill or stroke as the element reads it: a colour, or a reference to a gradient or
// pattern that the element passes on unchanged.
struct ElementPaint {
    std::optional<host::Color> color;
    host::Node reference;  // the referenced element when this is no colour

    bool is_color() const { return color.has_value(); }
    // The thread colour: the colour itself, black for a reference.
    ThreadColor thread_color() const;
};

class EmbroideryElement {
public:
    using json = nlohmann::ordered_json;
    using PointLists = std::vector<std::vector<Point>>;

    explicit EmbroideryElement(host::Node node);
    virtual ~EmbroideryElement() = default;
    EmbroideryElement(const EmbroideryElement&) = delete;
    EmbroideryElement& operator=(const EmbroideryElement&) = delete;

    host::Node node;

    // The class text of the kind ("Stroke", ...); empty on the base.
    virtual std::string_view name() const { return {}; }
    // The translated display name; absent on the base.
    virtual std::optional<std::string> element_name() const { return std::nullopt; }
    std::optional<std::string> id() const { return node.id(); }

    // ---- parameter declarations
    // The records of every reading property of the kind, in ascending order of property
    // name (plain character order).
    static std::vector<ParamDeclaration> get_params();
    // The same for this element's kind.
    virtual std::vector<ParamDeclaration> params() const { return get_params(); }
    // Parameter name -> attribute text, or the record's default when the attribute is missing.
    json get_params_and_values() const;

    // ---- parameter reading. Names outside KORVANELL_ATTRIBS throw std::out_of_range.
    // The trimmed attribute text; absent when missing or blank.
    std::optional<std::string> get_param(std::string_view name) const;
    std::string get_param(std::string_view name, std::string_view fallback) const;
    // "yes", "y", "true", "t", "1" in any case read true, any other text false; a missing
    // text gives the fallback (absent without one).
    std::optional<bool> get_boolean_param(std::string_view name) const;
    bool get_boolean_param(std::string_view name, bool fallback) const;
    // Names ending in "_mm" are converted to px (the fallback too).
    std::optional<double> get_float_param(std::string_view name, std::optional<double> fallback = std::nullopt) const;
    // A whole decimal number ("2.5" is unreadable). Missing: the fallback truncated (times
    // PIXELS_PER_MM and truncated for "_mm" names, as is a parsed text); unreadable: the
    // fallback truncated, not converted.
    std::optional<long long> get_int_param(std::string_view name, std::optional<double> fallback = std::nullopt) const;
    // One value a gives (a, a); two or more give the first two; unreadable gives the fallback.
    std::pair<double, double> get_split_float_param(std::string_view name,
                                                    std::pair<double, double> fallback = {0, 0}) const;
    std::pair<double, double> get_split_mm_param_as_px(std::string_view name,
                                                       std::pair<double, double> fallback = {0, 0}) const;
    // Values separated by blanks; any unreadable entry gives the list of the fallback's
    // value. Whole numbers for the int variant (converted to px, not truncated, for "_mm").
    std::vector<double> get_multiple_int_param(std::string_view name, std::string_view fallback = "0") const;
    std::vector<double> get_multiple_float_param(std::string_view name, std::string_view fallback = "0") const;
    // The text as JSON; the fallback (or an empty object) when missing or invalid.
    DotDict get_json_param(std::string_view name, const json& fallback = json::object()) const;

    // ---- parameter writing (the node changes at once; this element keeps its readings)
    void set_param(std::string_view name, bool value);
    void set_param(std::string_view name, int value) { set_param(name, static_cast<long long>(value)); }
    void set_param(std::string_view name, long long value);
    void set_param(std::string_view name, double value);
    void set_param(std::string_view name, std::string_view value);
    void set_param(std::string_view name, const char* value) { set_param(name, std::string_view(value)); }
    void set_param(std::string_view name, const std::string& value) { set_param(name, std::string_view(value)); }
    void set_json_param(std::string_view name, const json& value);
    // Throws std::logic_error when the attribute is not set.
    void remove_param(std::string_view name);

    // ---- style, colour and document settings
    // A property of the cascaded style; "none"/"None" and unset give the fallback (absent).
    std::optional<std::string> get_style(std::string_view name) const;
    std::string get_style(std::string_view name, std::string_view fallback) const;
    const host::Style& style() const;
    // Absent for "none"; black when unreadable.
    std::optional<ElementPaint> fill_color() const;
    // Absent for none or when unreadable.
    std::optional<ElementPaint> stroke_color() const;
    double stroke_scale() const;
    double stroke_width() const;
    KorvanellMetadata get_korvanell_metadata() const;
    double satin_threshold() const;

    // ---- geometry
    // The node's own path (untransformed) as a cubic superpath.
    host::CubicSuperPath path() const;
    // Tells the element the polyline its path data was just written from, so that path() need
    // not read the text back: a drawing of hundreds of thousands of runs places a symbol by
    // each. The points must be those of a path `M p0 p1 ...` of exactly this data.
    void assume_drawn_polyline(std::vector<Point> points);
    // The polyline assume_drawn_polyline was given; empty when none.
    const std::vector<Point>& assumed_polyline() const { return assumed_polyline_; }
    bool is_closed_path() const;
    // The path in document px.
    const host::CubicSuperPath& parse_path() const;
    // The first point of the path (where messages about the whole shape point); (0, 0) for an
    // empty path.
    Point first_path_point() const;
    // The flattened transformed path, one point list per subpath. Kinds may redefine it.
    virtual PointLists paths() const;
    static PointLists flatten(const host::CubicSuperPath& path);
    static std::vector<Point> strip_control_points(const host::CspSubpath& subpath);
    const std::optional<Geometry>& clip_shape() const;
    // The stored text of `stroke_method`; "running_stitch" when there is none.
    std::string stroke_method_text() const;
    // The lines a stroke of `method` is sewn along, in document px, one point list per subpath:
    // for a manual stitch the path's nodes, cut by the clip; otherwise the flattened path, cut
    // by the clip when `clipped`, where a single point becomes a line of 1 px.
    PointLists stroke_paths(StrokeMethod method, bool clipped) const;
    // The shape read as a satin, in document px: its subpaths of two or more points; when there
    // is only one, the outline of its stroke as two rails followed by rungs at its nodes.
    PointLists satin_subpaths() const;

    // ---- commands and marker lines
    const std::vector<Command>& commands() const;
    std::vector<Command> get_commands(std::string_view command) const;
    bool has_command(std::string_view command) const;
    std::optional<Command> get_command(std::string_view command) const;
    // The guide-line marker strokes of the node's group: the first one, or all with `multiple`.
    std::optional<Geometry> get_guide_line() const;
    std::vector<Geometry> get_guide_lines() const;
    // The first anchor-line marker stroke: its first line, or the whole multi-line with `subpaths`.
    std::optional<Geometry> get_anchor_line(bool subpaths = false) const;

    // ---- the common parameters
    std::optional<double> min_stitch_length() const;
    std::optional<double> min_jump_stitch_length() const;
    long long ties() const;
    bool force_lock_stitches() const;
    std::string lock_start() const;
    std::string lock_custom_start() const;
    double lock_start_scale_mm() const;
    double lock_start_scale_percent() const;
    std::string lock_end() const;
    std::string lock_custom_end() const;
    double lock_end_scale_mm() const;
    double lock_end_scale_percent() const;
    bool trim_after() const;
    bool stop_after() const;
    bool ignore_object() const;
    // (tie-in, tie-off) as `ties` and `force_lock_stitches` choose.
    LockStitchPair lock_stitches() const;

    // ---- the contract of a kind
    virtual Geometry shape() const;
    virtual std::optional<Point> first_stitch() const;
    virtual std::optional<ElementPaint> color() const;
    virtual std::vector<StitchGroup> to_stitch_groups(const StitchGroup* last_stitch_group,
                                                      const EmbroideryElement* next_element);
    virtual bool uses_previous_stitch() const { return false; }
    virtual bool uses_next_element() const { return false; }
    // False for kinds whose stitches cost less to compute than the disk cache costs to key
    // and read: they are always stitched afresh.
    virtual bool caches_stitches() const { return true; }
    virtual std::vector<ValidationErrorPtr> validation_errors() const { return {}; }
    virtual std::vector<ValidationMessagePtr> validation_warnings() const { return {}; }
    virtual json get_cache_key_data(const std::optional<Stitch>& previous_stitch,
                                    const EmbroideryElement* next_element) const;

    // Where this element should end to lead into the next one (kinds that use it). The answer
    // for the last next element asked about is kept while the document stays as it was. With
    // `apart`, also whether that is the point nearest to the next element's shape and the
    // shapes do not meet.
    std::optional<Point> next_stitch(const EmbroideryElement* next_element, bool* apart = nullptr) const;

    // ---- the pipeline
    std::string get_cache_key(const std::optional<Stitch>& previous_stitch,
                              const EmbroideryElement* next_element) const;
    // The finished stitch groups (see the file comment). Failures other than
    // KorvanellException, exit requests and thread stops become a KorvanellException that
    // carries the error report.
    std::vector<StitchGroup> embroider(const StitchGroup* last_stitch_group, const EmbroideryElement* next_element);
    // The same, with `sewn` holding what to_stitch_groups gives here when it was worked out
    // already (see sew_ahead); it stands in for that call when the stitch cache has nothing.
    std::vector<StitchGroup> embroider(const StitchGroup* last_stitch_group, const EmbroideryElement* next_element,
                                       std::optional<std::vector<StitchGroup>> sewn);
    // What to_stitch_groups gives after a group that ends at `start` (none: after no group),
    // for another thread to work out ahead of the loop that embroiders the elements in order;
    // `end` is what next_stitch(next_element) gave. Nothing when the element is not valid or
    // the sewing fails: it is then sewn in order, where its failure shows. Writes no message
    // and leaves the stitch cache alone.
    std::optional<std::vector<StitchGroup>> sew_ahead(std::optional<Point> start, const EmbroideryElement* next_element,
                                                      std::optional<Point> end);
    // Throws KorvanellException "<label> (<id>): message" (+ the troubleshooting hint).
    [[noreturn]] void fatal(const std::string& message, bool point_to_troubleshoot = false) const;
    // True when the element has no validation error. The first error stops the run through
    // fatal with its description; when that error is a NotAvailableError, its text (after
    // the label, when there is one) goes to the error stream the same way instead, and the
    // answer is false: the pipeline then gives no stitches for the element and the rest
    // of the design is still sewn.
    bool validate() const;
    bool is_valid() const { return validation_errors().empty(); }

protected:
    // The common declarations, for kinds that list their own beside them.
    static const std::vector<ParamDeclaration>& common_params();
    // The gradient part of the cache key; an empty object unless the kind sews a gradient.
    virtual json gradient_cache_key_data() const;
    // Joins declaration lists and sorts them by property name.
    static std::vector<ParamDeclaration> sorted_params(std::vector<ParamDeclaration> declarations);
    // "<label> (<id>): message" (+ the troubleshooting hint), as fatal and validate write it.
    std::string message_text(const std::string& message, bool point_to_troubleshoot) const;
    // A SewingLimitError at `where` for the first numeric parameter of the kind (params())
    // whose value lies beyond its bound: a length (a name ending in "_mm") beyond a metre
    // either way, any other number but an angle or a whole count beyond 10 000. Empty when
    // every one is within.
    // Kinds put it first among their validation errors, so that nothing is worked out with
    // such a value.
    std::vector<ValidationErrorPtr> parameter_range_errors(const std::function<Point()>& where) const;

private:
    std::vector<StitchGroup> embroider_unwrapped(const StitchGroup* last_stitch_group,
                                                 const EmbroideryElement* next_element,
                                                 std::optional<std::vector<StitchGroup>> sewn);
    std::optional<std::string> raw_param(std::string_view name) const;
    void update_params_cache_key(CacheKeyGenerator& g) const;
    // True when a parameter of the key reads other than its kind's default.
    bool has_param_values() const;
    // The digest of the key's parts that depend on the element alone (kind, parameters,
    // path, clip, style, gradient), kept while the document stays as it was.
    CacheKeyState key_prefix() const;
    std::string compute_cache_key(const std::optional<Stitch>& previous_stitch, const EmbroideryElement* next_element,
                                  const std::optional<std::string>& next_key) const;

    // The parameters read so far, and where each stands by its position in the attribute
    // table (0: not read yet): an element reads a few dozen, each many times over.
    struct ParamMemo {
        std::uint16_t index;
        std::optional<std::string> text;
    };
    const ParamMemo* remembered_param(std::size_t index) const;
    mutable std::mutex param_mutex_;
    mutable std::vector<ParamMemo> params_;
    mutable std::array<std::uint8_t, KORVANELL_ATTRIB_LIST.size()> param_slots_{};
    static_assert(KORVANELL_ATTRIB_LIST.size() < 256);
    Lazy<std::shared_ptr<const host::Style>> style_;
    Lazy<host::CubicSuperPath> parse_path_;
    std::vector<Point> assumed_polyline_;
    Lazy<std::optional<Geometry>> clip_shape_;
    Lazy<std::vector<Command>> commands_;
    // The marker parts of the cache key; each needs a scan of the node's siblings.
    Lazy<std::vector<std::string>> pattern_key_data_;
    Lazy<json> guide_line_key_data_;
    Lazy<json> anchor_line_key_data_;
    // Keys without a previous stitch, by the next element's key: the pipeline asks for
    // the same key several times (as an element's own, as the next element of the one
    // before, as the key it is also stored under). They hold while the document stays
    // as it was when they were computed (serial and change count).
    struct KeyMemo {
        std::uint64_t serial = 0;
        std::uint64_t changes = 0;
        std::vector<std::pair<std::optional<std::string>, std::string>> keys;
        std::shared_ptr<const CacheKeyState> prefix;
    };
    mutable std::mutex key_mutex_;
    mutable KeyMemo key_memo_;
    // next_stitch's last answer: the sewing ahead asks for it before the element is sewn, and
    // the element's own sewing then reads it on another thread without touching the next
    // element's shape there. Under key_mutex_, for the same document state as key_memo_.
    struct NextStitchMemo {
        std::uint64_t serial = 0;
        std::uint64_t changes = 0;
        const EmbroideryElement* next = nullptr;
        std::optional<Point> point;
        bool apart = false;
    };
    mutable std::optional<NextStitchMemo> next_stitch_memo_;
};

using ElementPtr = std::shared_ptr<EmbroideryElement>;
class ColorBlock;

// ---- the marker finder: the marked shapes beside a node (lib/elements/utils/marker_shapes.h)
// read as elements.

struct MarkerStrokeData {
    host::Node marker_element;
    std::vector<long long> pattern_interval;  // never empty
    long long pattern_offset = 0;
};

// The marked siblings of a node, in document order.
struct MarkerElements {
    std::vector<Geometry> fill;    // multi-polygons of marked shapes with a fill
    std::vector<Geometry> stroke;  // multi-lines of marked strokes that are no satin
    // Marked strokes whose satin_column parameter is true; callers read them as satins.
    std::vector<host::Node> satin;
    std::vector<MarkerStrokeData> stroke_data;  // one per entry of `stroke`
};

MarkerElements get_marker_elements(const host::Node& node, std::string_view marker, bool get_fills = true,
                                   bool get_strokes = true, bool get_satins = false);
// The collection as plain data for cache keys (geometries as well-known text, nodes as ids).
nlohmann::ordered_json get_marker_elements_cache_key_data(const host::Node& node, std::string_view marker);
// The well-known texts of the pattern fills, then of the pattern strokes.
std::vector<std::string> get_patterns_cache_key_data(const host::Node& node);
// What get_marker_elements_cache_key_data gives where there is no marker element.
const nlohmann::ordered_json& empty_marker_elements_cache_key_data();

// Applies the node's pattern siblings to finished groups (apply_fill_pattern, apply_stroke_pattern).
void apply_patterns(std::vector<StitchGroup>& groups, const host::Node& node);

// Stitch groups as bytes for the disk cache, and back. A record that does not decode
// (damaged, truncated, another version) gives nullopt.
std::string serialize_stitch_groups(const std::vector<StitchGroup>& groups);
// The same bytes appended to `out`.
void append_stitch_groups(std::string& out, const std::vector<StitchGroup>& groups);
std::optional<std::vector<StitchGroup>> deserialize_stitch_groups(std::string_view bytes);
// The colour blocks of a plan with only what a file is written from: the colours, the
// positions and the stitch commands (jump, trim, stop, colour change), appended to `out`.
void append_color_blocks(std::string& out, const std::vector<ColorBlock>& blocks);
std::optional<std::vector<ColorBlock>> deserialize_color_blocks(std::string_view bytes);

}  // namespace korvanell
