/*
 * Turns colour texts, numbers and dictionaries into 0xRRGGBB integers, and matches the colours of
 * sewn threads to the entries of a thread chart. The parsers report a text that is no colour by
 * returning nothing, and the setters turn that into invalid_argument. The three palette builders
 * rest on one nearest-colour search that passes over null chart slots. Two of them use this to
 * take an entry out of play, by emptying its slot and searching again, so chart positions stay
 * stable and the results can serve as indices.
 */
#include "tormelay/emb_thread.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <utility>

#include "toolkit/color.h"
#include "toolkit/text.h"

namespace tormelay {

namespace {

// Throws on a bad character, so color_hex returns nothing for a wrong length but fails for a wrong
// digit.
int hex_digit(char c) {
    const int value = toolkit::hex_digit_value(c);
    if (value < 0) throw std::invalid_argument("invalid hexadecimal digit in colour: " + std::string(1, c));
    return value;
}

// Adds nothing for an absent text. The separator comes first, so the caller must already have
// written an item before it.
void append_quoted(std::string& out, const char* key, const std::optional<std::string>& v) {
    if (!v) return;
    out += ", ";
    out += key;
    out += "='";
    out += *v;
    out += '\'';
}

// Null becomes an absent text, so a dictionary key that is present with a null value clears the
// field it names.
std::optional<std::string> text_of(const Value& v) {
    if (v.is_null()) return std::nullopt;
    if (v.is_string()) return v.as_string();
    // Dictionaries from callers occasionally carry numbers (a catalogue number); keep their text.
    if (v.is_int()) return std::to_string(v.as_int());
    if (v.is_bool()) return std::string(v.as_bool() ? "True" : "False");
    if (auto n = v.number()) {
        char buf[32];
        // Seventeen significant digits are enough to read the same double back.
        std::snprintf(buf, sizeof buf, "%.17g", *n);
        return std::string(buf);
    }
    return std::nullopt;
}

}  // namespace

std::int64_t random_color() {
    // Each thread of execution seeds an engine of its own on first use, so calls need no lock.
    thread_local std::mt19937 engine{std::random_device{}()};
    return static_cast<std::int64_t>(engine() & 0xFFFFFFu);
}

// Keeps the low 8 bits of each component, so values outside 0 to 255 wrap around: 256 gives 0 and
// -1 gives 255. (255, 128, 0) gives 0xFF8000.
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
            // The last two of eight digits are still checked by hex_digit but do not enter the
            // colour: "12345678" gives 0x123456.
            if (i < 6) v = (v << 4) | d;
        }
        return v;
    }
    if (n == 3 || n == 4) {
        std::int64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const int d = hex_digit(text[i]);
            // Multiplying by 17 repeats a digit, as 0xA * 17 = 0xAA, so "f80" gives 0xFF8800. A
            // fourth digit is checked and left out.
            if (i < 3) v = (v << 8) | (d * 17);
        }
        return v;
    }
    return std::nullopt;
}

// A weighted squared distance, good for comparing but not a length. The mean red moves weight
// between the other terms: at mean 0 red counts about 2 and blue about 3, at mean 255 the reverse,
// while green stays at 4. Black to white has mean 127.5, rounded to 128, and gives 162562 + 260100
// + 162308 = 584970.
std::int64_t color_distance_red_mean(int r1, int g1, int b1, int r2, int g2, int b2) {
    const std::int64_t rm =
        static_cast<std::int64_t>(std::nearbyint((static_cast<double>(r1) + r2) / 2.0));  // halves to even
    const std::int64_t r = r1 - r2;
    const std::int64_t g = g1 - g2;
    const std::int64_t b = b1 - b2;
    return (((512 + rm) * r * r) >> 8) + 4 * g * g + (((767 - rm) * b * b) >> 8);
}

// Compares 8-bit channels, so bits above the low 24 have no effect. The result is a position in
// the chart with its null slots counted, which lets callers empty a slot without shifting the
// other indices.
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
        // The first usable entry is taken whatever its distance. After that, "<=" lets a later
        // equal entry win: identical colours at 2 and 5 give 5.
        if (!best || d <= best_distance) {
            best = static_cast<int>(i);
            best_distance = d;
        }
    }
    return best;
}

// One result per thread, in order, with no entry ruled out, so different threads may share an
// index. The thread pointers must not be null.
std::vector<std::optional<int>> build_palette(const ThreadList& chart, const ThreadList& threads) {
    std::vector<std::optional<int>> out;
    out.reserve(threads.size());
    for (const auto& t : threads) out.push_back(find_nearest_color_index(t->color(), chart));
    return out;
}

