/*
 * Turns stored tartan settings into stripe shapes over an outline. The settings are read as JSON,
 * each value is checked for its type when it is asked for, and Palette parses the sett code into a
 * warp and a weft list. One list then becomes one repeat in px, which is laid side by side across
 * a box until its far edge is passed. The bands and lines are gathered per colour on the way, and
 * at the end the bands of each colour are united and, if wanted, clipped to the outline.
 */
#include "lib/tartan/utils.h"

#include <cmath>

#include "host/errors.h"
#include "host/json.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"

namespace korvanell::tartan {

namespace {

// Only the first "%s" is filled in; a message without one comes back unchanged.
std::string with_argument(std::string message, std::string_view argument) {
    if (auto at = message.find("%s"); at != std::string::npos) message.replace(at, 2, argument);
    return message;
}

// The type test is passed as a member function pointer, so that the three typed readers share one
// lookup. A missing key, a wrong type and settings that are no JSON object all end in the same
// exception. The message is translated before the key goes in, since a translation is looked up by
// the text with its placeholder. The result refers into `settings` and must not outlive it.
const Settings& setting(const Settings& settings, std::string_view key, bool (Settings::*has_type)() const noexcept,
                        std::string_view message) {
    if (settings.is_object()) {
        auto found = settings.find(std::string(key));
        if (found != settings.end() && ((*found).*has_type)()) return *found;
    }
    throw KorvanellException(with_argument(_(message), key));
}

// The scaled width in mm that decides between band and line; every decision uses this one
// value, so a stripe exactly at the minimum is narrow wherever it is looked at.
double scaled_mm(const Stripe& stripe, double scale) { return usable_size(stripe.width) * usable_size(scale) / 100; }

// Fill spacers do not count: they only widen a neighbouring colour and bring none of their own.
bool has_sewn_stripe(const StripeList& stripes) {
    return std::any_of(stripes.begin(), stripes.end(), [](const Stripe& s) { return s.render == STRIPE_SEWN; });
}

}  // namespace

Settings get_tartan_settings(const host::Node& node) {
    auto text = node.get(KORVANELL_TARTAN);
    if (!text || text->empty()) {
        return Settings{{"palette", "(#101010)/5.0 (#FFFFFF)/?5.0"},
                        {"rotate", 0.0},
                        {"offset_x", 0.0},
                        {"offset_y", 0.0},
                        {"symmetry", true},
                        {"scale", 100},
                        {"min_stripe_width", 1.0}};
    }
    // Only the syntax is checked here. JSON that parses but is no object, such as a bare number,
    // is returned and fails later, when setting() looks for a key.
    try {
        return host::json_loads(*text);
    } catch (const host::ValueError& e) {
        throw KorvanellException(
            with_argument(_("The tartan settings (korvanell:tartan) are not valid JSON: %s"), e.what()));
    }
}

std::string setting_text(const Settings& settings, std::string_view key) {
    return setting(settings, key, &Settings::is_string,
                   N_("The tartan settings (korvanell:tartan) need the key \"%s\" with a text."))
        .get<std::string>();
}

double setting_number(const Settings& settings, std::string_view key) {
    return setting(settings, key, &Settings::is_number,
                   N_("The tartan settings (korvanell:tartan) need the key \"%s\" with a number."))
        .get<double>();
}

bool setting_bool(const Settings& settings, std::string_view key) {
    return setting(settings, key, &Settings::is_boolean,
                   N_("The tartan settings (korvanell:tartan) need the key \"%s\" with true or false."))
        .get<bool>();
}

double get_palette_width(const Settings& settings, int direction) {
    Palette palette;
    palette.update_from_code(setting_text(settings, "palette"));
    return palette.get_palette_width(setting_number(settings, "scale"), setting_number(settings, "min_stripe_width"),
                                     direction);
}

std::array<StripeList, 2> get_tartan_stripes(const Settings& settings) {
    Palette palette;
    palette.update_from_code(setting_text(settings, "palette"));
    const double scale = setting_number(settings, "scale");
    const double min_width = setting_number(settings, "min_stripe_width");
    std::array<StripeList, 2> result;
    for (int direction = 0; direction < 2; ++direction) {
        const StripeList& stripes = palette.palette_stripes(direction);
        // A sett of no width would never get across a shape; one without a sewn stripe sews nothing.
        if (palette.get_palette_width(scale, min_width, direction) != 0 && has_sewn_stripe(stripes))
            result[direction] = stripes;
    }
    // The weft takes the warp's checked result, so a warp that was left empty above empties the
    // weft too.
    if (palette.equal_warp_weft) result[1] = result[0];
    return result;
}

// Narrow stripes and fill spacers are passed over because they never change the fill colour, while
// a hidden stripe is collected as "no colour". At scale 100 and minimum 1, a sewn 0.5 mm red, a
// sewn 5 mm blue and a hidden stripe collect blue and nothing: a reflective sett then begins with
// blue as its fill, a repeating one with no fill.
std::optional<std::string> _get_last_fill_color(const StripeList& stripes, bool symmetry, double scale,
                                                double min_stripe_width) {
    std::vector<std::optional<std::string>> collected;
    for (const Stripe& stripe : stripes) {
        if (stripe.render == STRIPE_HIDDEN)
            collected.emplace_back();
        else if (stripe.render == STRIPE_SEWN && scaled_mm(stripe, scale) > min_stripe_width)
            collected.emplace_back(stripe.color);
    }
    if (collected.empty()) return std::nullopt;
    // A reflective sett continues at its start, mirrored; a repeating one after its end.
    return symmetry ? collected.front() : collected.back();
}

// Two values travel along the list: the colour of the last wide stripe and `carry`, the half width
// that a narrow stripe still owes to whatever follows it. With a repeating sett at scale 100 and
// minimum 1, red 5, blue 1 and white 5 mm become a red band of 5, a red band of 0.5, a blue line
// of no width and a white band of 5.5, still 11 mm in all (stored in px).
std::vector<SettEntry> _stripes_to_sett(const StripeList& stripes, bool symmetry, double scale,
                                        double min_stripe_width) {
    std::vector<SettEntry> sett;
    std::optional<std::string> last_fill_color = _get_last_fill_color(stripes, symmetry, scale, min_stripe_width);
    double carry = 0;
    bool first_was_line = false, last_was_line = false;
    for (const Stripe& stripe : stripes) {
        const double mm = scaled_mm(stripe, scale);
        const double width = mm * PIXELS_PER_MM;
        if (stripe.render == STRIPE_HIDDEN) {
            sett.push_back({std::nullopt, width + carry, false, false});
            // A gap also ends the fill: spacers and the halves of narrow stripes after it stay
            // unsewn until the next wide stripe sets a colour.
            last_fill_color.reset();
            carry = 0;
            last_was_line = false;
        } else if (stripe.render == STRIPE_LAST_FILL) {
            sett.push_back({last_fill_color, width + carry, false, true});
            carry = 0;
            last_was_line = false;
        } else if (mm <= min_stripe_width) {
            // A narrow stripe is sewn as a line; half its width goes to the band on either side.
            if (sett.empty()) first_was_line = true;
            const double half = width / 2;
            sett.push_back({last_fill_color, half + carry, false, true});
            sett.push_back({stripe.color, 0, true, true});
            carry = half;
            last_was_line = true;
        } else {
            sett.push_back({stripe.color, width + carry, false, true});
            last_fill_color = stripe.color;
            carry = 0;
            last_was_line = false;
        }
    }
    // Only a narrow stripe at the end of the list leaves a carry; without this entry the repeat
    // would be half a stripe too short.
    if (carry > 0) sett.push_back({last_fill_color, carry, false, true});

    // Two entries already read the same in both directions when repeated, so they need no
    // mirroring.
    if (symmetry && sett.size() > 2) {
        sett.reserve(2 * sett.size());
        // Mirrored at the pivots: the first and last entries (and a pivot line) occur once per
        // repeat.
        const std::size_t low = first_was_line ? 2 : 1;
        const std::size_t high = sett.size() - (last_was_line ? 3 : 2);
        // The index is tested before it is lowered, so the unsigned value never wraps and the
        // entries from `high` down to `low` are copied. A lone narrow stripe has three entries,
        // low 2 and high 0, and adds nothing.
        for (std::size_t i = high + 1; i-- > low;) sett.push_back(sett[i]);
    }
    return sett;
}

ColorMap<StripeShapes> stripes_to_shapes(const StripeList& stripes, const Box& dimensions, const GeometryView& outline,
                                         double rotation, Point center, bool symmetry, double scale,
                                         double min_stripe_width, bool weft, bool intersect_outline) {
    const std::vector<SettEntry> sett = _stripes_to_sett(stripes, symmetry, scale, min_stripe_width);
    const double minx = dimensions.left, miny = dimensions.top, maxx = dimensions.right, maxy = dimensions.bottom;
    if (sett.empty() || outline.is_null() || !std::isfinite(minx) || !std::isfinite(miny) || !std::isfinite(maxx) ||
        !std::isfinite(maxy))
        return {};
    double sett_width = 0;
    for (const SettEntry& entry : sett) sett_width += entry.width;
    if (!(sett_width > 0) || !std::isfinite(sett_width)) return {};
    const double extent = weft ? maxy - miny : maxx - minx;
    // Estimates the work before any shape is built, with two spare repeats for the ends: a 1000 px
    // extent, a 10 px sett and 6 entries give (100 + 2) * 6 = 612. The sum stays in floating point
    // because the ratio may be too large for an integer.
    if ((extent / sett_width + 2) * static_cast<double>(sett.size()) > static_cast<double>(MAX_SCAN_ENTRIES)) return {};

    const bool rotated = rotation != 0;
    // Shapes are built upright over the box and turned afterwards, while box and outline stay as
    // they are. A box that just fits the outline can therefore leave its corners bare once there
    // is a rotation.
    auto placed = [&](Geometry g) { return rotated ? g.rotate_degrees(rotation, center) : std::move(g); };

    ColorMap<StripeShapes> shapes;
    double left = minx, top = miny;  // they advance together; the direction decides which counts
    // Counted as well, and a repeat that does not move the cursor (tiny widths far from the
    // origin) ends the scan, so that it always ends.
    std::size_t laid = 0;
    for (;;) {
        const double repeat_start = weft ? top : left;
        for (const SettEntry& entry : sett) {
            // Tested before each entry, so the scan may stop in the middle of a repeat; an entry
            // that starts exactly on the edge is still laid.
            if (weft ? top > maxy : left > maxx) return _merge_polygons(std::move(shapes), outline, intersect_outline);
            if (++laid > MAX_SCAN_ENTRIES) return {};
            const double right = left + entry.width, bottom = top + entry.width;
            // The cursor must move on even when nothing is laid, or the gap would close and shift
            // all later stripes.
            if (!entry.render || !entry.color) {
                left = right;
                top = bottom;
                continue;
            }
            // The first use of a colour fixes its place in the result, and it keeps that place
            // even if none of its shapes touch the outline.
            StripeShapes& colored = shapes[*entry.color];
            if (entry.is_stroke) {
                Geometry line = weft ? Geometry::line_string({{minx, top}, {maxx, top}})
                                     : Geometry::line_string({{left, miny}, {left, maxy}});
                // Lines are cut at once, whatever `intersect_outline` says; bands wait for
                // _merge_polygons, which unites them first.
                collect_lines(outline.intersection(placed(std::move(line))), colored.lines);
            } else {
                colored.polygons.push_back(
                    placed(weft ? Geometry::box(minx, top, maxx, bottom) : Geometry::box(left, miny, right, maxy)));
            }
            left = right;
            top = bottom;
        }
        if (!((weft ? top : left) > repeat_start)) return {};
    }
}

ColorMap<StripeShapes> _merge_polygons(ColorMap<StripeShapes> shapes, const GeometryView& outline,
                                       bool intersect_outline) {
    // The prepared form makes many tests against one outline cheap; it borrows the outline, which
    // must stay alive until the loop ends.
    const auto prepared = geos::PreparedGeometry::borrowing(outline);
    for (auto& [color, value] : shapes) {
        std::vector<Geometry> bands;
        for (Geometry& band : value.polygons)
            if (prepared.intersects(band)) bands.push_back(std::move(band));
        std::vector<Geometry> lines;
        for (Geometry& line : value.lines)
            if (prepared.intersects(line)) lines.push_back(std::move(line));
        value.lines = std::move(lines);
        value.polygons.clear();
        if (bands.empty()) continue;
        // Touching bands of one colour, such as a wide stripe and the half of a narrow neighbour,
        // become one polygon here. Simplifying comes before clipping, so the clipped edge follows
        // the outline as it was given.
        Geometry merged = geos::unary_union(std::move(bands)).simplify(0.01, true);
        if (intersect_outline) merged = merged.intersection(outline);
        const Geometry polygons = ensure_multi_polygon(merged);
        for (const GeometryView& polygon : polygons.parts()) value.polygons.push_back(polygon.clone());
    }
    return shapes;
}

}  // namespace korvanell::tartan
