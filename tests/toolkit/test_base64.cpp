/*
 * Checks base64 decoding and encoding against tables of text and bytes, with std::nullopt standing
 * for text that is refused. Decoding is strict unless the lenient reading is passed, and the
 * encoder's output is read back strictly.
 */
#include "toolkit/base64.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Base64, StrictReadingTakesWholeQuadsOnly) {
    const struct {
        std::string text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"", ""},
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TW\nFu\r\nTQ==", "ManM"},
        {"TWFuTWFu", "ManMan"},
        {"TWF", std::nullopt},  // not whole quads
        {"TQ=", std::nullopt},
        {"T===", std::nullopt},  // padding too early
        {"=TWF", std::nullopt},
        {"TQ==TWFu", std::nullopt},  // data after the padding
        {"TW=u", std::nullopt},
        {"TW-u", std::nullopt},  // outside the alphabet
        {"TW_u", std::nullopt},
        {"TWFu\xff", std::nullopt},
        {std::string("TW\0u", 4), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> bytes = toolkit::base64_decoded(c.text);
        EXPECT_EQ(bytes, c.bytes) << c.text;
        if (bytes) {
            // Four characters carry at most three bytes, so the result cannot outgrow its text.
            EXPECT_LE(bytes->size(), c.text.size());
        }
    }
}

// Characters outside the alphabet are dropped before grouping, and missing padding is accepted.
// "TWE" holds 18 bits, enough for two bytes; the last T of "TWFuT" holds six, too few for one, and
// the whole text is refused.
TEST(Base64, LenientReadingSkipsWhatIsNotBase64) {
    const struct {
        std::string text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"", ""},
        {"Ynl0\nZXM=", "bytes"},
        {"Yn-l0 ZX_M", "bytes"},
        {"TQ==TWFu", "M"},  // the padding ends the data
        {"TWE", "Ma"},
        {"TWFuT", std::nullopt},  // a lone character makes no byte
        {"\xffTWFu", "Man"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolkit::base64_decoded(c.text, toolkit::Base64Reading::lenient), c.bytes) << c.text;
}

// The explicit length 3 keeps the zero byte from ending the string early.
TEST(Base64, EncodingPadsToWholeQuadsAndReadsBack) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {std::string("\xff\x00\xfe", 3), "/wD+"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(toolkit::base64_encoded(bytes), text);
        EXPECT_EQ(toolkit::base64_decoded(text), bytes);
    }
}

}  // namespace
