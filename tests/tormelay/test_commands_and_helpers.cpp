/*
 * Pins down the packing of command words and their text form, number formatting and rounding, and
 * the byte-level reading and writing helpers. The command tests go from packing to unpacking to
 * names and back, so encoder, decoder and name tables must agree with one another. The number
 * tests compare results with fixed texts and with a slow reference function. The cursor and writer
 * tests work on small buffers in memory, where the position carries over from one call to the
 * next, so the order of calls inside a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "toolkit/number_text.h"
#include "tormelay/emb_functions.h"
#include "tormelay/emb_pattern.h"
#include "tormelay/read_helper.h"
#include "tormelay/write_helper.h"

using namespace tormelay;

TEST(CommandWords, EncodeAndText) {
    struct Case {
        Word word;
        Word expected_word;
        const char* text;
    };
    // The low byte holds the command, and thread, needle and order follow in one byte each, stored
    // one higher so that 0 can mean "not given". COLOR_CHANGE with thread 2 and needle 3 is 5 + 3
    // * 256 + 4 * 65536 = 262917. That offset is why needle 0 prints as "n0" while a missing
    // needle prints nothing.
    const Case cases[] = {
        {encode_thread_change(COLOR_CHANGE), 5, "COLOR_CHANGE"},
        {encode_thread_change(NEEDLE_SET, std::nullopt, 0), 65545, "NEEDLE_SET n0"},
        {encode_thread_change(NEEDLE_SET), 9, "NEEDLE_SET"},
        {encode_thread_change(COLOR_CHANGE, 2, 3), 262917, "COLOR_CHANGE t2 n3"},
        {encode_thread_change(SET_CHANGE_SEQUENCE, 1, 2, 3), 16 + 2 * 256 + 3 * 65536 + 4LL * 16777216,
         "SET_CHANGE_SEQUENCE t1 n2 o3"},
        {STITCH, 0, "STITCH"},
        {CONTINGENCY_SEQUIN_UTILIZE, 245, "UNKNOWN 245"},
        {NO_COMMAND, -1, "UNKNOWN -1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.word, c.expected_word) << c.text;
        EXPECT_EQ(decoded_name(c.word), c.text);
    }
}

// With each byte at 255, the three fields lose their stored offset of one and come out as 254, so
// NO_COMMAND looks like a word with its fields set. Code that must tell it apart has to compare
// the whole word before decoding.
TEST(CommandWords, NoCommandDecodesAsAllOnes) {
    const auto d = decode_embroidery_command(NO_COMMAND);
    EXPECT_EQ(d.command, 255);
    EXPECT_EQ(d.thread, 254);
    EXPECT_EQ(d.needle, 254);
    EXPECT_EQ(d.order, 254);
    // 255 has no name, so the whole word is written.
    EXPECT_EQ(decoded_name(encode_thread_change(0xFF)), "UNKNOWN 255");
}

// 256 is stored as 257, of which only the low byte, 1, is kept, and that decodes as thread 0. The
// encoder cuts the value down silently instead of throwing.
TEST(CommandWords, FieldOf256WrapsToZero) {
    const auto d = decode_embroidery_command(encode_thread_change(COLOR_CHANGE, 256));
    EXPECT_EQ(d.thread, 0);
}

TEST(CommandWords, RoundTripOverAllCommandsAndFieldValues) {
    // 254 is the largest value that survives, since it is stored as 255, the top of its byte. The
    // missing value is in the list to show that it stays distinct from 0 in each position.
    const std::optional<int> values[] = {std::nullopt, 0, 1, 127, 128, 253, 254};
    for (Word c = 0; c < 256; ++c) {
        for (auto t : values) {
            for (auto n : values) {
                for (auto o : values) {
                    const auto d = decode_embroidery_command(encode_thread_change(c, t, n, o));
                    ASSERT_EQ(d.command, c);
                    ASSERT_EQ(d.thread, t);
                    ASSERT_EQ(d.needle, n);
                    ASSERT_EQ(d.order, o);
                }
            }
        }
    }
}

TEST(CommandWords, NameTables) {
    const auto by_name = get_command_dictionary();
    const auto by_number = get_common_name_dictionary();
    EXPECT_EQ(by_name.size(), 38u);
    EXPECT_EQ(by_number.size(), 38u);
    EXPECT_EQ(by_number.count(CONTINGENCY_SEQUIN_UTILIZE), 0u);
    // Equal sizes together with this lookup prove that the tables are exact inverses: two names
    // sharing a number would leave the second table smaller.
    for (const auto& [name, number] : by_name) EXPECT_EQ(by_number.at(number), name);
    EXPECT_EQ(by_name.at("NEEDLE_AT"), 0xB1);
}

TEST(CommandWords, TextParsesBack) {
    for (const Word w : {Word{STITCH}, encode_thread_change(COLOR_CHANGE, 2, 3),
                         encode_thread_change(SET_CHANGE_SEQUENCE, 0, 254, 7)}) {
        EXPECT_EQ(decoded_command(decoded_name(w)), w) << decoded_name(w);
    }
    // The text for an unnamed command is for display only and does not parse back. A known field
    // letter needs a number that fits, so both "tX" and an oversized value raise the same
    // exception type.
    EXPECT_THROW(decoded_command("UNKNOWN 245"), std::invalid_argument);
    EXPECT_THROW(decoded_command("STITCH tX"), std::invalid_argument);
    EXPECT_THROW(decoded_command("STITCH t99999999999"), std::invalid_argument);
    EXPECT_EQ(decoded_command("JUMP zz"), JUMP);
    EXPECT_EQ(decoded_command("NO_COMMAND"), NO_COMMAND);  // unknown letters are ignored
}

TEST(NumberText, FloatRepr) {
    struct Case {
        double v;
        const char* text;
    };
    // The cases sit on both sides of the switch to exponent form: 0.0001 stays plain but 1e-5 does
    // not, and 9999999999999998.0 stays plain but 1e16 does not. Whole values keep ".0", and
    // exponents have a sign and at least two digits.
    const Case cases[] = {
        {100.0, "100.0"},
        {0.1, "0.1"},
        {-0.5, "-0.5"},
        {1e16, "1e+16"},
        {1e-5, "1e-05"},
        {0.0001, "0.0001"},
        {123.456, "123.456"},
        {1.5e300, "1.5e+300"},
        {-0.0, "-0.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {2.5e-7, "2.5e-07"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(toolkit::shortest_text(c.v), c.text);
}

TEST(NumberText, WholeCoordinate) {
    const std::pair<double, double> cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.5, 0}, {1.49, 1}, {-1.5, -2}};
    for (const auto& [in, out] : cases) EXPECT_EQ(whole_coordinate(in), out) << in;

    // Against the definition, bit for bit (the sign of a zero shows in the number text): halves
    // and near-halves, values about 2^52 where doubles become whole, random values of any size.
    const auto reference = [](double v) {
        if (!std::isfinite(v)) return v;
        const double floor_v = std::floor(v);
        const double diff = v - floor_v;
        if (diff > 0.5) return floor_v + 1.0;
        if (diff < 0.5) return floor_v;
        // An exact half goes to the even neighbour. For -2.5 the floor is -3, which is odd, so the
        // result is -2. For -0.5 the sum -1 + 1 gives a positive zero, whereas an input of -0.0
        // keeps its sign.
        return std::fmod(floor_v, 2.0) == 0.0 ? floor_v : floor_v + 1.0;
    };
    std::vector<double> values{0.0,
                               -0.0,
                               0.25,
                               -0.25,
                               -0.5,
                               -1e-300,
                               4503599627370495.5,
                               4503599627370496.0,
                               -4503599627370495.5,
                               2251799813685247.75,
                               9007199254740993.0,
                               1e300,
                               -1e300,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::denorm_min()};
    for (int i = -4000; i <= 4000; ++i) {
        values.push_back(i / 4.0);
        // The closest doubles on either side of each half catch rounding done by adding 0.5 and
        // taking the floor: the double just below 0.5 would then become 1.
        values.push_back(std::nextafter(i / 2.0, 1e9));
        values.push_back(std::nextafter(i / 2.0, -1e9));
    }
    // A xorshift generator with a fixed start gives the same values on each run. The start must
    // not be zero, because the shifts and XORs would then yield zero forever.
    std::uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double v;
        std::memcpy(&v, &state, sizeof v);
        values.push_back(v);
        // Raw bit patterns are mostly huge or tiny, so this adds values below 2^34 in steps of
        // 1/1024, where the fraction decides the rounding.
        values.push_back(static_cast<double>(static_cast<std::int64_t>(state >> 20)) / 1024.0);
    }
    for (const double v : values) {
        const double got = whole_coordinate(v);
        const double want = reference(v);
        // NaN is accepted whatever its bits, as its payload need not match.
        EXPECT_TRUE(std::memcmp(&got, &want, sizeof got) == 0 || (std::isnan(got) && std::isnan(want)))
            << toolkit::shortest_text(v) << " gave " << toolkit::shortest_text(got) << ", not "
            << toolkit::shortest_text(want);
    }
}

TEST(ReadHelper, IntegersAndEndOfData) {
    const std::vector<std::uint8_t> bytes{0x01, 0x02};
    ReadCursor a{std::span<const std::uint8_t>(bytes)};
    EXPECT_EQ(read_int_16le(a), 513u);
    ReadCursor b{std::span<const std::uint8_t>(bytes)};
    EXPECT_EQ(read_int_16be(b), 258u);

    const std::vector<std::uint8_t> one{0x7F};
    ReadCursor c{std::span<const std::uint8_t>(one)};
    EXPECT_EQ(read_int_16le(c), std::nullopt);
    EXPECT_TRUE(c.at_end());  // the lone byte is consumed

    const std::vector<std::uint8_t> ff{0xFF, 0x01, 0x02, 0x03, 0x04};
    ReadCursor d{std::span<const std::uint8_t>(ff)};
    EXPECT_EQ(read_sint_8(d), -1);
    EXPECT_EQ(read_int_32be(d), 0x01020304u);
    EXPECT_EQ(read_int_8(d), std::nullopt);
}

TEST(ReadHelper, SignHelpers) {
    EXPECT_EQ(signed8(0xFF), -1);
    EXPECT_EQ(signed16(65535), -1);
    // Bits above the field's width are ignored: 98304 keeps its low 16 bits, 32768, which reads as
    // -32768.
    EXPECT_EQ(signed16(32768 + 65536), -32768);
    EXPECT_EQ(signed24(0x800000), -8388608);
    EXPECT_EQ(signed24(0x7FFFFF), 8388607);
}

TEST(ReadHelper, Strings) {
    auto read16 = [](std::vector<std::uint8_t> b) {
        ReadCursor c{std::span<const std::uint8_t>(b)};
        return read_string_16(c, b.size());
    };
    // A byte order mark selects the order and is dropped from the text; without one, little-endian
    // is assumed. The last case is the surrogate pair D83D DE00, which becomes one four-byte UTF-8
    // character.
    EXPECT_EQ(read16({0xFF, 0xFE, 0x41, 0x00}), "A");
    EXPECT_EQ(read16({0x41, 0x00}), "A");
    EXPECT_EQ(read16({0xFE, 0xFF, 0x00, 0x41}), "A");
    EXPECT_EQ(read16({0x41}), std::nullopt);                    // odd count
    EXPECT_EQ(read16({0x00, 0xD8, 0x41, 0x00}), std::nullopt);  // broken pair
    EXPECT_EQ(read16({0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80");

    const std::vector<std::uint8_t> bad{0x41, 0xC3};
    ReadCursor c{std::span<const std::uint8_t>(bad)};
    // The requested 10 bytes are an upper limit, so a shorter buffer is no error in itself. This
    // read fails because 0xC3 opens a two-byte UTF-8 sequence that never finishes.
    EXPECT_EQ(read_string_8(c, 10), std::nullopt);
    const std::vector<std::uint8_t> good{0x5A, 0xC3, 0xBC};
    ReadCursor g{std::span<const std::uint8_t>(good)};
    EXPECT_EQ(read_string_8(g, 10), "Z\xC3\xBC");
}

TEST(ReadCursor, BoundsAndCheckedCounts) {
    const std::vector<std::uint8_t> bytes(10, 0);
    ReadCursor c{std::span<const std::uint8_t>(bytes)};
    c.seek(100);
    EXPECT_TRUE(c.at_end());
    EXPECT_TRUE(c.read(5).empty());
    c.seek(2);
    // Eight bytes remain after position 2, so four records of two bytes just fit and five do not.
    // The huge count checks that a product too large for 64 bits is refused as well.
    EXPECT_EQ(c.checked_count(4, 2, "records"), 4u);
    EXPECT_THROW(c.checked_count(5, 2, "records"), FormatError);
    EXPECT_THROW(c.checked_count(~0ull, 4, "records"), FormatError);
    EXPECT_THROW(c.read_exact(9, "header"), FormatError);
    // Neither the count checks nor the failed exact read moved the cursor.
    EXPECT_EQ(c.tell(), 2u);
    EXPECT_THROW(c.checked_offset(11, "block"), FormatError);
    c.seek(8);
    EXPECT_EQ(c.remaining_text().size(), 2u);
    // Seeking back past the start stops at 0.
    c.seek_relative(-50);
    EXPECT_EQ(c.tell(), 0u);
    EXPECT_THROW(need(std::optional<int>(), "count"), FormatError);
}

TEST(WriteHelper, FieldsAndStrings) {
    ByteWriter w;
    write_int_16le(w, -2);
    write_int_24be(w, 513);
    // Integers keep only their low bytes, so 300 (0x12C) is written as 0x2C without an error. A
    // float out of range throws instead, as does text that the chosen encoding cannot hold.
    write_int_8(w, 300);
    write_float_32le(w, 1.0);
    write_int_32le(w, -1);
    write_int_16be(w, 0x1234);
    const std::vector<std::uint8_t> expected{0xFE, 0xFF, 0x00, 0x02, 0x01, 0x2C, 0x00, 0x00,
                                             0x80, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34};
    EXPECT_EQ(w.bytes(), expected);
    EXPECT_THROW(write_float_32le(w, 1e300), std::overflow_error);
    EXPECT_THROW(write_string(w, "Z\xC3\xBC", "ascii"), std::invalid_argument);
    ByteWriter latin;
    write_string(latin, "Z\xC3\xBC", "latin-1");
    EXPECT_EQ(latin.str(), "Z\xFC");
}

TEST(WriteHelper, SeekBackPatchesInPlace) {
    ByteWriter w;
    write_int_32le(w, 0);
    write_int_8(w, 7);
    w.seek(0);
    write_int_16le(w, 0xABCD);
    // Writing after a seek overwrites bytes and leaves the length alone, so the writer must return
    // to the end before appending. Without this step the 9 would replace the third byte.
    w.seek_end();
    write_int_8(w, 9);
    EXPECT_EQ(w.bytes(), (std::vector<std::uint8_t>{0xCD, 0xAB, 0, 0, 7, 9}));
}
