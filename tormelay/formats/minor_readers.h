#pragma once
// Read-only formats of smaller machine makers. Each skips to its records, decodes them one at a
// time relative to the previous position (0.1 mm, y downwards) and appends END when the data or
// an end code ends them. A header offset past the end of the file gives an empty design.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule A10oReader;  // Toyota 10o
extern const ReaderModule A100Reader;  // Toyota 100
extern const ReaderModule BroReader;   // Bits & Volts
extern const ReaderModule EmdReader;   // Elna
extern const ReaderModule InbReader;   // Inbro
extern const ReaderModule MitReader;   // Mitsubishi
extern const ReaderModule NewReader;   // Ameco
extern const ReaderModule StcReader;   // Gunold
extern const ReaderModule ZhsReader;   // Zeng Hsing
extern const ReaderModule ZxyReader;   // ZSK TC (z00, z01, z02)

// Mitsubishi steps are in units of 0.2 mm.
inline constexpr double MIT_SIZE_CONVERSION_RATIO = 2.0;

}  // namespace tormelay
