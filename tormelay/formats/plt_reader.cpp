#include "tormelay/formats/plt_reader.h"

#include <cmath>
#include <string>

#include "toolkit/parse.h"
#include "toolkit/text.h"
#include "tormelay/formats/quilting_lines.h"

namespace tormelay {

namespace {

void read_plt_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    quilting::for_each_line(stream.remaining_text(), [&pattern](std::string_view line) {
        const bool up = line.starts_with("PU");
        if (up || line.starts_with("PD")) {
            const std::vector<double> coords = plt_coords(line);
            if (coords.size() != 2 || !std::isfinite(coords[0]) || !std::isfinite(coords[1])) return true;
            const double x = coords[0] / 4.0;
            const double y = coords[1] / -4.0 + 0.0;  // never -0: it would show in the document
            if (up) pattern.move_abs(x, y);
            pattern.stitch_abs(x, y);
        } else if (line.starts_with("SP")) {
            std::size_t i = 0;
            while (i < line.size() && !toolkit::is_digit(line[i])) ++i;
            if (i == line.size()) return true;
            const auto pen = toolkit::scan_integer(line.substr(i), {.saturate = true});
            // A needle is a small number; a run of digits beyond any machine's needles names none.
            if (!pen || pen->value > 254) return true;
            pattern.needle_change(static_cast<int>(pen->value));
        } else if (line == "EN") {
            return false;
        }
        return true;
    });
    stream.seek(stream.size());
}

}  // namespace

std::vector<double> plt_coords(std::string_view line) {
    std::vector<double> out;
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t start = i;
        if ((line[i] == '+' || line[i] == '-') && i + 1 < line.size() && toolkit::is_digit(line[i + 1])) ++i;
        if (!toolkit::is_digit(line[i])) {
            ++i;
            continue;
        }
        while (i < line.size() && toolkit::is_digit(line[i])) ++i;
        // Digits beyond a double's range read as infinity, which no caller takes as a coordinate.
        out.push_back(toolkit::parse_number(line.substr(start, i - start), {.out_of_range = true}).value_or(NAN));
        // Two coordinates are all a line may hold; more make it unusable, however many there are.
        if (out.size() > 2) return out;
    }
    return out;
}

const ReaderModule PltReader{
    .name = "PltReader",
    .read = &read_plt_file,
    .READ_FILE_IN_TEXT_MODE = true,
};

}  // namespace tormelay
