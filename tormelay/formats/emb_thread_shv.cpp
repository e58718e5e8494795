/*
 * Supplies the 43 colours of the Husqvarna Viking SHV chart as thread objects, built anew from a
 * constant table whenever get_thread_set is called. The table order is the colour code order, and
 * no placeholder is put in front, so code 0 is the first row's Black.
 */
#include "tormelay/formats/emb_thread_shv.h"

#include "tormelay/formats/thread_chart.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace tormelay {

namespace {

// Black stands at many positions, such as 13 to 18 and 28 to 32. These repeats hold their places
// in the numbering: dropping one would move the later colours down, so that Dark Blue, code 33,
// would become 32.
constexpr std::array<NumberedChartEntry, 43> kShvChart{{
    {0x000000, "Black"},        {0x0000ff, "Blue"},         {0x33cc66, "Green"},      {0xff0000, "Red"},
    {0xff00ff, "Purple"},       {0xffff00, "Yellow"},       {0x7f7f7f, "Gray"},       {0x339aff, "Light Blue"},
    {0x00ff00, "Light Green"},  {0xff7f00, "Orange"},       {0xffa0b4, "Pink"},       {0x994b00, "Brown"},
    {0xffffff, "White"},        {0x000000, "Black"},        {0x000000, "Black"},      {0x000000, "Black"},
    {0x000000, "Black"},        {0x000000, "Black"},        {0x000000, "Black"},      {0xff7f7f, "Light Red"},
    {0xff7fff, "Light Purple"}, {0xffff99, "Light Yellow"}, {0xc0c0c0, "Light Gray"}, {0x000000, "Black"},
    {0x000000, "Black"},        {0xffa541, "Light Orange"}, {0xffcccc, "Light Pink"}, {0xaf5a0a, "Light Brown"},
    {0x000000, "Black"},        {0x000000, "Black"},        {0x000000, "Black"},      {0x000000, "Black"},
    {0x000000, "Black"},        {0x00007f, "Dark Blue"},    {0x007f00, "Dark Green"}, {0x7f0000, "Dark Red"},
    {0x7f007f, "Dark Purple"},  {0xc8c800, "Dark Yellow"},  {0x3c3c3c, "Dark Gray"},  {0x000000, "Black"},
    {0x000000, "Black"},        {0xe83f00, "Dark Orange"},  {0xff667a, "Dark Pink"},
}};

}  // namespace

// Fills the inherited fields; the underscored parameter names keep the base members visible in the
// body.
EmbThreadShv::EmbThreadShv(const toolkit::Rgb& color, std::string description_, std::string catalog_number_) {
    set_color(color);
    description = std::move(description_);
    catalog_number = std::move(catalog_number_);
    brand = "Shv";
    chart = "Shv";
}

ThreadList EmbThreadShv::get_thread_set() {
    ThreadList out;
    append_numbered_chart<EmbThreadShv>(out, kShvChart);
    return out;
}

}  // namespace tormelay
