#pragma once
// The two-byte stitch records that JEF, JPX and SEW share: a plain stitch is dx and -dy as
// signed bytes; 0x80 in the first byte starts a four-byte control record (0x80, control, dx, -dy).

#include <cstdint>
#include <stdexcept>
#include <string>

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
        throw std::invalid_argument(std::string("The d") + axis + " value given to the writer exceeds maximum allowed.");
    }
    return static_cast<std::uint8_t>(v & 0xFF);
}

}  // namespace tormelay::janome
