/*
 * Exposes a reader whose callback passes the stream straight to read_pc_file and ignores the
 * settings.
 */
#include "tormelay/formats/pcq_reader.h"

#include "tormelay/formats/pcd_reader.h"

namespace tormelay {

namespace {

void read_pcq_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) { read_pc_file(stream, pattern); }

}  // namespace

const ReaderModule PcqReader{
    .name = "PcqReader",
    .read = &read_pcq_file,
};

}  // namespace tormelay
