/*
 * Turns colour texts, integers, number lists and thread records into three double channels and
 * derives lighter, darker and printable forms from them. Text goes through rgb_from_text(), where
 * an unreadable colour becomes black instead of an error. Lightness changes divide the channels by
 * 255, pass through HLS and scale back without rounding. The integral_ flag keeps such computed
 * colours apart from given ones and decides how text and JSON write whole channels. Channels are
 * not clamped on the way in, so each output deals with values outside 0-255 itself: hex_digits()
 * lets them through, the toolkit::Rgb forms clamp them.
 */
#include "lib/threads/color.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>

#include "host/color.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"
#include "tormelay/emb_thread.h"
#include "tormelay/value.h"

namespace korvanell {

namespace {

// x mod 1 with the sign of the divisor, as hue arithmetic wants it.
double mod1(double x) {
    // fmod keeps the sign of the dividend, so a negative hue needs one more turn: -0.25 stays
    // -0.25 and then becomes 0.75.
    double r = std::fmod(x, 1.0);
    if (r < 0) r += 1.0;
    return r;
}

constexpr double ONE_THIRD = 1.0 / 3.0;
constexpr double ONE_SIXTH = 1.0 / 6.0;
constexpr double TWO_THIRD = 2.0 / 3.0;

// One channel as a function of hue: it climbs from m1 to m2 over the first sixth of the circle,
// holds m2 up to one half, falls back to m1 by two thirds and stays there. At hue 1/12 it is
// halfway, m1 + (m2 - m1) * 0.5. The wrap comes first because hls_to_rgb() passes hues shifted by
// a third either way.
double hls_channel(double m1, double m2, double hue) {
    hue = mod1(hue);
    if (hue < ONE_SIXTH) return m1 + (m2 - m1) * hue * 6.0;
    if (hue < 0.5) return m2;
    if (hue < TWO_THIRD) return m1 + (m2 - m1) * (TWO_THIRD - hue) * 6.0;
    return m1;
}

// "rgb(r, g, b)" read by cutting off the first four and the last character; three or four
// whole numbers, else nothing.
std::optional<ThreadColor::Rgb> parse_rgb_function(std::string_view text) {
    // The length test has to come before the cut, since size() - 5 is unsigned and would wrap for
    // a shorter text. "rgb(255, 0, 0)" has 14 characters, and the cut leaves the nine of "255, 0,
    // 0".
    if (text.size() < 5) return std::nullopt;
    std::string_view inner = text.substr(4, text.size() - 5);
    std::vector<double> values;
    for (std::string_view part : toolkit::split(inner, ",")) {
        auto v = toolkit::parse_integer(part, toolkit::kLenientSyntax);
        if (!v) return std::nullopt;
        values.push_back(static_cast<double>(*v));
        if (values.size() > 4) return std::nullopt;
    }
    if (values.size() != 3 && values.size() != 4) return std::nullopt;
    // A fourth number must parse like the others but is then dropped, as the colour holds three
    // channels.
    return ThreadColor::Rgb{values[0], values[1], values[2]};
}

ThreadColor::Rgb rgb_from_text(std::string_view text) {
    // These paints refer to something outside the text, so they are settled before either parser
    // sees them.
    if (toolkit::istarts_with(text, "url") || toolkit::istarts_with(text, "currentcolor") ||
        toolkit::istarts_with(text, "context")) {
        return {0, 0, 0};
    }
    // This test minds the case, unlike the ones above: "RGB(...)" goes on to the host parser.
    if (text.starts_with("rgb")) return parse_rgb_function(text).value_or(ThreadColor::Rgb{0, 0, 0});
    if (auto c = host::Color::try_parse(text)) {
        return {static_cast<double>(c->red), static_cast<double>(c->green), static_cast<double>(c->blue)};
    }
    return {0, 0, 0};
}

std::string channel_text(double v, bool integral) {
    // The tests guard the cast: infinity equals its own trunc(), and converting it or a value
    // beyond long long is undefined. Colours that are not integral skip this branch even when a
    // channel happens to be whole.
    if (integral && std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
        return std::to_string(static_cast<long long>(v));
    }
    return toolkit::shortest_text(v);
}

// An absent text becomes null, so the key stays in the object and differs from an empty text.
nlohmann::ordered_json text_json(const ThreadColor::Text& t) {
    return t ? nlohmann::ordered_json(*t) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json channel_json(double v, bool integral) {
    // The same condition as in channel_text(), so JSON and text agree on which channels are
    // integers. The two must be changed together.
    if (integral && std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
        return static_cast<long long>(v);
    }
    return v;
}

}  // namespace

Hls rgb_to_hls(double r, double g, double b) {
    const double maxc = std::max({r, g, b});
    const double minc = std::min({r, g, b});
    const double sumc = maxc + minc;
    const double rangec = maxc - minc;
    const double l = sumc / 2.0;
    // Greys have to leave here: rangec is zero, and for black and white the divisor of the
    // saturation is zero too. Their hue is set to 0.
    if (minc == maxc) return {0.0, l, 0.0};
    const double s = l <= 0.5 ? rangec / sumc : rangec / (2.0 - maxc - minc);
    const double rc = (maxc - r) / rangec;
    const double gc = (maxc - g) / rangec;
    const double bc = (maxc - b) / rangec;
    double h;
    // The largest channel picks the part of the circle, counted in sixths: red lies around 0,
    // green around 2, blue around 4. For (1, 0, 0.5) bc is 0.5 and gc is 1, so h is -0.5; divided
    // by 6 that is -0.083, which mod1() wraps to 0.917.
    if (r == maxc) {
        h = bc - gc;
    } else if (g == maxc) {
        h = 2.0 + rc - bc;
    } else {
        h = 4.0 + gc - rc;
    }
    h = mod1(h / 6.0);
    return {h, l, s};
}

std::array<double, 3> hls_to_rgb(const Hls& hls) {
    const double l = hls.l, s = hls.s, h = hls.h;
    if (s == 0.0) return {l, l, l};
    // m2 becomes the largest channel and m1 the smallest, with l as their mean. Lightness 0.75 at
    // saturation 1 gives m2 = 1 and m1 = 0.5.
    const double m2 = l <= 0.5 ? l * (1.0 + s) : l + s - (l * s);
    const double m1 = 2.0 * l - m2;
    return {hls_channel(m1, m2, h + ONE_THIRD), hls_channel(m1, m2, h), hls_channel(m1, m2, h - ONE_THIRD)};
}

void ThreadColor::set_texts(Text name_, Text number_, Text manufacturer_, Text description_, Text chart_) {
    name = std::move(name_);
    number = std::move(number_);
    manufacturer = std::move(manufacturer_);
    description = std::move(description_);
    chart = std::move(chart_);
}

ThreadColor::ThreadColor(std::string_view text, Text name_, Text number_, Text manufacturer_, Text description_,
                         Text chart_)
    : rgb_(rgb_from_text(text)) {
    set_texts(std::move(name_), std::move(number_), std::move(manufacturer_), std::move(description_),
              std::move(chart_));
}

ThreadColor::ThreadColor(const toolkit::Rgb& color, Text name_, Text number_, Text manufacturer_, Text description_,
                         Text chart_)
    : rgb_{static_cast<double>(color.red), static_cast<double>(color.green), static_cast<double>(color.blue)} {
    set_texts(std::move(name_), std::move(number_), std::move(manufacturer_), std::move(description_),
              std::move(chart_));
}

ThreadColor::ThreadColor(int r, int g, int b, Text name_, Text number_, Text manufacturer_, Text description_,
                         Text chart_)
    : rgb_{static_cast<double>(r), static_cast<double>(g), static_cast<double>(b)} {
    set_texts(std::move(name_), std::move(number_), std::move(manufacturer_), std::move(description_),
              std::move(chart_));
}

// Here integral_ follows from the values: {255, 0, 0} is integral, {255, 0, 0.5} is not. The
// constructors from text, integers and records keep the default of true.
ThreadColor::ThreadColor(const Rgb& rgb, Text name_, Text number_, Text manufacturer_, Text description_, Text chart_)
    : rgb_(rgb), integral_(std::all_of(rgb.begin(), rgb.end(), [](double v) { return v == std::trunc(v); })) {
    set_texts(std::move(name_), std::move(number_), std::move(manufacturer_), std::move(description_),
              std::move(chart_));
}

ThreadColor::ThreadColor(const std::vector<double>& values, Text name_, Text number_, Text manufacturer_,
                         Text description_, Text chart_)
    : ThreadColor(values.size() == 3 ? Rgb{values[0], values[1], values[2]} : Rgb{0, 0, 0}, std::move(name_),
                  std::move(number_), std::move(manufacturer_), std::move(description_), std::move(chart_)) {}

ThreadColor::ThreadColor(const tormelay::EmbThread& thread)
    : rgb_{static_cast<double>(thread.get_red()), static_cast<double>(thread.get_green()),
           static_cast<double>(thread.get_blue())} {
    name = thread.description;
    number = thread.catalog_number;
    manufacturer = thread.brand;
    description = thread.description;
    chart = thread.chart;
}

std::string ThreadColor::hex_digits() const {
    char buf[64];
    // Non-finite channels count as 0, and the clamp keeps the cast within the range of long long.
    const auto cut = [](double v) -> long long {
        if (!std::isfinite(v)) return 0;
        return static_cast<long long>(std::trunc(std::clamp(v, -1e15, 1e15)));
    };
    const auto hex = [](long long v, char* out, std::size_t n) {
        // A negative channel keeps its sign inside the two-character width ("-1").
        if (v < 0) return std::snprintf(out, n, "-%llX", -v);
        // Two digits are a minimum width, not a limit: 10 gives "0A", but 256 gives "100", so
        // channels above 255 lengthen the result.
        return std::snprintf(out, n, "%02llX", v);
    };
    std::string out;
    for (double c : rgb_) {
        hex(cut(c), buf, sizeof buf);
        out += buf;
    }
    return out;
}

std::string ThreadColor::to_hex_str() const { return "#" + hex_digits(); }

toolkit::Rgb ThreadColor::rgb_rounded() const {
    // Rounds first and clamps afterwards: 216.75 gives 217, where rgb_cut() gives 216.
    const auto channel = [](double v) { return static_cast<int>(std::clamp(std::lround(v), 0L, 255L)); };
    return {channel(rgb_[0]), channel(rgb_[1]), channel(rgb_[2])};
}

toolkit::Rgb ThreadColor::rgb_cut() const {
    // Clamping before the cast matters, because converting a double outside the range of uint8_t
    // is undefined.
    const auto channel = [](double v) {
        return static_cast<int>(static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)));
    };
    return {channel(rgb_[0]), channel(rgb_[1]), channel(rgb_[2])};
}

