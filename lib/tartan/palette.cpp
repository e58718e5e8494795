/*
 * Keeps a sett in two forms, a list of stripes per direction and a code text, and rebuilds the
 * text whenever its update methods change the stripes. update_from_code picks one of three parsers
 * by the look of the text, fills the lists and then replaces the text with the normal form from
 * update_code. When warp and weft are equal, the weft has no list of its own: weft_shared_ sends
 * both directions to the warp, and the flag must be cleared before lists are refilled. Colour
 * texts in parentheses go through a replaceable reader shared by all palettes.
 */
#include "lib/tartan/palette.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <utility>

#include "lib/threads/palette.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace korvanell::tartan {

namespace {

// Null stands for read_named_color. The release store and acquire load let a thread that sees a
// new reader also see what was set up before it was installed.
std::atomic<ColorReader> installed_reader{nullptr};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_number_char(char c) { return toolkit::is_digit(c) || c == '.'; }

// A run of digits and points as a number. A run with more than one point or no digit at all
// ("1.2.3", ".") has no reading; the stripe it belongs to is skipped.
std::optional<double> read_count(std::string_view digits) {
    if (digits.empty() || std::count(digits.begin(), digits.end(), '.') > 1 ||
        !std::any_of(digits.begin(), digits.end(), toolkit::is_digit))
        return std::nullopt;
    const std::optional<double> value = toolkit::parse_number(digits);
    // An overlong run of digits must not become an infinite width, which would spoil the sums in
    // get_palette_width.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

int render_of_mark(char mark) {
    if (mark == '?') return STRIPE_HIDDEN;
    if (mark == '*') return STRIPE_LAST_FILL;
    return STRIPE_SEWN;
}

// Every run of letters followed by an optional mark ("?" or "*", when `marks`) and a run of
// digits and points, in order; `on_match` gets the letters, the mark (0 when none) and the
// digits. A run of letters without digits is passed on with empty digits.
template <class OnMatch>
void scan_letter_counts(std::string_view text, bool marks, OnMatch on_match) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_letter(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && is_letter(text[end])) ++end;
        std::string_view letters = text.substr(i, end - i);
        char mark = 0;
        // The mark is consumed even when no digits follow. No blank is needed between entries:
        // "K10W?5" gives K, no mark, 10 and then W, "?", 5.
        if (marks && end < text.size() && (text[end] == '?' || text[end] == '*')) mark = text[end++];
        std::size_t digits_end = end;
        while (digits_end < text.size() && is_number_char(text[digits_end])) ++digits_end;
        on_match(letters, mark, text.substr(end, digits_end - end));
        i = digits_end;
    }
}

}  // namespace

std::optional<std::string> read_named_color(std::string_view text) {
    auto color = host::Color::try_parse(text);
    if (!color) return std::nullopt;
    return color->to_named();
}

void set_color_reader(ColorReader reader) { installed_reader.store(reader, std::memory_order_release); }

ColorReader color_reader() {
    ColorReader reader = installed_reader.load(std::memory_order_acquire);
    return reader ? reader : &read_named_color;
}

// Case does not matter: "dr" and "DR" give the same colour. An unknown code gives an empty text,
// which parse_simple_code turns into a hidden stripe.
std::string string_to_color(std::string_view code) {
    static const std::map<std::string, std::string, std::less<>> colors = {
        {"LR", "#E87878"}, {"R", "#FF0000"},  {"DR", "#880000"},  //
        {"O", "#FF5000"},  {"DO", "#BE7832"},                     //
        {"LY", "#F9F5C8"}, {"Y", "#FFFF00"},  {"DY", "#C88C00"},  //
        {"LG", "#ACD74A"}, {"G", "#289C18"},  {"DG", "#004028"},  //
        {"LB", "#82CFFD"}, {"B", "#0000FF"},  {"DB", "#00008C"},  //
        {"LP", "#A8ACE8"}, {"P", "#780078"},  {"DP", "#1E0948"},  //
        {"LN", "#E0E0E0"}, {"N", "#A0A0A0"},  {"DN", "#555a64"},  //
        {"LT", "#A07C58"}, {"T", "#603800"},  {"DT", "#441800"},  //
        {"W", "#FFFFFF"},  {"K", "#000000"},
    };
    auto found = colors.find(toolkit::upper(code));
    return found == colors.end() ? std::string() : found->second;
}

