/*
 * Turns each line that holds exactly two finite coordinates into a move and a stitch at the same
 * absolute place. The line walk hands lines to a lambda, which has qcc_coords pick out the
 * numbers, scales inches to pattern units and flips y. A line containing M02 ends the walk; other
 * lines are passed over.
 */
#include "tormelay/formats/qcc_reader.h"

#include <cmath>
#include <string>

#include "toolkit/parse.h"
#include "toolkit/text.h"
#include "tormelay/emb_constant.h"
#include "tormelay/formats/quilting_lines.h"

namespace tormelay {

namespace {

// The length of a coordinate number at the start of the text, or 0.
std::size_t coordinate_length(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t digits_from = i;
    while (i < text.size() && toolkit::is_digit(text[i])) ++i;
    // The point is required and must follow at least one digit: "-1.5" gives 4 and "3." gives 2,
    // while "12" and ".5" give 0.
    if (i == digits_from || i == text.size() || text[i] != '.') return 0;
    ++i;
    while (i < text.size() && toolkit::is_digit(text[i])) ++i;
    return i;
}

void read_qcc_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    quilting::for_each_line(stream.remaining_text(), [&pattern](std::string_view line) {
        if (line.find("M02") != std::string_view::npos) return false;
        const std::vector<double> coords = qcc_coords(line);
        if (coords.size() != 2 || !std::isfinite(coords[0]) || !std::isfinite(coords[1])) return true;
        const double x = coords[0] * quilting::kTenthMmPerInch;
        const double y = -coords[1] * quilting::kTenthMmPerInch + 0.0;  // never -0: it would show in the document
        pattern.move_abs(x, y);
        pattern.stitch_abs(x, y);
        return true;
    });
    // Leaves the cursor at the end even when M02 stopped the walk early.
    stream.seek(stream.size());
}

}  // namespace

std::vector<double> qcc_coords(std::string_view line) {
    std::vector<double> out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != 'X' && line[i] != 'Y' && line[i] != ',') continue;
        const std::string_view rest = line.substr(i + 1);
        const std::size_t n = coordinate_length(rest);
        if (n == 0) continue;
        // Digits beyond a double's range read as infinity, which no caller takes as a coordinate.
        out.push_back(toolkit::parse_number(rest.substr(0, n), {.out_of_range = true}).value_or(NAN));
        // Puts i on the number's last character, so the loop's own step goes on just after it.
        i += n;
        // A third number already rules the line out for the reader.
        if (out.size() > 2) return out;
    }
    return out;
}

const ReaderModule QccReader{
    .name = "QccReader",
    .read = &read_qcc_file,
    .READ_FILE_IN_TEXT_MODE = true,
};

}  // namespace tormelay