ThreadColor::Rgb ThreadColor::rgb_normalized() const { return {rgb_[0] / 255.0, rgb_[1] / 255.0, rgb_[2] / 255.0}; }

double ThreadColor::lightness() const {
    const Rgb n = rgb_normalized();
    return rgb_to_hls(n[0], n[1], n[2]).l;
}

tormelay::ValueMap ThreadColor::tormelay_thread() const {
    const auto text = [](const Text& t) { return t ? tormelay::Value(*t) : tormelay::Value(); };
    // Going through the digits gives the record the same cut channels as to_hex_str(): "FF8000" is
    // read as 16744448.
    const std::string digits = hex_digits();
    // The number the digits begin with; channels outside 0-255 make odd digits, which are read
    // only as far as they go.
    const auto scanned = toolkit::scan_integer(digits, {.hexadecimal = true});
    const long long rgb = scanned ? scanned->value : 0;
    tormelay::ValueMap m;
    m.set("name", text(name));
    m.set("id", text(number));
    m.set("manufacturer", text(manufacturer));
    m.set("description", text(description));
    m.set("chart", text(chart));
    m.set("rgb", tormelay::Value(static_cast<std::int64_t>(rgb)));
    return m;
}

ThreadColor::Rgb ThreadColor::font_color() const {
    // Nearly black text on light threads, nearly white on the rest; a lightness of exactly 0.7
    // still gets the white.
    if (lightness() > 0.7) return {1, 1, 1};
    return {254, 254, 254};
}

