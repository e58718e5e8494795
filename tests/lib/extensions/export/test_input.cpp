// The command `input` on damaged files of every format the file package reads: a file cut short
// at any length either opens or ends with status 1 and a message that names the file and the
// reader's reason, never with the report of a fault of the program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "host/extension.h"
#include "lib/extensions/export/input.h"
#include "lib/startup.h"
#include "tests/lib/support.h"
#include "tormelay/formats/pec_writer.h"
#include "tormelay/tormelay.h"
#include "tormelay/write_helper.h"

namespace korvanell {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Opened {
    int status;
    std::string messages;
};

// The command as the program runs it, failures handled at the top. Its messages reach standard
// error when it ends; they are taken from `log`.
Opened open_embroidery_file(const std::string& path, const std::string& log) {
    std::ostringstream written;
    std::ostream* output = host::set_output_stream(&written);
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int into = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(into, 2);
    ::close(into);
    const int status = run_with_failure_handling([&] { Input().run({path}); });
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    host::set_output_stream(output);
    std::ifstream in(log, std::ios::binary);
    return {status, std::string(std::istreambuf_iterator<char>(in), {})};
}

// Two colours, a trim and a jump.
tormelay::EmbPattern small_design() {
    tormelay::EmbPattern design;
    design.add_thread("#ff0000");
    design.add_thread("#0000ff");
    for (int i = 0; i < 8; ++i) design.stitch_abs(i * 20, i % 2 * 30);
    design.trim();
    design.color_change();
    design.add_stitch_absolute(tormelay::JUMP, 300, 100);
    for (int i = 0; i < 6; ++i) design.stitch_abs(300 + i * 15, 100 - i % 2 * 25);
    design.end();
    return design;
}

Bytes written_as(const std::string& extension) {
    tormelay::EmbPattern design = small_design();
    Bytes bytes;
    tormelay::write(design, *tormelay::format_entry(extension), bytes);
    return bytes;
}

// Readers without a writer: an STX file is a header whose third offset leads to an EXP stream; a
// PHB file leads through a chain of offsets to a PEC stream.
Bytes stx_file() {
    Bytes file(24, 0);
    file[20] = 24;
    const Bytes exp = written_as("exp");
    file.insert(file.end(), exp.begin(), exp.end());
    return file;
}

Bytes phb_file() {
    const auto put_32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const Bytes colours{5, 12};
    Bytes file(115, 0);
    file[113] = static_cast<std::uint8_t>(colours.size());
    file.insert(file.end(), colours.begin(), colours.end());
    file.resize(271);
    put_32(file, 84, 200 - 82);
    put_32(file, 200, 10);
    put_32(file, 212, 20);
    file[232 + 14] = 3;
    tormelay::ByteWriter stream;
    tormelay::pec_writer::pec_encode(small_design(), stream);
    file.insert(file.end(), stream.bytes().begin(), stream.bytes().end());
    return file;
}

// Every length up to 40 bytes, then twelve steps through the file, and the whole file.
std::vector<std::size_t> cut_lengths(std::size_t size) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n < std::min<std::size_t>(size, 40); ++n) lengths.push_back(n);
    for (std::size_t step = 1; step <= 12; ++step) lengths.push_back(size * step / 12);
    if (size > 0) lengths.push_back(size - 1);
    std::ranges::sort(lengths);
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    return lengths;
}

TEST(InputCommand, FilesCutShortOpenOrGetAClearMessage) {
    const test::TempDir dir("input-cut");
    for (const tormelay::FormatEntry& format : tormelay::supported_formats()) {
        if (!format.reader) continue;
        // A file of the format itself where the package can make or build one; for the other
        // readers, files of other formats under the reader's name.
        std::vector<Bytes> files;
        if (format.writer) {
            files.push_back(written_as(format.extension));
        } else if (format.extension == "stx") {
            files.push_back(stx_file());
        } else if (format.extension == "phb") {
            files.push_back(phb_file());
        } else {
            for (const char* other : {"dst", "pec", "exp"}) files.push_back(written_as(other));
        }
        const std::string path = dir.file("design." + format.extension);
        const std::string log = dir.file("messages.txt");
        for (const Bytes& file : files) {
            for (std::size_t length : cut_lengths(file.size())) {
                std::ofstream(path, std::ios::binary | std::ios::trunc)
                    .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(length));
                const Opened opened = open_embroidery_file(path, log);
                const std::string where = format.extension + " cut to " + std::to_string(length) + " of " +
                                          std::to_string(file.size()) + " bytes:\n" + opened.messages;
                if (opened.status == 0) continue;
                EXPECT_EQ(opened.status, 1) << where;
                // The reason follows the file's name on a line of its own.
                const std::string head = "Korvanell cannot read this embroidery file: " + path + "\n";
                const bool damaged = opened.messages.starts_with(head) && opened.messages.size() > head.size() + 1;
                const bool empty = opened.messages == "The file holds no stitches: " + path + "\n";
                EXPECT_TRUE(damaged || empty) << where;
                if (length == file.size() && files.size() == 1)
                    ADD_FAILURE() << "the whole file does not open: " << where;
            }
        }
    }
}

}  // namespace
}  // namespace korvanell