std::string width_text(double width) {
    std::string text = toolkit::shortest_text(width);
    const std::size_t e = text.find('e');
    if (e == std::string::npos) return text;
    // The exponent form ("1e-05", "1.5e+16") does not read back through the code parsers,
    // which take digits and points only: the same digits are written out in full.
    std::string digits;
    int point = 0;
    bool seen_point = false;
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] == '.') {
            seen_point = true;
        } else {
            digits += text[i];
            if (!seen_point) ++point;
        }
    }
    // point now says how many digits stand before the decimal point in the full form. "1e-05" has
    // digits "1" and point 1 - 5 = -4, giving "0." plus four zeros plus "1". "1.5e+16" has digits
    // "15" and point 17, so fifteen zeros and ".0" follow.
    point += static_cast<int>(toolkit::parse_integer(std::string_view(text).substr(e + 1)).value_or(0));
    std::string out;
    if (point <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
    } else {
        out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

// Code and stripes are stored as given; neither is derived from the other until an update method
// runs.
Palette::Palette(std::string palette_code, std::array<StripeList, 2> palette_stripes, bool symmetry,
                 bool equal_warp_weft, double tt_unit)
    : palette_code(std::move(palette_code)),
      symmetry(symmetry),
      equal_warp_weft(equal_warp_weft),
      tt_unit(tt_unit),
      stripes_(std::move(palette_stripes)) {}

// With a shared weft a change made through either direction shows in both.
StripeList& Palette::palette_stripes(int direction) { return stripes_[direction == 0 || weft_shared_ ? 0 : 1]; }

const StripeList& Palette::palette_stripes(int direction) const {
    return stripes_[direction == 0 || weft_shared_ ? 0 : 1];
}

void Palette::share_weft() {
    stripes_[1].clear();
    weft_shared_ = true;
}

void Palette::update_from_code(std::string_view code) {
    symmetry = code.find("...") == std::string_view::npos;
    equal_warp_weft = code.find('|') == std::string_view::npos;
    // Both marks must go before parsing. A slash would part the letters from their count in
    // "K/10", and the dots after "W10..." would be read as part of the number, which then has too
    // many points and loses the stripe.
    const std::string text = toolkit::replace_all(toolkit::replace_all(std::string(code), "/", ""), "...", "");
    stripes_[0].clear();
    stripes_[1].clear();
    // Cleared before parsing so that stripes after "|" land in the weft's own list and not in the
    // warp.
    weft_shared_ = false;
    // Tested before "(" because a threadcount text may contain parentheses too.
    if (text.find("Threadcount") != std::string::npos)
        parse_threadcount_code(text);
    else if (text.find('(') != std::string::npos)
        parse_korvanell_code(text);
    else
        parse_simple_code(text);
    if (equal_warp_weft) share_weft();
    update_code();
}

void Palette::parse_korvanell_code(std::string_view code) {
    const ColorReader read = color_reader();
    // Only warp and weft exist: parts after a second "|" are not read.
    for (int direction = 0; direction < 2; ++direction) {
        const std::size_t bar = code.find('|');
        const std::string_view part = code.substr(0, bar);
        StripeList& stripes = palette_stripes(direction);
        std::size_t i = 0;
        while ((i = part.find('(', i)) != std::string_view::npos) {
            std::size_t close = i + 1;
            while (close < part.size() &&
                   (is_letter(part[close]) || toolkit::is_digit(part[close]) || part[close] == '#'))
                ++close;
            // Empty parentheses, a foreign character or a missing ")" make this no colour; the
            // search resumes one character on, so a later "(" is still found.
            if (close == i + 1 || close >= part.size() || part[close] != ')') {
                ++i;
                continue;
            }
            std::size_t at = close + 1;
            char mark = 0;
            if (at < part.size() && (part[at] == '?' || part[at] == '*')) mark = part[at++];
            std::size_t end = at;
            while (end < part.size() && is_number_char(part[end])) ++end;
            if (end == at) {
                ++i;
                continue;
            }
            if (auto width = read_count(part.substr(at, end - at))) {
                // A colour that cannot be read still takes up its width as a hidden stripe,
                // whatever its mark, so the stripes after it keep their place. An unreadable
                // width, by contrast, drops the stripe.
                auto color = read(part.substr(i + 1, close - i - 1));
                if (color)
                    stripes.push_back({render_of_mark(mark), std::move(*color), *width});
                else
                    stripes.push_back({STRIPE_HIDDEN, "#000000", *width});
            }
            i = end;
        }
        // Without a "|" the weft list stays empty, and update_from_code shares the warp
        // afterwards.
        if (bar == std::string_view::npos) break;
        code.remove_prefix(bar + 1);
    }
}

void Palette::parse_simple_code(std::string_view code) {
    StripeList& warp = palette_stripes(0);
    // Counts are threads here: 10 with a tt_unit of 0.5 gives a width of 5.
    scan_letter_counts(code, true, [&](std::string_view letters, char mark, std::string_view digits) {
        auto count = read_count(digits);
        if (!count) return;
        std::string color = string_to_color(letters);
        if (color.empty())
            warp.push_back({STRIPE_HIDDEN, "#000000", *count * tt_unit});
        else
            warp.push_back({render_of_mark(mark), std::move(color), *count * tt_unit});
    });
}

void Palette::parse_threadcount_code(std::string_view code) {
    // Replaces the value update_from_code took from "...": this format states its symmetry in
    // words.
    symmetry = code.find("full sett") == std::string_view::npos;
    std::string_view count_line, palette_line;
    const auto lines = toolkit::split_lines(code);
    // The content stands on the line below its heading, so a heading on the last line is ignored.
    // If a heading occurs twice, the later one counts.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].find("Threadcount:") != std::string_view::npos) count_line = lines[i + 1];
        if (lines[i].find("Pallet:") != std::string_view::npos) palette_line = lines[i + 1];
    }

    // Letters "=" an optional "#" and six hexadecimal digits; a later entry for the same
    // letters wins.
    std::map<std::string, std::string, std::less<>> digits_of;
    for (std::size_t i = 0; i < palette_line.size();) {
        if (!is_letter(palette_line[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < palette_line.size() && is_letter(palette_line[end])) ++end;
        std::size_t at = end;
        if (at < palette_line.size() && palette_line[at] == '=') {
            ++at;
            if (at < palette_line.size() && palette_line[at] == '#') ++at;
            if (at + 6 <= palette_line.size() && std::all_of(palette_line.begin() + at, palette_line.begin() + at + 6,
                                                             [](char c) { return toolkit::hex_digit_value(c) >= 0; })) {
                digits_of[std::string(palette_line.substr(i, end - i))] = std::string(palette_line.substr(at, 6));
                i = at + 6;
                continue;
            }
        }
        // Letters without a valid colour are passed over. In "B=2C2C80BLUE" the entry ends after
        // six digits, and "BLUE" is then read as a run of its own and skipped here for want of
        // "=".
        i = end;
    }

    StripeList& warp = palette_stripes(0);
    scan_letter_counts(count_line, false, [&](std::string_view letters, char, std::string_view digits) {
        auto count = read_count(digits);
        if (!count) return;
        // Unlike string_to_color, this lookup is case-sensitive: the letters must be written as in
        // the palette line.
        auto found = digits_of.find(letters);
        if (found == digits_of.end())
            warp.push_back({STRIPE_HIDDEN, "#000000", *count * tt_unit});
        else
            warp.push_back({STRIPE_SEWN, "#" + found->second, *count * tt_unit});
    });
}

void Palette::update_code() {
    std::vector<std::string> entries;
    std::vector<std::size_t> closes;  // where each entry's ")" is; npos for "|"
    auto add = [&](const StripeList& stripes) {
        for (const Stripe& stripe : stripes) {
            std::string entry = "(" + stripe.color + ")";
            closes.push_back(entry.size() - 1);
            if (stripe.render == STRIPE_HIDDEN) entry += '?';
            if (stripe.render == STRIPE_LAST_FILL) entry += '*';
            entry += width_text(usable_size(stripe.width));
            entries.push_back(std::move(entry));
        }
    };
    add(palette_stripes(0));
    if (!equal_warp_weft) {
        entries.emplace_back("|");
        closes.push_back(std::string::npos);
        add(palette_stripes(1));
    }
    if (symmetry && !entries.empty()) {
        // The pivots: a single stripe is both and gets two slashes.
        for (std::size_t index : {std::size_t{0}, entries.size() - 1})
            if (closes[index] != std::string::npos) entries[index].insert(closes[index] + 1, "/");
    }
    std::string code;
    for (const std::string& entry : entries) {
        if (!code.empty()) code += ' ';
        code += entry;
    }
    // The dots are what update_from_code looks for, so the lack of symmetry survives reading the
    // text back.
    palette_code = symmetry ? std::move(code) : "..." + code + "...";
}

void Palette::update_symmetry(bool value) {
    symmetry = value;
    update_code();
}

void Palette::update_from_stripe_sizer(const std::vector<std::vector<StripeRow>>& sizers, bool symmetry_,
                                       bool equal_warp_weft_) {
    symmetry = symmetry_;
    equal_warp_weft = equal_warp_weft_;
    stripes_[0].clear();
    stripes_[1].clear();
    weft_shared_ = false;
    const std::size_t directions = equal_warp_weft ? 1 : 2;
    // A missing second list leaves the weft empty. The row widths are taken as they are, without
    // tt_unit.
    for (std::size_t direction = 0; direction < directions && direction < sizers.size(); ++direction) {
        for (const StripeRow& row : sizers[direction])
            stripes_[direction].push_back({row.render, toolkit::upper(row.color.to_hex()), row.width});
    }
    if (equal_warp_weft) share_weft();
    update_code();
}

void Palette::apply_palette(const ThreadPalette& palette) {
    // A shared weft is visited once, or the colours just replaced would be matched a second time.
    for (int direction = 0; direction < (weft_shared_ ? 1 : 2); ++direction) {
        for (Stripe& stripe : palette_stripes(direction)) {
            if (auto nearest = palette.nearest_color(ThreadColor(stripe.color))) stripe.color = nearest->to_hex_str();
        }
    }
    update_code();
}

// Adds up the scaled widths in two sums. Stripes of at least min_width count as fill, hidden ones
// included, except those marked STRIPE_LAST_FILL; narrower ones count as lines unless hidden. The
// line sum is returned only when the fill sum is zero. At scale 100 and min_width 1, sewn stripes
// of 5 and 0.5 and a hidden one of 3 give 8; two sewn stripes of 0.5 alone give 1.
double Palette::get_palette_width(double scale, double min_width, int direction) const {
    double fill_width = 0, line_width = 0;
    for (const Stripe& stripe : palette_stripes(direction)) {
        const double width = usable_size(stripe.width) * usable_size(scale) / 100;
        if (width >= min_width) {
            if (stripe.render != STRIPE_LAST_FILL) fill_width += width;
        } else if (stripe.render != STRIPE_HIDDEN) {
            line_width += width;
        }
    }
    return fill_width != 0 ? fill_width : line_width;
}

}  // namespace korvanell::tartan
