/*
 * Checks how embroidery elements turn an SVG node into settings, stitches and stored records.
 * Small documents are built from text, an element is made from one of their nodes, and its
 * parameter readings, colours, cache key or stitches are compared with fixed expectations.
 * Elements remember what they have read, so several tests turn on whether a value was read before
 * or after the document was edited. The pipeline tests share the process-wide settings and stitch
 * plan cache, which their fixture resets before each one. The later tests pin the bytes of cache
 * keys and send stitch groups and colour blocks through their serialized form and back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "lib/classification/nodes.h"
#include "lib/elements/clone.h"
#include "lib/elements/element.h"
#include "lib/elements/fill_stitch.h"
#include "lib/elements/stroke.h"
#include "lib/elements/validation.h"
#include "lib/exceptions.h"
#include "lib/stitch_plan/color_block.h"
#include "lib/svg/units.h"
#include "lib/utils/cache.h"
#include "lib/utils/settings.h"
#include "tests/lib/elements/test_support.h"

namespace korvanell {
namespace {

using test::make_document;

// ---------------------------------------------------------------------------
// Validation messages

class TestProblem : public ValidationError {
    // The macro declares the three static kind functions defined just below; the class body adds
    // nothing else.
    KORVANELL_VALIDATION_KIND(ValidationError)
};
std::string TestProblem::kind_name() { return "Test problem"; }
std::string TestProblem::kind_description() { return "This shape cannot be sewn."; }
std::vector<std::string> TestProblem::kind_steps_to_solve() { return {"* Fix it."}; }

// A point geometry and a coordinate pair must lead to the same position. The title adds the label
// in brackets only when there is one, so an empty label gives the bare kind name. A line string
// has two points and is refused with invalid_argument.
TEST(ValidationMessage, PositionFromGeometryOrPairAndTitle) {
    TestProblem from_geometry(Geometry::point(3, 4));
    TestProblem from_pair(3, 4, "left");
    EXPECT_EQ(from_geometry.position, from_pair.position);
    EXPECT_EQ(from_geometry.label, "");
    EXPECT_EQ(from_geometry.title(), "Test problem");
    EXPECT_EQ(from_pair.title(), "Test problem (left)");
    EXPECT_EQ(TestProblem::kind_description(), "This shape cannot be sewn.");
    EXPECT_THROW(TestProblem(Geometry::line_string({{0, 0}, {1, 1}})), std::invalid_argument);
}

// Despite its name, ObjectTypeWarning derives from neither ValidationWarning nor ValidationError,
// so code that sorts messages by casting to those two families will not pick it up. It also leaves
// the name empty, which the caller must allow for.
TEST(ValidationMessage, FamiliesAreSeparate) {
    std::shared_ptr<ValidationMessage> object_type = std::make_shared<ObjectTypeWarning>(Point(0, 0));
    EXPECT_EQ(dynamic_cast<ValidationWarning*>(object_type.get()), nullptr);
    EXPECT_EQ(dynamic_cast<ValidationError*>(object_type.get()), nullptr);
    EXPECT_FALSE(object_type->name().has_value());
}

// ---------------------------------------------------------------------------
// Parameter reading and writing

struct Getter {
    // Written without the namespace prefix, which doc_with puts in front.
    const char* attribute;  // korvanell attribute name
    const char* text;       // nullptr: attribute absent
};

// Builds a document holding one path with id "p" and at most one parameter. A null text leaves the
// attribute out, while an empty text writes it with an empty value, and the tests tell these two
// apart. The text goes between double quotes unescaped, so it must not contain a double quote or
// other XML markup. {"ties", " 3 "} becomes korvanell:ties=" 3 ".
std::unique_ptr<host::Document> doc_with(const Getter& g) {
    std::string attr = g.text ? std::string(" korvanell:") + g.attribute + "=\"" + g.text + "\"" : "";
    return make_document("<path id=\"p\" d=\"M 0 0 L 10 0\"" + attr + "/>");
}

// Text that is not a whole number counts as a parse failure and gives the fallback: "2.5" with
// fallback 0 reads as 0, not 2. A number too large for the type does the same. Blank text counts
// as missing, and the fallback is then truncated, so 1.7 becomes 1.
TEST(ElementParams, IntegerReadings) {
    struct Case {
        Getter g;
        // A double, so that a fractional fallback such as 1.7 can be passed and its truncation
        // seen.
        std::optional<double> fallback;
        std::optional<long long> expected;
    } cases[] = {
        {{"ties", "2.5"}, 0, 0},
        {{"ties", "2"}, 0, 2},
        {{"ties", " 3 "}, 0, 3},
        {{"ties", "   "}, 1.7, 1},
        {{"ties", nullptr}, std::nullopt, std::nullopt},
        {{"ties", "x"}, std::nullopt, std::nullopt},
        {{"ties", "99999999999999999999999"}, 4, 4},
        // "_mm": the parsed or missing value times PIXELS_PER_MM, truncated; a parse failure's
        // fallback is returned unconverted.
        {{"grid_size_mm", "2"}, 0, 7},
        {{"grid_size_mm", nullptr}, 1, 3},
        {{"grid_size_mm", "abc"}, 5, 5},
    };
    // The "_mm" rows fix the scale to between 3.5 and 4 pixels per millimetre: 2 mm must truncate
    // to 7 and 1 mm to 3. The "abc" row gives 5 unchanged, where a converted 5 would be at least
    // 17.
    for (const auto& c : cases) {
        auto doc = doc_with(c.g);
        EmbroideryElement e(doc->get_element_by_id("p"));
        EXPECT_EQ(e.get_int_param(c.g.attribute, c.fallback), c.expected)
            << c.g.attribute << "=" << (c.g.text ? c.g.text : "<absent>");
    }
}

// A few spellings count as true, in either case for the ones tried here, and other text is false,
// including the number 2. Empty text is not false but unset, just like an absent attribute.
TEST(ElementParams, BooleanReadings) {
    struct Case {
        const char* text;
        std::optional<bool> expected;
    } cases[] = {{"Yes", true}, {"1", true},  {"T", true},        {"true", true},         {"y", true},
                 {"no", false}, {"2", false}, {"", std::nullopt}, {nullptr, std::nullopt}};
    for (const auto& c : cases) {
        auto doc = doc_with({"trim_after", c.text});
        EmbroideryElement e(doc->get_element_by_id("p"));
        EXPECT_EQ(e.get_boolean_param("trim_after"), c.expected) << (c.text ? c.text : "<absent>");
        // The default may only replace an unset value. "no" must stay false even with a default of
        // true, while "" and an absent attribute become true.
        EXPECT_EQ(e.get_boolean_param("trim_after", true), c.expected.value_or(true));
    }
}

TEST(ElementParams, FloatSplitAndListReadings) {
    const double px = PIXELS_PER_MM;
    {
        // With the attribute absent, the fallback is taken as millimetres and converted, so 0.7
        // comes back as 0.7 * px. Without a fallback the result is empty rather than zero.
        auto doc = doc_with({"lock_start_scale_mm", nullptr});
        EmbroideryElement e(doc->get_element_by_id("p"));
        EXPECT_DOUBLE_EQ(*e.get_float_param("lock_start_scale_mm", 0.7), 0.7 * px);
        EXPECT_FALSE(e.get_float_param("lock_start_scale_mm").has_value());
    }
    // "nan" and "inf" are words many number parsers accept, so they are tested along with plain
    // nonsense. Here the fallback after a failed parse is converted as well, unlike in the integer
    // reading, where it is returned as given.
    for (const char* bad : {"abc", "nan", "inf"}) {
        auto doc = doc_with({"lock_start_scale_mm", bad});
        EmbroideryElement e(doc->get_element_by_id("p"));
        EXPECT_DOUBLE_EQ(*e.get_float_param("lock_start_scale_mm", 0.7), 0.7 * px) << bad;
    }
    // One number serves for both sides, and a third is ignored. A single unreadable entry discards
    // the whole text, so "0.3 x" gives the fallback pair and not 0.3 with a default beside it.
    // Neither the parsed numbers nor the fallback are converted, although the attribute name ends
    // in "_mm".
    struct Split {
        const char* text;
        std::pair<double, double> expected;
    } splits[] = {{"0.3", {0.3, 0.3}}, {"0.3 0.5 0.7", {0.3, 0.5}}, {"0.3 x", {9, 8}}, {"", {9, 8}}};
    for (const auto& c : splits) {
        auto doc = doc_with({"stroke_pull_compensation_mm", c.text});
        EmbroideryElement e(doc->get_element_by_id("p"));
        EXPECT_EQ(e.get_split_float_param("stroke_pull_compensation_mm", {9, 8}), c.expected) << c.text;
    }
    // Repeated spaces separate entries just as one does. One bad entry or a missing attribute
    // replaces the whole list with the default, which is a single 0 when the caller passes none.
    struct List {
        const char* text;
        std::vector<double> expected;
    } lists[] = {{"2  3", {2, 3}}, {"2 x", {0}}, {nullptr, {0}}, {"1.5", {1.5}}};
    for (const auto& c : lists) {
        auto doc = doc_with({"bean_stitch_repeats", c.text});
        EmbroideryElement e(doc->get_element_by_id("p"));
        EXPECT_EQ(e.get_multiple_float_param("bean_stitch_repeats"), c.expected) << (c.text ? c.text : "");
    }
    {
        auto doc = doc_with({"running_stitch_length_mm", "2 3"});
        EmbroideryElement e(doc->get_element_by_id("p"));
        // In contrast to the split reading, an "_mm" list has each entry converted to pixels. The
        // fallback is given as text, in the form an attribute would have.
        auto v = e.get_multiple_float_param("running_stitch_length_mm", "2.5");
        ASSERT_EQ(v.size(), 2u);
        EXPECT_DOUBLE_EQ(v[0], 2 * px);
        EXPECT_DOUBLE_EQ(v[1], 3 * px);
        // An int list with a fractional entry is unreadable and falls back.
        EXPECT_EQ(EmbroideryElement(doc->get_element_by_id("p")).get_multiple_int_param("bean_stitch_repeats", "1"),
                  std::vector<double>{1});
    }
}

// Malformed JSON in a document reads as empty data instead of throwing, so a damaged attribute
// does not stop the element. Asking for a parameter name that was never declared is a programming
// error and does throw.
TEST(ElementParams, JsonAndUnknownNames) {
    auto doc = make_document(R"~(<path id="p" korvanell:sew_stack='{"a": {"b": 2}}' korvanell:clip="{bad"/>)~");
    EmbroideryElement e(doc->get_element_by_id("p"));
    EXPECT_EQ(e.get_json_param("sew_stack").get("a").at("b"), 2);
    EXPECT_TRUE(e.get_json_param("clip").data().empty());
    EXPECT_THROW(e.get_param("no_such_parameter"), std::out_of_range);
}

TEST(ElementParams, WritingAndSnapshot) {
    auto doc = make_document(R"~(<path id="p" d="M 0 0 L 1 0"/>)~");
    host::Node node = doc->get_element_by_id("p");
    EmbroideryElement e(node);
    // This read is needed by the check further down: it makes the element remember that trim_after
    // is absent before the attribute is written.
    EXPECT_FALSE(e.trim_after());
    e.set_param("trim_after", true);
    e.set_param("repeats", 3);
    e.set_param("zigzag_angle", 2.0);
    e.set_param("lock_start", "custom");
    e.set_json_param("sew_stack", nlohmann::ordered_json::object({{"k", "é"}}));
    EXPECT_EQ(node.get("korvanell:trim_after"), "True");
    EXPECT_EQ(node.get("korvanell:repeats"), "3");
    EXPECT_EQ(node.get("korvanell:zigzag_angle"), "2.0");
    EXPECT_EQ(node.get("korvanell:sew_stack"), R"~({"k": "\u00e9"})~");
    // The writer keeps its first reading; a new element sees the change.
    EXPECT_FALSE(e.trim_after());
    // The change did reach the node, since an element built after it reads true.
    EXPECT_TRUE(EmbroideryElement(node).trim_after());
    e.remove_param("repeats");
    EXPECT_FALSE(node.has("korvanell:repeats"));
    // Removing an attribute that is no longer there is treated as misuse and throws, so callers
    // have to know that it exists.
    EXPECT_THROW(e.remove_param("repeats"), std::logic_error);
}

TEST(ElementParams, DeclarationsInPropertyOrder) {
    std::vector<std::string> names;
    // This collects the property names, which can differ from the attribute names: the property
    // min_stitch_length belongs to the parameter min_stitch_length_mm looked up below.
    for (const auto& d : EmbroideryElement::get_params()) names.push_back(d.property);
    EXPECT_EQ(names,
              (std::vector<std::string>{"force_lock_stitches", "lock_custom_end", "lock_custom_start", "lock_end",
                                        "lock_end_scale_mm", "lock_end_scale_percent", "lock_start",
                                        "lock_start_scale_mm", "lock_start_scale_percent", "min_jump_stitch_length",
                                        "min_stitch_length", "stop_after", "ties", "trim_after"}));
    auto stroke = Stroke::get_params();
    EXPECT_TRUE(std::is_sorted(stroke.begin(), stroke.end(),
                               [](const auto& a, const auto& b) { return a.property < b.property; }));
    // The record is shared by the kind.
    EXPECT_EQ(Stroke::get_params().front().param, stroke.front().param);

    auto doc = make_document(R"~(<path id="p" korvanell:ties="2"/>)~");
    auto values = EmbroideryElement(doc->get_element_by_id("p")).get_params_and_values();
    // Set parameters appear as their raw text, here the string "2". Missing ones show the declared
    // default with its own type and unit: 0.7 stays in millimetres, false is a boolean, and a
    // parameter with no default is null.
    EXPECT_EQ(values["ties"], "2");
    EXPECT_EQ(values["lock_start_scale_mm"], 0.7);
    EXPECT_EQ(values["force_lock_stitches"], false);
    EXPECT_TRUE(values["min_stitch_length_mm"].is_null());
    // The result keeps the declaration order, so its first key is the first declared property.
    EXPECT_EQ(values.begin().key(), "force_lock_stitches");
}

template <class Kind>
EmbroideryElement::json params_and_values(const host::Node& node) {
    // A clone is made by classification, which it reads its copy with.
    if constexpr (std::is_same_v<Kind, Clone>)
        return make_clone(node)->get_params_and_values();
    else
        return Kind(node).get_params_and_values();
}

// What the parameter dialog and the stitch cache see: every parameter a kind declares is read
// from its own attribute of the element, trimmed, and a missing one shows the declared default.
// A declaration naming no parameter attribute would throw here.
template <class Kind>
void expect_declared_params_read_from_their_attributes(const char* kind) {
    // Kind may be any element class with a static get_params(). The check for an empty list
    // matters because the loops below would otherwise pass without comparing anything.
    const auto declarations = Kind::get_params();
    ASSERT_FALSE(declarations.empty()) << kind;
    // A distinct text for every attribute, so that a parameter read from another's attribute shows.
    std::map<std::string, std::string> text_of;
    std::string attributes;
    for (const auto& d : declarations) {
        // The number comes from the map's size before the insertion, so the first parameter gets
        // "value0" and the next new one "value1". If two declarations share a parameter name,
        // emplace keeps the first text and reports added as false.
        auto [it, added] = text_of.emplace(d.param->name, "value" + std::to_string(text_of.size()));
        // Writing an attribute only for a newly added name avoids repeating it in the tag, which
        // XML forbids. The spaces inside the quotes are there so that the comparison with the bare
        // text below also proves trimming.
        if (added) attributes += " korvanell:" + it->first + "=' " + it->second + " '";
    }

    auto doc = make_document("<path id='bare' d='M 0 0 L 1 0'/><path id='set' d='M 0 0 L 1 0'" + attributes + "/>");
    // One document holds both paths, equal but for the parameters, so differences in the results
    // come from the attributes.
    const auto defaults = params_and_values<Kind>(doc->get_element_by_id("bare"));
    const auto values = params_and_values<Kind>(doc->get_element_by_id("set"));
    for (const auto& d : declarations) {
        const Param& p = *d.param;
        EXPECT_EQ(defaults.at(p.name), p.default_value) << kind << " " << p.name;
        EXPECT_EQ(values.at(p.name), text_of.at(p.name)) << kind << " " << p.name;
    }
}

TEST(ElementParams, EveryDeclaredParameterIsReadFromItsAttribute) {
    expect_declared_params_read_from_their_attributes<EmbroideryElement>("EmbroideryElement");
    expect_declared_params_read_from_their_attributes<Stroke>("Stroke");
    expect_declared_params_read_from_their_attributes<FillStitch>("FillStitch");
    expect_declared_params_read_from_their_attributes<Clone>("Clone");
}

// The values 0 to 3 choose both ends, start only, end only and none. Forcing brings back just the
// end lock when none was chosen: "3" gives neither lock, "3" with force gives the end one. An
// unknown value such as 7 behaves like none.
TEST(ElementParams, LockStitchChoice) {
    struct Case {
        const char* ties;
        bool forced;
        bool tie_in, tie_off;
    } cases[] = {{"0", false, true, true},   {"1", false, true, false}, {"2", false, false, true},
                 {"3", false, false, false}, {"3", true, false, true},  {"7", false, false, false}};
    for (const auto& c : cases) {
        auto doc = make_document(std::string(R"~(<path id="p" korvanell:ties=")~") + c.ties +
                                 "\" korvanell:force_lock_stitches=\"" + (c.forced ? "true" : "false") + "\"/>");
        auto locks = EmbroideryElement(doc->get_element_by_id("p")).lock_stitches();
        EXPECT_EQ(locks.first.has_value(), c.tie_in) << c.ties << c.forced;
        EXPECT_EQ(locks.second.has_value(), c.tie_off) << c.ties << c.forced;
    }
}

// The group scales by 2, so a stroke width of 1.5 is reported as 3.0. A gradient with a single
// stop counts as that stop's plain colour, while one with two stops is no single colour and its
// thread colour falls back to black. An unreadable fill also becomes black, and "none" gives no
// colour at all.
TEST(ElementStyle, ColoursAndWidth) {
    auto doc = make_document(
        R"~(<defs><linearGradient id="one"><stop offset="0" style="stop-color:#00ff00"/></linearGradient>)~"
        R"~(<linearGradient id="two"><stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient></defs>)~"
        R"~(<g transform="scale(2)"><path id="a" style="fill:none;stroke:url(#one);stroke-width:1.5"/></g>)~"
        R"~(<path id="b" style="stroke:url(#two);fill:#zzzzzz"/><path id="c" style="stroke:none"/>)~");
    EmbroideryElement a(doc->get_element_by_id("a"));
    EXPECT_FALSE(a.fill_color().has_value());
    ASSERT_TRUE(a.stroke_color() && a.stroke_color()->is_color());
    EXPECT_EQ(*a.stroke_color()->color, host::Color(0, 255, 0));
    EXPECT_DOUBLE_EQ(a.stroke_width(), 3.0);
    EmbroideryElement b(doc->get_element_by_id("b"));
    ASSERT_TRUE(b.stroke_color().has_value());
    EXPECT_FALSE(b.stroke_color()->is_color());
    EXPECT_EQ(b.stroke_color()->thread_color().to_hex_str(), "#000000");
    EXPECT_EQ(*b.fill_color()->color, host::Color(0, 0, 0));
    EXPECT_FALSE(EmbroideryElement(doc->get_element_by_id("c")).stroke_color().has_value());
}

// ---------------------------------------------------------------------------
// The embroider pipeline

// A kind that records how often it is validated and stitched.
class CountingElement : public EmbroideryElement {
public:
    using EmbroideryElement::EmbroideryElement;
    std::string_view name() const override { return "CountingElement"; }
    // Mutable because validation_errors() is const and still has to count its calls.
    mutable int validations = 0;
    int stitchings = 0;
    // The flags below are set by a test before it calls embroider() and choose where and how the
    // run fails. With none set, the element validates and yields two groups.
    bool fail_validation = false;
    bool throw_inside = false;
    bool out_of_memory_inside = false;
    bool cancel_inside = false;

    std::vector<ValidationErrorPtr> validation_errors() const override {
        ++validations;
        if (fail_validation) return {std::make_shared<TestProblem>(Point(1, 1))};
        return {};
    }
    // The count goes up before any of the failures, so an attempt that throws is counted too. The
    // two groups share a colour and meet at x = 10, and having two lets a test tell the last group
    // from the others. The previous group and next element are ignored.
    std::vector<StitchGroup> to_stitch_groups(const StitchGroup*, const EmbroideryElement*) override {
        ++stitchings;
        if (throw_inside) throw std::runtime_error("boom");
        if (out_of_memory_inside) throw std::bad_alloc();
        // Throws only while a stop flag that is already set has been installed, as
        // CancelIsNoErrorReport does; otherwise the method goes on to make its groups.
        if (cancel_inside) check_stop_flag();
        std::vector<StitchGroup> groups(2, StitchGroup(ThreadColor("#123456", std::string("Blue"))));
        groups[0].add_stitches(std::vector<Point>{{0, 0}, {10, 0}});
        groups[1].add_stitches(std::vector<Point>{{10, 0}, {20, 0}});
        return groups;
    }
};

class Pipeline : public ::testing::Test {
protected:
    // The cache must be on and empty before each test. An entry left by an earlier test could turn
    // a first run into a hit, and the counts of validations and stitchings would be wrong.
    void SetUp() override {
        test::private_home();
        global_settings().set("cache_size", 100);
        get_stitch_plan_cache().clear();
    }
    // Several tests set the size to 0. The settings outlive the test, so the value is put back for
    // whatever runs next in this process.
    void TearDown() override { global_settings().set("cache_size", 100); }
};

// Running, zigzag and manual stitches cost less to compute than to key and read back: they
// never reach the disk cache. Ripples do.
TEST_F(Pipeline, OnlyStrokesWorthStoringReachTheCache) {
    auto doc = make_document(
        R"~(<path id="running" d="M 0 0 L 50 0" style="fill:none;stroke:#000000;stroke-width:1"/>)~"
        R"~(<path id="zigzag" d="M 0 5 L 50 5" style="fill:none;stroke:#000000;stroke-width:1" korvanell:stroke_method="zigzag_stitch"/>)~"
        R"~(<path id="manual" d="M 0 8 L 50 8" style="fill:none;stroke:#000000;stroke-width:1" korvanell:stroke_method="manual_stitch"/>)~"
        R"~(<path id="ripple" d="M 10 10 L 60 10 L 60 60 L 10 60 Z" style="fill:none;stroke:#000000;stroke-width:1" korvanell:stroke_method="ripple_stitch"/>)~");
    for (const char* id : {"running", "zigzag", "manual"}) {
        Stroke stroke(doc->get_element_by_id(id));
        // Checking that stitches did come out keeps the zero volume from meaning only that nothing
        // was sewn.
        EXPECT_FALSE(stroke.embroider(nullptr, nullptr).empty()) << id;
        EXPECT_EQ(get_stitch_plan_cache().volume(), 0) << id;
    }
    Stroke ripple(doc->get_element_by_id("ripple"));
    const std::vector<StitchGroup> sewn = ripple.embroider(nullptr, nullptr);
    EXPECT_GT(get_stitch_plan_cache().volume(), 0);
    // The key is worked out after the run, from no previous stitch and no next element, to match
    // the two null arguments given to embroider(). Parameters the run has already read must not
    // change it, or the entry would not be found.
    const auto stored = get_stitch_plan_cache().get(ripple.get_cache_key(std::nullopt, nullptr));
    ASSERT_TRUE(stored);
    const auto groups = deserialize_stitch_groups(*stored);
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), sewn.size());
    EXPECT_EQ(groups->front().stitches.size(), sewn.front().stitches.size());
}

// The message starts with the label and the id in brackets, or with the id alone when there is no
// label. Validation comes before stitching, so a failing element is never asked for stitches.
TEST_F(Pipeline, FatalMessageOfAValidationError) {
    global_settings().set("cache_size", 0);
    auto doc = make_document(R"~(<path id="path12" inkscape:label="Leaf" d="M 0 0 L 5 0"/>)~");
    CountingElement e(doc->get_element_by_id("path12"));
    e.fail_validation = true;
    try {
        e.embroider(nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const KorvanellException& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Leaf (path12): This shape cannot be sewn.\n\nTo see the exact location of the problem, run "
                  "Extensions > Korvanell > Troubleshoot > Troubleshoot Objects...");
    }
    EXPECT_EQ(e.stitchings, 0);
    auto unlabelled = make_document(R"~(<path id="p9"/>)~");
    EXPECT_THROW(
        {
            try {
                EmbroideryElement(unlabelled->get_element_by_id("p9")).fatal("bad");
            } catch (const KorvanellException& error) {
                EXPECT_STREQ(error.what(), "p9: bad");
                // Thrown again so that the surrounding EXPECT_THROW still sees the exception after
                // its text has been compared.
                throw;
            }
        },
        KorvanellException);
}

// The text of the KorvanellException that embroidering `e` throws; "no exception" when none is.
std::string embroider_failure(CountingElement& e) {
    try {
        e.embroider(nullptr, nullptr);
    } catch (const KorvanellException& error) {
        return error.what();
    }
    return "no exception";
}

// A standard exception from inside the stitching must reach the caller as a KorvanellException
// whose text still contains the original message.
TEST_F(Pipeline, UnexpectedFailureBecomesAnErrorReport) {
    global_settings().set("cache_size", 0);
    auto doc = make_document(R"~(<path id="p" d="M 0 0 L 5 0"/>)~");
    CountingElement e(doc->get_element_by_id("p"));
    e.throw_inside = true;
    const std::string text = embroider_failure(e);
    EXPECT_NE(text.find("boom"), std::string::npos) << text;
}

// A design too large for the computer's memory is no fault of the program: the element is
// named, and the user told plainly.
TEST_F(Pipeline, MemoryRunningOutIsAPlainMessageNamingTheElement) {
    global_settings().set("cache_size", 0);
    auto doc = make_document(R"~(<path id="p" d="M 0 0 L 5 0"/>)~");
    CountingElement e(doc->get_element_by_id("p"));
    e.out_of_memory_inside = true;
    // Compared as a whole, unlike the search for "boom" above: nothing may be added to the plain
    // message.
    EXPECT_EQ(embroider_failure(e), "p: " + out_of_memory_text());
}

TEST_F(Pipeline, CancelIsNoErrorReport) {
    global_settings().set("cache_size", 0);
    auto doc = make_document(R"~(<path id="p" d="M 0 0 L 5 0"/>)~");
    CountingElement e(doc->get_element_by_id("p"));
    e.cancel_inside = true;
    // Already true, so the first check of the flag ends the run. It is declared before the guard
    // and therefore outlives it, as locals are destroyed in reverse order.
    std::atomic<bool> stop{true};
    ScopedStopFlag guard(stop);
    // The worker's top sees the cancel itself, not a message for the user.
    EXPECT_THROW(e.embroider(nullptr, nullptr), ExitThread);
}

TEST_F(Pipeline, SecondRunIsACacheHitWithoutValidation) {
    auto doc = make_document(
        R"~(<path id="p" d="M 0 0 L 5 0" korvanell:trim_after="true" korvanell:min_stitch_length_mm="1"/>)~");
    // The first run misses, so it validates, stitches and stores the finished groups. The trim and
    // the minimum length of 1 mm are applied to the groups the element returned, which carry
    // neither.
    CountingElement first(doc->get_element_by_id("p"));
    auto a = first.embroider(nullptr, nullptr);
    EXPECT_EQ(first.validations, 1);
    EXPECT_EQ(first.stitchings, 1);
    // Finishing: only the last group trims; every stitch gets the minimum length.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_FALSE(a[0].trim_after);
    EXPECT_TRUE(a[1].trim_after);
    EXPECT_DOUBLE_EQ(*a[0].stitches[0].min_stitch_length, PIXELS_PER_MM);

    CountingElement second(doc->get_element_by_id("p"));
    // Were this element validated, embroider() would throw, so the flag backs up the zero count
    // below.
    second.fail_validation = true;  // a stored result is not validated again
    auto b = second.embroider(nullptr, nullptr);
    EXPECT_EQ(second.validations, 0);
    EXPECT_EQ(second.stitchings, 0);
    ASSERT_EQ(b.size(), 2u);
    // The trim is already in the stored record, so finishing must come before storing. The
    // colour's name has to survive as well.
    EXPECT_TRUE(b[1].trim_after);
    EXPECT_EQ(b[0].color->name, "Blue");
    EXPECT_EQ(b[1].stitches.back(), a[1].stitches.back());

    // An edit changes the key.
    doc->get_element_by_id("p").set("d", "M 0 0 L 6 0");
    // A new element is built after the edit, so it sees the new path data, gets another key and
    // stitches afresh.
    CountingElement edited(doc->get_element_by_id("p"));
    edited.embroider(nullptr, nullptr);
    EXPECT_EQ(edited.stitchings, 1);
}

TEST_F(Pipeline, CacheSwitchedOffStoresNothing) {
    global_settings().set("cache_size", 0);
    auto doc = make_document(R"~(<path id="p" d="M 0 0 L 5 0"/>)~");
    // A fresh element is used in each run, so one validation and one stitching per run show that
    // the second gained nothing from the first.
    for (int run = 0; run < 2; ++run) {
        CountingElement e(doc->get_element_by_id("p"));
        e.embroider(nullptr, nullptr);
        EXPECT_EQ(e.validations, 1);
        EXPECT_EQ(e.stitchings, 1);
    }
    EXPECT_EQ(get_stitch_plan_cache().volume(), 0);
}

// A previous group without stitches has no last stitch to offer, so it must lead to the same key
// as passing no group. The proof is in the last run: it passes null and finds the entry stored by
// the run that passed the empty group.
TEST_F(Pipeline, EmptyLastGroupCountsAsNone) {
    auto doc = make_document(R"~(<path id="p" d="M 0 0 L 5 0"/>)~");
    CountingElement e(doc->get_element_by_id("p"));
    StitchGroup empty;
    e.embroider(&empty, nullptr);
    EXPECT_EQ(e.get_cache_key(std::nullopt, nullptr),
              CountingElement(doc->get_element_by_id("p")).get_cache_key(std::nullopt, nullptr));
    CountingElement again(doc->get_element_by_id("p"));
    again.embroider(nullptr, nullptr);
    EXPECT_EQ(again.stitchings, 0);
}

// ---------------------------------------------------------------------------
// Cache keys

// Stored caches, and other processes sharing them, find their entries by these keys: the
// bytes that make them must not change when their computation does.
TEST(CacheKeys, StayTheSameBytes) {
    // The shapes cover a stroke without parameters, one with padded and empty parameter texts, and
    // a fill with its own settings. The connector joins a use of the trim symbol to the path
    // "stroke", so that shape's key is taken with a connection in place.
    auto doc = make_document(
        R"~(<defs><symbol id="korvanell_trim"/></defs>)~"
        R"~(<path id="plain" d="M 0 0 L 10 0" style="fill:none;stroke:#336699"/>)~"
        R"~(<path id="stroke" d="M 0 0 C 5 5 10 5 15 0" style="fill:none;stroke:#ff0000;stroke-width:2;opacity:0.5" )~"
        R"~(korvanell:running_stitch_length_mm=" 2.5 " korvanell:repeats="3" korvanell:bean_stitch_repeats=""/>)~"
        R"~(<path id="fill" d="M 0 0 L 40 0 L 40 30 L 0 30 Z" style="fill:#00ff00;stroke:none" )~"
        R"~(korvanell:angle="30" korvanell:row_spacing_mm="0.3" korvanell:fill_underlay="false"/>)~"
        R"~(<path id="connector" d="M 1,2 3,4" inkscape:connection-start="#use" inkscape:connection-end="#stroke"/>)~"
        R"~(<use id="use" xlink:href="#korvanell_trim" x="1" y="2"/>)~");
    const Stroke plain(doc->get_element_by_id("plain"));
    const Stroke stroke(doc->get_element_by_id("stroke"));
    const FillStitch fill(doc->get_element_by_id("fill"));
    // The same shape gets a different key when a previous stitch or a next element is given,
    // because both can affect how it is sewn. Each combination is therefore pinned separately.
    const std::map<std::string, std::string> keys = {
        {"plain", plain.get_cache_key(std::nullopt, nullptr)},
        {"stroke", stroke.get_cache_key(std::nullopt, nullptr)},
        {"stroke after a stitch", stroke.get_cache_key(Stitch(1.5, -2.25), nullptr)},
        {"fill", fill.get_cache_key(std::nullopt, nullptr)},
        {"fill before the stroke", fill.get_cache_key(std::nullopt, &stroke)},
    };
    // If a change to the key computation makes these differ, entries already stored can no longer
    // be found. Replacing the strings to make the test pass accepts that loss.
    const std::map<std::string, std::string> expected = {
        {"plain", "2dc81fd1196e488ff11f9e2503dc282680993518"},
        {"stroke", "cff29a4094c0c6126b9bf085b15c32443cef11c8"},
        {"stroke after a stitch", "a813874e689caa9a7070affe39193930126363a2"},
        {"fill", "7dc3fe0c956f62ba53131b20c8123de09605a448"},
        {"fill before the stroke", "cec6b1f51843462d1e010bf5867498211801fcaa"},
    };
    EXPECT_EQ(keys, expected);
}

// Marker elements beside a shape change how it is sewn, so they are part of its key; a
// group without them keys its shapes as if they stood alone.
TEST(CacheKeys, FollowTheMarkerElementsOfTheGroup) {
    // Returns the key of path "p" with the given markup beside it in the group. The document ends
    // with each call, and the key is a string of its own that outlives it.
    const auto key_in_group = [](const std::string& sibling) {
        auto doc = make_document(R"~(<g id="g"><path id="p" d="M 0 0 L 10 0" style="fill:none;stroke:#336699"/>)~" +
                                 sibling + "</g>");
        return Stroke(doc->get_element_by_id("p")).get_cache_key(std::nullopt, nullptr);
    };
    const std::string alone = key_in_group("");
    EXPECT_EQ(key_in_group(R"~(<path id="q" d="M 0 5 L 10 5" style="fill:none;stroke:#ff0000"/>)~"), alone);
    std::map<std::string, std::string> keys;
    for (const char* marker : {"pattern", "guide-line", "anchor-line"}) {
        // The sibling path is the same for each marker and only the marker name changes, so a
        // difference between the keys comes from the kind of marker.
        keys[marker] = key_in_group(std::string(R"~(<path id="m" d="M 2 -5 L 2 5" style="fill:none;stroke:#000000;)~") +
                                    "marker-start:url(#korvanell-" + marker + "-marker)\"/>");
        EXPECT_NE(keys[marker], alone) << marker;
    }
    EXPECT_NE(keys["pattern"], keys["guide-line"]);
    EXPECT_NE(keys["guide-line"], keys["anchor-line"]);
}

// A key describes the parameter values the element stitches with: those it has already
// read and remembered, else its attributes, else the defaults. Elements that set no
// parameter share a precomputed start of the key; the cases below cross that shortcut.
TEST(CacheKeys, FollowTheValuesTheElementStitchesWith) {
    const auto path = [](const std::string& attributes) {
        return make_document(R"~(<path id="p" d="M 0 0 L 10 0" style="fill:none;stroke:#336699")~" + attributes + "/>");
    };
    const auto key = [](const EmbroideryElement& e) { return e.get_cache_key(std::nullopt, nullptr); };
    // Gives the key of an element that has read nothing before, as a reference for the elements
    // below that have.
    const auto fresh_key = [&](const std::string& attributes) {
        auto doc = path(attributes);
        return key(Stroke(doc->get_element_by_id("p")));
    };
    const std::string plain_key = fresh_key("");
    // Padded on purpose: the key must rest on the trimmed text "3", which is what get_param
    // returns below.
    const std::string set_key = fresh_key(R"( korvanell:repeats=" 3 ")");
    EXPECT_NE(plain_key, set_key);
    // A blank attribute reads as the default.
    EXPECT_EQ(fresh_key(R"( korvanell:repeats="  ")"), plain_key);
    {
        // Reading parameters first changes nothing.
        auto doc = path(R"( korvanell:repeats=" 3 ")");
        const Stroke stroke(doc->get_element_by_id("p"));
        EXPECT_EQ(stroke.get_param("repeats"), "3");
        // Reading an absent parameter is remembered too, so this covers a key made from one
        // remembered value, one remembered absence and the unread rest.
        EXPECT_FALSE(stroke.get_param("running_stitch_length_mm").has_value());
        EXPECT_EQ(key(stroke), set_key);
    }
    {
        // A remembered absence holds after the attribute is set: the element still
        // stitches with the default, and so its key says. A new element reads the attribute.
        auto doc = path("");
        const Stroke stroke(doc->get_element_by_id("p"));
        EXPECT_FALSE(stroke.get_param("repeats").has_value());
        // The attribute is set after the element has remembered its absence. A key that went back
        // to the document would name 3 repeats for stitches made with the default, and a later
        // element that really has 3 would be given them.
        doc->get_element_by_id("p").set("korvanell:repeats", "3");
        EXPECT_EQ(key(stroke), plain_key);
        EXPECT_EQ(key(Stroke(doc->get_element_by_id("p"))), set_key);
    }
    {
        // A remembered value holds after the attribute is removed.
        auto doc = path(R"( korvanell:repeats=" 3 ")");
        const Stroke stroke(doc->get_element_by_id("p"));
        EXPECT_EQ(stroke.get_param("repeats"), "3");
        doc->get_element_by_id("p").remove_attribute("korvanell:repeats");
        EXPECT_EQ(key(stroke), set_key);
        EXPECT_EQ(key(Stroke(doc->get_element_by_id("p"))), plain_key);
    }
}

// ---------------------------------------------------------------------------
// Cache records

std::vector<StitchGroup> sample_groups() {
    std::vector<StitchGroup> groups;
    LockStitch custom(LockPosition::End, "custom", 50, 2.5);
    custom.set_path("0.5 -0.5");
    StitchGroup a(ThreadColor("#ff0000", std::string("Red"), std::string("1"), std::nullopt, std::string("Cut 2"),
                              std::string("Cut 2")),
                  {}, 4.0, true, false, {LockStitch(LockPosition::Start, "star", 120, 1.0), custom}, true);
    a.add_stitch(Point(1.5, -2.25), {"fill_row_start", "travel"});
    a.add_stitch(Stitch(3, 4, StitchOptions().set_jump().set_min_stitch_length(0.3)));
    // Tag sets are stored once and numbered: a set met again after another is the same set.
    a.add_stitch(Point(5, 6), {"satin_column"});
    a.add_stitch(Point(6, 7), {"travel"});
    // Holds the same two tags as the first stitch, named in the other order.
    a.add_stitch(Point(7, 8), {"travel", "fill_row_start"});
    groups.push_back(a);
    groups.emplace_back(std::nullopt);
    return groups;
}

TEST(StitchGroupRecords, RoundTrip) {
    auto groups = sample_groups();
    auto back = deserialize_stitch_groups(serialize_stitch_groups(groups));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 2u);
    const StitchGroup& g = (*back)[0];
    EXPECT_EQ(g.color->name, "Red");
    EXPECT_EQ(g.color->description, "Cut 2");
    EXPECT_EQ(g.color->to_hex_str(), "#FF0000");
    EXPECT_EQ(g.min_jump_stitch_length, 4.0);
    EXPECT_TRUE(g.trim_after);
    EXPECT_TRUE(g.force_lock_stitches);
    EXPECT_EQ(g.lock_stitches.first->lock_stitch_definition->id, "star");
    // The lock stitch was made with 120 percent and the scale is kept as a factor, hence 1.2.
    EXPECT_DOUBLE_EQ(g.lock_stitches.first->scale.percent, 1.2);
    // A custom lock stitch has its path text stored with it, unlike "star", which is checked by
    // its id.
    EXPECT_EQ(g.lock_stitches.second->lock_stitch_definition->path, "0.5 -0.5");
    EXPECT_EQ(g.stitches, groups[0].stitches);
    // A missing colour must come back as missing and not as some default colour.
    EXPECT_FALSE((*back)[1].color.has_value());
}

// Runs of stitches with neither minimum length nor colour of their own, between stitches that
// have them, keep every command and tag set; so do the stitches of colour blocks.
TEST(StitchGroupRecords, EveryStitchComesBackWithItsCommandsAndTags) {
    // Held by a shared pointer because a stitch's own colour is passed that way to set_color().
    const auto red = std::make_shared<const ThreadColor>("#ff0000");
    const std::vector<StitchOptions> kinds = {
        StitchOptions(),
        StitchOptions().set_jump().set_tags({"travel"}),
        StitchOptions().set_trim(),
        StitchOptions().set_stop().set_tags({"fill_row_start", "travel"}),
        StitchOptions().set_color_change(),
        StitchOptions().set_jump().set_trim().set_stop().set_color_change().set_tags({"satin_column"}),
        StitchOptions().set_min_stitch_length(0.3).set_trim(),
        StitchOptions().set_color(red).set_stop().set_tags({"travel"}),
    };
    // Runs of several lengths: every kind in every place of a run, at a group's ends too.
    std::vector<Stitch> stitches;
    // Mixes the kinds without a short repeating pattern. For i = 3 the index is 9 + 1 = 10, modulo
    // 8 is 2, so the stitch trims, at x = -5.75 and y = 0.009. Every kind has turned up by i = 13.
    // Values such as 0.009 have no exact binary form, so the exact comparison below fails if
    // coordinates are rounded on the way.
    for (std::size_t i = 0; i < 64; ++i)
        stitches.emplace_back(i * 0.5 - 7.25, 1e-3 * static_cast<double>(i * i), kinds[(i * i + i / 3) % kinds.size()]);
    std::vector<StitchGroup> groups(3, StitchGroup(ThreadColor("#0000ff")));
    groups[0].stitches = stitches;
    groups[1].stitches.assign(stitches.begin() + 6, stitches.begin() + 7);  // a plain one alone
    // Reversed, so that the kinds which ended the first group now begin one, and each change of
    // kind is met in the other direction.
    groups[2].stitches.assign(stitches.rbegin(), stitches.rend());
    const auto back = deserialize_stitch_groups(serialize_stitch_groups(groups));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) EXPECT_EQ((*back)[g].stitches, groups[g].stitches) << g;

    // Colour blocks keep positions and commands only.
    std::vector<ColorBlock> blocks{ColorBlock(ThreadColor("#00ff00"), stitches), ColorBlock(std::nullopt),
                                   ColorBlock(std::nullopt, {stitches.begin() + 3, stitches.begin() + 9})};
    // The prefix stands for bytes the caller has already written. Appending must leave them alone,
    // and reading starts after their 5 characters.
    std::string record = "facts";
    append_color_blocks(record, blocks);
    ASSERT_EQ(record.substr(0, 5), "facts");
    const auto read = deserialize_color_blocks(std::string_view(record).substr(5));
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        EXPECT_EQ((*read)[b].color.has_value(), blocks[b].color.has_value()) << b;
        ASSERT_EQ((*read)[b].stitches.size(), blocks[b].stitches.size()) << b;
        for (std::size_t i = 0; i < blocks[b].stitches.size(); ++i) {
            const Stitch& want = blocks[b].stitches[i];
            const Stitch& got = (*read)[b].stitches[i];
            // Compared field by field and not with ==, because tags, minimum length and own colour
            // are not kept and would make whole stitches differ.
            EXPECT_TRUE(got.x == want.x && got.y == want.y && got.jump == want.jump && got.trim == want.trim &&
                        got.stop == want.stop && got.color_change == want.color_change)
                << b << " " << i;
        }
    }
}

// A tag set's bytes are made once per thread and kept: records made again, made after more
// sets than are kept, made on another thread, or appended after other bytes are the same bytes,
// and sets that differ only in tags beyond the first few ids come back apart.
TEST(StitchGroupRecords, TagSetsKeptAcrossRecordsAndThreads) {
    // The reference bytes are taken before this test adds its thousands of tag sets.
    const std::string first = serialize_stitch_groups(sample_groups());
    EXPECT_EQ(serialize_stitch_groups(sample_groups()), first);

    StitchGroup many(std::nullopt);
    // Each pass brings in two new sets that differ only by "travel", which makes 10000 in all.
    // Confusing neighbouring sets, or dropping tags with high ids, would show in the comparison of
    // stitches.
    for (int i = 0; i < 5000; ++i) {
        const std::string tag = "record tag " + std::to_string(i);
        many.add_stitch(Point(i, 0), {"travel", tag});
        many.add_stitch(Point(i, 1), {tag});
    }
    const std::vector<StitchGroup> groups{many};
    // The second round serializes the same sets again, after the first has already gone through
    // more than are kept.
    for (int round = 0; round < 2; ++round) {
        const auto back = deserialize_stitch_groups(serialize_stitch_groups(groups));
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(back->size(), 1u);
        EXPECT_EQ((*back)[0].stitches, many.stitches) << round;
    }

    std::string elsewhere;
    // The new thread starts without the tag sets kept by this one. Joining before the comparison
    // is needed, since the lambda writes to a local string.
    std::thread([&] { elsewhere = serialize_stitch_groups(sample_groups()); }).join();
    EXPECT_EQ(elsewhere, first);
    EXPECT_EQ(serialize_stitch_groups(sample_groups()), first);

    std::string appended = "head";
    append_stitch_groups(appended, sample_groups());
    EXPECT_EQ(appended, "head" + first);
}

TEST(StitchGroupRecords, DamagedRecordsAreMisses) {
    const std::string bytes = serialize_stitch_groups(sample_groups());
    // Every proper prefix is tried, starting with the empty one, and none may be read as a shorter
    // but valid record.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(deserialize_stitch_groups(std::string_view(bytes).substr(0, n)).has_value()) << n;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string flipped = bytes;
            // The shift gives an int, so the result is cast back to one char. The outcome is not
            // checked, because a changed bit in a coordinate, for example, can still leave a
            // readable record.
            flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
            (void)deserialize_stitch_groups(flipped);  // must neither crash nor over-allocate
        }
    }
    std::string other_version = bytes;
    // The byte at offset 4 must match exactly: a record that differs there by one is a miss, even
    // though the rest is intact.
    other_version[4] = static_cast<char>(other_version[4] + 1);
    EXPECT_FALSE(deserialize_stitch_groups(other_version).has_value());
}

}  // namespace
}  // namespace korvanell
