#pragma once
// The two-byte stitch records that JEF, JPX and SEW share: a plain stitch is dx and -dy as
// signed bytes; 0x80 in the first byte starts a four-byte control record (0x80, control, dx, -dy).

#include <cstdint>
#include <stdexcept>
#include <string>

#include "tormelay/emb_pattern.h"
#include "tormelay/read_helper.h"

namespace tormelay::janome {

inline constexpr std::uint8_t ESCAPE = 0x80;
inline constexpr std::uint8_t CONTROL_CHANGE = 0x01;
inline constexpr std::uint8_t CONTROL_JUMP = 0x02;
inline constexpr std::uint8_t CONTROL_END = 0x10;

// One step as a record byte. A step beyond a signed byte would wrap around, and a plain stitch
// whose x byte came out as 0x80 would read back as a control record; the writers' declared limit
// of 127 keeps encoded patterns within reach, so such a step only comes from an unencoded pattern.
inline std::uint8_t step_byte(std::int64_t v, char axis) {
    if (v < -127 || v > 127) {
        throw std::invalid_argument(std::string("The d") + axis +
                                    " value given to the writer exceeds maximum allowed.");
    }
    return static_cast<std::uint8_t>(v & 0xFF);
}

// Walks the records to the end of the data: plain stitches go straight to the pattern, and each
// control record is handed to `on_control(control, dx, dy)` (dy already turned to point down),
// which returns false to end the walk. A record cut short by the end of the data ends it too.
template <class OnControl>
void read_records(ReadCursor& stream, EmbPattern& pattern, OnControl&& on_control) {
    for (;;) {
        const auto b = stream.read(2);
        if (b.size() < 2) return;
        if (b[0] != ESCAPE) {
            pattern.stitch(signed8(b[0]), -signed8(b[1]));
            continue;
        }
        const std::uint8_t control = b[1];
        const auto m = stream.read(2);
        if (m.size() < 2) return;
        if (!on_control(control, static_cast<double>(signed8(m[0])), static_cast<double>(-signed8(m[1])))) return;
    }
}

}  // namespace tormelay::janome
