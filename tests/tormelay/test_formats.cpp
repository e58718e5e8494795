/*
 * Checks how a file name or a table entry leads to a reader or writer, and what the JSON and text
 * formats produce. A name's extension, or an entry passed by the caller, picks the module;
 * writer_settings merges the module's declarations with the caller's settings and decides whether
 * the pattern is encoded first; the bytes then go to a buffer, a stream or a file. to_json() and
 * from_json() take this public route, while to_txt() calls the writer module itself and so gets
 * the records unencoded. Tests that touch the disk work in a TempDir, and sample() supplies a
 * pattern with values that are awkward to store.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/formats/json_reader.h"
#include "tormelay/formats/json_writer.h"
#include "tormelay/formats/txt_writer.h"
#include "tormelay/tormelay.h"

using namespace tormelay;
using format_test::TempDir;

namespace {

// The buffer's name does the work here: its extension selects the JSON writer.
std::string to_json(EmbPattern& p) {
    ByteWriter w("x.json");
    write(p, w);
    return w.str();
}

// The result is dereferenced unchecked, which holds because the name has a reader. Text that does
// not parse leaves this function as an exception.
EmbPattern from_json(const std::string& text) {
    ReadCursor c(std::string_view(text), "x.json");
    auto p = read(c);
    return *p;
}

// Going straight to the module skips the encoding step, so no END is added and commands are
// written as given. The last test of the file shows the other route.
std::string to_txt(EmbPattern& p, const Settings& s = {}) {
    ByteWriter w;
    TxtWriter.write(p, w, s);
    return w.str();
}

EmbPattern sample() {
    EmbPattern p;
    auto t = std::make_shared<EmbThread>(0xFF0000);
    t->description = "Z\xC3\xBCrich \"red\"";
    t->catalog_number = "1234";
    p.add_thread(t);
    p.add_thread(0x00FF00);
    p.add_stitch_absolute(STITCH, 1.5, -2);
    p.add_stitch_absolute(encode_thread_change(COLOR_CHANGE, 1, 2), 3, 4);
    // 1e-7 and 1e20 force the number formatting into extreme magnitudes, and the command word
    // carries a thread, a needle and an order besides the command.
    p.add_stitch_absolute(encode_thread_change(SET_CHANGE_SEQUENCE, 0, 1, 2), 1e-7, 1e20);
    p.add_stitch_absolute(END, 0.1, 100);
    // One two-byte UTF-8 character and one outside the basic plane, which JSON can escape only as
    // a surrogate pair. The entries below add an integer, a boolean and a floating-point number,
    // whose types must survive a round trip.
    p.metadata("name", "Z\xC3\xBCrich/\xF0\x9F\x98\x80");
    p.metadata("count", 3);
    p.metadata("flag", true);
    p.metadata("size", 2.5);
    // A value that JSON output leaves out; the round-trip test checks that it is missing.
    p.metadata("pec_graphic_0", PecGraphic{{1, 2}, 6, nullptr});
    return p;
}

}  // namespace

TEST(FormatTable, Entries) {
    const auto formats = supported_formats();
    // This has to be an ASSERT: front() and back() below must not run on an empty list.
    ASSERT_EQ(formats.size(), 53u);
    EXPECT_EQ(formats.front().extension, "pec");
    EXPECT_EQ(formats.back().extension, "json");
    std::vector<std::string> gcode_endings{"gcode", "g-code", "ngc", "nc", ".g"};
    EXPECT_EQ(find_format("gcode")->extensions, gcode_endings);
    EXPECT_EQ(find_format("dst")->versions, (std::vector<std::string>{"default", "extended"}));
    EXPECT_FALSE(find_format("e00"));
}

TEST(FormatTable, DispatchMessages) {
    EmbPattern p;
    p.stitch(1, 1);
    struct Case {
        const char* name;
        const char* message;
    };
    // Two kinds of failure with different messages: a format that is in the table but has no
    // writer, and an extension the table does not know. A name without a dot counts as the empty
    // extension.
    const Case cases[] = {
        {"design.hus", "No supported writer found."},
        {"design.e00", "Conversion to file type 'e00' is not supported"},
        {"noextension", "Conversion to file type '' is not supported"},
    };
    for (const auto& c : cases) {
        ByteWriter w(c.name);
        try {
            write(p, w);
            ADD_FAILURE() << c.name;
        } catch (const IoError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Reading differs from writing here: a name without a usable reader gives an empty result, not
    // an exception, and the content plays no part.
    for (const char* name : {"design.png", "design.z01", "design.svgz", "nodot"}) {
        ReadCursor c(std::string_view("whatever"), name);
        EXPECT_FALSE(read(c)) << name;
    }
}

TEST(FormatTable, WriterSettingsFromDeclarations) {
    const WriterModule declared{.name = "Test",
                                .write = nullptr,
                                .MAX_JUMP_DISTANCE = 121,
                                .MAX_STITCH_DISTANCE = 121,
                                .FULL_JUMP = false,
                                .ROUND = true};
    // One setting competes with a declared one and one is explicitly null. The caller's 50 must
    // win over the declared 121, the null must stay null, and max_jump and round are filled in
    // from the declaration.
    const Settings caller{{"max_stitch", 50.0}, {"translate", Value()}};
    bool encode = false;
    const Settings s = writer_settings(declared, &caller, &encode);
    EXPECT_TRUE(encode);
    EXPECT_EQ(s.get("max_stitch"), Value(50.0));
    EXPECT_EQ(s.get("max_jump"), Value(121.0));
    EXPECT_EQ(s.get("round"), Value(true));
    EXPECT_TRUE(s.get("translate").is_null());
    EXPECT_EQ(caller.size(), 2u);  // the caller's settings are untouched

    // The number 0 counts as false and switches off the encoding that the module would otherwise
    // get.
    const Settings off{{"encode", 0}};
    writer_settings(declared, &off, &encode);
    EXPECT_FALSE(encode);
    // The reverse case: the module declines encoding and the caller turns it on. No distances are
    // declared, so no max_stitch entry may appear.
    const WriterModule plain{.name = "Plain", .write = nullptr, .ENCODE = false};
    const Settings on{{"encode", true}};
    const Settings filled = writer_settings(plain, &on, &encode);
    EXPECT_TRUE(encode);
    EXPECT_FALSE(filled.contains("max_stitch"));
}

TEST(FormatTable, FilesByPathAndCase) {
    TempDir dir;
    EmbPattern p = sample();
    // The upper-case suffix must still find the JSON format when a path is given.
    const std::string path = dir.file("design.JSON");
    write(p, path);
    auto back = read(path);
    ASSERT_TRUE(back);
    // Equal records also show that the JSON route does not normalize the pattern on its way to the
    // file.
    EXPECT_EQ(back->stitches, p.stitches);
    EXPECT_THROW(read(dir.file("missing.json")), IoError);
    EXPECT_FALSE(read(dir.file("missing.png")));  // a format without reader: nothing, not an error
    convert(path, dir.file("copy.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("copy.txt")));
}

namespace {

// Binary mode keeps line ends as they are. A file that cannot be opened reads as an empty string,
// so compare with non-empty contents or check that the file exists.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to make list comparisons
    // stable.
    std::sort(names.begin(), names.end());
    return names;
}

// A design that the PES writer gives up on after its header is written: one more thread than
// the colour table can hold.
EmbPattern too_many_colours() {
    EmbPattern p;
    for (int i = 0; i < 257; ++i) {
        // The factor puts i into each of the three colour bytes, so the threads from 0 to 255 are
        // 256 different greys.
        p.add_thread(static_cast<std::int64_t>(i) * 0x010101);
        p.add_stitch_absolute(STITCH, i, 0);
        // No change follows the last block, so 257 threads go with 256 colour changes.
        if (i < 256) p.add_stitch_absolute(COLOR_CHANGE, i, 0);
    }
    return p;
}

}  // namespace

TEST(FormatTable, WritingWithAnEntryGivesTheSameBytesEverywhere) {
    const FormatEntry* json = format_entry("json");
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(json, format_entry("json"));  // one table for the program's life
    EXPECT_EQ(json->writer, &JsonWriter);
    // Looking up an entry is case-sensitive, unlike choosing a format from a path, where
    // design.JSON works.
    EXPECT_EQ(format_entry("JSON"), nullptr);
    EXPECT_EQ(format_entry("e00"), nullptr);

    EmbPattern p = sample();
    const std::string expected = to_json(p);
    ByteWriter buffer;  // no name: the entry alone chooses the writer
    write(p, *json, buffer);
    EXPECT_EQ(buffer.str(), expected);
    std::vector<std::uint8_t> bytes;
    write(p, *json, bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
    std::ostringstream stream;
    write(p, *json, stream);
    EXPECT_EQ(stream.str(), expected);
    TempDir dir;
    write(p, *json, dir.file("design.dst"));  // the path's own suffix does not matter
    EXPECT_EQ(file_bytes(dir.file("design.dst")), expected);

    ByteWriter unused;
    try {
        write(p, *format_entry("hus"), unused);
        ADD_FAILURE() << "a format without writer wrote";
    } catch (const IoError& e) {
        EXPECT_STREQ(e.what(), "No supported writer found.");
    }
    // This function returns the exception object for the caller to throw; it does not throw by
    // itself.
    EXPECT_STREQ(unsupported_format("xyz").what(), "Conversion to file type 'xyz' is not supported");
}

TEST(FormatTable, FailedWritesLeaveNothingBehind) {
    TempDir dir;
    const FormatEntry& pes = *format_entry("pes");
    EmbPattern p = too_many_colours();

    // An existing file keeps its bytes; a new one is not created; no temporary file stays.
    const std::string old_file = dir.file("old.pes");
    std::ofstream(old_file, std::ios::binary) << "old bytes";
    EXPECT_THROW(write(p, old_file), TooManyColorChangesError);
    EXPECT_EQ(file_bytes(old_file), "old bytes");
    try {
        write(p, pes, dir.file("new.pes"));
        ADD_FAILURE() << "the design was written";
    } catch (const TooManyColorChangesError& e) {
        // The numbers travel in the exception: 256 changes from the 257 threads, against a limit
        // of 255.
        EXPECT_EQ(e.color_changes, 256u);
        EXPECT_EQ(e.limit, 255u);
    }
    EXPECT_EQ(folder_names(dir.file("")), std::vector<std::string>{"old.pes"});
    // So does a write that fails at the very end, when the complete file cannot take the place
    // of what is there (a folder).
    std::filesystem::create_directory(dir.file("folder.json"));
    // Writing the JSON itself succeeds for this pattern, so the failure comes from putting the
    // finished file in place of a folder. The listing below then shows that the temporary file was
    // removed.
    EXPECT_THROW(write(p, *format_entry("json"), dir.file("folder.json")), IoError);
    EXPECT_EQ(folder_names(dir.file("")), (std::vector<std::string>{"folder.json", "old.pes"}));

    // Memory and stream targets get no byte of the failed file.
    std::vector<std::uint8_t> bytes;
    EXPECT_THROW(write(p, pes, bytes), TooManyColorChangesError);
    EXPECT_TRUE(bytes.empty());
    std::ostringstream stream;
    EXPECT_THROW(write(p, pes, stream), TooManyColorChangesError);
    // The PES header is produced before the failure, so an empty stream means that output is held
    // back until the writer has finished.
    EXPECT_EQ(stream.str(), "");
}

TEST(FormatTable, PathWritesReplaceFilesWholeAndReportFileErrors) {
    TempDir dir;
    EmbPattern p = sample();
    const std::string expected = to_json(p);
    const std::string path = dir.file("design.json");
    // The old content is much longer than the JSON, so overwriting in place without truncating
    // would leave a tail of x behind.
    std::ofstream(path, std::ios::binary) << std::string(10000, 'x');
    write(p, path);
    EXPECT_EQ(file_bytes(path), expected);
    EXPECT_EQ(folder_names(dir.file("")), std::vector<std::string>{"design.json"});

    // A new file gets the mode any new file gets, not the private one of a temporary file.
    const ::mode_t mask = ::umask(022);
    ::umask(mask);
    const std::string fresh = dir.file("fresh.json");
    write(p, fresh);
    struct ::stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    // With a mask of 022, for example, this is 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // A folder that does not exist is reported under the path the caller gave.
    const std::string missing = dir.file("missing/design.json");
    try {
        write(p, missing);
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const IoError& e) {
        EXPECT_EQ(std::string(e.what()), "[Errno 2] No such file or directory: '" + missing + "'");
    }

    // A stream that cannot take the bytes is an error, not a silent loss.
    std::ofstream full("/dev/full", std::ios::binary);
    if (full) {
        EXPECT_THROW(write(p, *format_entry("json"), full), IoError);
    }
}

namespace {
// A text reader that stores what it was given as metadata.
void keep_text(ReadCursor& c, EmbPattern& p, const Settings&) { p.metadata("text", std::string(c.remaining_text())); }
// Both modules share one read function and differ only in the text flag, so a difference in the
// stored text comes from how the file was loaded.
const ReaderModule kTextReader{.name = "TextProbe", .read = &keep_text, .READ_FILE_IN_TEXT_MODE = true};
const ReaderModule kBinaryReader{.name = "BinaryProbe", .read = &keep_text};
}  // namespace

TEST(FormatTable, TextModeReading) {
    TempDir dir;
    const std::string path = dir.file("probe.csv");
    {
        std::ofstream f(path, std::ios::binary);
        f << "a\r\nb\rc\xFF\xC3\xBC\n";
    }
    const auto text = read_embroidery(&kTextReader, path);
    ASSERT_TRUE(text);
    // Text mode turns both \r\n and a lone \r into \n and drops the byte 0xFF, which is not valid
    // UTF-8, while the valid two-byte character stays. The binary reader below gets the bytes
    // unchanged.
    EXPECT_EQ(text->get_metadata("text"), Value("a\nb\nc\xC3\xBC\n"));
    const auto raw = read_embroidery(&kBinaryReader, path);
    EXPECT_EQ(raw->get_metadata("text"), Value("a\r\nb\rc\xFF\xC3\xBC\n"));

    // A text reader gives an empty pattern for a missing file; a binary one fails.
    const auto missing = read_embroidery(&kTextReader, dir.file("missing.csv"));
    ASSERT_TRUE(missing);
    // Not even the reader's "text" entry is present.
    EXPECT_TRUE(missing->extras.empty());
    EXPECT_THROW(read_embroidery(&kBinaryReader, dir.file("missing.csv")), IoError);
}

TEST(JsonFormat, EmptyPattern) {
    EmbPattern p;
    // Empty lists and objects stay on one line, and no newline ends the output.
    EXPECT_EQ(to_json(p), "{\n    \"threadlist\": [],\n    \"stitches\": [],\n    \"extras\": {}\n}");
}

TEST(JsonFormat, Layout) {
    EmbPattern p;
    p.add_thread(0x0000FF);
    p.add_stitch_absolute(STITCH, 10, 20.5);
    p.metadata("name", "a");
    // Coordinates are written as floating-point numbers even when whole, so 10 becomes 10.0. Unset
    // thread fields are written as null, not left out: the reader refuses a thread that has only a
    // colour.
    EXPECT_EQ(to_json(p),
              "{\n"
              "    \"threadlist\": [\n"
              "        {\n"
              "            \"color\": \"#0000ff\",\n"
              "            \"description\": null,\n"
              "            \"catalog_number\": null,\n"
              "            \"details\": null,\n"
              "            \"brand\": null,\n"
              "            \"chart\": null,\n"
              "            \"weight\": null\n"
              "        }\n"
              "    ],\n"
              "    \"stitches\": [\n"
              "        [\n"
              "            10.0,\n"
              "            20.5,\n"
              "            \"STITCH\"\n"
              "        ]\n"
              "    ],\n"
              "    \"extras\": {\n"
              "        \"name\": \"a\"\n"
              "    }\n"
              "}");
}

TEST(JsonFormat, RoundTripIsByteIdentical) {
    EmbPattern p = sample();
    const std::string first = to_json(p);
    EXPECT_NE(first.find("Z\\u00fcrich/\\ud83d\\ude00"), std::string::npos);
    EXPECT_NE(first.find("\\\"red\\\""), std::string::npos);
    EXPECT_NE(first.find("1e-07"), std::string::npos);
    EXPECT_EQ(first.find("pec_graphic"), std::string::npos);
    EmbPattern back = from_json(first);
    EXPECT_EQ(back.stitches, p.stitches);
    ASSERT_EQ(back.threadlist.size(), 2u);
    // The pointers are dereferenced to compare the thread values; the read pattern has thread
    // objects of its own.
    EXPECT_EQ(*back.threadlist[0], *p.threadlist[0]);
    EXPECT_EQ(back.get_metadata("count"), Value(3));
    EXPECT_EQ(back.get_metadata("flag"), Value(true));
    EXPECT_EQ(back.get_metadata("size"), Value(2.5));
    // Writing again and comparing bytes is stricter than the single checks above, as it also
    // covers the second thread, the order of the entries and the way numbers are formatted.
    EXPECT_EQ(to_json(back), first);
}

TEST(JsonFormat, SpecialNumbersAndEncodings) {
    EmbPattern p;
    p.add_stitch_absolute(STITCH, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity());
    p.metadata("nan", std::numeric_limits<double>::quiet_NaN());
    const std::string text = to_json(p);
    EXPECT_NE(text.find("Infinity,\n            -Infinity"), std::string::npos);
    EXPECT_NE(text.find("NaN"), std::string::npos);
    // NaN is not equal to itself, so the texts are compared instead of the patterns. to_json()
    // takes a non-const reference, which the parsed temporary cannot bind to directly; the
    // unique_ptr gives it an object to refer to.
    EXPECT_EQ(to_json(*std::make_unique<EmbPattern>(from_json(text))), text);

    // UTF-16 with and without a byte-order mark.
    const std::string ascii = R"({"threadlist": [], "stitches": [[1, 2, "JUMP"]], "extras": {"k": "v"}})";
    for (bool bom : {true, false}) {
        std::string utf16;
        if (bom) utf16 += "\xFF\xFE";
        for (char c : ascii) {
            // A zero after each ASCII character makes little-endian UTF-16. It is appended as a
            // char because the string literal "\0" would append nothing. Without the mark, the
            // reader has only the pattern of zero bytes to recognise the encoding by.
            utf16 += c;
            utf16 += '\0';
        }
        EmbPattern q = from_json(utf16);
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0], (Record{1, 2, JUMP}));
        EXPECT_EQ(q.get_metadata("k"), Value("v"));
    }
}

TEST(JsonFormat, Errors) {
    // In order: no JSON at all, a missing thread list, a thread with fields missing, an unknown
    // colour, an unknown command name and a record without a command.
    const char* bad[] = {
        "not json",
        R"({"stitches": [], "extras": {}})",
        R"({"threadlist": [{"color": "#ff0000"}], "stitches": [], "extras": {}})",
        R"({"threadlist": [{"color": "nocolour", "description": null, "catalog_number": null,
          "details": null, "brand": null, "chart": null, "weight": null}], "stitches": [], "extras": {}})",
        R"({"threadlist": [], "stitches": [[0, 0, "BOGUS"]], "extras": {}})",
        R"({"threadlist": [], "stitches": [[0, 0]], "extras": {}})",
    };
    for (const char* text : bad) {
        ReadCursor c(std::string_view(text), "x.json");
        // The exception type is left open, since these inputs fail at different stages of reading.
        EXPECT_ANY_THROW(read(c)) << text;
    }
    // Deep nesting is refused before it can exhaust the stack.
    const std::string deep(100000, '[');
    ReadCursor d(std::string_view(deep), "x.json");
    EXPECT_THROW(read(d), FormatError);
    // Records appended before a failing one stay in the caller's pattern.
    EmbPattern partial;
    ReadCursor c(std::string_view(R"({"threadlist": [], "stitches": [[1, 1, "STITCH"], [0, 0, "X"]], "extras": {}})"),
                 "x.json");
    EXPECT_THROW(read(c, nullptr, &partial), FormatError);
    EXPECT_EQ(partial.size(), 1u);
}

TEST(JsonFormat, SurvivesTruncationAndMutation) {
    EmbPattern p = sample();
    const std::string text = to_json(p);
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    tormelay_test::sweep(bytes,
                         [](ReadCursor& c) {
                             // Each input gets a new pattern, because a failed read keeps the
                             // records it had already added and they would otherwise pile up from
                             // one input to the next.
                             EmbPattern q;
                             JsonReader.read(c, q, {});
                         },
                         {.flip_all_bits_of = 64, .flip_stride = 3});
}

TEST(TxtFormat, DefaultLayoutFollowsColorChanges) {
    EmbPattern p;
    p.add_thread("red");
    p.add_thread("lime");
    p.add_thread("blue");
    p.add_stitch_absolute(STITCH, 1.25, 2);
    p.add_stitch_absolute(COLOR_CHANGE, 1, 2);
    p.add_stitch_absolute(STITCH, 1, 2);
    p.add_stitch_absolute(COLOR_CHANGE, 1, 2);
    p.add_stitch_absolute(END, 1, 2);
    // Colours are decimal RGB values: red is 0xFF0000 = 16711680, lime 65280, blue 255. A
    // COLOR_CHANGE line already shows the colour it changes to. Coordinates get one decimal, and
    // 1.25, an exact tie in binary, goes to the even digit as 1.2.
    EXPECT_EQ(to_txt(p),
              "1.2,2.0 color:16711680 command:STITCH flags:0\n"
              "1.0,2.0 color:65280 command:COLOR_CHANGE flags:5\n"
              "1.0,2.0 color:65280 command:STITCH flags:0\n"
              "1.0,2.0 color:255 command:COLOR_CHANGE flags:5\n"
              "1.0,2.0 color:255 command:END flags:4\n");
}

TEST(TxtFormat, EmptyPatternWritesNothing) {
    EmbPattern p;
    EXPECT_EQ(to_txt(p), "");
    EXPECT_EQ(to_txt(p, {{"mimic", true}}), "");
}

TEST(TxtFormat, AlternativeLayout) {
    EmbPattern p;
    p.add_stitch_absolute(STITCH, 123, -45);
    p.add_stitch_absolute(COLOR_CHANGE, 0, 0);
    p.add_stitch_absolute(SLOW, 0, 0);
    // This layout divides coordinates by ten, writes the colour as an index and names no command.
    // The change moves the index to 1 on its own line, and SLOW gets no line.
    const std::string expected = "12.3,-4.5 color:0 flags:0\n0.0,0.0 color:1 flags:4\n";
    EXPECT_EQ(to_txt(p, {{"mimic", false}}), expected);
    EXPECT_EQ(to_txt(p, {{"version", "embroidermodder"}}), expected);
    // Naming the default version keeps the usual layout with unscaled coordinates; the first nine
    // characters are enough to tell the two apart.
    EXPECT_EQ(to_txt(p, {{"version", "default"}}).substr(0, 9), "123.0,-45");
}

TEST(TxtFormat, WrittenThroughTheTableIsEncoded) {
    EmbPattern p;
    p.add_thread("red");
    p.add_stitch_absolute(NEEDLE_AT, 2, 3);
    ByteWriter w("out.txt");
    write(p, w);
    // Unlike to_txt(), this route runs the encoder first: NEEDLE_AT arrives as STITCH, and an END
    // that the source never had follows at the last needle position.
    EXPECT_EQ(w.str(), "2.0,3.0 color:16711680 command:STITCH flags:0\n2.0,3.0 color:16711680 command:END flags:4\n");
}
