// The multicolour satin designer without its window: settings on output groups, preparing the
// chosen satins, the band rule and the colour page's arithmetic.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/json.h"
#include "host/style.h"
#include "lib/elements/satin_column.h"
#include "lib/gui/satin_multicolor/satin_multicolor_model.h"

namespace korvanell::gui {
namespace {

using json = nlohmann::ordered_json;

// Checks the designer's logic on parsed documents and plain values, without any window. Chosen
// satins are first turned into source nodes, the colour rows become a set of attributes for each
// copy, and the copies are then written into one group per source. The settings record stored on
// those groups is what a later run loads to edit them again. Most tests are tables whose rows run
// through the same checks, with the row's name or values in the failure message.
constexpr const char* HEAD =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
    "xmlns:korvanell='http://korvanell.org/namespace' width='100' height='100' viewBox='0 0 100 100'>"
    "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
    "<g id='layer' inkscape:groupmode='layer'>";
// Closes the layer and the root that HEAD leaves open, so the body placed between them has to be
// balanced markup.
constexpr const char* TAIL = "</g></svg>";

// Two straight rails running the same way, with one rung.
constexpr const char* RAILS = "M 10,10 L 90,10 M 10,20 L 90,20 M 50,5 L 50,25";

// The returned pointer owns the document, so callers keep it in a local for as long as they use
// nodes found in it.
std::unique_ptr<host::Document> document(const std::string& body) {
    return host::Document::parse(std::string(HEAD) + body + TAIL);
}

// All three texts are pasted in unescaped between single quotes, so they must not contain one, and
// extra has to be made of complete attributes.
std::string satin(const std::string& id, const std::string& d = RAILS, const std::string& extra = "") {
    return "<path id='" + id + "' d='" + d + "' style='fill:none;stroke:#ff0000;stroke-width:1' " +
           "korvanell:satin_column='True' " + extra + "/>";
}

// Keeps the order of the ids, which matters because the first satin with a usable record decides
// the loaded settings. The document has to outlive the result.
std::vector<std::shared_ptr<SatinColumn>> satins_of(host::Document& doc, const std::vector<std::string>& ids) {
    std::vector<std::shared_ptr<SatinColumn>> out;
    for (const auto& id : ids) out.push_back(std::make_shared<SatinColumn>(doc.get_element_by_id(id)));
    return out;
}

// Width and margin are percentages of the column's width, and the margin is the gap to the next
// row.
ColorEntry row(double width, double margin, const std::string& color = "#FF0000") { return {color, width, margin}; }

using Attributes = std::map<std::string, std::string>;

// Comparing sorted maps makes the order in which attributes are written irrelevant, while a
// missing, extra or different attribute still fails.
Attributes attributes_of(const CopyAttributes& copy) { return {copy.set.begin(), copy.set.end()}; }

// ---- band rule

TEST(SatinMulticolorBandRule, WritesEachCopysBandAcrossTheColumn) {
    // Each case looks at one copy, picked by its index in the result. The expected flag for
    // switching underlay off is false for the first copy and true for later ones, unless underlay
    // is adjusted per colour, when each copy keeps its own.
    struct Case {
        const char* name;
        BandInputs inputs;
        std::size_t copy;
        Attributes expected;
        bool underlay_off;
    };
    // With the full width used nothing is cut from either side, so the centre line stays at 50.
    BandInputs one;
    one.colors = {row(100, 0)};
    BandInputs two;  // equidistant at 40: widths 40, margin 20
    two.colors = {row(40, 20), row(40, 20)};
    // Confining the underlay repeats the band's own numbers: the insets of 60 match the 60 percent
    // cut off, and the centre walk runs at 80 like the running stitch.
    BandInputs two_adjusted = two;
    two_adjusted.adjust_underlay_per_color = true;
    // The three rows fill the column exactly, 30 + 5 + 30 + 5 + 30 = 100, so any overflow comes
    // from the separate settings. The left one appears as a decrease of -3 on the first copy and
    // the right one as an increase of 4 on the last.
    BandInputs overflowing;
    overflowing.overflow_left = 3;
    overflowing.overflow_right = 4;
    overflowing.pull_compensation = 0.5;
    overflowing.seed = "42";
    overflowing.colors = {row(30, 5), row(30, 5), row(30, 5)};

    // The two numbers in a value belong to the two sides of the column. Pull compensation cuts
    // away what lies outside the band, and the running stitch sits at the first cut plus half the
    // width: 60 + 20 = 80 for a width of 40, 35 + 15 = 50 for the middle of three and 0 + 15 = 15
    // for the last. At a shared margin one neighbour gets a positive increase and the other a
    // negative decrease of the same size. The rails are swapped on every second copy, so the third
    // is back to unswapped.
    const Case cases[] = {
        {"a single full-width colour is the source itself",
         one,
         0,
         {{"korvanell:swap_satin_rails", "False"},
          {"korvanell:random_width_increase_percent", "0.0 0.0"},
          {"korvanell:random_width_decrease_percent", "0.0 0.0"},
          {"korvanell:pull_compensation_percent", "0.0 0.0"},
          {"korvanell:running_stitch_position", "50.0"},
          {"korvanell:pull_compensation_mm", "0.0"},
          {"korvanell:random_seed", ""}},
         false},
        {"first of two reaches into the shared margin",
         two,
         0,
         {{"korvanell:swap_satin_rails", "False"},
          {"korvanell:random_width_increase_percent", "20.0 0.0"},
          {"korvanell:random_width_decrease_percent", "0.0 0.0"},
          {"korvanell:pull_compensation_percent", "-60.0 0.0"},
          {"korvanell:running_stitch_position", "80.0"},
          {"korvanell:pull_compensation_mm", "0.0"},
          {"korvanell:random_seed", ""}},
         false},
        {"second of two swaps its rails and takes the right overflow",
         two,
         1,
         {{"korvanell:swap_satin_rails", "True"},
          {"korvanell:random_width_increase_percent", "0.0 0.0"},
          {"korvanell:random_width_decrease_percent", "-20.0 0.0"},
          {"korvanell:pull_compensation_percent", "-60.0 0.0"},
          {"korvanell:running_stitch_position", "80.0"},
          {"korvanell:pull_compensation_mm", "0.0"},
          {"korvanell:random_seed", ""}},
         true},
        {"underlay confined to the first band",
         two_adjusted,
         0,
         {{"korvanell:swap_satin_rails", "False"},
          {"korvanell:random_width_increase_percent", "20.0 0.0"},
          {"korvanell:random_width_decrease_percent", "0.0 0.0"},
          {"korvanell:pull_compensation_percent", "-60.0 0.0"},
          {"korvanell:running_stitch_position", "80.0"},
          {"korvanell:center_walk_underlay_position", "80.0"},
          {"korvanell:contour_underlay_inset_percent", "60.0 0.0"},
          {"korvanell:zigzag_underlay_inset_percent", "60.0 0.0"},
          {"korvanell:pull_compensation_mm", "0.0"},
          {"korvanell:random_seed", ""}},
         false},
        {"underlay confined to the second band, in its swapped order",
         two_adjusted,
         1,
         {{"korvanell:swap_satin_rails", "True"},
          {"korvanell:random_width_increase_percent", "0.0 0.0"},
          {"korvanell:random_width_decrease_percent", "-20.0 0.0"},
          {"korvanell:pull_compensation_percent", "-60.0 0.0"},
          {"korvanell:running_stitch_position", "80.0"},
          {"korvanell:center_walk_underlay_position", "80.0"},
          {"korvanell:contour_underlay_inset_percent", "60.0 0.0"},
          {"korvanell:zigzag_underlay_inset_percent", "60.0 0.0"},
          {"korvanell:pull_compensation_mm", "0.0"},
          {"korvanell:random_seed", ""}},
         false},
        {"the first colour overflows left",
         overflowing,
         0,
         {{"korvanell:swap_satin_rails", "False"},
          {"korvanell:random_width_increase_percent", "5.0 0.0"},
          {"korvanell:random_width_decrease_percent", "0.0 -3.0"},
          {"korvanell:pull_compensation_percent", "-70.0 0.0"},
          {"korvanell:running_stitch_position", "85.0"},
          {"korvanell:pull_compensation_mm", "0.5"},
          {"korvanell:random_seed", "42"}},
         false},
        {"the middle colour shares both margins",
         overflowing,
         1,
         {{"korvanell:swap_satin_rails", "True"},
          {"korvanell:random_width_increase_percent", "0.0 5.0"},
          {"korvanell:random_width_decrease_percent", "-5.0 0.0"},
          {"korvanell:pull_compensation_percent", "-35.0 -35.0"},
          {"korvanell:running_stitch_position", "50.0"},
          {"korvanell:pull_compensation_mm", "0.5"},
          {"korvanell:random_seed", "42"}},
         true},
        {"the last colour overflows right",
         overflowing,
         2,
         {{"korvanell:swap_satin_rails", "False"},
          {"korvanell:random_width_increase_percent", "4.0 0.0"},
          {"korvanell:random_width_decrease_percent", "0.0 -5.0"},
          {"korvanell:pull_compensation_percent", "0.0 -70.0"},
          {"korvanell:running_stitch_position", "15.0"},
          {"korvanell:pull_compensation_mm", "0.5"},
          {"korvanell:random_seed", "42"}},
         true},
    };
    for (const Case& c : cases) {
        const std::vector<CopyAttributes> copies = band_rule(c.inputs);
        // Stops the test before the index below could run past the end of a result that is too
        // short.
        ASSERT_EQ(copies.size(), c.inputs.colors.size()) << c.name;
        EXPECT_EQ(attributes_of(copies[c.copy]), c.expected) << c.name;
        EXPECT_EQ(copies[c.copy].underlay_off, c.underlay_off) << c.name;
    }
    // No rows means no copies, and not one copy with default attributes.
    EXPECT_TRUE(band_rule(BandInputs{}).empty());
}

// ---- rebuilding the copies in a document

TEST(SatinMulticolorCopies, OneGroupAfterEachSourceWithAColouredCopyPerRow) {
    // The plain path stands between the two satins, so a group appended at the end of the layer
    // instead of right behind its source would be noticed.
    auto doc = document(satin("a", RAILS, "korvanell:zigzag_underlay='True'") + "<path id='after' d='M 0,0 L 1,1'/>" +
                        satin("b"));
    std::vector<host::Node> sources{doc->get_element_by_id("a"), doc->get_element_by_id("b")};
    // Marks one source as a re-edit to show that its copies do not inherit the marker.
    sources[0].set(IS_REEDIT, "True");
    BandInputs inputs;
    inputs.colors = {row(30, 5, "#112233"), row(30, 5, "#445566"), row(30, 5, "#778899")};
    MulticolorOutput output;
    // Both calls share one output object. It carries the groups of the first call into the second,
    // which has to remove them before adding its own; otherwise the layer would end up with seven
    // children.
    update_satin_elements(sources, inputs, output);
    // A second rebuild replaces the first one's output.
    update_satin_elements(sources, inputs, output);

    ASSERT_EQ(output.groups.size(), 2u);
    // Two sources times three rows.
    ASSERT_EQ(output.copies.size(), 6u);
    const host::Node layer = doc->get_element_by_id("layer");
    EXPECT_EQ(layer.children().size(), 5u) << "two sources, two groups and the plain path";
    for (std::size_t g = 0; g < 2; ++g) {
        // Each group is the direct neighbour of its source, which keeps the stacking order of
        // everything else in the layer.
        EXPECT_EQ(sources[g].next_sibling(), output.groups[g]);
        EXPECT_EQ(output.groups[g].label(), "Multicolor Satin Group");
        EXPECT_EQ(output.groups[g].children().size(), 3u);
    }
    const char* colours[] = {"#112233", "#445566", "#778899"};
    std::set<std::string> ids;
    for (const host::Node& node : doc->root().descendants()) {
        if (auto id = node.id()) {
            // A copied element starts out with its source's id, so each copy needs a fresh one for
            // this insertion to succeed.
            EXPECT_TRUE(ids.insert(*id).second) << "id " << *id << " is used twice";
        }
    }
    for (std::size_t i = 0; i < 6; ++i) {
        const host::Node copy = output.copies[i];
        // The copies form one flat list, source by source: index 4 belongs to group 4 / 3 = 1 and
        // row 4 % 3 = 1, so it is the second source's copy in the second colour.
        EXPECT_EQ(copy.parent(), output.groups[i / 3]);
        EXPECT_EQ(host::Style(copy.get("style", "")).get("stroke"), colours[i % 3]);
        EXPECT_FALSE(copy.has(IS_REEDIT));
        EXPECT_NE(copy.id(), sources[i / 3].id()) << "the source's id stays with the source";
        // Only the first copy keeps the source's underlay.
        const bool first = i % 3 == 0;
        // Three outcomes are told apart: copy 0 inherits "True" from the first source, copy 3 has
        // no such attribute because its source has none, and the others are explicitly "False".
        EXPECT_EQ(copy.get("korvanell:zigzag_underlay", ""), first && i == 0 ? "True" : (first ? "" : "False"));
        // Neither source sets these two, so a first copy lacks them as well, while later copies
        // still get an explicit "False" in place of a missing attribute.
        EXPECT_EQ(copy.get("korvanell:contour_underlay", ""), first ? "" : "False");
        EXPECT_EQ(copy.get("korvanell:center_walk_underlay", ""), first ? "" : "False");
    }
    EXPECT_EQ(sources[0].id(), "a");
    EXPECT_EQ(sources[1].id(), "b");
}

// ---- preparing the chosen satins

TEST(SatinMulticolorPrepare, TwoCopiesOfOneOutputGroupReEditItOnce) {
    DotDict stored = default_multicolor_settings();
    // JSON uses double quotes, so the text fits unescaped into the single-quoted attribute below.
    const std::string settings = host::json_dumps(stored.data());
    // The group and its first copy each carry a translation, so the test can tell whether the
    // group's own is kept once the copy is moved out of it. The path in front marks the place the
    // group held.
    auto doc = document(
        "<path id='before' d='M 0,0 L 1,1'/>"
        "<g id='out' transform='translate(5, 0)' korvanell:satin-multicolor='" +
        settings + "'>" +
        satin("copy1", RAILS,
              "transform='translate(0, 7)' korvanell:zigzag_underlay_inset_percent='60 0' "
              "korvanell:contour_underlay_inset_percent='60 0' korvanell:center_walk_underlay_position='80' "
              "korvanell:reverse_rails='none'") +
        satin("copy2") + "</g>" + satin("plain"));
    const std::vector<host::Node> sources = _prepare_elements(satins_of(*doc, {"copy1", "copy2", "plain"}));

    // Three satins give two sources, because the two copies from one group stand for the same
    // original.
    ASSERT_EQ(sources.size(), 2u);
    const host::Node reedit = sources[0];
    EXPECT_EQ(reedit.id(), "copy1");
    EXPECT_EQ(reedit.get(IS_REEDIT), "True");
    EXPECT_EQ(reedit.parent(), doc->get_element_by_id("layer"));
    EXPECT_EQ(reedit.previous_sibling(), doc->get_element_by_id("before")) << "in the group's place";
    // The group's shift of (5, 0) and the copy's own (0, 7) add up to (5, 7). The view box is as
    // large as the page, so no scaling enters the result.
    EXPECT_EQ(reedit.composed_transform().apply(host::Point(0, 0)), host::Point(5, 7));
    // These confine the underlay to one colour's band. If they stayed on the source, the next set
    // of copies would inherit the limits of the old band.
    for (const char* name : {"korvanell:zigzag_underlay_inset_percent", "korvanell:contour_underlay_inset_percent",
                             "korvanell:center_walk_underlay_position"}) {
        EXPECT_FALSE(reedit.has(name)) << name;
    }
    EXPECT_FALSE(doc->get_element_by_id("out")) << "the group and its other copies are gone";
    EXPECT_FALSE(doc->get_element_by_id("copy2"));
    // A satin outside any output group passes through with its id and without the marker.
    EXPECT_EQ(sources[1].id(), "plain");
    EXPECT_FALSE(sources[1].has(IS_REEDIT));
}

TEST(SatinMulticolorPrepare, RailReversalIsWrittenIntoThePathData) {
    struct Case {
        const char* name;
        std::string d;
        std::string reverse_rails;
        std::string expected_d;  // empty: unchanged
        std::string expected_option;
    };
    // Reversing a rail swaps its end points: "M 90 20 L 10 20" becomes "M 10 20 L 90 20". The
    // option then has to become "none", or the rail would be turned round a second time when the
    // satin is next read. With a single subpath there is no pair of rails to work on, so the data
    // and the option are both left alone.
    const Case cases[] = {
        {"second rail reversed", "M 10 10 L 90 10 M 90 20 L 10 20 M 50 5 L 50 25", "second",
         "M 10 10 L 90 10 M 10 20 L 90 20 M 50 5 L 50 25", "none"},
        {"first rail reversed", "M 90 10 L 10 10 M 10 20 L 90 20 M 50 5 L 50 25", "first",
         "M 10 10 L 90 10 M 10 20 L 90 20 M 50 5 L 50 25", "none"},
        {"nothing to reverse", RAILS, "none", "", "none"},
        {"a single subpath stays as it is", "M 10 10 L 90 10", "first", "", "first"},
    };
    for (const Case& c : cases) {
        auto doc = document(satin("s", c.d, "korvanell:reverse_rails='" + c.reverse_rails + "'"));
        const SatinColumn column(doc->get_element_by_id("s"));
        _apply_reverse_rail_option(column);
        // The node is looked up again in the document, so the check sees what was written there
        // and not what the satin object holds.
        const host::Node node = doc->get_element_by_id("s");
        // RAILS is written with commas while rewritten data has spaces, so the unchanged case also
        // proves that the path was not merely written out again with the same points.
        EXPECT_EQ(node.get("d", ""), c.expected_d.empty() ? c.d : c.expected_d) << c.name;
        EXPECT_EQ(node.get("korvanell:reverse_rails", ""), c.expected_option) << c.name;
    }
}

// ---- the settings record

TEST(SatinMulticolorSettings, LoadedFromTheFirstSatinWhoseGroupHoldsAnObject) {
    struct Case {
        const char* name;
        std::vector<std::string> stored;  // one group per text, one satin in each
        json expected_colors;
        double expected_monochrome;
        bool keeps_extra;
    };
    // The two unknown keys differ in fate: "old" inside a colour is dropped, because a colour is
    // reduced to its three known values, while "extra" at the top level is kept.
    const std::string valid =
        R"({"equidistance": false, "monochrome_width": 40, "colors": [{"value": "#00FF00", "width": 40, "margin_right": 20, "old": 1}], "extra": "kept"})";
    const json one_colour = json::array({{{"value", "#00FF00"}, {"width", 40}, {"margin_right", 20}}});
    // A record that is no JSON object is skipped in favour of the next satin's. An object with bad
    // colours is still used: its monochrome width of 30 counts and only the colours become empty.
    // One entry that is no object spoils the whole list, even with a proper object beside it.
    const Case cases[] = {
        {"a stored object", {valid}, one_colour, 40, true},
        {"text that is no JSON is passed over", {"{not json", valid}, one_colour, 40, true},
        {"JSON that is no object is passed over", {"[1, 2]", valid}, one_colour, 40, true},
        {"nothing usable keeps the defaults", {"{not json"}, json::array(), 100, false},
        {"colours that are no list count as none",
         {R"({"colors": "red", "monochrome_width": 30})"},
         json::array(),
         30,
         false},
        {"colours that are no objects count as none",
         {R"({"colors": [1, {"value": "#000000"}]})"},
         json::array(),
         100,
         false},
    };
    for (const Case& c : cases) {
        std::string body;
        std::vector<std::string> ids;
        // Each text gets its own group and satin, with ids s0, s1 and so on in table order, so an
        // unusable first record is really met first.
        for (std::size_t i = 0; i < c.stored.size(); ++i) {
            const std::string id = "s" + std::to_string(i);
            std::string escaped = c.stored[i];
            // Replaces each double quote by its entity and moves on by 6, the length of the
            // replacement. Quotes are the only characters handled, which is enough because the
            // texts contain no ampersand or angle bracket.
            for (std::size_t at = 0; (at = escaped.find('"', at)) != std::string::npos; at += 6)
                escaped.replace(at, 1, "&quot;");
            body += "<g korvanell:satin-multicolor=\"" + escaped + "\">" + satin(id) + "</g>";
            ids.push_back(id);
        }
        auto doc = document(body);
        // The satins are handed over in table order, and the first one with a usable record wins.
        const DotDict settings = load_settings(satins_of(*doc, ids));
        EXPECT_EQ(settings.get("colors"), c.expected_colors) << c.name;
        EXPECT_EQ(settings.get("monochrome_width").get<double>(), c.expected_monochrome) << c.name;
        EXPECT_EQ(settings.contains("extra"), c.keeps_extra) << c.name;
        // The designer's keys come first, in their order.
        const std::vector<std::string> keys = {"equidistance",  "monochrome_width",         "colors",
                                               "overflow_left", "overflow_right",           "pull_compensation",
                                               "seed",          "adjust_underlay_per_color"};
        std::vector<std::string> first;
        for (const auto& item : settings.data().items()) first.push_back(item.key());
        // Cuts off foreign keys such as "extra", which may follow the designer's own. If there
        // were fewer keys, resizing would pad with empty strings and the comparison would fail.
        first.resize(keys.size());
        EXPECT_EQ(first, keys) << c.name;
    }
}

TEST(SatinMulticolorSettings, SavedOnEveryGroupWithOtherKeysKept) {
    auto doc = document("<g id='g1'/><g id='g2'/>");
    DotDict settings = default_multicolor_settings();
    settings.set("extra", "kept");
    // Only some of the fields are set; the others have to appear in the saved text with their
    // default values.
    BandInputs inputs;
    inputs.seed = "7";
    inputs.overflow_right = 2.5;
    inputs.colors = {row(50, 0, "#0000FF"), row(60, 0, "#FFFF00")};
    // The equidistance flag and the monochrome width are passed on their own, as they are not part
    // of the band inputs. The settings object supplies the foreign key, which ends up behind the
    // designer's keys.
    save_settings(settings, false, 40, inputs, {doc->get_element_by_id("g1"), doc->get_element_by_id("g2")});
    // The text is compared character by character, so it fixes the key order and the number format
    // as well: widths are doubles and appear as 50.0, not 50.
    const std::string expected =
        R"({"equidistance": false, "monochrome_width": 40.0, "colors": [{"value": "#0000FF", "width": 50.0, "margin_right": 0.0}, )"
        R"({"value": "#FFFF00", "width": 60.0, "margin_right": 0.0}], "overflow_left": 0.0, "overflow_right": 2.5, )"
        R"("pull_compensation": 0.0, "seed": "7", "adjust_underlay_per_color": false, "extra": "kept"})";
    EXPECT_EQ(doc->get_element_by_id("g1").get("korvanell:satin-multicolor", ""), expected);
    EXPECT_EQ(doc->get_element_by_id("g2").get("korvanell:satin-multicolor", ""), expected);
}

// ---- the colour page's arithmetic

TEST(SatinMulticolorColorPage, EquidistanceGivesEqualWidthsThatFillTheColumn) {
    struct Case {
        // The first two fields are the input, the number of rows and the width asked for; the
        // other three are the expected layout.
        std::size_t rows;
        double monochrome;
        double width, margin, max_width;
    };
    // The limit is 100 / rows, and what the rows leave free is split over the gaps between them:
    // two rows of 40 leave 20 for one gap. A width of 33.33 for three rows counts as the full
    // third, since that is how the limit looks with two decimals, while 33.32 is taken as given
    // and leaves (100 - 99.96) / 2 = 0.02. A single row has no gap, so its whole remainder, 100 -
    // 60 = 40, becomes its margin and nothing is divided by zero.
    const Case cases[] = {
        {3, 30, 30, 5, 100.0 / 3},
        {3, 100, 100.0 / 3, 0, 100.0 / 3},
        {3, 100.0 / 3, 100.0 / 3, 0, 100.0 / 3},
        {3, 33.33, 100.0 / 3, 0, 100.0 / 3},
        {3, 33.32, 33.32, 0.02, 100.0 / 3},
        {1, 60, 60, 40, 100},
        {2, 40, 40, 20, 50},
        {4, 25, 25, 0, 25},
    };
    for (const Case& c : cases) {
        const EquidistantLayout layout = equidistant_layout(c.rows, c.monochrome);
        // Thirds have no exact binary form, so the results are compared with a small tolerance.
        EXPECT_NEAR(layout.width, c.width, 1e-9) << c.rows << " rows at " << c.monochrome;
        EXPECT_NEAR(layout.margin_right, c.margin, 1e-9) << c.rows << " rows at " << c.monochrome;
        EXPECT_NEAR(layout.max_width, c.max_width, 1e-9) << c.rows << " rows at " << c.monochrome;
    }
}

TEST(SatinMulticolorColorPage, TotalWidthLeavesOutTheLastMargin) {
    struct Case {
        std::vector<std::pair<double, double>> rows;
        double total;
        std::string label;
        bool red;
    };
    const double third = 100.0 / 3;
    // A single row of 60 with a margin of 40 counts as 60, because the last margin borders on no
    // other row. Exactly 100 is not red; only more than that is.
    const Case cases[] = {
        {{{30, 5}, {30, 5}, {30, 5}}, 100, "Total width: 100%", false},
        {{{third, 0}, {third, 0}, {third, 0}}, 100, "Total width: 100%", false},
        {{{50, 0}, {60, 0}}, 110, "Total width: 110%", true},
        {{{60, 40}}, 60, "Total width: 60%", false},
        {{{33.333, 0}, {33.333, 0}}, 66.67, "Total width: 66.67%", false},
        {{}, 0, "Total width: 0%", false},
    };
    for (const Case& c : cases) {
        const double total = get_total_width(c.rows);
        // The expected 66.67 for 33.333 + 33.333 shows that the sum itself is rounded to two
        // decimals, not just its label. Rounding also keeps three thirds from landing a hair above
        // 100 and turning red.
        EXPECT_DOUBLE_EQ(total, c.total) << c.label;
        // The label drops trailing zeros, so 100 is written without decimals, and the text and the
        // red flag come back together as a pair.
        EXPECT_EQ(total_width_label(total), std::make_pair(c.label, c.red));
    }
}

}  // namespace
}  // namespace korvanell::gui
