/*
 * Supplies the fixed HUS palette as thread objects. A constant table holds the text of each
 * colour, and the set is built from it in table order, so a thread's list index equals its table
 * position.
 */
#include "tormelay/formats/emb_thread_hus.h"

#include <array>
#include <memory>

namespace tormelay {

namespace {

struct HusChartEntry {
    const char* color;
    const char* name;
    const char* catalog;
};

// Order is the data here: inserting or sorting entries would change which colour a stored code
// selects. Index 3 is Red although its catalogue number is 014, so the two must not be mixed up.
constexpr std::array<HusChartEntry, 29> kHusChart{{
    {"#000000", "Black", "026"},        {"#0000e7", "Blue", "005"},        {"#00c600", "Green", "002"},
    {"#ff0000", "Red", "014"},          {"#840084", "Purple", "008"},      {"#ffff00", "Yellow", "020"},
    {"#848484", "Grey", "024"},         {"#8484e7", "Light Blue", "006"},  {"#00ff84", "Light Green", "003"},
    {"#ff7b31", "Orange", "017"},       {"#ff8ca5", "Pink", "011"},        {"#845200", "Brown", "028"},
    {"#ffffff", "White", "022"},        {"#000084", "Dark Blue", "004"},   {"#008400", "Dark Green", "001"},
    {"#7b0000", "Dark Red", "013"},     {"#ff6384", "Light Red", "015"},   {"#522952", "Dark Purple", "007"},
    {"#ff00ff", "Light Purple", "009"}, {"#ffde00", "Dark Yellow", "019"}, {"#ffff9c", "Light Yellow", "021"},
    {"#525252", "Dark Grey", "025"},    {"#d6d6d6", "Light Grey", "023"},  {"#ff5208", "Dark Orange", "016"},
    {"#ff9c5a", "Light Orange", "018"}, {"#ff52b5", "Dark Pink", "010"},   {"#ffc6de", "Light Pink", "012"},
    {"#523100", "Dark Brown", "027"},   {"#b5a584", "Light Brown", "029"},
}};

}  // namespace

// The trailing underscores keep the parameters apart from the inherited members they fill.
EmbThreadHus::EmbThreadHus(std::string_view color, std::string description_, std::string catalog_number_) {
    set_hex_color(color);
    description = std::move(description_);
    catalog_number = std::move(catalog_number_);
    brand = "Hus";
    chart = "Hus";
}

ThreadList EmbThreadHus::get_thread_set() {
    ThreadList out;
    out.reserve(kHusChart.size());
    // Threads are built afresh, so a caller that alters one does not affect another caller's set.
    for (const auto& e : kHusChart) out.push_back(std::make_shared<EmbThreadHus>(e.color, e.name, e.catalog));
    return out;
}

}  // namespace tormelay
