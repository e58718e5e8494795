#pragma once
// Reader of Brother PES files (versions 1 to 10) and of bare PEC files.

#include <optional>
#include <string>

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule PesReader;

namespace pes_reader {

// A length byte and that many bytes of UTF-8; nothing for length 0 or text that is not UTF-8.
// FormatError when the file ends inside it.
std::optional<std::string> read_pes_string(ReadCursor& stream);
// Name, category, author, keywords and comments, each stored when present and not empty.
void read_pes_metadata(ReadCursor& stream, EmbPattern& pattern);
void read_pes_thread(ReadCursor& stream, ThreadList& threadlist);

void read_pes_header_version_1(ReadCursor& stream, EmbPattern& pattern);
void read_pes_header_version_4(ReadCursor& stream, EmbPattern& pattern);
void read_pes_header_version_5(ReadCursor& stream, EmbPattern& pattern, ThreadList& threadlist);
void read_pes_header_version_6(ReadCursor& stream, EmbPattern& pattern, ThreadList& threadlist);
void read_pes_header_version_7(ReadCursor& stream, EmbPattern& pattern, ThreadList& threadlist);
void read_pes_header_version_8(ReadCursor& stream, EmbPattern& pattern, ThreadList& threadlist);
void read_pes_header_version_9(ReadCursor& stream, EmbPattern& pattern, ThreadList& threadlist);
void read_pes_header_version_10(ReadCursor& stream, EmbPattern& pattern, ThreadList& threadlist);

}  // namespace pes_reader

}  // namespace tormelay
