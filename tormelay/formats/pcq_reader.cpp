#include "tormelay/formats/pcq_reader.h"

#include "tormelay/formats/pcd_reader.h"

namespace tormelay {

namespace {

void read(ReadCursor& stream, EmbPattern& pattern, const Settings&) { read_pc_file(stream, pattern); }

}  // namespace

const ReaderModule PcqReader{
    .name = "PcqReader",
    .read = &read,
};

}  // namespace tormelay
