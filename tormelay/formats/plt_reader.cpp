#include "tormelay/formats/plt_reader.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "tormelay/formats/quilting_lines.h"

namespace tormelay {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void read(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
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
            while (i < line.size() && !is_digit(line[i])) ++i;
            if (i == line.size()) return true;
            long long pen = 0;
            for (; i < line.size() && is_digit(line[i]); ++i) {
                pen = pen * 10 + (line[i] - '0');
                // A needle is a small number; a run of digits beyond any machine's needles names none.
                if (pen > 254) return true;
            }
            pattern.needle_change(static_cast<int>(pen));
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
        if ((line[i] == '+' || line[i] == '-') && i + 1 < line.size() && is_digit(line[i + 1])) ++i;
        if (!is_digit(line[i])) {
            ++i;
            continue;
        }
        while (i < line.size() && is_digit(line[i])) ++i;
        const std::string number(line.substr(start, i - start));
        out.push_back(std::strtod(number.c_str(), nullptr));
        // Two coordinates are all a line may hold; more make it unusable, however many there are.
        if (out.size() > 2) return out;
    }
    return out;
}

const ReaderModule PltReader{
    .name = "PltReader",
    .read = &read,
    .READ_FILE_IN_TEXT_MODE = true,
};

}  // namespace tormelay
