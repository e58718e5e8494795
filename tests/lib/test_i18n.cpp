/*
 * Checks the path from environment variables to a translated message. languages_from makes the
 * ordered language list, expand_language gives the spellings to try for one entry, and
 * load_translation searches a folder for a catalogue that MessageCatalog::parse can read. make_mo
 * builds catalogues in memory, so that parse can be given good, shortened and altered data.
 * gettext returns its argument when nothing matches, so a missing translation shows up as the
 * English text.
 */
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "lib/i18n.h"
#include "lib/utils/paths.h"

namespace fs = std::filesystem;
using namespace korvanell;

namespace {

// A compiled catalogue in little-endian layout, entries sorted as the format expects.
std::string make_mo(const std::map<std::string, std::string>& messages) {
    const uint32_t n = static_cast<uint32_t>(messages.size());
    // The header takes 28 bytes, then come two tables with 8 bytes per message, a length and an
    // offset, and then the strings. With two messages the tables start at 28 and 44 and the
    // strings at 60.
    const uint32_t orig_table = 28, trans_table = orig_table + 8 * n, strings = trans_table + 8 * n;
    std::string header(strings, '\0'), data;
    // Writes four bytes in the host's byte order. There is no bounds check, so the offset must lie
    // within the header string, which is already sized for both tables; words not written stay
    // zero.
    auto put = [&](uint32_t offset, uint32_t value) { std::memcpy(&header[offset], &value, 4); };
    put(0, 0x950412de);
    put(8, n);
    put(12, orig_table);
    put(16, trans_table);
    uint32_t i = 0;
    std::vector<std::pair<uint32_t, uint32_t>> trans;
    // std::map walks its keys in byte order, which gives the sorted table. The second loop uses
    // the same order, so entry i of both tables belongs to one message.
    for (const auto& [id, str] : messages) {
        put(orig_table + 8 * i, static_cast<uint32_t>(id.size()));
        // Offsets count from the start of the file, so this one must be taken before the string is
        // appended. The stored length leaves out the closing NUL but counts one inside a plural
        // entry.
        put(orig_table + 8 * i + 4, strings + static_cast<uint32_t>(data.size()));
        data += id + '\0';
        ++i;
    }
    i = 0;
    for (const auto& [id, str] : messages) {
        put(trans_table + 8 * i, static_cast<uint32_t>(str.size()));
        put(trans_table + 8 * i + 4, strings + static_cast<uint32_t>(data.size()));
        data += str + '\0';
        ++i;
    }
    return header + data;
}

}  // namespace

TEST(Languages, FirstSetVariableWinsAndCIsAppendedOnce) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        Env env;
        std::vector<std::string> expected;
    };
    // An empty LC_ALL counts as unset, so LANG decides. LANGUAGE goes before LANG, and as its list
    // already ends in C, no second one is added.
    const std::vector<Case> cases = {
        {{{"LC_ALL", ""}, {"LANG", "de_DE.UTF-8"}}, {"de_DE.UTF-8", "C"}},
        {{{"LANGUAGE", "fr:C"}, {"LANG", "de_DE.UTF-8"}}, {"fr", "C"}},
        {{{"LC_MESSAGES", "pt_BR:es"}}, {"pt_BR", "es", "C"}},
        {{}, {"C"}},
    };
    for (const auto& c : cases) {
        // An empty value is returned as it is, not as absent, so languages_from itself has to skip
        // it.
        auto lookup = [&](std::string_view name) -> std::optional<std::string> {
            auto it = c.env.find(std::string(name));
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        };
        EXPECT_EQ(languages_from(lookup), c.expected);
    }
}

TEST(Languages, ExpansionGoesFromMostToLeastSpecific) {
    // Three optional parts give eight spellings. The codeset is dropped first, then the territory,
    // and the modifier last, so "de@euro" comes before "de_DE.UTF-8".
    EXPECT_EQ(expand_language("de_DE.UTF-8@euro"),
              (std::vector<std::string>{"de_DE.UTF-8@euro", "de_DE@euro", "de.UTF-8@euro", "de@euro", "de_DE.UTF-8",
                                        "de_DE", "de.UTF-8", "de"}));
    EXPECT_EQ(expand_language("de_DE.UTF-8"), (std::vector<std::string>{"de_DE.UTF-8", "de_DE", "de.UTF-8", "de"}));
    EXPECT_EQ(expand_language("fr"), (std::vector<std::string>{"fr"}));
}

