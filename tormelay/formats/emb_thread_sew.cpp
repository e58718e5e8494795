/*
 * Supplies the 79 colours of the Janome SEW chart as thread objects. get_thread_set walks the
 * constant table from front to back, so a table position becomes a list position and with it the
 * colour code. Neither names nor colours are unique: Sunflower is both 3 and 37, Toast both 53 and
 * 69, and entries 0 and 1 are both black. Code that needs a particular thread has to go by index.
 */
#include "tormelay/formats/emb_thread_sew.h"

#include "tormelay/formats/thread_chart.h"

#include <array>
#include <cstdint>
#include <memory>

namespace tormelay {

namespace {

// Entries 0 to 78 in chart order; the catalogue number of an entry is its index. Some names do
// not describe their colour (73 to 76); the machines' chart pairs them so, and files made with
// it keep those pairs.
constexpr std::array<NumberedChartEntry, kSewChartSize> kSewChart{{
    {0x000000, "Unknown"},       {0x000000, "Black"},         {0xFFFFFF, "White"},        {0xFFFF17, "Sunflower"},
    {0xFAA060, "Hazel"},         {0x5C7649, "Green Dust"},    {0x40C030, "Green"},        {0x65C2C8, "Sky"},
    {0xAC80BE, "Purple"},        {0xF5BCCB, "Pink"},          {0xFF0000, "Red"},          {0xC08000, "Brown"},
    {0x0000F0, "Blue"},          {0xE4C35D, "Gold"},          {0xA52A2A, "Dark Brown"},   {0xD5B0D4, "Pale Violet"},
    {0xFCF294, "Pale Yellow"},   {0xF0D0C0, "Pale Pink"},     {0xFFC000, "Peach"},        {0xC9A480, "Beige"},
    {0x9B3D4B, "Wine Red"},      {0xA0B8CC, "Pale Sky"},      {0x7FC21C, "Yellow Green"}, {0xB9B9B9, "Silver Grey"},
    {0xA0A0A0, "Grey"},          {0x98D6BD, "Pale Aqua"},     {0xB8F0F0, "Baby Blue"},    {0x368BA0, "Powder Blue"},
    {0x4F83AB, "Bright Blue"},   {0x386A91, "Slate Blue"},    {0x00206B, "Nave Blue"},    {0xE5C5CA, "Salmon Pink"},
    {0xF9676B, "Coral"},         {0xE3311F, "Burnt Orange"},  {0xE2A188, "Cinnamon"},     {0xB59474, "Umber"},
    {0xE4CF99, "Blonde"},        {0xE1CB00, "Sunflower"},     {0xE1ADD4, "Orchid Pink"},  {0xC3007E, "Peony Purple"},
    {0x80004B, "Burgundy"},      {0xA060B0, "Royal Purple"},  {0xC04020, "Cardinal Red"}, {0xCAE0C0, "Opal Green"},
    {0x899856, "Moss Green"},    {0x00AA00, "Meadow Green"},  {0x218A21, "Dark Green"},   {0x5DAE94, "Aquamarine"},
    {0x4CBF8F, "Emerald Green"}, {0x007772, "Peacock Green"}, {0x707070, "Dark Grey"},    {0xF2FFFF, "Ivory White"},
    {0xB15818, "Hazel"},         {0xCB8A07, "Toast"},         {0xF7927B, "Salmon"},       {0x98692D, "Cocoa Brown"},
    {0xA27148, "Sienna"},        {0x7B554A, "Sepia"},         {0x4F3946, "Dark Sepia"},   {0x523A97, "Violet Blue"},
    {0x0000A0, "Blue Ink"},      {0x0096DE, "Solar Blue"},    {0xB2DD53, "Green Dust"},   {0xFA8FBB, "Crimson"},
    {0xDE649E, "Floral Pink"},   {0xB55066, "Wine"},          {0x5E5747, "Olive Drab"},   {0x4C881F, "Meadow"},
    {0xE4DC79, "Canary Yellow"}, {0xCB8A1A, "Toast"},         {0xC6AA42, "Beige"},        {0xECB02C, "Honey Dew"},
    {0xF88040, "Tangerine"},     {0xFFE505, "Ocean Blue"},    {0xFA7A7A, "Sepia"},        {0x6BE000, "Royal Purple"},
    {0x386CAE, "Yellow Ocher"},  {0xD0BAB0, "Beige Grey"},    {0xE3BE81, "Bamboo"},
}};

}  // namespace

// Sets the inherited fields in the body, as they are not members of this class and cannot stand in
// its initialiser list. The two strings are taken by value and moved on, so a caller that passes a
// temporary pays for no extra copy. Brand and chart are the same for the whole set.
EmbThreadSew::EmbThreadSew(const toolkit::Rgb& color, std::string description_, std::string catalog_number_) {
    set_color(color);
    description = std::move(description_);
    catalog_number = std::move(catalog_number_);
    brand = "Sew";
    chart = "Sew";
}

// Builds the list from nothing on each call, so no state is shared between callers. Unlike the PEC
// set there is no null entry in front: code 0 is itself a chart entry, and a placeholder would
// shift the rest by one, making code 2 give Black instead of White.
ThreadList EmbThreadSew::get_thread_set() {
    ThreadList out;
    append_numbered_chart<EmbThreadSew>(out, kSewChart);
    return out;
}

}  // namespace tormelay
