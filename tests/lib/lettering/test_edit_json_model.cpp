/*
 * Tests the logic behind the font.json editor without opening a window: kerning pairs and their
 * list, the completing text box, number fields, recording of edited rows, the preview layout and
 * the final write. The early tests work on tables parsed from short JSON texts. The preview and
 * apply tests write a real font folder under a FontHome first, load a Font from it, and then
 * compare the placed glyphs or the bytes on disk. WorkingTable is the common currency: rows are
 * recorded into it, the preview reads it and Apply merges it into the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/json.h"
#include "lib/lettering/edit_json_model.h"
#include "lib/lettering/font.h"
#include "lib/lettering/xz.h"
#include "tests/lib/lettering/font_fixtures.h"
#include "toolkit/text.h"

namespace korvanell::edit_json {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using test::FontHome;

std::string read(const fs::path& file) { return read_file_bytes(file, 1 << 20); }

WorkingTable table(const std::string& object_text) {
    // This object ends with the function, so the returned table must not refer back to it.
    const json object = host::json_loads(object_text);
    return WorkingTable::from_json(&object);
}

std::string keys_and_values(const WorkingTable& t) {
    // Entries are joined in table order, as in "A V=-3|W o=2.5", so a changed order fails a
    // comparison just as a changed value does. An empty table gives an empty string.
    std::string out;
    for (const auto& [key, value] : t.items()) out += (out.empty() ? "" : "|") + key + "=" + value.text();
    return out;
}

// A legacy key is split after its first character and only the second one is kept: "AV" becomes "A
// V" and "Wo." becomes "W o". "T" has no second character, so the entry is dropped. Values keep
// the text they were stored with.
TEST(EditJsonKerning, LegacyTablesAreConvertedInTheirOrder) {
    const struct {
        const char* stored;
        const char* working;
    } cases[] = {
        {R"({"AV": -3, "T": 5, "Wo.": 2.5})", "A V=-3|W o=2.5"},
        // Any key with a blank marks the modern form: nothing changes.
        {R"({"AV": -3, "T o": 1})", "AV=-3|T o=1"},
        {R"({})", ""},
        // Keys count characters, not bytes.
        {R"({"\u00c4\u00d6x": 4})", "\u00c4 \u00d6=4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keys_and_values(update_legacy_kerning_pairs(table(c.stored))), c.working) << c.stored;
}

TEST(EditJsonKerning, CombinationsFilterAndRightToLeftListing) {
    // Keys are sorted as whole strings by byte value, so "A AE" comes before "A Aacute" because a
    // capital E is lower than a small a.
    const KerningCombinations combinations = kerning_combinations({"Aacute", "A", "AE"});
    EXPECT_EQ(combinations.keys(), (std::vector<std::string>{"A A", "A AE", "A Aacute", "AE A", "AE AE", "AE Aacute",
                                                             "Aacute A", "Aacute AE", "Aacute Aacute"}));
    // The filter is trimmed to "A", which occurs in all nine keys. "AE" leaves five: three that
    // start with it, plus "A AE" and "Aacute AE".
    EXPECT_EQ(filter_kerning_combinations(combinations, " A ").size(), 9u);
    EXPECT_EQ(filter_kerning_combinations(combinations, "AE").size(), 5u);
    EXPECT_TRUE(filter_kerning_combinations(combinations, "zz").empty());

    const WorkingTable kerning = table(R"({"b a": -4, "a b": 7})");
    KerningListModel list;
    const KerningCombinations ab = kerning_combinations({"a", "b"});
    // The last argument turns on the right-to-left listing. Row 1 is the combination "a b" but is
    // shown as "b a", and its value is looked up under the swapped key, hence -4 and not 7. Column
    // 0 holds the pair, column 1 the stored value and column 2 what was typed.
    list.rebuild(ab, "", true);
    ASSERT_EQ(list.rows(), 4u);
    EXPECT_EQ(list.text(1, 0, kerning), "b a");  // the combination "a b", listed swapped
    EXPECT_EQ(list.text(1, 1, kerning), "-4");
    EXPECT_EQ(list.text(0, 1, kerning), "0.0");
    list.set_new_text(1, "3");
    EXPECT_EQ(list.text(1, 2, kerning), "3");
    list.rebuild(ab, "", false);
    EXPECT_EQ(list.text(1, 0, kerning), "a b");
    EXPECT_EQ(list.text(1, 2, kerning), "") << "a rebuild empties the typed cells";
}

// The pairs are computed rather than stored, and filtered name by name: both must agree with
// plain substring search over every key, including names that are prefixes of others, a
// filter spanning the blank, and names holding a blank (which fall back to stored keys).
TEST(EditJsonKerning, ComputedPairsAndFilterAgreeWithTheKeys) {
    const std::vector<std::vector<std::string>> fonts = {
        {"A", "AE", "Aacute", "a", "b", "T", "o", "ae", "\u00c4", "uni0041.init"},
        {"a b", "a", "b", "\tx"},
        {},
    };
    const std::vector<std::string> filters = {"",    "A",   "a",     "E A", "e a",    "A A", "Aa",     "t",
                                              "b a", "a b", "a b a", " ",   "init A", "x",   "\u00c4", "zz"};
    for (const auto& glyphs : fonts) {
        std::vector<std::string> expected;
        for (const auto& first : glyphs)
            for (const auto& second : glyphs) expected.push_back(first + " " + second);
        // unique removes only neighbouring duplicates, so the keys have to be sorted first.
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());

        const KerningCombinations combinations = kerning_combinations(glyphs);
        ASSERT_EQ(combinations.keys(), expected);
        for (const std::string& filter : filters) {
            std::vector<std::uint32_t> brute;
            // This is a view into filter, which lives as long as the loop step. The filters "" and
            // " " both trim to nothing, and searching for an empty text succeeds in each key, so
            // they select all rows.
            const std::string_view trimmed = toolkit::trim(filter);
            for (std::uint32_t i = 0; i < expected.size(); ++i) {
                if (expected[i].find(trimmed) != std::string::npos) brute.push_back(i);
            }
            EXPECT_EQ(filter_kerning_combinations(combinations, filter), brute) << "filter '" << filter << "'";
            KerningListModel list;
            list.rebuild(combinations, filter, false);
            ASSERT_EQ(list.rows(), brute.size()) << filter;
            // With no rows, size() - 1 would wrap round to a huge index. Checking the last row
            // shows that a row number is mapped through the filter to the right key.
            if (!brute.empty()) {
                EXPECT_EQ(list.pair_key(brute.size() - 1), expected[brute.back()]) << filter;
            }
        }
    }
}

TEST(EditJsonCompletion, TypingBackspaceAndEmptying) {
    PromptingCompletion box;
    box.choices = {" ", "A", "AE", "Aacute"};

    // The first choice that starts with the typed text is offered, and insertion is the cursor
    // position behind the typed part. For "A" that choice is "A" itself, so nothing is left to
    // select.
    PromptingCompletion::Answer a = box.text_changed("A");
    EXPECT_TRUE(a.notify);
    EXPECT_EQ(a.text, "A");
    EXPECT_EQ(a.insertion, 1u);
    // The box's own text change is swallowed.
    EXPECT_FALSE(box.text_changed("A").notify);

    a = box.text_changed("Aa");
    EXPECT_EQ(a.text, "Aacute");
    EXPECT_EQ(a.insertion, 2u) << "the last four letters stay selected";
    // Setting the completed text makes the box report a change of its own. That report has to be
    // passed in here, or the next real one would be swallowed in its place.
    box.text_changed("Aacute");

    // Backspace removes the selection ("cute") and takes one typed letter with it.
    box.key_pressed(PromptingCompletion::BACKSPACE);
    // Deleting the selection leaves "Aa", which would complete to "Aacute" again and make
    // backspace useless. Shortening it to "A" first lets the user get back to a shorter choice.
    a = box.text_changed("Aa");
    EXPECT_EQ(a.text, "A");
    EXPECT_TRUE(a.notify);
    box.text_changed("A");

    // A text no choice starts with leaves everything as it was.
    a = box.text_changed("Q");
    EXPECT_FALSE(a.notify);
    EXPECT_FALSE(a.text);
    // Emptying the box asks for the whole list again.
    box.key_pressed(PromptingCompletion::BACKSPACE);
    a = box.text_changed("");
    EXPECT_TRUE(a.notify);
    // The flag has to be cleared even when the box is emptied, or the next typed letter would be
    // treated as a deletion.
    EXPECT_FALSE(box.backspace);
}

TEST(EditJsonFields, NumbersAndCombineIndices) {
    // Empty text is a valid empty list, whereas nullopt means the text cannot be read. One bad
    // item spoils the whole list, and a trailing comma counts as an empty item. Order and
    // duplicates are kept, and twenty nines exceed the 19 digits of the largest long long.
    const struct {
        const char* text;
        std::optional<std::vector<long long>> indices;
    } indices[] = {
        {"1, 2,3", std::vector<long long>{1, 2, 3}},
        {"", std::vector<long long>{}},
        {" -4 ,+5, 5", std::vector<long long>{-4, 5, 5}},
        {"1,,2", std::nullopt},
        {"1,", std::nullopt},
        {"1.5", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : indices) EXPECT_EQ(parse_combine_indices(c.text), c.indices) << c.text;

    // The whole text must be one finite number, blanks around it aside. "1e999" is beyond the
    // range of a double and is refused like "inf", and a decimal comma is not accepted.
    const struct {
        const char* text;
        std::optional<double> value;
    } numbers[] = {{"abc", std::nullopt}, {"", std::nullopt},    {" -2.5 ", -2.5},        {"1e2", 100.0},
                   {"12", 12.0},          {"inf", std::nullopt}, {"1e999", std::nullopt}, {"3,5", std::nullopt}};
    for (const auto& c : numbers) EXPECT_EQ(read_number(c.text), c.value) << c.text;
}

TEST(EditJsonRecording, GlyphRowsFollowTheDefaultAdvance) {
    json meta = {{"horiz_adv_x_default", 50.0}};
    WorkingTable advances = table(R"({"A": 50, "B": 30})");
    // A is checked because its advance equals the default of 50, and C because it has no advance
    // at all. Only B, with 30, differs.
    std::vector<GlyphRow> rows = glyph_rows({"A", "B", "C"}, advances, 50.0);
    EXPECT_TRUE(rows[0].use_default);
    EXPECT_FALSE(rows[1].use_default);
    EXPECT_TRUE(rows[2].use_default);
    EXPECT_EQ(rows[2].current, "50.0");

    // Unchecked with a number: the number; unchecked without one: unchanged; checked: the default.
    rows[1].new_text = "abc";
    record_glyph_row(advances, rows[1], meta);
    EXPECT_EQ(advances.find("B")->text(), "30");
    rows[1].new_text = "31.5";
    record_glyph_row(advances, rows[1], meta);
    EXPECT_EQ(advances.find("B")->text(), "31.5");
    // The row still holds the typed "31.5"; the check mark wins over it and the default of 50 is
    // recorded.
    rows[1].use_default = true;
    record_glyph_row(advances, rows[1], meta);
    EXPECT_EQ(advances.find("B")->value, 50.0);

    // While "Glyph width" is checked the default is absent, and so is a checked glyph's advance.
    meta["horiz_adv_x_default"] = nullptr;
    // The entry for B stays in the table but loses its value, which is why the next line can still
    // find it.
    record_glyph_row(advances, rows[1], meta);
    EXPECT_FALSE(advances.find("B")->value);
    // With no default advance, an entry without a value shows as checked. Q has no entry, so its
    // width comes from the callback.
    rows = glyph_rows({"B", "Q"}, advances, std::nullopt, [](const std::string&) { return 12.0; });
    EXPECT_TRUE(rows[0].use_default);
    EXPECT_EQ(rows[1].current, "12.0") << "a glyph without any advance shows its own width";

    // Empty or unreadable input must not create an entry, so the table stays empty until a real
    // number arrives.
    WorkingTable kerning;
    record_kerning_row(kerning, "b a", "");
    record_kerning_row(kerning, "b a", "x");
    EXPECT_EQ(kerning.size(), 0u);
    record_kerning_row(kerning, "b a", "-2");
    EXPECT_EQ(kerning.find("b a")->value, -2.0);
}

// ---- font folders ----

// A line glyph 10 wide starting at `left`.
std::string line_glyph(const std::string& name, double left = 0) {
    const std::string l = std::to_string(left), r = std::to_string(left + 10);
    return test::glyph_layer(name, "<path style=\"" + std::string(test::RUNNING_STYLE) + "\" d=\"M " + l + ",0 L " + r +
                                       ",0 L " + r + ",-20\"/>");
}

// Empty json_text leaves font.json out, which is how a folder without a description is made. The
// files must be on disk before a Font is built from the returned path. Writing the same id again
// replaces the earlier files.
fs::path font_folder(const FontHome& home, const std::string& id, const std::string& json_text,
                     const std::string& glyphs, const std::string& variant = "ltr") {
    const fs::path folder = home.dot_fonts() / id;
    if (!json_text.empty()) home.write(folder / "font.json", json_text);
    home.write(folder / (variant + ".svg"), test::glyph_document(glyphs));
    return folder;
}

// (label, x) of each placed glyph in layer order.
std::vector<std::pair<std::string, double>> placed(const host::Node& layer) {
    std::vector<std::pair<std::string, double>> out;
    // In the transform, e is the shift in x; the shift in y is f, checked separately where a
    // second line is laid out.
    for (const host::Node& g : layer.children()) out.emplace_back(g.get("inkscape:label", ""), g.transform().e);
    return out;
}

// The order of the members matters: layer is created from document, so document has to be
// initialised first, and it is destroyed last.
struct Preview {
    std::unique_ptr<host::Document> document = host::Document::create();
    host::Node layer = document->root().add_child("svg:g");
};

TEST(EditJsonPreview, SubjectKerningAdvancesAndTexts) {
    FontHome home;
    Font font(font_folder(home, "k", R"({"name": "K", "horiz_adv_x_space": 20, "leading": 40})",
                          line_glyph("a", 2) + line_glyph("b", 2) + line_glyph("c")));
    const FontVariant* variant = font.get_variant("ltr");
    ASSERT_TRUE(variant);

    PreviewSnapshot s;
    s.font_meta = font_meta_of(font);
    s.kerning_key = "a b";
    s.kerning_pairs = table(R"({"a b": 3})");
    s.horiz_adv_x = table(R"({"a": 15})");
    Preview p;
    layout_preview(s, font, *variant, p.layer);
    // a at 0, moved on by its min_x once (first word, no default advance); b after a's advance
    // (15 - 2) plus b's min_x minus the kerning.
    using Placed = std::vector<std::pair<std::string, double>>;
    EXPECT_EQ(placed(p.layer), (Placed{{"a", 0}, {"b", 2 + 13 + 2 - 3}}));
    for (const host::Node& g : p.layer.children()) EXPECT_EQ(g.id(), "glyph");

    // Texts around the subject and a second line at the leading; a default advance.
    s.text_before = "c";
    s.text_after = "c";
    s.text_multiline = "c c";
    s.font_meta["horiz_adv_x_default"] = 10.0;
    s.horiz_adv_x = WorkingTable();
    layout_preview(s, font, *variant, p.layer);
    // The layer is emptied before each layout, so six glyphs remain. c advances by 10 and a adds
    // its left edge of 2, giving 12. b follows at 12 + 8 + 2 - 3 = 19, and the last c at 19 + 8 =
    // 27. In the second line the space of 20 comes on top of c's advance: 10 + 20 = 30.
    EXPECT_EQ(placed(p.layer), (Placed{{"c", 0}, {"a", 12}, {"b", 12 + 8 + 2 - 3}, {"c", 27}, {"c", 0}, {"c", 30}}));
    EXPECT_EQ(p.layer.children()[4].transform().f, 40);

    // Glyph page: the glyph alone; no selected row: an empty layer.
    s = PreviewSnapshot();
    s.page = GLYPH_PAGE;
    s.glyph_name = "b";
    s.font_meta = font_meta_of(font);
    layout_preview(s, font, *variant, p.layer);
    EXPECT_EQ(placed(p.layer), (Placed{{"b", 0}}));
    s.glyph_name.clear();
    layout_preview(s, font, *variant, p.layer);
    EXPECT_TRUE(p.layer.children().empty());
}

TEST(EditJsonPreview, RightToLeftPairsAndVariant) {
    FontHome home;
    Font font(font_folder(home, "r", R"({"name": "R", "text_direction": "rtl", "default_variant": "rtl"})",
                          line_glyph("a") + line_glyph("b"), "rtl"));
    const FontVariant* variant = font.get_variant("rtl");
    ASSERT_TRUE(variant);
    PreviewSnapshot s;
    s.font_meta = font_meta_of(font);
    // The list shows the combination "a b" as "b a"; its kerning is stored under that key.
    s.kerning_key = "b a";
    s.kerning_pairs = table(R"({"b a": 4})");
    Preview p;
    layout_preview(s, font, *variant, p.layer);
    // a is placed left of b with the kerning; the right-to-left variant sews the last first.
    using Placed = std::vector<std::pair<std::string, double>>;
    // The font stores no advances, so the 10 is the drawn width of a; the kerning of 4 brings b to
    // 6.
    EXPECT_EQ(placed(p.layer), (Placed{{"b", 10 - 4}, {"a", 0}}));
}

// ---- Apply ----

TEST(EditJsonApply, MergesIntoTheFileAndLeavesOutDefaults) {
    FontHome home;
    const fs::path folder = home.dot_fonts() / "x";
    home.write(folder / "font.json.xz",
               test::xz_compress(
                   R"({"name": "Old", "units_per_em": 1000, "description_de": "Schrift", )"
                   R"("horiz_adv_x_default": 50, "horiz_adv_x": {"A": 50, "B": 31}, "kerning_pairs": {"A B": 2}})"));
    home.write(folder / "ltr.svg", test::glyph_document(line_glyph("A") + line_glyph("B")));
    Font font(folder);
    json meta = font_meta_of(font);
    meta["name"] = "New";
    meta["size"] = 50.0;
    WorkingTable advances = WorkingTable::from_json(&font.metadata["horiz_adv_x"]);
    WorkingTable kerning = WorkingTable::from_json(&font.metadata["kerning_pairs"]);
    // Three kinds of edit: an existing pair set to zero, a new pair, and an advance for a glyph
    // that had none.
    kerning.set("A B", float_value(0.0));
    kerning.set("B A", float_value(-1.5));
    advances.set("C", float_value(7.0));

    // The glyph names are passed in unsorted and must come out sorted in the file.
    const ApplyResult result = apply_font_json(folder, meta, advances, kerning, {"B", "A"});
    ASSERT_EQ(result.kind, ApplyResult::Kind::Written) << result.message;
    const json written = host::json_loads(read(folder / "font.json"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    // Guards the three indexed reads below. Keys that were in the old file keep their places at
    // the front.
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(keys[0], "name");
    EXPECT_EQ(keys[1], "units_per_em");
    EXPECT_EQ(keys[2], "description_de");
    EXPECT_EQ(written["name"], "New");
    EXPECT_EQ(written["units_per_em"], 1000);
    EXPECT_EQ(written["description_de"], "Schrift");
    // A is left out because its 50 equals the default. B keeps its integer form as it was not
    // edited, while the new C is written as a float.
    EXPECT_EQ(host::json_dumps(written["horiz_adv_x"]), R"({"B": 31, "C": 7.0})");
    // A kerning of zero has no effect, so "A B" disappears from the file.
    EXPECT_EQ(host::json_dumps(written["kerning_pairs"]), R"({"B A": -1.5})");
    EXPECT_EQ(host::json_dumps(written["glyphs"]), R"(["A", "B"])");
    const std::string text = read(folder / "font.json");
    // The text has a four-space indent and no line break at its end. The compressed source file
    // remains beside the new plain one.
    EXPECT_NE(text.find("\n    \"size\": 50.0,\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '\n');
    EXPECT_TRUE(fs::exists(folder / "font.json.xz"));
}

TEST(EditJsonApply, RefusesAndReportsWithoutWriting) {
    FontHome home;
    const json meta = json::object();
    const fs::path none = font_folder(home, "none", "", line_glyph("A"));
    EXPECT_EQ(apply_font_json(none, meta, {}, {}, {}).kind, ApplyResult::Kind::NoJsonFile);
    EXPECT_EQ(writability_warning(none),
              "Could not find the json file for this font. Please create one with Extensions > Korvanell > Font "
              "Management > Generate JSON...");
    EXPECT_FALSE(fs::exists(none / "font.json"));

    // An unfinished object, valid JSON that is not an object, and bytes that are not UTF-8. Each
    // is written to the same folder in turn, and afterwards the file must still hold exactly the
    // stored bytes.
    const struct { const char* stored; } broken[] = {{"{\"name\": "}, {"[1, 2]"}, {"\xff\xfe"}};
    for (const auto& c : broken) {
        const fs::path folder = font_folder(home, "broken", c.stored, line_glyph("A"));
        const ApplyResult result = apply_font_json(folder, meta, {}, {}, {});
        EXPECT_EQ(result.kind, ApplyResult::Kind::Failed) << c.stored;
        EXPECT_NE(result.message.find((folder / "font.json").string()), std::string::npos) << result.message;
        EXPECT_EQ(read(folder / "font.json"), c.stored);
    }

    // A byte-order mark is skipped.
    const fs::path bom = font_folder(home, "bom", "\xEF\xBB\xBF{\"a\": 1}", line_glyph("A"));
    EXPECT_EQ(apply_font_json(bom, meta, {}, {}, {}).kind, ApplyResult::Kind::Written);
    EXPECT_EQ(host::json_loads(read(bom / "font.json"))["a"], 1);
    EXPECT_EQ(writability_warning(bom), std::nullopt);
}

}  // namespace
}  // namespace korvanell::edit_json
