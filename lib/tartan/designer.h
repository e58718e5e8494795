#pragma once

// What the tartan designer does without its windows: the settings record with the designer's
// defaults, the outlines a selection leads to, the stripe rows the Customize page shows, the
// marking of narrow stripes, the output switch and the element parameters the Embroidery page
// writes on the outlines. The window classes (lib/gui/tartan/) only mirror these.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/color.h"
#include "host/document.h"
#include "lib/tartan/palette.h"
#include "lib/tartan/utils.h"

namespace korvanell::tartan {

// The two outputs of the designer.
inline constexpr std::string_view OUTPUT_EMBROIDERY = "embroidery";
inline constexpr std::string_view OUTPUT_SVG = "svg";

// Where the tartan fill is documented; the designer's message window and help page link to it.
inline constexpr std::string_view TARTAN_DOCUMENTATION_URL = "https://korvanell.github.io/docs/stitches/tartan-fill/";

// The fourteen keys of the record in their order, with the designer's defaults.
Settings designer_defaults();

// The record of a designer opened on `first_outline`: the defaults, with the object stored in
// its `korvanell:tartan` laid over them key by key (keys the defaults lack are kept, after
// them). A missing attribute or a text that is no JSON object gives the defaults.
Settings load_settings(const host::Node& first_outline);
// The same for a preset: its keys over the defaults, so that a preset written before a key
// existed still fills every field.
Settings settings_from_preset(const Settings& preset);

// The record as the one line of JSON that `korvanell:tartan` holds, written on every outline.
void save_settings(const std::vector<host::Node>& outlines, const Settings& settings);

// A group whose id marks it as the designer's drawing of a tartan.
bool is_tartan_group(const host::Node& node);

// The outline that `node` leads to (itself, its tartan group's outline, or the outline of the
// tartan group around it), or null when that is no shape with a fill.
host::Node get_outline(const host::Node& node);

// The outlines of the selected objects in selection order, each once: groups that are no
// tartan groups (layers among them) are searched through, every other object leads to its
// outline.
std::vector<host::Node> get_tartan_nodes(const std::vector<host::Node>& selection);

// The output switch on the outlines: "svg" removes their fill method; any other output gives
// them the fill method "tartan_fill" and shows them.
void apply_output_method(const std::vector<host::Node>& outlines, std::string_view output);

// One element parameter written as text on every outline.
void write_element_param(const std::vector<host::Node>& outlines, std::string_view attribute, std::string_view text);

// The Embroidery page's element fields as the first outline gives them.
struct ElementFields {
    double tartan_angle = -45;
    int rows_per_thread = 2;
    double row_spacing_mm = 0.25;
    double herringbone_width_mm = 0;
    bool fill_underlay = true;
    std::string bean_stitch_repeats = "0";
};
ElementFields read_element_fields(const host::Node& first_outline);

// The parameter texts the page writes: numbers in the system's decimal form ("3", "0.25",
// "-45.0" as the field gives them), the underlay box as "True" or "False".
std::string param_text(double value);
std::string param_text(int value);
inline std::string param_text(bool value) { return value ? "True" : "False"; }

// Whether a stripe width field is marked as too narrow to fill: its width scaled by `scale`
// percent is at or below the minimum stripe width.
bool stripe_width_marked(double width, double scale, double min_stripe_width);

// Whether the code page's thread unit applies to a code text: not for the system's own form
// (colours in parentheses, widths in millimetres), which a register threadcount text is not.
bool code_uses_thread_unit(std::string_view code);

// One stripe row as the Customize page shows it; a new row is sewn, black and 5 mm wide.
struct StripeColumnRow {
    int render = STRIPE_SEWN;
    host::Color color{0, 0, 0};
    // The colour the row showed before the picker's last change.
    host::Color label{0, 0, 0};
    double width = 5;
};

// The stripe rows of the Customize page: the warp column (0) and the weft column (1).
class StripeColumns {
public:
    using Row = StripeColumnRow;

    std::vector<Row>& column(int index) { return columns_[index == 0 ? 0 : 1]; }
    const std::vector<Row>& column(int index) const { return columns_[index == 0 ? 0 : 1]; }

    // Both columns rebuilt from the model's stripes (the weft from the warp when they are
    // equal); a colour text that cannot be read shows black.
    void set_from(const Palette& palette);
    // A row at the end of a column; the default row is sewn, black and 5 mm wide.
    void add(int column, Row row = {});
    // The row takes the place of the one above it; the first row stays.
    void move_up(int column, std::size_t index);
    void remove(int column, std::size_t index);
    // The row's picker shows `color`. With `link`, every row of both columns that showed the
    // row's previous colour takes the new one too.
    void change_color(int column, std::size_t index, host::Color color, bool link);

    // The rows as the sett model reads them: the warp, and the weft too when they differ.
    std::vector<std::vector<StripeRow>> sizers(bool equal_warp_weft) const;

private:
    std::array<std::vector<Row>, 2> columns_;
};

}  // namespace korvanell::tartan
