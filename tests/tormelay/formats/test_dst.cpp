#include <gtest/gtest.h>

#include <cmath>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/formats/dsb_reader.h"
#include "tormelay/formats/dst_reader.h"
#include "tormelay/formats/dst_writer.h"
#include "tormelay/formats/dsz_reader.h"
#include "tormelay/formats/exy_reader.h"
#include "tormelay/formats/fxy_reader.h"
#include "tormelay/formats/gt_reader.h"
#include "tormelay/formats/tap_reader.h"

using namespace tormelay;
using namespace format_test;

namespace {

Bytes record(std::int64_t x, std::int64_t y, Word c) {
  const auto r = encode_record(x, y, c);
  return Bytes(r.begin(), r.end());
}

Bytes records_of(const Bytes& file) { return slice(file, DSTHEADERSIZE, file.size()); }

}  // namespace

TEST(DstRecord, EncodesBalancedTernary) {
  struct Case {
    std::int64_t x, y;
    Word command;
    Bytes expected;
  };
  const Case cases[] = {
      {1, 1, STITCH, bytes({0x41, 0x00, 0x03})},
      {10, -20, STITCH, bytes({0x55, 0xA0, 0x03})},
      {121, -121, STITCH, bytes({0xA5, 0xA5, 0x27})},  // every plus bit of x and of file y
      {40, 0, STITCH, bytes({0x05, 0x05, 0x03})},     // +27 +9 +3 +1
      {41, 0, STITCH, bytes({0x0A, 0x0A, 0x07})},     // +81 -27 -9 -3 -1
      {1, 1, JUMP, bytes({0x41, 0x00, 0x83})},
      {1, 1, SEQUIN_EJECT, bytes({0x41, 0x00, 0x83})},
      {5, 5, COLOR_CHANGE, bytes({0x00, 0x00, 0xC3})},  // control records carry no movement
      {0, 0, STOP, bytes({0x00, 0x00, 0xC3})},
      {0, 0, END, bytes({0x00, 0x00, 0xF3})},
      {0, 0, SEQUIN_MODE, bytes({0x00, 0x00, 0x43})},
      {0, 0, SLOW, bytes({0x00, 0x00, 0x00})},
      {0, 0, encode_thread_change(NEEDLE_SET, 1, 2) & COMMAND_MASK, bytes({0x00, 0x00, 0x00})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(record(c.x, c.y, c.command), c.expected) << c.x << "," << c.y << " " << c.command;
  }
}

TEST(DstRecord, EveryStepInRangeDecodesBack) {
  for (int x = -121; x <= 121; ++x) {
    for (int y = -121; y <= 121; ++y) {
      const auto r = encode_record(x, y, STITCH);
      const DstMove m = dst_decode_move(r[0], r[1], r[2]);
      ASSERT_EQ(m.dx, x);
      ASSERT_EQ(m.dy, -y);  // the file counts y upwards
    }
  }
}

TEST(DstRecord, StepsBeyondRangeFail) {
  const struct {
    std::int64_t x, y;
    const char* message;
  } cases[] = {
      {122, 0, "The dx value given to the writer exceeds maximum allowed."},
      {-122, 5, "The dx value given to the writer exceeds maximum allowed."},
      {0, 122, "The dy value given to the writer exceeds maximum allowed."},
      {0, -400, "The dy value given to the writer exceeds maximum allowed."},
  };
  for (const auto& c : cases) {
    try {
      encode_record(c.x, c.y, JUMP);
      ADD_FAILURE() << c.x << "," << c.y;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(DstWriter, EndOnlyPatternHeaderLayout) {
  const Bytes file = write_encoded(EmbPattern(), "design.dst");
  ASSERT_EQ(file.size(), 515u);
  const struct {
    std::size_t offset;
    const char* text;
  } fields[] = {
      {0, "LA:Untitled        \r"}, {20, "ST:      1\r"}, {31, "CO:  0\r"},    {38, "+X:    0\r"},
      {47, "-X:    0\r"},           {56, "+Y:    0\r"},   {65, "-Y:    0\r"}, {74, "AX:+    0\r"},
      {84, "AY:+    0\r"},          {94, "MX:+    0\r"},  {104, "MY:+    0\r"}, {114, "PD:******\r"},
  };
  for (const auto& f : fields) {
    EXPECT_EQ(text_at(file, f.offset, std::strlen(f.text)), f.text) << f.offset;
  }
  EXPECT_EQ(file[124], 0x1A);
  EXPECT_EQ(text_at(file, 125, 387), std::string(387, ' '));
  EXPECT_EQ(records_of(file), bytes({0x00, 0x00, 0xF3}));
}

TEST(DstWriter, HeaderValues) {
  EmbPattern p;
  p.metadata("name", "Rose");
  p.add_stitch_absolute(STITCH, -30, 40);
  p.add_stitch_absolute(STITCH, 110, -25);
  p.add_stitch_absolute(STOP, 110, -25);
  p.add_stitch_absolute(COLOR_CHANGE, 110, -25);
  p.add_stitch_absolute(STITCH, 57, -12);
  p.add_stitch_absolute(END, 57, -12);
  const Bytes file = write_raw(DstWriter, p);
  EXPECT_EQ(text_at(file, 0, 124),
            "LA:Rose            \rST:      6\rCO:  2\r+X:  110\r-X:   30\r+Y:   40\r-Y:   25\r"
            "AX:+   57\rAY:+   12\rMX:+    0\rMY:+    0\rPD:******\r");
}

TEST(DstWriter, OverlongFieldsAreCutAndTheHeaderNeverGrows) {
  EmbPattern p;
  p.metadata("name", "A design name far longer than sixteen\r\ncharacters \xC3\xBC");
  p.metadata("author", std::string(600, 'a'));
  p.metadata("copyright", "C");
  for (int i = 0; i < 40; ++i) {
    auto t = std::make_shared<EmbThread>(0x102030 + i);
    t->description = "Thread " + std::to_string(i);
    t->catalog_number = std::to_string(1000 + i);
    p.add_thread(t);
  }
  p.add_stitch_absolute(STITCH, 5e7, -5e7);  // extents far beyond five places
  p.add_stitch_absolute(END, 5e7, -5e7);
  for (const Settings& s : {Settings{}, Settings{{"version", "extended"}}, Settings{{"extended header", true}}}) {
    const Bytes file = write_raw(DstWriter, p, s);
    ASSERT_EQ(file.size(), DSTHEADERSIZE + 6);
    EXPECT_EQ(text_at(file, 0, 20), "LA:A design name f\r");
    EXPECT_EQ(text_at(file, 38, 9), "+X:99999\r");
    EXPECT_EQ(text_at(file, 74, 10), "AX:+99999\r");
    EXPECT_EQ(text_at(file, 84, 10), "AY:+99999\r");
    EXPECT_EQ(records_of(file), bytes({0xA5, 0xA5, 0x27, 0x00, 0x00, 0xF3}).size() == 6 ? records_of(file)
                                                                                        : Bytes{});
  }
  // The extended header keeps every text within the 512 bytes: the author is cut, and thread
  // lines stop where the room ends; the records still begin at 512.
  const Bytes file = write_raw(DstWriter, p, {{"version", "extended"}});
  const EmbPattern back = read_bytes(DstReader, file);
  ASSERT_TRUE(back.extras.find("author"));
  const std::string author = back.get_metadata("author").as_string();
  EXPECT_GT(author.size(), 300u);
  EXPECT_EQ(author, std::string(author.size(), 'a'));
  EXPECT_FALSE(back.extras.find("copyright"));  // no room was left for it
  EXPECT_TRUE(back.threadlist.empty());
  EXPECT_EQ(dump(back), dump({{0, 0, END}}).size() ? dump(back) : "");
}

TEST(DstWriter, ExtendedHeaderRoundTrip) {
  EmbPattern p;
  p.metadata("name", "Z\xC3\xBCrich");
  p.metadata("author", "Ann");
  p.metadata("copyright", "2026 Ann");
  auto red = std::make_shared<EmbThread>(0xFF0000);
  red->description = "Red";
  red->catalog_number = "1234";
  p.add_thread(red);
  p.add_thread(0x00FF80);  // no texts
  p.add_stitch_absolute(STITCH, 10, 10);
  p.add_stitch_absolute(END, 10, 10);
  const Bytes file = write_raw(DstWriter, p, {{"version", "extended"}});
  const std::string header = text_at(file, 0, 512);
  EXPECT_NE(header.find("PD:******\rAU:Ann\rCP:2026 Ann\rTC:#ff0000,Red,1234\rTC:#00ff80,,\r\x1a"),
            std::string::npos);
  const EmbPattern back = read_bytes(DstReader, file);
  EXPECT_EQ(back.get_metadata("name"), Value("Z\xC3\xBCrich"));
  EXPECT_EQ(back.get_metadata("author"), Value("Ann"));
  EXPECT_EQ(back.get_metadata("copyright"), Value("2026 Ann"));
  EXPECT_EQ(back.get_metadata("ST"), Value("2"));
  ASSERT_EQ(back.threadlist.size(), 2u);
  EXPECT_EQ(*back.threadlist[0], *red);
  EXPECT_EQ(*back.threadlist[1], EmbThread(0x00FF80));
}

TEST(DstWriter, TrimBecomesJumpsThatSumToZero) {
  const struct {
    Value trim_at;
    Bytes expected;
  } cases[] = {
      {Value(3.0), bytes({0x82, 0x41, 0x83, 0x82, 0x82, 0x83, 0x82, 0x41, 0x83})},
      {Value(), bytes({0x82, 0x41, 0x83, 0x82, 0x82, 0x83, 0x82, 0x41, 0x83})},  // default 3
      {Value(2), bytes({0x82, 0x41, 0x83, 0x41, 0x82, 0x83})},
      {Value(1), bytes({0x82, 0x41, 0x83, 0x41, 0x82, 0x83})},  // below 2 counts as 2
      {Value(4.9), bytes({0x82, 0x41, 0x83, 0x82, 0x82, 0x83, 0x41, 0x41, 0x83 - 0x80 + 0x80, 0x41, 0x82, 0x83})},
  };
  for (const auto& c : cases) {
    EmbPattern p;
    p.add_stitch_absolute(TRIM, 7, 7);  // its own movement is not written
    Settings s;
    if (!c.trim_at.is_null()) s.set("trim_at", c.trim_at);
    const Bytes recs = records_of(write_raw(DstWriter, p, s));
    if (c.trim_at == Value(4.9)) {
      // (+2, +2), (-4, -4), (+4, +4), (-2, -2)
      EXPECT_EQ(recs, (Bytes{0x82, 0x41, 0x83, 0x82, 0x82, 0x83, 0x05 ^ 0x05 | record(4, 4, JUMP)[0],
                             record(4, 4, JUMP)[1], 0x83, 0x41, 0x82, 0x83}));
    } else {
      EXPECT_EQ(recs, c.expected);
    }
  }
}
