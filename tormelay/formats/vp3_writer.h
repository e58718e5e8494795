#pragma once
// Writer of Pfaff VP3 files: nested blocks, each with a tag and the length of what follows it;
// the file block holds one design block, which holds a block per colour with its thread and
// its stitches.

#include <span>
#include <string_view>
#include <vector>

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule Vp3Writer;

namespace vp3_writer {

// The producer text that the file and design blocks carry.
inline constexpr std::string_view PRODUCER = "Produced by     Software Ltd";

// The records split into colour blocks: a block ends before each COLOR_CHANGE record, so every
// block but the first begins with its COLOR_CHANGE; block k takes thread k (or a filler).
std::vector<RecordBlock> get_as_colorblocks(const EmbPattern& pattern);

// A 16-bit byte count and the text as UTF-16BE, or as UTF-8. Texts too long for the count are
// cut at a character boundary; bytes that are not UTF-8 are left out.
void vp3_write_string_16(ByteWriter& stream, std::string_view text);
void vp3_write_string_8(ByteWriter& stream, std::string_view text);

}  // namespace vp3_writer

}  // namespace tormelay