// Swaps the lightness in HLS and converts back, so hue and saturation stay. A grey has saturation
// 0 and remains a grey.
ThreadColor ThreadColor::with_lightness(double l) const {
    const Rgb n = rgb_normalized();
    Hls hls = rgb_to_hls(n[0], n[1], n[2]);
    hls.l = l;
    const auto c = hls_to_rgb(hls);
    ThreadColor out(Rgb{c[0] * 255.0, c[1] * 255.0, c[2] * 255.0}, name, number, manufacturer, description, chart);
    // The constructor would call the result integral whenever its channels come out whole, as for
    // black at lightness 0. Clearing the flag makes computed colours print alike whatever their
    // values.
    out.integral_ = false;
    return out;
}

// White drops from 1 to 0.85, which is 216.75 per channel. A darker thread keeps its lightness but
// still takes the way through HLS, so its copy is not integral either.
ThreadColor ThreadColor::visible_on_white() const { return with_lightness(std::min(lightness(), 0.85)); }

ThreadColor ThreadColor::darker() const { return with_lightness(lightness() * 0.75); }

ThreadColor ThreadColor::visible_on_background(const ThreadColor& background) const {
    const double mine = lightness();
    const double theirs = background.lightness();
    if (std::fabs(mine - theirs) < 0.1) {
        return with_lightness(mine > 0.5 ? mine - 0.1 : mine + 0.1);
    }
    // Far enough apart already: the copy keeps the exact channels and integral_, with no trip
    // through HLS.
    return *this;
}

