/*
 * Builds a ZIP archive in memory in two passes. The first checks every name and size and adds up
 * the exact length of the result; the second writes each member's local header, name and bytes to
 * the output while collecting the matching directory entry in a second string. That directory and
 * the end record follow the last member. Since the checks come first, the narrowing casts of the
 * second pass lose nothing.
 */
#include "lib/utils/zip_archive.h"

#include <zlib.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

namespace korvanell {

namespace {

constexpr std::uint32_t LOCAL_HEADER_SIGNATURE = 0x04034b50;
constexpr std::uint32_t CENTRAL_HEADER_SIGNATURE = 0x02014b50;
constexpr std::uint32_t END_OF_CENTRAL_DIRECTORY_SIGNATURE = 0x06054b50;
// Version 2.0: the least that readers expect of a plain stored member.
constexpr std::uint16_t VERSION_NEEDED = 20;
// Made by a Unix system (high byte 3), format version 2.0.
constexpr std::uint16_t VERSION_MADE_BY = (3 << 8) | 20;
// General purpose flag bit 11: the name is UTF-8.
constexpr std::uint16_t FLAG_UTF8_NAME = 1 << 11;
// Compared with >=, so 0xffffffff itself is refused too: ZIP64 readers take that value as a sign
// that the real one stands elsewhere.
constexpr std::uint64_t LIMIT_32 = std::numeric_limits<std::uint32_t>::max();

// Low byte first, whatever the byte order of the machine, as ZIP demands; put32 builds on it, so
// 0x04034b50 comes out as 50 4b 03 04.
void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

std::uint32_t crc_of(std::string_view bytes) {
    // The start value of the checksum. Each piece continues from the result of the one before,
    // which gives the same CRC as a single call; an empty member keeps 0.
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes lengths as uInt: large members go in pieces.
    constexpr std::size_t piece = 1u << 30;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t n = std::min(piece, bytes.size() - at);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(n));
    }
    return static_cast<std::uint32_t>(crc);
}

void check_member_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        throw ZipArchiveError("Invalid archive member name '" + std::string(name) + "'");
    if (name.size() > std::numeric_limits<std::uint16_t>::max())
        throw ZipArchiveError("Archive member name too long: " + std::to_string(name.size()) + " bytes");
    for (const char c : name) {
        // Unsigned, because a signed char would make the bytes of a UTF-8 name negative and the
        // control character test would refuse them.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f)
            throw ZipArchiveError("Invalid archive member name '" + std::string(name) +
                                  "': members are stored as plain file names");
    }
}

bool is_ascii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::pair<std::uint16_t, std::uint16_t> dos_date_time(std::time_t time) {
    std::tm local{};
    // tm_year counts from 1900 and the DOS year from 1980 in seven bits, hence the bounds 80 and
    // 207. A member left at mtime 0 lands here and is dated 1980-01-01.
    if (localtime_r(&time, &local) == nullptr || local.tm_year < 80) return {0, (1 << 5) | 1};
    if (local.tm_year > 80 + 127) return {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
    // Seconds are stored halved to fit five bits, so an odd second is lost: 13:45:31 gives 13 <<
    // 11 | 45 << 5 | 15 = 28079, read back as 13:45:30.
    const auto dos_time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    const auto dos_date =
        static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    return {dos_time, dos_date};
}

ZipMember zip_member_from_file(const std::filesystem::path& path) {
    ZipMember member;
    member.name = path.filename().string();
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ZipArchiveError("Cannot read " + path.string());
    std::ostringstream bytes;
    // An empty file sets the fail bit of `bytes`, not of `in`, so it still gives a member, with no
    // content.
    bytes << in.rdbuf();
    if (in.bad()) throw ZipArchiveError("Cannot read " + path.string());
    member.bytes = std::move(bytes).str();
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    // A time that cannot be read is no error: mtime stays 0.
    if (!error) {
        const auto system = std::chrono::file_clock::to_sys(written);
        member.mtime = std::chrono::system_clock::to_time_t(system);
    }
    return member;
}

std::string zip_archive(std::span<const ZipMember> members) {
    if (members.size() > std::numeric_limits<std::uint16_t>::max())
        throw ZipArchiveError("Too many archive members: " + std::to_string(members.size()));
    // The end record takes 22 bytes; each member adds a local header of 30, a directory entry of
    // 46, its name twice and its content. One member "a.svg" of 10 bytes gives 22 + 30 + 46 + 10 +
    // 10 = 118. The sum is kept in 64 bits so that it cannot wrap before the limit is tested.
    std::uint64_t total = 22;
    for (const ZipMember& member : members) {
        check_member_name(member.name);
        if (member.bytes.size() >= LIMIT_32)
            throw ZipArchiveError("Archive member " + member.name + " is too large: " +
                                  std::to_string(member.bytes.size()) + " bytes; members must stay below 4 GiB");
        total += 30 + 46 + 2 * static_cast<std::uint64_t>(member.name.size()) + member.bytes.size();
    }
    if (total >= LIMIT_32)
        throw ZipArchiveError("The archive would be " + std::to_string(total) +
                              " bytes; archives must stay below 4 GiB");

    std::string out;
    out.reserve(static_cast<std::size_t>(total));
    std::string central;
    for (const ZipMember& member : members) {
        // Taken before the local header is written, since the directory entry must point at its
        // first byte: 0 for the first member, 45 for one that follows "a.svg" with 10 bytes.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc_of(member.bytes);
        const auto size = static_cast<std::uint32_t>(member.bytes.size());
        const auto [dos_time, dos_date] = dos_date_time(member.mtime);
        const std::uint16_t flags = is_ascii(member.name) ? 0 : FLAG_UTF8_NAME;
        const auto name_length = static_cast<std::uint16_t>(member.name.size());

        put32(out, LOCAL_HEADER_SIGNATURE);
        put16(out, VERSION_NEEDED);
        put16(out, flags);
        put16(out, 0);  // stored
        put16(out, dos_time);
        put16(out, dos_date);
        put32(out, crc);
        // Compressed size, then uncompressed size: equal for a stored member.
        put32(out, size);
        put32(out, size);
        put16(out, name_length);
        put16(out, 0);  // no extra field
        out += member.name;
        out += member.bytes;

        put32(central, CENTRAL_HEADER_SIGNATURE);
        put16(central, VERSION_MADE_BY);
        put16(central, VERSION_NEEDED);
        put16(central, flags);
        put16(central, 0);
        put16(central, dos_time);
        put16(central, dos_date);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, name_length);
        put16(central, 0);               // extra field
        put16(central, 0);               // comment
        put16(central, 0);               // disk number
        put16(central, 0);               // internal attributes
        // The Unix mode sits in the upper 16 bits; readers interpret it that way because
        // VERSION_MADE_BY names Unix.
        put32(central, 0100644u << 16);  // a plain file readable by all
        put32(central, offset);
        central += member.name;
    }
    // Must be read before the directory is appended, as it marks where the directory starts.
    const auto central_offset = static_cast<std::uint32_t>(out.size());
    const auto central_size = static_cast<std::uint32_t>(central.size());
    const auto count = static_cast<std::uint16_t>(members.size());
    out += central;
    put32(out, END_OF_CENTRAL_DIRECTORY_SIGNATURE);
    put16(out, 0);  // this disk
    put16(out, 0);  // disk of the central directory
    // Entries on this disk, then entries in all: the same number, as there is a single disk.
    put16(out, count);
    put16(out, count);
    put32(out, central_size);
    put32(out, central_offset);
    put16(out, 0);  // no comment
    return out;
}

}  // namespace korvanell
