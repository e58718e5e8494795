/*
 * Checks the steps that turn option text into batch output, and the choice of objects for
 * lettering along a path. The batch steps work on plain values: text is split into pieces, a
 * format list is cut down to writable extensions, and index, text and extension are joined into a
 * member name. The selection test instead parses one SVG and looks its nodes up by id.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/extensions/lettering/batch_lettering.h"
#include "lib/extensions/lettering/lettering_along_path.h"
#include "tormelay/tormelay.h"

namespace korvanell {
namespace {

using Texts = std::vector<std::string>;

TEST(BatchLettering, TextsSplitAtTheSeparatorOrAtLineBreaks) {
    // A typed backslash and n become a line break, which splits the text only when no separator is
    // given; otherwise it stays inside its piece. Empty pieces are kept, so "|" alone gives two.
    const struct {
        std::string text, separator;
        Texts texts;
    } cases[] = {
        {"Anna|Ben||Cleo", "|", {"Anna", "Ben", "", "Cleo"}},
        {"one\\ntwo", "", {"one", "two"}},
        {"one\\ntwo", ";", {"one\ntwo"}},
        {"one\\ntwo;three", ";", {"one\ntwo", "three"}},
        {"a--b", "--", {"a", "b"}},
        {"|", "|", {"", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(batch_texts(c.text, c.separator), c.texts) << c.text;
}

// The scale is raised or lowered to the font's own range: any whole number is taken.
TEST(BatchLettering, AnyScaleIsTakenForTheFontToBound) {
    BatchLettering command;
    EXPECT_NO_THROW(command.parse_arguments({"--scale=5000"}));
    EXPECT_EQ(command.options.get_int("scale"), 5000);
    EXPECT_NO_THROW(command.parse_arguments({"--scale=-50"}));
    EXPECT_THROW(command.parse_arguments({"--scale=1.5"}), host::ArgumentError);
}

TEST(BatchLettering, FileFormatsKeepWritableOnesOnce) {
    // A format the package reads but cannot write.
    std::string read_only;
    // The format is searched for in the library's own table, so the test does not depend on one
    // particular format staying read-only.
    for (const tormelay::FormatEntry& entry : tormelay::supported_formats()) {
        if (entry.reader && !entry.writer) {
            read_only = entry.extension;
            break;
        }
    }
    ASSERT_FALSE(read_only.empty());
    // Names are trimmed, lowercased and kept in order of first appearance. If nothing usable
    // remains the result is an empty list, not an error.
    const struct {
        std::string option;
        Texts formats;
    } cases[] = {
        {" DST , xyz, Pes", {"dst", "pes"}},
        {"svg,SVG, dst,dst", {"svg", "dst"}},
        {"xyz," + read_only, {}},
        {",, ,", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(batch_file_formats(c.option), c.formats) << c.option;
}

TEST(BatchLettering, MemberNamesComeFromTheIndexAndAsciiLettersAndDigits) {
    // The index is padded to three digits but never cut, as 1000 shows. The text keeps ASCII
    // letters and digits, at most seven: "Hello World!" becomes "HelloWo". If none remain the dash
    // goes too, and dots and slashes cannot reach the name.
    const struct {
        std::size_t index;
        std::string text, extension, name;
    } cases[] = {
        {0, "Anna", "dst", "000-Anna.dst"},    {12, "Hello World!", "dst", "012-HelloWo.dst"},
        {3, "\u00e4\u00f6", "dst", "003.dst"}, {4, "../../etc/x", "svg", "004-etcx.svg"},
        {7, "a\nb c", "pes", "007-abc.pes"},   {1000, "Zoe", "dst", "1000-Zoe.dst"},
        {123456, "", "dst", "123456.dst"},
    };
    for (const auto& c : cases) EXPECT_EQ(batch_file_name(c.index, c.text, c.extension), c.name) << c.text;
}

TEST(BatchLettering, CodeWordsGiveTheirPlaceAndUnknownWordsZero) {
    // Zero is also the place of the first word, so an unknown word acts like "off". Case matters:
    // "Glyph" is unknown.
    const std::vector<std::string_view> words = {"off", "line", "word", "glyph"};
    EXPECT_EQ(batch_code("glyph", words), 3);
    EXPECT_EQ(batch_code("line", words), 1);
    EXPECT_EQ(batch_code("Glyph", words), 0);
    EXPECT_EQ(batch_code("", words), 0);
}

TEST(LetteringAlongPath, SelectionNamesTheFirstLetteringGroupAndTheFirstPathOutsideIt) {
    auto document = host::Document::parse(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:korvanell=\"http://korvanell.org/namespace\">"
        "<g id=\"t1\" korvanell:lettering=\"{}\"><g id=\"d1\"><path id=\"inner\" d=\"M 0,0 L 1,0\"/></g></g>"
        "<g id=\"t2\" korvanell:lettering=\"{}\"/><g id=\"plain\"/><text id=\"words\"/>"
        "<path id=\"p1\" d=\"M 0,0 L 1,0\"/><circle id=\"c1\" r=\"3\"/></svg>");
    // A null id gives an empty node, so a nullptr in the table means that nothing may be found.
    auto node = [&](const char* id) { return id ? document->get_element_by_id(id) : host::Node(); };
    // Selection order decides, not document order: t2 before t1 yields t2. Plain groups and text
    // elements count as neither kind.
    const struct {
        std::vector<const char*> selection;
        const char* group;
        const char* path;
    } cases[] = {
        {{"p1", "t1"}, "t1", "p1"},
        {{"inner", "c1", "t2", "p1"}, "t1", "c1"},  // a shape inside lettering counts as
                                                    // its group
        {{"t2", "t1"}, "t2", nullptr},
        {{"plain", "words", "p1"}, nullptr, "p1"},
        {{}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<host::Node> selection;
        for (const char* id : c.selection) selection.push_back(node(id));
        const LetteringAndPath found = find_lettering_and_path(selection);
        EXPECT_EQ(found.lettering_group, node(c.group)) << c.selection.size();
        EXPECT_EQ(found.path, node(c.path)) << c.selection.size();
    }
}

}  // namespace
}  // namespace korvanell
