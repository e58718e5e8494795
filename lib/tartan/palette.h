#pragma once

// The sett of a tartan: the stripes of the warp (vertical bands that follow each other along
// x) and of the weft (horizontal bands along y), read from any of the three sett codes and
// written back in the one canonical code that the tartan settings store.
//
// Codes are read leniently: whatever cannot be read is skipped or becomes a black stripe
// that is not sewn, so a hand-edited code never stops the caller.

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/color.h"

namespace korvanell {
class ThreadPalette;
}

namespace korvanell::tartan {

// How a stripe is rendered (the `render` field).
inline constexpr int STRIPE_HIDDEN = 0;     // nothing is sewn over its width (mark "?")
inline constexpr int STRIPE_SEWN = 1;       // sewn in its colour, as a band or a narrow line
inline constexpr int STRIPE_LAST_FILL = 2;  // no line; its width takes the last fill colour (mark "*")

struct Stripe {
    int render = STRIPE_SEWN;
    std::string color;
    double width = 0;  // mm, before scaling

    bool operator==(const Stripe&) const = default;
};
using StripeList = std::vector<Stripe>;

// One row of the designer's stripe editor: its visibility (a render value), the picked
// colour and the width in mm.
struct StripeRow {
    int render = STRIPE_SEWN;
    host::Color color;
    double width = 0;
};

// Turns the colour text of an own-form code into the colour text that is stored; nothing when
// the text is no colour.
using ColorReader = std::optional<std::string> (*)(std::string_view text);

// The default reader: the host's colour parser, written in its named form ("red", "#101010").
std::optional<std::string> read_named_color(std::string_view text);

// The reader used by the own-form parser. The window layer installs the toolkit's reader once
// its application runs, so that codes read in windows keep the colours as the pickers show
// them; nullptr restores the named form. Safe to call from any thread.
void set_color_reader(ColorReader reader);
ColorReader color_reader();

// The colour of a register letter code (looked up in upper case): "K" is "#000000", "lr" is
// "#E87878"; the empty text for any other code.
std::string string_to_color(std::string_view code);

// A width or scale as the sett uses it: negative and non-finite values count as 0, since a
// hand-edited setting must never make a sett run backwards or without end.
inline double usable_size(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

// The canonical width text: the shortest decimal that reads back as the same double, always
// in positional notation with a fractional part ("5.0", "2.4", "0.00001").
std::string width_text(double width);

class Palette {
public:
    explicit Palette(std::string palette_code = "", std::array<StripeList, 2> palette_stripes = {},
                     bool symmetry = true, bool equal_warp_weft = true, double tt_unit = 0.5);

    // The canonical code of the current stripes; also the palette's text form.
    std::string palette_code;
    // Reflective sett (the list is a half sett mirrored at its first and last stripe) or
    // repeating sett (the list is repeated unchanged).
    bool symmetry;
    // The weft uses the warp's stripes.
    bool equal_warp_weft;
    // Millimetres per thread, for the two code forms that give thread counts.
    double tt_unit;

    // The stripes of the warp (0) or the weft (1). While the weft shares the warp's list
    // (warp and weft equal), both directions give that one list, so a change to one is a
    // change to both.
    StripeList& palette_stripes(int direction);
    const StripeList& palette_stripes(int direction) const;
    bool weft_is_warp() const { return weft_shared_; }

    // Reads a code of any form, sets both flags from it and rewrites `palette_code`.
    void update_from_code(std::string_view code);
    // The three parsers, appending to the stripe lists (update_from_code empties them first).
    void parse_korvanell_code(std::string_view code);
    void parse_simple_code(std::string_view code);
    void parse_threadcount_code(std::string_view code);

    // Rewrites `palette_code` from the stripes and flags.
    void update_code();
    void update_symmetry(bool symmetry);
    // Rebuilds the stripes from the designer's rows: the first list is the warp; the second,
    // read only when warp and weft differ, the weft.
    void update_from_stripe_sizer(const std::vector<std::vector<StripeRow>>& sizers, bool symmetry = true,
                                  bool equal_warp_weft = true);
    // Every stripe colour becomes the nearest thread of the palette (unchanged when the
    // palette holds no threads).
    void apply_palette(const ThreadPalette& palette);

    // The rendered width in mm of one direction at a scale in percent: the sum of the bands
    // (scaled widths at or above the minimum, fill spacers of render 2 left out), or, when
    // there are none, the sum of the narrow stripes (hidden ones left out).
    double get_palette_width(double scale, double min_width, int direction = 0) const;

    const std::string& to_string() const { return palette_code; }

private:
    void share_weft();

    std::array<StripeList, 2> stripes_;
    bool weft_shared_ = false;
};

}  // namespace korvanell::tartan
