/*
 * Supplies the JEF palette as a list indexed by colour code. The table holds only real threads,
 * while the set built from it starts with an empty entry, so table position 0 becomes code 1. Code
 * that walks the set has to allow for that null pointer.
 */
#include "tormelay/formats/emb_thread_jef.h"

#include <array>
#include <cstdint>
#include <memory>

namespace tormelay {

namespace {

// One chart row; the texts are literals that get copied into strings when a thread is built.
struct JefChartEntry {
    // Packed as 0xRRGGBB: 0xFF6600 has red 0xFF, green 0x66 and blue 0x00.
    std::uint32_t rgb;
    const char* name;
    const char* catalog;
};

// Entries 1 to 78 in chart order.
constexpr std::array<JefChartEntry, kJefChartSize - 1> kJefChart{{
    {0x000000, "Black", "002"},         {0xFFFFFF, "White", "001"},        {0xFFFF17, "Yellow", "204"},
    {0xFF6600, "Orange", "203"},        {0x2F5933, "Olive Green", "219"},  {0x237336, "Green", "226"},
    {0x65C2C8, "Sky", "217"},           {0xAB5A96, "Purple", "208"},       {0xF669A0, "Pink", "201"},
    {0xFF0000, "Red", "225"},           {0xB1704E, "Brown", "214"},        {0x0B2F84, "Blue", "207"},
    {0xE4C35D, "Gold", "003"},          {0x481A05, "Dark Brown", "205"},   {0xAC9CC7, "Pale Violet", "209"},
    {0xFCF294, "Pale Yellow", "210"},   {0xF999B7, "Pale Pink", "211"},    {0xFAB381, "Peach", "212"},
    {0xC9A480, "Beige", "213"},         {0x970533, "Wine Red", "215"},     {0xA0B8CC, "Pale Sky", "216"},
    {0x7FC21C, "Yellow Green", "218"},  {0xE5E5E5, "Silver Gray", "220"},  {0x889B9B, "Gray", "221"},
    {0x98D6BD, "Pale Aqua", "227"},     {0xB2E1E3, "Baby Blue", "228"},    {0x368BA0, "Powder Blue", "229"},
    {0x4F83AB, "Bright Blue", "230"},   {0x386A91, "Slate Blue", "231"},   {0x071650, "Navy Blue", "232"},
    {0xF999A2, "Salmon Pink", "233"},   {0xF9676B, "Coral", "234"},        {0xE3311F, "Burnt Orange", "235"},
    {0xE2A188, "Cinnamon", "236"},      {0xB59474, "Umber", "237"},        {0xE4CF99, "Blond", "238"},
    {0xFFCB00, "Sunflower", "239"},     {0xE1ADD4, "Orchid Pink", "240"},  {0xC3007E, "Peony Purple", "241"},
    {0x80004B, "Burgundy", "242"},      {0x540571, "Royal Purple", "243"}, {0xB10525, "Cardinal Red", "244"},
    {0xCAE0C0, "Opal Green", "245"},    {0x899856, "Moss Green", "246"},   {0x5C941A, "Meadow Green", "247"},
    {0x003114, "Dark Green", "248"},    {0x5DAE94, "Aquamarine", "249"},   {0x4CBF8F, "Emerald Green", "250"},
    {0x007772, "Peacock Green", "251"}, {0x595B61, "Dark Gray", "252"},    {0xFFFFF2, "Ivory White", "253"},
    {0xB15818, "Hazel", "254"},         {0xCB8A07, "Toast", "255"},        {0x986C80, "Salmon", "256"},
    {0x98692D, "Cocoa Brown", "257"},   {0x4D3419, "Sienna", "258"},       {0x4C330B, "Sepia", "259"},
    {0x33200A, "Dark Sepia", "260"},    {0x523A97, "Violet Blue", "261"},  {0x0D217E, "Blue Ink", "262"},
    {0x1E77AC, "Sola Blue", "263"},     {0xB2DD53, "Green Dust", "264"},   {0xF33689, "Crimson", "265"},
    {0xDE649E, "Floral Pink", "266"},   {0x984161, "Wine", "267"},         {0x4C5612, "Olive Drab", "268"},
    {0x4C881F, "Meadow", "269"},        {0xE4DE79, "Mustard", "270"},      {0xCB8A1A, "Yellow Ocher", "271"},
    {0xCBA21C, "Old Gold", "272"},      {0xFF9805, "Honey Dew", "273"},    {0xFCB257, "Tangerine", "274"},
    {0xFFE505, "Canary Yellow", "275"}, {0xF0331F, "Vermilion", "202"},    {0x1A842D, "Bright Green", "206"},
    {0x386CAE, "Ocean Blue", "222"},    {0xE3C4B4, "Beige Gray", "223"},   {0xE3AC81, "Bamboo", "224"},
}};

}  // namespace

// The packed colour goes straight to the base constructor, unlike the HUS threads, which parse a
// hex text in the body.
EmbThreadJef::EmbThreadJef(std::int64_t color, std::string description_, std::string catalog_number_)
    : EmbThread(color) {
    description = std::move(description_);
    catalog_number = std::move(catalog_number_);
    // Brand and chart are the same for the whole set, so the table does not carry them.
    brand = "Jef";
    chart = "Jef";
}

// The shared size constant ties table and set together. Extra rows would not compile, but missing
// rows would leave null text pointers, from which no string may be built, so change the constant
// along with the rows.
ThreadList EmbThreadJef::get_thread_set() {
    ThreadList out;
    out.reserve(kJefChartSize);
    // Must come before the loop: it shifts the threads by one, so Black lands at index 1 and
    // Bamboo, the last row, at 78. Without it each code would select the following colour.
    out.push_back(nullptr);
    for (const auto& e : kJefChart) out.push_back(std::make_shared<EmbThreadJef>(e.rgb, e.name, e.catalog));
    return out;
}

}  // namespace tormelay
