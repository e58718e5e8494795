/*
 * Checks the TBF writer and reader, and the CT0 companion that can be written beside a design,
 * against exact bytes and decoded commands. A TBF file here is a 1536-byte header with fields at
 * fixed offsets, then 3-byte records holding x, y and a code, then one closing 0x1A byte. Some
 * tests write a pattern and inspect the bytes, others hand-build a file with tbf_file and compare
 * the commands read from it, and the round trip joins the two directions. The CT0 tests request
 * the companion through the "ct0" setting and lower a process-wide file size limit to make its
 * write fail part-way.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/formats/tbf_reader.h"
#include "tormelay/formats/tbf_writer.h"

using namespace tormelay;
using namespace format_test;

namespace {

// Two colour blocks: the encoder selects needles 1 and 2.
EmbPattern named_two_colours() {
    EmbPattern p;
    p.metadata("name", "Rose");
    p.add_thread(0x112233);
    p.add_thread(0xA0B0C0);
    // The two loops fix the extents the Layout test expects: x reaches 40 here and -120 below, y
    // reaches 100 below and never drops under 0. Changing a step or a count means changing the +X,
    // -X, +Y and -Y texts there too.
    for (int i = 0; i < 5; ++i) p.add_stitch_absolute(STITCH, 10.0 * i, 5.0 * i);
    p.add_stitch_absolute(COLOR_CHANGE, 0, 0);
    for (int i = 0; i < 5; ++i) p.add_stitch_absolute(STITCH, -30.0 * i, 100 - 7.0 * i);
    p.add_stitch_absolute(END, 0, 0);
    return p;
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty result, so
// callers compare the size or the content instead of relying on an error.
Bytes load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Builds a reader input: blanks for the header, the 256-byte needle table at offset 266, and the
// records from 1536 on. Table entries past the given needles are set to 0, because a blank left
// there would be the value 32. No 0x1A is added after the records.
Bytes tbf_file(const Bytes& needle_order, const Bytes& records) {
    Bytes file(1536, ' ');
    for (std::size_t i = 0; i < 256; ++i) file[266 + i] = i < needle_order.size() ? needle_order[i] : 0;
    file.insert(file.end(), records.begin(), records.end());
    return file;
}

}  // namespace

// Offsets are checked one by one because a field of the wrong length would shift all that follows
// it. The needle table runs from 266 to 521, and the colour area from 526 to 885 has room for 72
// entries of 5 bytes: 0x45, three colour bytes and a blank.
TEST(TbfWriter, Layout) {
    const Bytes file = write_encoded(named_two_colours(), "design.tbf");
    EXPECT_EQ(text_at(file, 0, 128), "3.00" + std::string(124, ' '));
    const struct {
        std::size_t offset;
        std::string text;
    } fields[] = {
        {128, "LA:Rose            \r"},
        {148, "ST:"},
        {159, "CO:  2\r"},
        {166, "+X:   40\r-X:  120\r+Y:  100\r-Y:    0\r"},
        {222, "TP:EG/" + std::string(29, ' ') + "\r"},
        {258, "JC:3\rDO:\x01\x02"},
        {523, "DA:E\x11\x22\x33 E\xA0\xB0\xC0 "},
        {886, "\r\x1a"},
    };
    for (const auto& f : fields) EXPECT_EQ(text_at(file, f.offset, f.text.size()), f.text) << f.offset;
    // Two needles fill 266 and 267; the other 254 table bytes stay zero, not blank like the unused
    // text fields.
    EXPECT_EQ(slice(file, 268, 254), Bytes(254, 0));
    EXPECT_EQ(file[522], '\r');
    // Two colour entries end at 526 + 2 * 5 = 536, which leaves 350 blanks up to the carriage
    // return at 886.
    EXPECT_EQ(text_at(file, 536, 350), std::string(350, ' '));
    EXPECT_EQ(text_at(file, 888, 648), std::string(648, ' '));
    EXPECT_EQ(file.back(), 0x1A);
    // The loop below steps in threes, so the record area must be a whole number of records once
    // the header and the final 0x1A are taken off.
    ASSERT_EQ((file.size() - 1536 - 1) % 3, 0u);
    std::size_t selections = 0;
    // The code is the third byte of a record. The bound i + 3 < size keeps the closing 0x1A out of
    // the scan. The count has to agree with the "CO:  2" field.
    for (std::size_t i = 1536; i + 3 < file.size(); i += 3) selections += file[i + 2] == 0x81;
    EXPECT_EQ(selections, 2u);
    EXPECT_EQ(slice(file, file.size() - 4, 3), bytes({0, 0, 0x8F}));
}

// Gives each limited field more than it can hold: a name over 16 bytes, a TP text over 32, more
// than 72 threads and more than 256 needle changes. The surplus must be dropped without moving any
// later offset.
TEST(TbfWriter, OverlongFieldsKeepTheOffsets) {
    EmbPattern p;
    p.metadata("name", "ABCDEFGHIJKLMNO\xC3\xBC");  // 17 bytes: the last character does not fit
    p.metadata("tp", std::string(40, 'T'));
    for (int i = 0; i < 80; ++i) p.add_thread(0x010101 * (i % 200));
    for (int i = 0; i < 300; ++i) p.needle_change(1 + i % 12);
    p.end();
    const Bytes file = write_raw(TbfWriter, p);
    // The name is cut between characters: 15 letters fit, the two-byte one would end at byte 17,
    // so it is dropped whole and a blank pads the field.
    EXPECT_EQ(text_at(file, 128, 20), "LA:ABCDEFGHIJKLMNO \r");
    EXPECT_EQ(text_at(file, 222, 36), "TP:" + std::string(32, 'T') + "\r");
    // The count covers all 300 selections, though the needle table holds only the first 256 of
    // them.
    EXPECT_EQ(text_at(file, 159, 7), "CO:300\r");
    EXPECT_EQ(file[266], 1);
    // The last table entry is 1 + 255 % 12 = 4, and the byte after it is already the carriage
    // return at 522.
    EXPECT_EQ(file[266 + 255], 1 + 255 % 12);
    EXPECT_EQ(text_at(file, 522, 4), "\rDA:");
    // Entry 71 is the last that fits: it starts at 881 and ends at 885, right before the fixed
    // bytes at 886. Threads 72 to 79 are not stored.
    EXPECT_EQ(file[526 + 5 * 71], 0x45);
    EXPECT_EQ(text_at(file, 886, 2), "\r\x1a");
    // 300 selections and the end make 301 records, so selections beyond the table are still
    // written as records.
    EXPECT_EQ(file.size(), 1536 + 301 * 3 + 1u);
    // The selections beyond the table read back as thread changes that name no needle.
    const EmbPattern back = read_bytes(TbfReader, file);
    EXPECT_EQ(back.threadlist.size(), 72u);
    ASSERT_EQ(back.count_needle_sets(), 300u);
    EXPECT_EQ(decode_embroidery_command(back.stitches[255].command).needle, 1 + 255 % 12);
    EXPECT_EQ(back.stitches[256].command, NEEDLE_SET);
}

// In a TBF record the jump code 0x90 with no movement reads as a trim, so writing the second
// command would add a cut that the design does not have.
TEST(TbfWriter, JumpWithoutMovementIsNotWrittenAsATrim) {
    EmbPattern p;
    p.add_stitch_absolute(STITCH, 5, 5);
    p.add_stitch_absolute(JUMP, 5, 5);
    p.add_stitch_absolute(STITCH, 6, 4);
    p.add_stitch_absolute(TRIM, 6, 4);
    p.add_stitch_absolute(STOP, 6, 4);
    p.add_stitch_absolute(END, 6, 4);
    const Bytes file = write_raw(TbfWriter, p);
    // The y byte is stored with its sign flipped: y = 5 becomes -5, or 0xFB, and the move from (5,
    // 5) to (6, 4) becomes 1, 1. The jump leaves no bytes between the two stitches.
    EXPECT_EQ(slice(file, 1536, file.size()),
              bytes({0x05, 0xFB, 0x80, 0x01, 0x01, 0x80, 0x00, 0x00, 0x86, 0x00, 0x00, 0x40, 0x00, 0x00, 0x8F, 0x1A}));
    EXPECT_EQ(dump(read_bytes(TbfReader, file)),
              dump({{5, 5, STITCH}, {6, 4, STITCH}, {6, 4, TRIM}, {6, 4, STOP}, {6, 4, END}}));
}

// Each 0x81 record takes the next entry of the needle table, here 3 and then 0. Movement bytes are
// signed and add up only for stitches and jumps: from (5, 0) the stitch 0x01, 0x02 leads to (6,
// -2). What follows the 0x8F record is not read.
TEST(TbfReader, Records) {
    const Bytes file = tbf_file(bytes({3, 0}), bytes({
                                                   0x00, 0x00, 0x90,  // trim
                                                   0x05, 0x00, 0x90,  // jump of 5
                                                   0x09, 0x09, 0x81,  // needle 3; movement ignored
                                                   0x09, 0x09, 0x81,  // table entry 0: a stop
                                                   0x01, 0x02, 0x80,  // stitch (1, -2)
                                                   0x07, 0x07, 0x40,  // stop
                                                   0x07, 0x07, 0x86,  // trim
                                                   0xFF, 0xFE, 0x80,  // stitch (-1, 2)
                                                   0x00, 0x00, 0x8F,  // end
                                                   0x01, 0x01, 0x80,
                                               }));
    EXPECT_EQ(dump(read_bytes(TbfReader, file)), dump({{0, 0, TRIM},
                                                       {5, 0, JUMP},
                                                       {5, 0, encode_thread_change(NEEDLE_SET, std::nullopt, 3)},
                                                       {5, 0, STOP},
                                                       {6, -2, STITCH},
                                                       {6, -2, STOP},
                                                       {6, -2, TRIM},
                                                       {5, 0, STITCH},
                                                       {5, 0, END}}));
}

TEST(TbfReader, HeaderTexts) {
    Bytes file = tbf_file({}, {});
    const std::string name = "  Ab\xFF\xC3";
    // 131 is the first byte after the "LA:" label at 128. The leading blanks and the bytes that do
    // not form valid text must be gone from the name.
    std::copy(name.begin(), name.end(), file.begin() + 131);
    // Colour entries run through the whole colour area and beyond: only the area counts.
    for (std::size_t at = 526; at + 5 <= 1536; at += 5) {
        file[at] = 0x45;
        file[at + 1] = 1;
        file[at + 2] = 2;
        file[at + 3] = static_cast<std::uint8_t>(at);
    }
    const EmbPattern p = read_bytes(TbfReader, file);
    EXPECT_EQ(p.get_metadata("name"), Value("Ab"));
    // The loop wrote 202 entries up to offset 1536, but the area from 526 to 885 holds 72.
    ASSERT_EQ(p.threadlist.size(), 72u);
    EXPECT_EQ(p.threadlist[0]->color(), 0x01020E);  // 526 & 0xFF = 0x0E
}

TEST(TbfFormat, DesignReadsBack) {
    EmbPattern design = sample_design();
    const Bytes file = write_encoded(design, "design.tbf");
    const EmbPattern expected = encoded(design, TbfWriter);
    // No reader is named here: read has to find the TBF one from the cursor alone, unlike
    // read_bytes, which is given its reader.
    ReadCursor c(std::span<const std::uint8_t>(file), "design.tbf");
    const auto back = read(c);
    ASSERT_TRUE(back);
    EXPECT_EQ(dump(as_written(*back)), dump(as_written(expected)));
    // Needles and thread colours come back as the encoder planned them.
    ASSERT_EQ(back->stitches.size(), expected.stitches.size());
    for (std::size_t i = 0; i < expected.stitches.size(); ++i) {
        // The command word also carries thread and needle numbers, so the mask is needed before
        // comparing it with NEEDLE_SET.
        if ((expected.stitches[i].command & COMMAND_MASK) != NEEDLE_SET) continue;
        EXPECT_EQ(decode_embroidery_command(back->stitches[i].command).needle,
                  decode_embroidery_command(expected.stitches[i].command).needle);
    }
    ASSERT_EQ(back->threadlist.size(), expected.threadlist.size());
    for (std::size_t i = 0; i < expected.threadlist.size(); ++i) {
        EXPECT_EQ(back->threadlist[i]->color(), expected.threadlist[i]->color());
    }
}

// Calls write_ct0 directly with an encoded pattern, so the layout is checked without touching the
// disk. The size is asserted first because the offsets below reach up to the last byte, 1935.
TEST(TbfCt0, Layout) {
    ByteWriter w;
    write_ct0(encoded(named_two_colours(), TbfWriter), w);
    const Bytes ct0 = w.bytes();
    ASSERT_EQ(ct0.size(), 1936u);
    const struct {
        std::size_t offset;
        std::string text;
    } fields[] = {
        {0, "TAJ-DGML-PULSE  1-1A 2060(550.0\x81~400.0)S         2.00   "},
        {96, "DC1:100\rDC2:100\rDC3:  0\rDC4:N\rDC5:S\r "},
        {264, "NS1:111121 "},
        {780, " \rRP0:N\rRP1:  \rRP2:  \rRP3:      \rRP4:      \rRP5: \rRP6: \rRP7: \rST1: "},
        {1076, "ST0:0\rAO1:0\rAO2:0\rAO3:0\rOF1:            \rOF2:            \rOF3:            \rNS2:00 "},
        {1410, " \rNS3: "},
        {1911, " \r\x1a "},
    };
    for (const auto& f : fields) EXPECT_EQ(text_at(ct0, f.offset, f.text.size()), f.text) << f.offset;
    EXPECT_EQ(text_at(ct0, 1914, 22), std::string(22, ' '));
}

// The path is used as given, with its upper-case extension, and is not derived from the design's
// name.
TEST(TbfCt0, WrittenExactlyWhereAsked) {
    TempDir dir;
    const std::string path = dir.file("companion.CT0");
    EmbPattern p = named_two_colours();
    const Bytes tbf = write_encoded(p, "design.tbf", {{"ct0", path}});
    const Bytes ct0 = load(path);
    ASSERT_EQ(ct0.size(), 1936u);
    EXPECT_EQ(text_at(ct0, 264, 10), "NS1:111121");
    EXPECT_EQ(tbf, write_encoded(p, "design.tbf"));  // the TBF bytes do not change

    // A missing folder is an error: nothing is created on the way to the file.
    const std::string nested = dir.file("missing/sub/companion.ct0");
    EXPECT_THROW(write_encoded(p, "design.tbf", {{"ct0", nested}}), IoError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    EXPECT_THROW(write_encoded(p, "design.tbf", {{"ct0", ""}}), IoError);
    // A setting that is a number instead of a path is reported with the same error type.
    EXPECT_THROW(write_encoded(p, "design.tbf", {{"ct0", 3.0}}), IoError);
}

namespace {

// Files of this process larger than `bytes` cannot be written while it lives (the write fails
// with EFBIG instead of raising a signal).
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, since the default action of SIGXFSZ ends the
    // process. Only the soft limit is lowered; the hard one stays, so the destructor may raise the
    // soft limit again without extra rights.
    explicit FileSizeLimit(rlim_t bytes) {
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        struct ::rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse: the limit goes back up first, so no write can meet the
    // low limit with the old handler in place.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }

private:
    struct ::rlimit previous_ {};
    void (*previous_handler_)(int) = nullptr;
};

}  // namespace

TEST(TbfCt0, ReplacedWholeOrNotAtAll) {
    TempDir dir;
    EmbPattern p = named_two_colours();
    // Lists what is in the folder, to reveal a leftover temporary file. Sorting is needed because
    // directory iteration has no defined order.
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.file("")))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::string path = dir.file("design.ct0");
    // The unnamed stream closes at the end of this statement, so the old content is on file before
    // the limit applies. Its 5000 bytes exceed the 1936 of a CT0 file, so a tail left by
    // overwriting in place would show.
    std::ofstream(path, std::ios::binary) << std::string(5000, 'x');
    {
        // A disk that takes only the first kilobyte of a file: the write fails part-way, and the
        // older file keeps every byte.
        FileSizeLimit limit(1000);
        // 1000 bytes is less than the 1936 needed, so the write starts but cannot finish. The
        // limit ends with this block, before the later writes.
        EXPECT_THROW(write_encoded(p, "design.tbf", {{"ct0", path}}), IoError);
    }
    EXPECT_EQ(load(path), Bytes(5000, 'x'));
    EXPECT_EQ(names(), std::vector<std::string>{"design.ct0"});

    // Once the disk takes it, the older, longer file is replaced by the whole new one.
    write_encoded(p, "design.tbf", {{"ct0", path}});
    EXPECT_EQ(load(path).size(), 1936u);
    EXPECT_EQ(names(), std::vector<std::string>{"design.ct0"});

    // A write that fails once the bytes are out (the path is a folder, which no file replaces)
    // leaves the folder as it was and no temporary file beside it.
    const std::string folder = dir.file("taken.ct0");
    std::filesystem::create_directory(folder);
    EXPECT_THROW(write_encoded(p, "design.tbf", {{"ct0", folder}}), IoError);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(names(), (std::vector<std::string>{"design.ct0", "taken.ct0"}));
}

TEST(TbfFormat, DamagedFilesNeverCrash) {
    const Bytes file = write_encoded(sample_design(), "design.tbf");
    tormelay_test::SweepOptions options;
    // 1536 is the header's length, so this option is matched to the part before the records.
    options.flip_all_bits_of = 1536;
    options.flip_stride = 1;
    tormelay_test::sweep(
        file,
        [](ReadCursor& c) {
            EmbPattern p;
            TbfReader.read(c, p, {});
            // Even with the end record damaged or cut off, the reader must close the pattern with
            // END. A failed ASSERT_EQ leaves only this lambda, which has to return void for that.
            ASSERT_EQ(p.stitches.back().command, END);
        },
        options);
}
