#include "tormelay/emb_thread.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <utility>

#include "tormelay/text.h"

namespace tormelay {

namespace {

struct Keyword {
    const char* name;
    std::int64_t color;
};

// The 147 colour keywords of SVG 1.1, sorted by name for binary search.
constexpr std::array<Keyword, 147> kKeywords{{
    {"aliceblue", 0xF0F8FF},
    {"antiquewhite", 0xFAEBD7},
    {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF},
    {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4},
    {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD},
    {"blue", 0x0000FF},
    {"blueviolet", 0x8A2BE2},
    {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887},
    {"cadetblue", 0x5F9EA0},
    {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50},
    {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC},
    {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF},
    {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B},
    {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xA9A9A9},
    {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F},
    {"darkslategrey", 0x2F4F4F},
    {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},
    {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xADFF2F},
    {"grey", 0x808080},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4},
    {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD},
    {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD},
    {"navy", 0x000080},
    {"oldlace", 0xFDF5E6},
    {"olive", 0x808000},
    {"olivedrab", 0x6B8E23},
    {"orange", 0xFFA500},
    {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F},
    {"pink", 0xFFC0CB},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6},
    {"purple", 0x800080},
    {"red", 0xFF0000},
    {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D},
    {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C},
    {"teal", 0x008080},
    {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3},
    {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5},
    {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
}};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("invalid hexadecimal digit in colour: " + std::string(1, c));
}

void append_quoted(std::string& out, const char* key, const std::optional<std::string>& v) {
    if (!v) return;
    out += ", ";
    out += key;
    out += "='";
    out += *v;
    out += '\'';
}

std::optional<std::string> text_of(const Value& v) {
    if (v.is_null()) return std::nullopt;
    if (v.is_string()) return v.as_string();
    // Dictionaries from callers occasionally carry numbers (a catalogue number); keep their text.
    if (v.is_int()) return std::to_string(v.as_int());
    if (v.is_bool()) return std::string(v.as_bool() ? "True" : "False");
    if (auto n = v.number()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", *n);
        return std::string(buf);
    }
    return std::nullopt;
}

}  // namespace

std::int64_t random_color() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return static_cast<std::int64_t>(engine() & 0xFFFFFFu);
}

std::int64_t color_rgb(std::int64_t r, std::int64_t g, std::int64_t b) {
    return ((r & 255) << 16) | ((g & 255) << 8) | (b & 255);
}

std::optional<std::int64_t> color_hex(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    const std::size_t n = text.size();
    if (n == 6 || n == 8) {
        std::int64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const int d = hex_digit(text[i]);
            if (i < 6) v = (v << 4) | d;
        }
        return v;
    }
    if (n == 3 || n == 4) {
        std::int64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const int d = hex_digit(text[i]);
            if (i < 3) v = (v << 8) | (d * 17);
        }
        return v;
    }
    return std::nullopt;
}

std::int64_t color_distance_red_mean(int r1, int g1, int b1, int r2, int g2, int b2) {
    const std::int64_t rm =
        static_cast<std::int64_t>(std::nearbyint((static_cast<double>(r1) + r2) / 2.0));  // halves to even
    const std::int64_t r = r1 - r2;
    const std::int64_t g = g1 - g2;
    const std::int64_t b = b1 - b2;
    return (((512 + rm) * r * r) >> 8) + 4 * g * g + (((767 - rm) * b * b) >> 8);
}

std::optional<int> find_nearest_color_index(std::int64_t color, const ThreadList& chart) {
    const int red = static_cast<int>((color >> 16) & 0xFF);
    const int green = static_cast<int>((color >> 8) & 0xFF);
    const int blue = static_cast<int>(color & 0xFF);
    std::optional<int> best;
    std::int64_t best_distance = 0;
    for (std::size_t i = 0; i < chart.size(); ++i) {
        const auto& t = chart[i];
        if (!t) continue;
        const std::int64_t d = color_distance_red_mean(red, green, blue, t->get_red(), t->get_green(), t->get_blue());
        if (!best || d <= best_distance) {
            best = static_cast<int>(i);
            best_distance = d;
        }
    }
    return best;
}

std::vector<std::optional<int>> build_palette(const ThreadList& chart, const ThreadList& threads) {
    std::vector<std::optional<int>> out;
    out.reserve(threads.size());
    for (const auto& t : threads) out.push_back(find_nearest_color_index(t->color(), chart));
    return out;
}

std::vector<std::optional<int>> build_nonrepeat_palette(ThreadList chart, const ThreadList& threads) {
    std::vector<std::optional<int>> out;
    out.reserve(threads.size());
    std::optional<int> previous_index;
    const EmbThread* previous_thread = nullptr;
    for (const auto& t : threads) {
        std::optional<int> index = find_nearest_color_index(t->color(), chart);
        if (index && previous_index && *index == *previous_index && previous_thread && *t != *previous_thread) {
            auto hidden = std::move(chart[static_cast<std::size_t>(*index)]);
            index = find_nearest_color_index(t->color(), chart);
            chart[static_cast<std::size_t>(*previous_index)] = std::move(hidden);
        }
        out.push_back(index);
        previous_index = index;
        previous_thread = t.get();
    }
    return out;
}

