/*
 * Exposes a reader whose callback leaves all decoding to read_pc_file and makes no use of
 * settings.
 */
#include "tormelay/formats/pcs_reader.h"

#include "tormelay/formats/pcd_reader.h"

namespace tormelay {

namespace {

void read_pcs_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) { read_pc_file(stream, pattern); }

}  // namespace

const ReaderModule PcsReader{
    .name = "PcsReader",
    .read = &read_pcs_file,
};

}  // namespace tormelay
