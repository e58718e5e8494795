#pragma once

// Stored (uncompressed) ZIP archives: the bundle exports hand the user one file that holds a
// design in several formats. Members keep their bytes as they are, each with its CRC-32 and the
// date and time of the file it came from; there is no archive comment and no ZIP64, so an
// archive without members is the 22-byte end record alone.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvanell {

// An archive that cannot be written as asked (a member too large for the plain format, a name
// that is no bare file name, too many members).
class ZipArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ZipMember {
    std::string name;       // a bare file name: no folders, stored as given (UTF-8)
    std::string bytes;      // the member's content
    std::time_t mtime = 0;  // the member file's modification time, stored in local DOS form
};

// The member for the file at `path`: its file name, bytes and modification time. Throws
// ZipArchiveError when the file cannot be read.
ZipMember zip_member_from_file(const std::filesystem::path& path);

// The date and time in the two 16-bit DOS fields (time, date), in local time; times before
// 1980 give 1980-01-01 00:00, times after 2107 the last DOS time.
std::pair<std::uint16_t, std::uint16_t> dos_date_time(std::time_t time);

// The whole archive. Throws ZipArchiveError for a member of 4 GiB or more, an archive that
// would pass 4 GiB, more than 65535 members, or a name that is empty, longer than 65535 bytes,
// or holds "/", "\" or a control character, or is "." or "..".
std::string zip_archive(std::span<const ZipMember> members);

}  // namespace korvanell