std::vector<std::optional<int>> build_unique_palette(ThreadList& chart, const ThreadList& threads) {
    ThreadList claimed(chart.size());
    // Distinct threads claim in the order of their first appearance in the list.
    std::vector<const EmbThread*> distinct;
    for (const auto& t : threads) {
        const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const EmbThread* d) { return *d == *t; });
        if (!seen) distinct.push_back(t.get());
    }
    for (const EmbThread* t : distinct) {
        const auto index = find_nearest_color_index(t->color(), chart);
        if (!index) break;
        chart[static_cast<std::size_t>(*index)].reset();
        claimed[static_cast<std::size_t>(*index)] = std::make_shared<EmbThread>(*t);
    }
    std::vector<std::optional<int>> out;
    out.reserve(threads.size());
    for (const auto& t : threads) out.push_back(find_nearest_color_index(t->color(), claimed));
    return out;
}

EmbThread::EmbThread(const Value& thread, std::optional<std::string> description_,
                     std::optional<std::string> catalog_number_, std::optional<std::string> details_,
                     std::optional<std::string> brand_, std::optional<std::string> chart_,
                     std::optional<std::string> weight_)
    : description(std::move(description_)),
      catalog_number(std::move(catalog_number_)),
      details(std::move(details_)),
      brand(std::move(brand_)),
      chart(std::move(chart_)),
      weight(std::move(weight_)) {
    if (!thread.is_null()) set(thread);
}

void EmbThread::set_color(const Numbers& rgb) {
    if (rgb.size() < 3) throw std::invalid_argument("");
    for (int i = 0; i < 3; ++i) {
        if (!(std::abs(rgb[static_cast<std::size_t>(i)]) < 1e15)) throw std::invalid_argument("");
    }
    color_ = color_rgb(static_cast<std::int64_t>(rgb[0]), static_cast<std::int64_t>(rgb[1]),
                       static_cast<std::int64_t>(rgb[2]));
}

void EmbThread::set_color(const Value& value) {
    if (value.is_int()) {
        color_ = value.as_int();
    } else if (value.is_bool()) {
        color_ = value.as_bool() ? 1 : 0;
    } else if (value.is_numbers()) {
        set_color(value.as_numbers());
    } else {
        throw std::invalid_argument("");
    }
}

void EmbThread::set_color(int r, int g, int b) { color_ = color_rgb(r, g, b); }

std::string EmbThread::hex_color() const {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", red(), green(), blue());
    return buf;
}

void EmbThread::set_hex_color(std::string_view text) {
    const auto c = color_hex(text);
    if (!c) throw std::invalid_argument("not a hexadecimal colour: " + std::string(text));
    color_ = *c;
}

std::optional<int> EmbThread::find_nearest_color_index(const ThreadList& chart_) const {
    return tormelay::find_nearest_color_index(color_, chart_);
}

std::optional<std::int64_t> EmbThread::parse_string_color(std::string_view text) {
    if (text == "random") return random_color();
    if (!text.empty() && text.front() == '#') return color_hex(text.substr(1));
    const std::string lower = tormelay::lower(text);
    const auto it = std::lower_bound(kKeywords.begin(), kKeywords.end(), lower,
                                     [](const Keyword& k, const std::string& s) { return s > k.name; });
    if (it != kKeywords.end() && lower == it->name) return it->color;
    return std::nullopt;
}

void EmbThread::set(const EmbThread& other) { *this = other; }

void EmbThread::set(const Value& value) {
    if (value.is_int()) {
        color_ = value.as_int();
    } else if (value.is_string()) {
        const auto c = parse_string_color(value.as_string());
        if (!c) throw std::invalid_argument("not a colour: " + value.as_string());
        color_ = *c;
    }
}

void EmbThread::set(const ValueMap& d) {
    for (const char* key : {"name", "description", "desc"}) {
        if (const Value* v = d.find(key)) description = text_of(*v);
    }
    for (const char* key : {"brand", "manufacturer"}) {
        if (const Value* v = d.find(key)) brand = text_of(*v);
    }
    if (const Value* v = d.find("chart")) chart = text_of(*v);
    const Value* c = d.find("color");
    if (!c) c = d.find("rgb");
    if (c) {
        if (c->is_string()) {
            const auto parsed = parse_string_color(c->as_string());
            if (!parsed) throw std::invalid_argument("not a colour: " + c->as_string());
            color_ = *parsed;
        } else if (c->is_int() || c->is_numbers() || c->is_bool()) {
            set_color(*c);
        }
    }
    if (const Value* v = d.find("hex")) {
        if (!v->is_string()) throw std::invalid_argument("hex colour must be text");
        const auto parsed = color_hex(v->as_string());
        if (!parsed) throw std::invalid_argument("not a hexadecimal colour: " + v->as_string());
        color_ = *parsed;
    }
    for (const char* key : {"id", "catalog"}) {
        if (const Value* v = d.find(key)) catalog_number = text_of(*v);
    }
}

std::string EmbThread::str() const {
    if (description) return "EmbThread " + *description + " " + hex_color();
    return "EmbThread " + hex_color();
}

std::string EmbThread::repr() const {
    std::string s = "EmbThread(thread='" + hex_color() + "'";
    append_quoted(s, "description", description);
    append_quoted(s, "catalog_number", catalog_number);
    append_quoted(s, "details", details);
    append_quoted(s, "brand", brand);
    append_quoted(s, "chart", chart);
    append_quoted(s, "weight", weight);
    s += ')';
    return s;
}

bool EmbThread::operator==(const EmbThread& o) const {
    return equals_color(o.color_) && description == o.description && catalog_number == o.catalog_number &&
           details == o.details && brand == o.brand && chart == o.chart && weight == o.weight;
}

bool EmbThread::equals_text(std::string_view text) const {
    const auto c = parse_string_color(text);
    if (!c) return false;
    // A thread equals a colour text when it equals a fresh thread of that colour: no texts.
    return equals_color(*c) && !description && !catalog_number && !details && !brand && !chart && !weight;
}

}  // namespace tormelay
