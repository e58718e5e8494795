// libFuzzer entry for the readers of the file package. Compiled once per reader with
// KORVANELL_FUZZ_READER naming its module (DstReader, JsonReader, ...), and once without it
// for the read-by-file-name entry, where the first byte picks the format.
//
// A damaged file may end in an exception derived from std::exception (that is the clear error
// the package promises); anything else the sanitizers or libFuzzer catch is a fault: a crash, a
// read out of bounds, undefined behaviour, a hang or an allocation beyond the fuzzer's limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "tests/fuzz/readable_formats.h"
#include "tormelay/tormelay.h"

#ifdef KORVANELL_FUZZ_READER
namespace tormelay {
extern const ReaderModule KORVANELL_FUZZ_READER;
}
#endif

namespace {

void read_input(tormelay::ReadCursor& cursor) {
#ifdef KORVANELL_FUZZ_READER
    tormelay::read_embroidery(&tormelay::KORVANELL_FUZZ_READER, cursor);
#else
    tormelay::read(cursor);
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    std::string name;
#ifndef KORVANELL_FUZZ_READER
    // The cursor's name chooses the reader.
    static const std::vector<std::string> extensions = korvanell_fuzz::readable_extensions();
    if (bytes.empty()) return 0;
    name = "fuzz." + extensions[bytes[0] % extensions.size()];
    bytes = bytes.subspan(1);
#endif
    tormelay::ReadCursor cursor(bytes, name);
    try {
        read_input(cursor);
    } catch (const std::exception&) {
        // A clear error for a damaged file.
    }
    if (cursor.tell() > bytes.size()) std::abort();
    return 0;
}
