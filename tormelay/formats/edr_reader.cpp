#include "tormelay/formats/edr_reader.h"

#include "toolkit/color.h"

namespace tormelay {

namespace {

void read_edr_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    for (;;) {
        const auto rgb = stream.read(3);
        if (rgb.size() < 3) break;
        stream.skip(1);  // the fourth byte of a colour may be missing at the very end
        auto thread = std::make_shared<EmbThread>();
        thread->set_color(toolkit::Rgb(rgb[0], rgb[1], rgb[2]));
        pattern.add_thread(std::move(thread));
    }
}

}  // namespace

const ReaderModule EdrReader{.name = "EdrReader", .read = &read_edr_file};

}  // namespace tormelay
