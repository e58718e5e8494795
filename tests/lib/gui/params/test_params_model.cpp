// The parameter dialog's logic without any window: which kinds a node offers, how a kind's
// parameters become tabs and in which order the tabs stand, how the tabs switch one another,
// and what a tab writes and stores. The tabs here are plain objects that play the widgets.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/document.h"
#include "lib/classification/embroidery_classes.h"
#include "lib/gui/params/params_model.h"
#include "tests/lib/support.h"

namespace korvanell::gui {
namespace {

// A tab whose "widgets" are plain values.
class FakeTab : public TabState {
public:
    // The base class is built first, so initial_toggle_checked can already read the parameters and
    // their values; its answer replaces the default of checked. Each row starts with its first
    // value, or an empty text if no node gave one.
    FakeTab(std::string name, std::vector<ParamEntry> params, std::vector<ElementPtr> elements = {})
        : TabState(std::move(name), std::move(params), std::move(elements)), checked(initial_toggle_checked()) {
        for (const ParamEntry& row : rows()) values[row.param->name] = row.values.empty() ? json("") : row.values[0];
        // The hook captures this object's address, and tabs also refer to each other by address,
        // so a tab must stay where it was built.
        on_change([this](TabState&) { ++hook_calls; });
    }

    bool enabled() const override { return checked; }
    // A click on the toggle, as the window handles it.
    void click_toggle(bool on) {
        // The state changes before the base class hears of it, as with a real check box, because
        // the base class reads it back through enabled(). With the order reversed it would act on
        // the old state.
        checked = on;
        param_changed(toggle()->param->name);
        update_toggle_state();
    }
    void type(const std::string& name, json value) {
        // Value first, then the notice, for the same reason as in click_toggle: the base class
        // fetches the value through input_value.
        values[name] = std::move(value);
        param_changed(name);
    }