nlohmann::ordered_json ThreadColor::to_json() const {
    // Shared by the colour and its visible_on_white variant. Calling to_json() for the variant
    // instead would nest without end.
    const auto members = [](const ThreadColor& c) {
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        j["name"] = text_json(c.name);
        j["number"] = text_json(c.number);
        j["manufacturer"] = text_json(c.manufacturer);
        j["description"] = text_json(c.description);
        j["chart"] = text_json(c.chart);
        nlohmann::ordered_json rgb = nlohmann::ordered_json::array();
        for (double v : c.rgb_) rgb.push_back(channel_json(v, c.integral_));
        j["rgb"] = std::move(rgb);
        j["hex"] = c.to_hex_str();
        return j;
    };
    nlohmann::ordered_json j = members(*this);
    j["visible_on_white"] = members(visible_on_white());
    return j;
}

std::string ThreadColor::to_string() const {
    return "ThreadColor(" + channel_text(rgb_[0], integral_) + ", " + channel_text(rgb_[1], integral_) + ", " +
           channel_text(rgb_[2], integral_) + ")";
}

// Must agree with operator==, which compares channels and ignores the texts; the index of
// ThreadPalette depends on that. Folding the running seed into each step makes the order of the
// channels count.
std::size_t ThreadColor::hash() const {
    std::size_t seed = 0;
    for (double c : rgb_) {
        // +0.0 and -0.0 compare equal, so they must hash alike.
        const double v = c == 0.0 ? 0.0 : c;
        seed ^= std::hash<double>{}(v) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

}  // namespace korvanell