TEST(MessageCatalog, LooksUpTranslationsAndPluralSingulars) {
    // The plural entry needs explicit lengths, since a plain literal would end at its inner NUL:
    // "file", NUL and "files" make 10 bytes. Looking up the singular gives the text before the
    // first NUL.
    const auto catalog =
        MessageCatalog::parse(make_mo({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                                       {"Stop", "Halt"},
                                       {std::string("file\0files", 10), std::string("Datei\0Dateien", 13)}}));
    // ASSERT ends the test here when the message is missing, before the next line dereferences the
    // pointer.
    ASSERT_NE(catalog.find("Stop"), nullptr);
    EXPECT_EQ(*catalog.find("Stop"), "Halt");
    ASSERT_NE(catalog.find("file"), nullptr);
    EXPECT_EQ(*catalog.find("file"), "Datei");
    EXPECT_EQ(catalog.find("Go"), nullptr);
    EXPECT_EQ(Translation({catalog}).gettext("Go"), "Go");
}

TEST(MessageCatalog, DamagedFilesFailCleanly) {
    const std::string good = make_mo({{"", "h"}, {"Stop", "Halt"}, {"Trim", "Schneiden"}});
    // Every prefix either parses or is refused; bit flips never read outside the data.
    for (size_t len = 0; len < good.size(); ++len) {
        try {
            // The result does not matter, but only std::runtime_error is accepted; an exception of
            // another type fails the test.
            MessageCatalog::parse(std::string_view(good).substr(0, len));
        } catch (const std::runtime_error&) {}
    }
    for (size_t byte = 0; byte < good.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string bad = good;
            bad[byte] = static_cast<char>(bad[byte] ^ (1 << bit));
            try {
                MessageCatalog::parse(bad);
            } catch (const std::runtime_error&) {}
        }
    }
    std::string huge = good;
    const uint32_t count = 0xFFFFFFFF;
    // Overwrites the message count at offset 8. In 32-bit arithmetic 28 + 8 * 0xFFFFFFFF wraps to
    // 20, which would seem to lie inside the file, so the size check must not wrap.
    std::memcpy(&huge[8], &count, 4);
    EXPECT_THROW(MessageCatalog::parse(huge), std::runtime_error);
    EXPECT_THROW(MessageCatalog::parse("not a catalogue at all"), std::runtime_error);
}

TEST(Translation, ShippedGermanCatalogueIsFoundThroughTheLanguageSearch) {
    const fs::path locales = get_resource_dir("locales");
    // The full locale name has to be shortened to reach the catalogue, which the test below finds
    // under plain "de".
    const auto german = load_translation(locales, "korvanell", {"de_DE.UTF-8", "C"});
    EXPECT_FALSE(german.empty());
    EXPECT_EQ(german.gettext("Korvanell Version: unknown"), "Korvanell-Version: unbekannt");
    // Languages after "C" are not searched, and unknown ones translate nothing.
    EXPECT_TRUE(load_translation(locales, "korvanell", {"C", "de"}).empty());
    EXPECT_EQ(load_translation(locales, "korvanell", {"xx_YY", "C"}).gettext("Stop"), "Stop");
}

TEST(Translation, ShippedGermanCatalogueCoversTheFailureMessages) {
    // The texts shown when a run fails or a file cannot be read, each as the program asks for it.
    const auto german = load_translation(get_resource_dir("locales"), "korvanell", {"de", "C"});
    // The English text is the lookup key and must match to the last character, line ends included.
    // The licence notice is one key of two lines.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Korvanell cannot read this embroidery file:", "Korvanell kann diese Stickdatei nicht lesen:"},
        {"The file is damaged or cut short.", "Die Datei ist beschädigt oder unvollständig."},
        {"Korvanell is free software under the GNU General Public License, version 3.\n"
         "The file LICENSE with the full text of the licence is missing from this installation.\n",
         "Korvanell ist freie Software unter der GNU General Public License, Version 3.\n"
         "Die Datei LICENSE mit dem vollständigen Lizenztext fehlt in dieser Installation.\n"},
        {"Korvanell experienced an unexpected error. This means it is a bug in Korvanell.",
         "In Korvanell ist ein unerwarteter Fehler aufgetreten. Das ist ein Programmfehler in Korvanell."},
    };
    for (const auto& [english, translated] : cases) EXPECT_EQ(german.gettext(english), translated) << english;
}

TEST(Translation, DamagedCatalogueOnDiskIsSkipped) {
    const fs::path dir = fs::temp_directory_path() / ("korvanell_i18n_" + std::to_string(::getpid()));
    fs::create_directories(dir / "de" / "LC_MESSAGES");
    std::ofstream(dir / "de" / "LC_MESSAGES" / "korvanell.mo") << "garbage";
    // Parsing refuses such data with an exception; loading has to go on without it and give an
    // empty translation.
    const auto t = load_translation(dir, "korvanell", {"de", "C"});
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t.gettext("Stop"), "Stop");
    fs::remove_all(dir);
}