    bool checked = true;
    // False while a parent tab is off, when the user may not switch this tab on.
    bool clickable = true;
    bool rows_enabled = true;
    std::map<std::string, json> values;
    // Inputs that a dropdown's choice keeps out of sight. The fake tab does not work this out from
    // select_items; a test fills it in by hand.
    std::set<std::string> hidden;
    // Counts the change notices, so a test can tell that a tab was also told about a change made
    // on another tab.
    int hook_calls = 0;

protected:
    void set_toggle_checked(bool on) override { checked = on; }
    void set_toggle_clickable(bool on) override { clickable = on; }
    void enable_rows(bool on) override { rows_enabled = on; }
    // A name without a value throws, so a mistyped parameter ends the test instead of passing as
    // an empty value.
    json input_value(const std::string& name) const override { return values.at(name); }
    // Only the two states kept here count. A parameter whose enabling check box is unchecked still
    // counts as usable in this fake.
    bool input_usable(const std::string& name) const override { return rows_enabled && !hidden.contains(name); }
    void load_input(const std::string& name, const json& value) override {
        // A tab may have no toggle at all, so that is checked first. The toggle's value lives in
        // checked and everything else in the map, which lets a loaded preset reach enabled().
        if (toggle() && name == toggle()->param->name) {
            checked = value.get<bool>();
        } else {
            values[name] = value;
        }
    }
};

// Builds a parameter without a class table behind it. The defaults describe an ungrouped parameter
// at the front of the order; inverse marks a toggle that shows the opposite of what it stores.
ParamPtr record(std::string name, std::string type, std::optional<std::string> group = std::nullopt, int sort_index = 0,
                bool inverse = false) {
    auto param = std::make_shared<Param>();
    param->name = std::move(name);
    param->description = param->name;
    param->type = std::move(type);
    param->group = std::move(group);
    param->sort_index = sort_index;
    param->inverse = inverse;
    return param;
}

// The values are the distinct ones found over the edited nodes: none, one, or several when the
// nodes differ.
ParamEntry entry(ParamPtr param, std::vector<json> values = {}) { return {std::move(param), std::move(values)}; }

std::vector<std::string> names(const std::vector<ParamEntry>& entries) {
    std::vector<std::string> out;
    for (const ParamEntry& e : entries) out.push_back(e.param->name);
    return out;
}

std::vector<std::string> names(const std::vector<TabState*>& tabs) {
    std::vector<std::string> out;
    for (const TabState* tab : tabs) out.push_back(tab->name());
    return out;
}

// Width and viewBox are both 100 without a unit, so one user unit is one pixel, unlike the
// millimetre page of the dialog tests. The root element is left open for params_document to close.
const std::string PARAMS_HEAD =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
     xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" xmlns:korvanell="http://korvanell.org/namespace"
     width="100" height="100" viewBox="0 0 100 100">
)" + korvanell::test::saved_metadata("1.0");

std::unique_ptr<host::Document> params_document(const std::string& body) {
    return host::Document::parse(std::string(PARAMS_HEAD) + body + "</svg>");
}

// ---- kinds and tabs of real nodes

TEST(ParamsModel, KindsANodeOffers) {
    // A user unit is a pixel here: a stroke of 1mm is exactly the 1 mm threshold.
    const auto doc = params_document(R"(
      <symbol id="korvanell_trim"><path d="M 0 0 L 1 1"/></symbol>
      <path id="fill" d="M 0 0 H 10 V 10 Z" style="fill:#ff0000;stroke:none"/>
      <path id="transparent" d="M 0 0 H 10 V 10 Z" style="fill:#ff0000;fill-opacity:0;stroke:none"/>
      <path id="zero_point_zero" d="M 0 0 H 10 V 10 Z" style="fill:#ff0000;fill-opacity:0.0;stroke:none"/>
      <path id="thin" d="M 0 0 L 10 10" style="fill:none;stroke:#000000;stroke-width:0.9mm"/>
      <path id="threshold" d="M 0 0 L 10 10" style="fill:none;stroke:#000000;stroke-width:1mm"/>
      <path id="two_rails" d="M 0 0 L 10 0 M 0 5 L 10 5" style="fill:none;stroke:#000000;stroke-width:0.1"/>
      <path id="filled_outline" d="M 0 0 H 10 V 10 Z" style="fill:#00ff00;stroke:#000000;stroke-width:0.2"/>
      <path id="empty" d="" style="fill:#ff0000"/>
      <use id="clone" xlink:href="#fill"/>
      <use id="command" xlink:href="#korvanell_trim"/>
    )");
    using enum ElementClass;
    // A fill-opacity of "0" removes the fill, while "0.0" keeps it. A single line gets the satin
    // kind from a 1mm stroke on, but two subpaths get it at any width, since they can be rails.
    // The lists are compared in order, so satin has to come before stroke. An empty path and a
    // command symbol offer nothing, although both are real nodes.
    const std::vector<std::pair<std::string, std::vector<ElementClass>>> cases = {
        {"fill", {fill_stitch}},
        {"transparent", {}},
        {"zero_point_zero", {fill_stitch}},
        {"thin", {stroke}},
        {"threshold", {satin_column, stroke}},
        {"two_rails", {satin_column, stroke}},
        {"filled_outline", {fill_stitch, stroke}},
        {"empty", {}},
        {"clone", {clone}},
        {"command", {}},
    };
    for (const auto& [id, expected] : cases) {
        EXPECT_EQ(embroidery_classes(doc->get_element_by_id(id)), expected) << id;
    }
}

TEST(ParamsModel, TabsOfAFilledOutlineStandInFamiliesWithTheSwitchedOnFirst) {
    struct Case {
        const char* stroke_width;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        // A thin outline: no satin family; the stroke tab's inverse toggle is checked.
        {"0.2", {"Stroke", "FillStitch", "Fill Underlay"}},
        // As wide as the threshold: the satin family, switched off, comes after the fill.
        {"1mm",
         {"Stroke", "FillStitch", "Fill Underlay", "Satin Column", "Center-Walk Underlay", "Contour Underlay",
          "Zig-zag Underlay"}},
    };
    for (const Case& c : cases) {
        const auto doc = params_document(
            std::string(R"(<path id="shape" d="M 0 0 H 10 V 10 Z" style="fill:#00ff00;stroke:#000000;stroke-width:)") +
            c.stroke_width + R"("/>)");
        // create_tabs works with plain pointers, so the tabs need an owner that outlives the list.
        // Each is allocated on its own, which keeps its address valid when this vector grows.
        std::vector<std::unique_ptr<FakeTab>> owned;
        const std::vector<TabState*> tabs =
            create_tabs({doc->get_element_by_id("shape")},
                        [&](ElementClass, const std::string& name, std::vector<ParamEntry> params,
                            const std::vector<ElementPtr>& elements) {
                            // The factory hands the parameters on by move and returns the address
                            // that create_tabs puts into the list and into the links between tabs.
                            owned.push_back(std::make_unique<FakeTab>(name, std::move(params), elements));
                            return owned.back().get();
                        });
        EXPECT_EQ(names(tabs), c.order) << c.stroke_width;
        EXPECT_TRUE(tabs[0]->enabled());
        // Only the 1mm case has more than three tabs. There index 3 is the satin tab and index 4
        // the first of its three underlays.
        if (c.order.size() > 3) {
            TabState* satin = tabs[3];
            // The pairing has to run both ways, as either tab can be the one that is clicked.
            EXPECT_EQ(satin->paired_tab, tabs[0]);
            EXPECT_EQ(tabs[0]->paired_tab, satin);
            EXPECT_EQ(satin->dependent_tabs.size(), 3u);
            EXPECT_EQ(tabs[4]->parent_tab, satin);
        }
    }
}

TEST(ParamsModel, NoTabsWithoutAnythingToEdit) {
    const auto doc = params_document(R"(<path id="empty" d="" style="fill:#ff0000"/>)");
    EXPECT_FALSE(has_valid_objects({doc->get_element_by_id("empty")}));
    // The factory returning null does no harm here, because the exception is expected before any
    // tab would be used. has_valid_objects answers the same question without throwing.
    EXPECT_THROW(create_tabs({doc->get_element_by_id("empty")}, [](auto&&...) -> TabState* { return nullptr; }),
                 NoValidObjects);
}

TEST(ParamsModel, DistinctValuesOverSeveralNodes) {
    const auto doc = params_document(R"(
      <path id="a" d="M 0 0 H 10 V 10 Z" style="fill:#f00" korvanell:row_spacing_mm="0.25" korvanell:fill_underlay="false"/>
      <path id="b" d="M 0 0 H 10 V 10 Z" style="fill:#f00" korvanell:row_spacing_mm="0.4"/>
      <path id="c" d="M 0 0 H 10 V 10 Z" style="fill:#f00" korvanell:row_spacing_mm=" 0.25 "/>
    )");
    std::vector<ElementPtr> elements;
    for (const char* id : {"a", "b", "c"})
        elements.push_back(make_element(ElementClass::fill_stitch, doc->get_element_by_id(id)));

    // A copy of the record, so the default set here belongs to this test alone.
    Param spacing = *record("row_spacing_mm", "float");
    spacing.default_value = 0.25;
    // The third node's " 0.25 " is trimmed and then equals the first node's value, so three nodes
    // give two values. They stay texts, not numbers.
    EXPECT_EQ(distinct_values(spacing, elements), (std::vector<json>{"0.25", "0.4"}));

    Param underlay = *record("fill_underlay", "toggle");
    underlay.default_value = true;
    // Node a says false; b and c say nothing and fall back to the default true, which is listed
    // once.
    EXPECT_EQ(distinct_values(underlay, elements), (std::vector<json>{false, true}));
    // A boolean without default gives nothing for a node that does not set it.
    Param no_default = *record("fill_underlay", "boolean");
    EXPECT_EQ(distinct_values(no_default, {elements[1]}), std::vector<json>{});
}

// Every check box of every kind on a node without the attribute shows what the element then
// does (its reading property's fallback), whatever type the table gave the default; an
// attribute the node holds wins in both directions. Nothing means an unchecked box.
TEST(ParamsModel, EveryBooleanShowsWhatTheElementHolds) {
    const auto doc = params_document(R"(
      <path id="fill" d="M 0 0 H 10 V 10 Z" style="fill:#f00;stroke:none"/>
      <path id="rails" d="M 0 0 L 10 0 M 0 5 L 10 5" style="fill:none;stroke:#000;stroke-width:0.1"/>
      <use id="clone" xlink:href="#fill"/>
    )");
    using enum ElementClass;
    // The two rails serve both satin and stroke, since that path offers both kinds.
    const std::map<ElementClass, const char*> node_of = {{clone, "clone"},
                                                         {fill_stitch, "fill"},
                                                         {satin_column, "rails"},
                                                         {stroke, "rails"}};
    const std::optional<bool> none;
    // Keyed by kind and name together, because kinds share names such as "reverse" or
    // "enable_random_stitch_length" and each has its own reading code. An entry of none expects an
    // empty list of values, not false.
    const std::map<std::pair<ElementClass, std::string>, std::optional<bool>> shown = {
        {{clone, "clone"}, true},
        {{clone, "flip_angle"}, false},
        {{fill_stitch, "fill"}, true},
        {{fill_stitch, "avoid_self_crossing"}, false},
        {{fill_stitch, "clockwise"}, true},
        {{fill_stitch, "clip"}, false},
        {{fill_stitch, "skip_last"}, false},
        {{fill_stitch, "flip"}, false},
        {{fill_stitch, "reverse"}, false},
        {{fill_stitch, "stop_at_ending_point"}, false},
        {{fill_stitch, "underpath"}, true},
        {{fill_stitch, "enable_random_stitch_length"}, false},
        {{fill_stitch, "fill_underlay"}, true},
        {{fill_stitch, "fill_underlay_skip_last"}, false},
        {{fill_stitch, "underlay_underpath"}, true},
        {{fill_stitch, "canvas_grid_origin"}, true},
        {{satin_column, "satin_column"}, none},
        {{satin_column, "swap_satin_rails"}, false},
        {{satin_column, "start_at_nearest_point"}, true},
        {{satin_column, "end_at_nearest_point"}, true},
        {{satin_column, "random_split_phase"}, false},
        {{satin_column, "contour_underlay"}, none},
        {{satin_column, "center_walk_underlay"}, none},
        {{satin_column, "zigzag_underlay"}, none},
        {{stroke, "satin_column"}, none},
        {{stroke, "manual_pattern_placement"}, false},
        {{stroke, "enable_random_stitch_length"}, false},
        {{stroke, "flip_copies"}, true},
        {{stroke, "flip_exponent"}, false},
        {{stroke, "reverse"}, false},
        {{stroke, "swap_satin_rails"}, false},
        {{stroke, "grid_first"}, false},
        {{stroke, "rotate_ripples"}, true},
    };
    // What every kind lists.
    const std::map<std::string, std::optional<bool>> every_kind = {{"force_lock_stitches", false},
                                                                   {"trim_after", false},
                                                                   {"stop_after", false}};
    // Builds a new element for each question, so nothing remembered from an earlier attribute
    // value can affect the answer. With a single element there is at most one value.
    const auto values_of = [](const Param& param, const host::Node& node, ElementClass kind) {
        return distinct_values(param, {make_element(kind, node)});
    };
    // Both directions are tried in more than one spelling: "no" has to read as false and "1" as
    // true, not only the words True and false.
    const std::pair<const char*, bool> attribute_texts[] = {{"True", true},
                                                            {"false", false},
                                                            {"no", false},
                                                            {"1", true}};
    // Collects the table rows that were used, so the last loop can report rows whose parameter has
    // gone or changed its type.
    std::set<std::pair<ElementClass, std::string>> met;
    for (ElementClass kind : ALL_ELEMENT_CLASSES) {
        // Throws for a kind without a node in the map, so a newly added kind can't slip through
        // untested.
        const host::Node node = doc->get_element_by_id(node_of.at(kind));
        for (const ParamDeclaration& declaration : class_params(kind)) {
            const Param& param = *declaration.param;
            if (param.type != "boolean" && param.type != "toggle") continue;
            // The parentheses make a string out of the blank and the name first; two plain
            // character pointers could not be added.
            const std::string where = node_of.at(kind) + (" " + param.name);
            std::optional<bool> fallback;
            // The table by kind is asked first and the shared one second, so a kind could override
            // a shared answer with a row of its own.
            if (const auto found = shown.find({kind, param.name}); found != shown.end()) {
                fallback = found->second;
                met.insert(found->first);
            } else if (const auto base = every_kind.find(param.name); base != every_kind.end()) {
                fallback = base->second;
            } else {
                // A new boolean parameter fails here until its expected state is added. The rest
                // of the round is skipped, as there is nothing to compare with.
                ADD_FAILURE() << where << " is missing from the table";
                continue;
            }
            EXPECT_EQ(values_of(param, node, kind), fallback ? std::vector<json>{*fallback} : std::vector<json>{})
                << where;

            for (const auto& [text, value] : attribute_texts) {
                // Each text is tried on a copy beside the original, so the original stays without
                // the attribute and the copy sees the same surroundings.
                host::Node copy = node.parent().append(node.copy());
                copy.set("korvanell:" + param.name, text);
                EXPECT_EQ(values_of(param, copy, kind), std::vector<json>{value}) << where << "=" << text;
                // Removed at once: the copy carries the original's id, and the next kind looks its
                // node up by id.
                copy.remove();
            }
        }
    }
    for (const auto& [key, value] : shown) EXPECT_TRUE(met.contains(key)) << key.second << " is no boolean any more";
}

// ---- sorting and grouping

TEST(ParamsModel, ParametersSortByGroupAndSortIndexKeepingPropertyOrderOnTies) {
    // Declared out of order on purpose: the grouped "angle" with index 2 stands first and has to
    // end last, while three ungrouped entries share index 1.
    const std::vector<ParamEntry> declared = {
        entry(record("angle", "float", "Fill Underlay", 2)),    entry(record("b_first", "float", std::nullopt, 1)),
        entry(record("c_tie", "float", std::nullopt, 1)),       entry(record("d_toggle", "toggle", std::nullopt, 0)),
        entry(record("e_under", "toggle", "Fill Underlay", 0)), entry(record("f_tie", "float", std::nullopt, 1)),
    };
    const std::vector<ParamEntry> sorted = sort_params(declared);
    // Ungrouped parameters come first, each group is ordered by index, and b_first, c_tie and
    // f_tie keep their declared order. An unstable sort could shuffle those three.
    EXPECT_EQ(names(sorted), (std::vector<std::string>{"d_toggle", "b_first", "c_tie", "f_tie", "e_under", "angle"}));
    const auto runs = group_params(sorted);
    // Grouping gets the sorted list, where equal groups stand side by side, and gives one run for
    // each: the ungrouped four, then the two of the underlay.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(names(runs[0]), (std::vector<std::string>{"d_toggle", "b_first", "c_tie", "f_tie"}));
    EXPECT_EQ(names(runs[1]), (std::vector<std::string>{"e_under", "angle"}));
}

// ---- switching

struct SatinAndStroke {
    // Starts switched off, since satin_column is false; the stroke tab below toggles the same
    // parameter inverted and so starts on.
    FakeTab satin{"Satin Column",
                  {entry(record("satin_column", "toggle"), {false}), entry(record("width", "float"), {"2"})}};
    FakeTab underlay{"Contour Underlay", {entry(record("contour_underlay", "toggle", "Contour Underlay"), {true})}};
    FakeTab stroke{"Stroke",
                   {entry(record("satin_column", "toggle", std::nullopt, 0, true), {false}),
                    entry(record("running_stitch_length_mm", "float"), {"2.5"})}};

    // The underlay has to be linked in both directions, once on each tab. Pairing then joins the
    // two tabs that toggle satin_column in opposite senses and leaves the underlay out, as its
    // toggle is another parameter. The links are addresses of members, so this object must not be
    // copied.
    SatinAndStroke() {
        satin.add_dependent_tab(underlay);
        underlay.set_parent_tab(satin);
        pair_tabs({&satin, &underlay, &stroke});
    }
};

TEST(ParamsModel, PairedTabsAreNeverOnTogetherAlsoThroughAPreset) {
    SatinAndStroke tabs;
    ASSERT_EQ(tabs.stroke.paired_tab, &tabs.satin);
    ASSERT_EQ(tabs.satin.paired_tab, &tabs.stroke);
    ASSERT_TRUE(tabs.stroke.enabled());
    ASSERT_FALSE(tabs.satin.enabled());

    // One click changes three tabs: satin goes on, the stroke goes off with its rows, and the
    // underlay becomes clickable.
    tabs.satin.click_toggle(true);
    EXPECT_FALSE(tabs.stroke.enabled());
    EXPECT_FALSE(tabs.stroke.rows_enabled);
    // The stroke tab stores the parameter it shows inverted.
    EXPECT_EQ(tabs.stroke.get_values(), (json{{"satin_column", true}}));
    // Both tabs report the same stored value, so it doesn't matter which of them writes to the
    // node last.
    EXPECT_EQ(tabs.satin.get_values(), (json{{"satin_column", true}}));
    EXPECT_GT(tabs.stroke.hook_calls, 0);

    // A preset that turns the stroke's running stitch back on turns the satin off.
    tabs.stroke.load_preset(json{{"Stroke", {{"satin_column", false}}}});
    EXPECT_TRUE(tabs.stroke.enabled());
    EXPECT_FALSE(tabs.satin.enabled());
    // The dependent tab went off with its parent and stays off.
    EXPECT_FALSE(tabs.underlay.enabled());
    EXPECT_FALSE(tabs.underlay.clickable);
    // The underlay began with true, so its forced switch-off counts as a change and is written;
    // otherwise the nodes would keep their underlay.
    EXPECT_EQ(tabs.underlay.get_values(), (json{{"contour_underlay", false}}));
}

TEST(ParamsModel, ReEnablingAParentLeavesItsDependentsOffButClickable) {
    SatinAndStroke tabs;
    tabs.satin.click_toggle(true);
    tabs.underlay.click_toggle(true);
    // The underlay is on when its parent goes off, so this shows that its earlier state is dropped
    // and not remembered for the next switch-on.
    tabs.satin.click_toggle(false);
    EXPECT_FALSE(tabs.underlay.enabled());
    EXPECT_FALSE(tabs.underlay.clickable);
    tabs.satin.click_toggle(true);
    EXPECT_FALSE(tabs.underlay.enabled());
    EXPECT_TRUE(tabs.underlay.clickable);
}

// ---- values

TEST(ParamsModel, OnlyChangedUsableInputsOfASwitchedOnTabAreWritten) {
    // Two kinds of dependence are set up: the check box "expand" makes "expand_mm" usable, and
    // "angle" is shown only while fill_method is "0".
    auto enabler = record("expand", "boolean");
    enabler->enables = std::vector<std::string>{"expand_mm"};
    auto chooser = record("fill_method", "dropdown");
    auto shown = record("angle", "float");
    shown->select_items = std::vector<std::pair<std::string, std::string>>{{"fill_method", "0"}};
    FakeTab tab("FillStitch", {entry(record("fill", "toggle"), {true}), entry(enabler, {false}),
                               entry(record("expand_mm", "float"), {"1"}), entry(chooser, {0}), entry(shown, {"45"}),
                               entry(record("untouched", "float"), {"3"})});

    // Nothing has been touched, so nothing is written, not even the toggle; the nodes keep what
    // they have.
    EXPECT_EQ(tab.get_values(), json::object());
    tab.type("expand_mm", "2");
    tab.type("angle", "30");
    // What makes a changed parameter usable or visible is saved with it.
    EXPECT_TRUE(tab.is_changed("expand"));
    EXPECT_TRUE(tab.is_changed("fill_method"));
    // The helpers go along with their shown values, false and 0, although nobody touched them.
    // "untouched" stays out because it was not changed, and "fill" because the toggle was not
    // clicked.
    EXPECT_EQ(tab.get_values(), (json{{"expand", false}, {"expand_mm", "2"}, {"fill_method", 0}, {"angle", "30"}}));

    // Hidden by its choice: no longer written.
    tab.hidden.insert("angle");
    // The parameter still counts as changed; being hidden alone keeps it out, so a value that no
    // longer applies isn't written.
    EXPECT_FALSE(tab.get_values().contains("angle"));

    // Switched off: only the toggle.
    tab.click_toggle(false);
    // The other inputs keep their changes but have no effect on a tab that is off, so only the
    // toggle's false is stored.
    EXPECT_EQ(tab.get_values(), (json{{"fill", false}}));
}

TEST(ParamsModel, WritingSkipsAThinSingleLineWhenSatinIsSwitchedOn) {
    const auto doc = params_document(R"(
      <path id="thin" d="M 0 0 L 10 10" style="fill:none;stroke:#000;stroke-width:0.2"/>
      <path id="wide" d="M 0 0 L 10 10" style="fill:none;stroke:#000;stroke-width:2"/>
      <path id="rails" d="M 0 0 L 10 0 M 0 5 L 10 5" style="fill:none;stroke:#000;stroke-width:0.2"/>
    )");
    std::vector<ElementPtr> elements;
    for (const char* id : {"thin", "wide", "rails"})
        elements.push_back(make_element(ElementClass::stroke, doc->get_element_by_id(id)));
    // This tab is given real elements, so its clicks write to the document and the checks can read
    // the attributes back.
    FakeTab stroke("Stroke",
                   {entry(record("satin_column", "toggle", std::nullopt, 0, true), {false}),
                    entry(record("running_stitch_length_mm", "float"), {"2.5"})},
                   elements);
    // The toggle is inverted, so unchecking the stroke asks for satin_column true on all three
    // nodes.
    stroke.click_toggle(false);
    const auto attribute = [&](const char* id) { return doc->get_element_by_id(id).get("korvanell:satin_column"); };
    EXPECT_EQ(attribute("thin"), std::nullopt);
    EXPECT_EQ(attribute("wide"), "True");
    EXPECT_EQ(attribute("rails"), "True");
    stroke.click_toggle(true);
    // Only switching satin on is held back; switching it off is written to the thin line too.
    EXPECT_EQ(attribute("thin"), "False");
}

TEST(ParamsModel, DescriptionNamesObjectsDifferencesDependentsAndPair) {
    SatinAndStroke tabs;
    // The tabs have no elements, hence 0 objects. One dependent gives "the following tab" without
    // a number, and the pair's line names the other tab.
    EXPECT_EQ(tabs.satin.description(),
              "These settings will be applied to 0 objects.\n"
              " \u2022 Disabling this tab will disable the following tab.\n"
              " \u2022 Enabling this tab will disable Stroke and vice-versa.");
    // Two values for the width bring in the line about differing settings. This tab is not paired,
    // so the line about the pair has to be missing.
    FakeTab more("Satin Column",
                 {entry(record("satin_column", "toggle"), {false}), entry(record("width", "float"), {"1", "2"})});
    // Tabs without parameters have no toggle, and still count as dependents: two of them turn the
    // wording into "the following 2 tabs".
    FakeTab a("A", {}), b("B", {});
    more.add_dependent_tab(a);
    more.add_dependent_tab(b);
    EXPECT_EQ(more.description(),
              "These settings will be applied to 0 objects.\n"
              " \u2022 Some settings had different values across objects.  Select a value from the "
              "dropdown or enter a new one.\n"
              " \u2022 Disabling this tab will disable the following 2 tabs.");
}

TEST(ParamsModel, PresetFamilyOfASelectedDependentPage) {
    SatinAndStroke tabs;
    FakeTab stroke_dependent("Stroke Extra", {});
    tabs.stroke.add_dependent_tab(stroke_dependent);
    stroke_dependent.set_parent_tab(tabs.stroke);
    // Starting from a dependent page, the family climbs to its parent, adds the parent's pair with
    // that tab's own dependents, and ends with the parent's dependents, which include the page
    // itself.
    EXPECT_EQ(names(preset_family(tabs.underlay)),
              (std::vector<std::string>{"Satin Column", "Stroke", "Stroke Extra", "Contour Underlay"}));

    tabs.satin.click_toggle(true);
    json preset = json::object();
    // Each tab adds an object under its own name to the same JSON, so the tabs' names have to
    // differ within a family.
    for (TabState* tab : preset_family(tabs.underlay)) tab->save_preset(preset);
    // Only changes are stored: the untouched width is missing, and a tab without changes leaves an
    // empty object. The stroke holds true although its box is unchecked, because its toggle is
    // inverted.
    EXPECT_EQ(preset, (json{{"Satin Column", {{"satin_column", true}}},
                            {"Stroke", {{"satin_column", true}}},
                            {"Stroke Extra", json::object()},
                            {"Contour Underlay", json::object()}}));
}

TEST(ParamsModel, RandomSeedsAreDecimalAndBelowTheBound) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string seed = new_random_seed();
        ASSERT_FALSE(seed.empty());
        // Digits alone also rule out a minus sign, so the upper bound below is the only range
        // check needed.
        ASSERT_EQ(seed.find_first_not_of("0123456789"), std::string::npos) << seed;
        ASSERT_LT(std::stoll(seed), 100000000);
        seen.insert(seed);
    }
    // Up to nine repeats in 200 draws are allowed. Evenly spread over a hundred million values,
    // even one repeat would be rare, so this fails for a constant or narrow source and not by bad
    // luck.
    EXPECT_GT(seen.size(), 190u);
}

}  // namespace
}  // namespace korvanell::gui
