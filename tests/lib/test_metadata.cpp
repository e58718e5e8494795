/*
 * Checks KorvanellMetadata, which keeps settings as JSON text in child elements of the SVG
 * metadata element. Constructing it on a document root writes missing defaults into the document,
 * so the tests compare both its answers and the raw entries that entry_texts collects. Indexing an
 * absent key adds an empty entry, while peek leaves the document as it was. The fixture changes
 * the environment before its first test, so settings on the machine cannot alter the defaults.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host/document.h"
#include "host/errors.h"
#include "lib/metadata.h"

namespace korvanell {
namespace {

// Global settings come from the per-user folder: point it at an empty one so the
// built-in defaults hold.
class Metadata : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. XDG_CONFIG_HOME is cleared as well, because
    // by convention it takes precedence over the folder below HOME. Both changes last for the rest
    // of the process.
    static void SetUpTestSuite() {
        auto home = std::filesystem::temp_directory_path() / ("korvanell-metadata-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // Declares the two prefixes that the tests use. The argument is pasted in as markup, so it
    // must be well-formed XML; without it the document starts with no metadata element.
    static std::unique_ptr<host::Document> doc(const std::string& metadata = "") {
        return host::Document::parse(
            "<svg xmlns='http://www.w3.org/2000/svg' xmlns:korvanell='http://korvanell.org/namespace'"
            " xmlns:dc='http://purl.org/dc/elements/1.1/'>" +
            metadata + "</svg>");
    }

    // Lists the children in document order with their prefixes and stored text, foreign elements
    // such as dc:title included.
    static std::vector<std::string> entry_texts(host::Document& d) {
        std::vector<std::string> out;
        for (host::Node c : d.metadata().children()) out.push_back(c.tag() + "=" + c.text());
        return out;
    }
};

TEST_F(Metadata, BareDocumentGainsTheDefaultsOnce) {
    auto d = doc();
    KorvanellMetadata m(d->root());
    EXPECT_EQ(entry_texts(*d),
              (std::vector<std::string>{"korvanell:min_stitch_len_mm=0.1", "korvanell:collapse_len_mm=3",
                                        "korvanell:min_satin_stroke_width_mm=1"}));
    std::string once = d->to_string();
    KorvanellMetadata again(d->root());
    // A second construction must not change a byte, or merely opening a document would alter it.
    EXPECT_EQ(d->to_string(), once);
    EXPECT_EQ(again.keys(),
              (std::vector<std::string>{"min_stitch_len_mm", "collapse_len_mm", "min_satin_stroke_width_mm"}));
}

TEST_F(Metadata, StoredValuesWinAndUnreadableOnesAreReplaced) {
    auto d =
        doc("<metadata><korvanell:collapse_len_mm>5.5</korvanell:collapse_len_mm>"
            "<korvanell:min_stitch_len_mm>{broken</korvanell:min_stitch_len_mm></metadata>");
    // "{broken" is not valid JSON, so its default 0.1 replaces it, while 5.5 stays. Only the third
    // default is added, which makes three entries.
    KorvanellMetadata m(d->root());
    EXPECT_EQ(*m["collapse_len_mm"], 5.5);
    EXPECT_EQ(*m["min_stitch_len_mm"], 0.1);
    EXPECT_EQ(m.size(), 3u);
}

TEST_F(Metadata, ReadWriteDelete) {
    auto d = doc("<metadata><dc:title>x</dc:title></metadata>");
    KorvanellMetadata m(d->root());
    // A key that is not stored reads as absent and leaves an empty entry behind.
    EXPECT_FALSE(m["rotate_on_export"]);
    EXPECT_TRUE(d->metadata().children().back().has_tag("korvanell:rotate_on_export"));
    EXPECT_EQ(d->metadata().children().back().text(), "");

    m.set("thread-palette", "Pärlfärg");
    m.set("korvanell_svg_version", 4);
    // ordered_json keeps "b" before "a", and 1.0 keeps its decimal point; the stored text below
    // depends on both.
    m.set("color-1", nlohmann::ordered_json{{"b", 1.0}, {"a", {1, 2}}});
    EXPECT_EQ(*m["thread-palette"], "Pärlfärg");
    EXPECT_EQ(*m["korvanell_svg_version"], 4);
    std::vector<std::string> texts = entry_texts(*d);
    // Each of the three new keys was appended in turn, so the palette is third from the end.
    // Characters outside ASCII are stored as JSON escapes.
    EXPECT_EQ(texts[texts.size() - 3], "korvanell:thread-palette=\"P\\u00e4rlf\\u00e4rg\"");
    EXPECT_EQ(texts.back(), "korvanell:color-1={\"b\": 1.0, \"a\": [1, 2]}");

    m.erase("thread-palette");
    EXPECT_FALSE(m.to_json().contains("thread-palette"));
    std::size_t before = m.size();
    // Erasing an absent key changes nothing and, unlike indexing one, adds no entry.
    m.erase("never_there");
    EXPECT_EQ(m.size(), before);
    // The dc:title is not an entry.
    EXPECT_EQ(m.keys().front(), "min_stitch_len_mm");

    nlohmann::ordered_json all = m.to_json();
    // The empty entry left by the earlier read appears as null.
    EXPECT_EQ(all["rotate_on_export"], nullptr);
    EXPECT_EQ(all["korvanell_svg_version"], 4);

    // Keys become element names, so a space or a leading digit is refused, even on reading, since
    // a read may add an entry.
    EXPECT_THROW(m.set("bad key", 1), host::ValueError);
    EXPECT_THROW(m["1st"], host::ValueError);
}

TEST_F(Metadata, FirstEntryOfARepeatedKeyCounts) {
    auto d = doc("<metadata><korvanell:k>1</korvanell:k><korvanell:k>2</korvanell:k></metadata>");
    KorvanellMetadata m(d->root());
    EXPECT_EQ(*m["k"], 1);
    // Writes to the first entry only, so the two hold 7 and 2. Erasing then removes the 7, and the
    // second entry comes to light.
    m.set("k", 7);
    m.erase("k");
    EXPECT_EQ(*m["k"], 2);
}

TEST_F(Metadata, PeekReadsWithoutAddingEntries) {
    auto d =
        doc("<metadata><korvanell:k>1</korvanell:k><korvanell:k>2</korvanell:k><korvanell:bad>{</korvanell:bad>"
            "</metadata>");
    KorvanellMetadata m(d->root());
    // Taken after construction, which adds the defaults itself; from here on the entries must stay
    // the same, the unreadable one included.
    const std::vector<std::string> before = entry_texts(*d);
    EXPECT_EQ(m.peek("k"), nlohmann::ordered_json(1));
    EXPECT_EQ(m.peek("bad"), std::nullopt);
    EXPECT_EQ(m.peek("missing"), std::nullopt);
    EXPECT_EQ(entry_texts(*d), before);
}

TEST(StripNamespace, Forms) {
    // Only a closed "{...}" in front is removed. A prefix with a colon stays, and an unclosed
    // brace leaves the whole text as it was.
    EXPECT_EQ(strip_namespace("{http://korvanell.org/namespace}collapse_len_mm"), "collapse_len_mm");
    EXPECT_EQ(strip_namespace("korvanell:collapse_len_mm"), "korvanell:collapse_len_mm");
    EXPECT_EQ(strip_namespace("plain"), "plain");
    EXPECT_EQ(strip_namespace("{unclosed"), "{unclosed");
}

TEST_F(Metadata, NumbersAreReadFromNumbersAndFromTextThatReadsAsOne) {
    auto d = doc();
    KorvanellMetadata m(d->root());
    m.set("as_number", 2.5);
    m.set("as_text", "0.75");
    m.set("as_word", "wide");
    m.set("as_list", nlohmann::ordered_json::array({1, 2}));
    EXPECT_EQ(m.number("as_number"), 2.5);
    EXPECT_EQ(m.number("as_text"), 0.75);
    EXPECT_EQ(m.number("as_word"), std::nullopt);
    EXPECT_EQ(m.number("as_list"), std::nullopt);
    EXPECT_EQ(m.number("absent"), std::nullopt);
    // The default is stored as the integer 3 and still reads as a double.
    EXPECT_EQ(m.number("collapse_len_mm"), 3.0);
}

}  // namespace
}  // namespace korvanell