// Keeps two differing neighbours from showing the same chart colour. The chart is taken by value
// because slots are emptied and refilled during the walk. An index may return later: if neighbours
// A and B are both nearest to 4, A gets 4, B the next best, and a following A gets 4 again.
std::vector<std::optional<int>> build_nonrepeat_palette(ThreadList chart, const ThreadList& threads) {
    std::vector<std::optional<int>> out;
    out.reserve(threads.size());
    std::optional<int> previous_index;
    const EmbThread* previous_thread = nullptr;
    for (const auto& t : threads) {
        std::optional<int> index = find_nearest_color_index(t->color(), chart);
        // The threads are compared with their texts, so two of the same colour but with different
        // descriptions also count as a change.
        if (index && previous_index && *index == *previous_index && previous_thread && *t != *previous_thread) {
            // The move leaves a null slot, which the second search skips. If no other entry is
            // left, that search gives nothing, and the thread's result is empty.
            auto hidden = std::move(chart[static_cast<std::size_t>(*index)]);
            index = find_nearest_color_index(t->color(), chart);
            // Restored through previous_index, because index already holds the new choice. Without
            // this the entry would be lost to the later threads.
            chart[static_cast<std::size_t>(*previous_index)] = std::move(hidden);
        }
        out.push_back(index);
        previous_index = index;
        previous_thread = t.get();
    }
    return out;
}

std::vector<std::optional<int>> build_unique_palette(ThreadList& chart, const ThreadList& threads) {
    // As long as the chart, so that a claimed slot has the same index in both lists.
    ThreadList claimed(chart.size());
    // Distinct threads claim in the order of their first appearance in the list.
    std::vector<const EmbThread*> distinct;
    for (const auto& t : threads) {
        const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const EmbThread* d) { return *d == *t; });
        if (!seen) distinct.push_back(t.get());
    }
    for (const EmbThread* t : distinct) {
        const auto index = find_nearest_color_index(t->color(), chart);
        // The chart is used up. Threads that could not claim an entry get the nearest claimed one
        // in the last pass.
        if (!index) break;
        chart[static_cast<std::size_t>(*index)].reset();
        // The slot receives the thread's own colour, not the chart's, so the last pass finds it at
        // distance 0.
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
    // Runs after the texts are set and can change just the colour. A text that names no colour
    // makes the construction fail.
    if (!thread.is_null()) set(thread);
}

void EmbThread::set_color(const Numbers& rgb) {
    if (rgb.size() < 3) throw std::invalid_argument("");
    for (int i = 0; i < 3; ++i) {
        // Written as a negated "<" so that NaN is refused too. The bound keeps the casts below
        // within 64 bits; they drop any fraction.
        if (!(std::abs(rgb[static_cast<std::size_t>(i)]) < 1e15)) throw std::invalid_argument("");
    }
    color_ = color_rgb(static_cast<std::int64_t>(rgb[0]), static_cast<std::int64_t>(rgb[1]),
                       static_cast<std::int64_t>(rgb[2]));
}

// Throws for kinds it can't use, where set() ignores them. An integer is stored with its higher
// bits, a boolean as 1 or 0.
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

void EmbThread::set_color(const toolkit::Rgb& rgb) { color_ = color_rgb(rgb.red, rgb.green, rgb.blue); }

std::string EmbThread::hex_color() const { return rgb().to_hex(); }

void EmbThread::set_hex_color(std::string_view text) {
    const auto c = color_hex(text);
    // The colour keeps its former value on failure, because color_ is assigned after the parse has
    // succeeded.
    if (!c) throw std::invalid_argument("not a hexadecimal colour: " + std::string(text));
    color_ = *c;
}

std::optional<int> EmbThread::find_nearest_color_index(const ThreadList& chart_) const {
    // The qualification is needed: inside the class the member's name hides the free function.
    return tormelay::find_nearest_color_index(color_, chart_);
}

std::optional<std::int64_t> EmbThread::parse_string_color(std::string_view text) {
    if (text == "random") return random_color();
    // A text that begins with '#' is judged as hexadecimal alone and is not tried as a keyword.
    if (!text.empty() && text.front() == '#') return color_hex(text.substr(1));
    if (const auto keyword = toolkit::color_keyword(text)) return keyword->to_rgb24();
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

// Where several keys feed one field, the last one present in the listed order wins: with both
// "name" and "desc", "desc" stays. Texts are stored as they are read, so a bad colour throws after
// the description, brand and chart have already changed.
void EmbThread::set(const ValueMap& d) {
    for (const char* key : {"name", "description", "desc"}) {
        if (const Value* v = d.find(key)) description = text_of(*v);
    }
    for (const char* key : {"brand", "manufacturer"}) {
        if (const Value* v = d.find(key)) brand = text_of(*v);
    }
    if (const Value* v = d.find("chart")) chart = text_of(*v);
    const Value* c = d.find("color");
    // Looked up when "color" is absent, not when "color" holds a kind that can't be used.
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
    // Read after "color" and "rgb", so "hex" overrides them.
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

// Colours match on their low 24 bits, so a stored alpha byte doesn't make threads differ; an
// absent text differs from an empty one.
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
