#pragma once
// Command numbers and the layout of the command word.
//
// A command word is a 32-bit value made of four 8-bit fields: the command number in bits 0-7,
// then thread + 1, needle + 1 and order + 1 (0 in a field means "not given"). Words are held in
// 64-bit integers so that a word with a high order byte keeps its unsigned 32-bit value, and
// NO_COMMAND (-1) stays distinct from any encoded word.

#include <cstdint>

namespace tormelay {

using Word = std::int64_t;

inline constexpr Word COMMAND_MASK = 0x000000FF;
inline constexpr Word THREAD_MASK = 0x0000FF00;
inline constexpr Word NEEDLE_MASK = 0x00FF0000;
inline constexpr Word ORDER_MASK = 0xFF000000;
inline constexpr Word FLAGS_MASK = 0x0000FF00;
inline constexpr Word ALTERNATIVE = 0x100;

inline constexpr Word NO_COMMAND = -1;

// Low-level commands: the only ones a machine reader produces or an encoded pattern holds.
inline constexpr Word STITCH = 0;
inline constexpr Word JUMP = 1;
inline constexpr Word TRIM = 2;
inline constexpr Word STOP = 3;
inline constexpr Word END = 4;
inline constexpr Word COLOR_CHANGE = 5;
inline constexpr Word SEQUIN_MODE = 6;
inline constexpr Word SEQUIN_EJECT = 7;
inline constexpr Word NEEDLE_SET = 9;
inline constexpr Word SLOW = 0xB;
inline constexpr Word FAST = 0xC;

// Middle-level commands: instructions that the encoder replaces by low-level records.
inline constexpr Word SET_CHANGE_SEQUENCE = 0x10;
inline constexpr Word SEW_TO = 0xB0;
inline constexpr Word NEEDLE_AT = 0xB1;
inline constexpr Word STITCH_BREAK = 0xE0;
inline constexpr Word SEQUENCE_BREAK = 0xE1;
inline constexpr Word COLOR_BREAK = 0xE2;
inline constexpr Word TIE_ON = 0xE4;
inline constexpr Word TIE_OFF = 0xE5;
inline constexpr Word FRAME_EJECT = 0xE9;

inline constexpr Word MATRIX_TRANSLATE = 0xC0;
inline constexpr Word MATRIX_SCALE_ORIGIN = 0xC1;
inline constexpr Word MATRIX_ROTATE_ORIGIN = 0xC2;
inline constexpr Word MATRIX_RESET = 0xC3;
inline constexpr Word MATRIX_SCALE = 0xC4;
inline constexpr Word MATRIX_ROTATE = 0xC5;

inline constexpr Word CONTINGENCY_TIE_ON_THREE_SMALL = 0xD1;
inline constexpr Word CONTINGENCY_TIE_OFF_THREE_SMALL = 0xD2;
inline constexpr Word CONTINGENCY_TIE_ON_NONE = 0xD3;
inline constexpr Word CONTINGENCY_TIE_OFF_NONE = 0xD4;

inline constexpr Word OPTION_MAX_STITCH_LENGTH = 0xD5;
inline constexpr Word OPTION_MAX_JUMP_LENGTH = 0xD6;
inline constexpr Word OPTION_EXPLICIT_TRIM = 0xD7;
inline constexpr Word OPTION_IMPLICIT_TRIM = 0xD8;

inline constexpr Word CONTINGENCY_LONG_STITCH_NONE = 0xF0;
inline constexpr Word CONTINGENCY_LONG_STITCH_JUMP_NEEDLE = 0xF1;
inline constexpr Word CONTINGENCY_LONG_STITCH_SEW_TO = 0xF2;

inline constexpr Word CONTINGENCY_SEQUIN_UTILIZE = 0xF5;
inline constexpr Word CONTINGENCY_SEQUIN_JUMP = 0xF6;
inline constexpr Word CONTINGENCY_SEQUIN_STITCH = 0xF7;
inline constexpr Word CONTINGENCY_SEQUIN_REMOVE = 0xF8;

}  // namespace tormelay
