#pragma once
// Writer of Brother PES files: versions 1 and 6 and their truncated forms ("1t", "6t").

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tormelay/format.h"
#include "tormelay/formats/pec_writer.h"

namespace tormelay {

extern const WriterModule PesWriter;

namespace pes_writer {

inline constexpr double VERSION_1 = 1.0;
inline constexpr double VERSION_6 = 6.0;
inline constexpr std::string_view PES_VERSION_1_SIGNATURE = "#PES0001";
inline constexpr std::string_view PES_VERSION_6_SIGNATURE = "#PES0060";
inline constexpr std::string_view EMB_ONE = "CEmbOne";
inline constexpr std::string_view EMB_SEG = "CSewSeg";

// The layout that the settings choose: "pes version" (default 1), overridden by "version";
// a text ending in "t" or a true "truncated" selects the truncated form. SettingError, naming
// the versions there are, for a version that is not a number, or one the writer does not know
// (only 1 and 6 are).
struct Layout {
    double version = VERSION_1;
    bool truncated = false;
};
Layout choose_layout(const Settings& settings);
// The writer's check of its settings: choose_layout's.
void check_settings(const Settings& settings);

// A segment of the design sections: flag 0 for stitches, 1 for a jump. A jump runs from
// `from` (the last stitched point) to the single record in `records`.
struct Segment {
    int flag = 0;
    int color = 0;
    std::optional<std::pair<double, double>> from;
    std::span<const Record> records;
};
// (segment number, colour code) where a colour run begins.
using ColorLog = std::vector<std::pair<int, int>>;

// (min x, min y, max x, max y) of the records; zeros without records.
using Extents = std::array<double, 4>;

// The layouts, for a pattern whose colour count is fixed and whose stops are colour changes,
// as the writer prepares it, with its extents.
void write_version_1(const EmbPattern& pattern, ByteWriter& stream, const Extents& extents);
void write_version_6(const EmbPattern& pattern, ByteWriter& stream, const Extents& extents);
void write_truncated_version_1(const EmbPattern& pattern, ByteWriter& stream, const Extents& extents);
void write_truncated_version_6(const EmbPattern& pattern, ByteWriter& stream, const Extents& extents);

void write_pes_header_v1(ByteWriter& stream, int distinct_block_objects);
void write_pes_header_v6(const EmbPattern& pattern, ByteWriter& stream, const ThreadList& chart,
                         int distinct_block_objects);
// UTF-8 text cut at a character boundary to 255 bytes; an absent text is the byte 0.
void write_pes_string_8(ByteWriter& stream, const std::optional<std::string>& text);
void write_pes_string_16(ByteWriter& stream, const std::optional<std::string>& text);
void write_pes_thread(ByteWriter& stream, const EmbThread& thread);

// The design sections; extents are (min x, min y, max x, max y). Gives the colour log.
ColorLog write_pes_blocks(const EmbPattern& pattern, ByteWriter& stream, const ThreadList& chart,
                          const std::array<double, 4>& extents);
// The sections up to the segments; gives the position of the segment count's place holder.
std::size_t write_pes_sewsegheader(ByteWriter& stream, const std::array<double, 4>& extents);
std::vector<Segment> get_as_segments_blocks(const EmbPattern& pattern, const ThreadList& chart);
ColorLog write_pes_embsewseg_segments(const EmbPattern& pattern, ByteWriter& stream, const ThreadList& chart,
                                      const std::array<double, 4>& extents, std::size_t count_position);
void write_pes_addendum(ByteWriter& stream, const pec_writer::ColorInfo& color_info);

}  // namespace pes_writer

}  // namespace tormelay
