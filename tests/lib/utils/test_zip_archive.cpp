// Archives are checked by readers that share nothing with the writer: the system's unzip and
// python3's zipfile module (each test skips when its reader is missing).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/utils/process.h"
#include "lib/utils/temp_dir.h"
#include "lib/utils/zip_archive.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;

// Searches the PATH folders in order and returns the first match, or an empty path when there is
// none, which callers test with empty().
fs::path find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        // The case without a colon needs its own branch: npos + 1 wraps to 0, which would keep the
        // same text and never end the loop.
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        // An empty PATH entry stands for the current folder, so "/a::/b" is searched as /a, the
        // current folder, then /b.
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        // access also succeeds for folders that may be entered, so the regular-file check is
        // needed as well.
        if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate;
    }
    return {};
}

// The archive lives inside the temporary folder, so the caller must keep that object alive while
// using the path. The stream closes before the return, so a child process sees all the bytes.
fs::path write_archive(const TemporaryDirectory& folder, const std::string& bytes) {
    const fs::path path = folder.path() / "bundle.zip";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Lists every member as "name|size|crc-checked bytes in hex|y-m-d h:m:s", one per line, after
// the archive's own integrity test.
std::string python_listing(const fs::path& archive) {
    const fs::path python = find_program("python3");
    // A missing interpreter is reported through this text; callers compare against it before
    // checking the listing.
    if (python.empty()) return "SKIP";
    const char* script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "bad = z.testzip()\n"
        "print('bad' if bad else 'ok', z.comment)\n"
        "for i in z.infolist():\n"
        "    print(i.filename, i.compress_type, z.read(i).hex(), '%d-%d-%d %d:%d:%d' % i.date_time, sep='|')\n";
    // The archive path travels as a separate argument and arrives as sys.argv[1], so it needs no
    // quoting inside the script.
    const ProcessResult r = run_process({python.string(), "-c", script, archive.string()});
    EXPECT_EQ(r.status, 0) << r.stderr_bytes;
    return r.stdout_bytes;
}

// Gives two lower-case digits per byte, the same form as Python's bytes.hex(), so both sides can
// be compared as text. The cast matters where char is signed and bytes from 0x80 up would be
// negative.
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[(static_cast<unsigned char>(c) >> 4) & 0xf];
        out += digits[static_cast<unsigned char>(c) & 0xf];
    }
    return out;
}

TEST(ZipArchive, MembersReadBackByIndependentReaders) {
    // 2024-03-05 14:07:09 local time is stored at two-second precision (14:07:08).
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024. The -1 in tm_isdst
    // lets mktime work out daylight saving itself.
    local.tm_year = 124;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 14;
    local.tm_min = 7;
    local.tm_sec = 9;
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    std::string binary = "\x00\x01\xff\r\n";
    binary += std::string(3, '\0');
    const std::vector<ZipMember> members = {
        {"rose.dst", binary, when},
        {"rose_threadlist.txt", "Design Details\n", when},
        {"r\xc3\xb6se.svg", "<svg/>", when},
        {"empty.col", "", when},
    };
    const std::string bytes = zip_archive(members);
    const TemporaryDirectory folder;
    const fs::path archive = write_archive(folder, bytes);

    const std::string listing = python_listing(archive);
    if (listing != "SKIP") {
        // The second field is the compression method, where 0 means stored uncompressed. The empty
        // member therefore shows nothing between its two bars.
        EXPECT_EQ(listing,
                  "ok b''\n"
                  "rose.dst|0|" +
                      hex(binary) +
                      "|2024-3-5 14:7:8\n"
                      "rose_threadlist.txt|0|" +
                      hex("Design Details\n") +
                      "|2024-3-5 14:7:8\n"
                      "r\xc3\xb6se.svg|0|" +
                      hex("<svg/>") +
                      "|2024-3-5 14:7:8\n"
                      "empty.col|0||2024-3-5 14:7:8\n");
    }
    const fs::path unzip = find_program("unzip");
    if (!unzip.empty()) {
        const ProcessResult r = run_process({unzip.string(), "-t", archive.string()});
        EXPECT_EQ(r.status, 0) << r.stdout_bytes << r.stderr_bytes;
        EXPECT_NE(r.stdout_bytes.find("No errors detected"), std::string::npos) << r.stdout_bytes;
    }
}

TEST(ZipArchive, EmptyArchiveIsTheEndRecordAlone) {
    const std::string bytes = zip_archive({});
    // The end record is 22 bytes: the four-byte signature, then 18 bytes of counts, sizes, offset
    // and comment length, all zero for an archive without members.
    EXPECT_EQ(bytes, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    const TemporaryDirectory folder;
    const std::string listing = python_listing(write_archive(folder, bytes));
    if (listing != "SKIP") {
        EXPECT_EQ(listing, "ok b''\n");
    }
}

TEST(ZipArchive, MemberFromFileTakesNameBytesAndTime) {
    const TemporaryDirectory folder;
    const fs::path path = folder.path() / "shirt.pes";
    std::ofstream(path, std::ios::binary) << "#PES0001";
    const std::time_t when = 1700000000;
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before it is set. It is a whole second, which lets the check below compare exactly.
    fs::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(when)));
    const ZipMember member = zip_member_from_file(path);
    EXPECT_EQ(member.name, "shirt.pes");
    EXPECT_EQ(member.bytes, "#PES0001");
    EXPECT_EQ(member.mtime, when);
    EXPECT_THROW(zip_member_from_file(folder.path() / "missing.pes"), ZipArchiveError);
}

// Both kinds of slash, the two dot names, an empty name and a control character are refused, and
// one such member makes the whole call throw.
TEST(ZipArchive, RefusesNamesThatAreNoPlainFileNames) {
    for (const std::string name : {"", ".", "..", "../x.svg", "a/b.dst", "a\\b.dst", "/etc/x", "tab\there"}) {
        const std::vector<ZipMember> members = {{name, "x", 0}};
        EXPECT_THROW(zip_archive(members), ZipArchiveError) << name;
    }
}

// The pair holds the time word first and the date word second. For times before 1980 the time is 0
// and the date is year 0, month 1, day 1.
TEST(ZipArchive, DosTimeBounds) {
    // Before 1980 the earliest DOS date; the fields pack hour/minute/second-halves and
    // year-since-1980/month/day.
    EXPECT_EQ(dos_date_time(0), (std::pair<std::uint16_t, std::uint16_t>{0, (1 << 5) | 1}));
    std::tm local{};
    local.tm_year = 2000 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 31;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 58;
    local.tm_isdst = -1;
    // Second 58 is stored as 29, the year 2000 as 20, and tm_mon 11 as month 12, giving 49021 for
    // the time and 10655 for the date.
    EXPECT_EQ(dos_date_time(std::mktime(&local)),
              (std::pair<std::uint16_t, std::uint16_t>{(23 << 11) | (59 << 5) | 29, (20 << 9) | (12 << 5) | 31}));
}

}  // namespace
}  // namespace korvanell
