/*
 * Exercises the stack of stitch layers that is stored as JSON in attributes of an SVG node. A
 * SewStack reads its layers from the node, lets them be edited in memory and writes them back only
 * on save(). When stitching, it runs the enabled layers in order and hands each one the last group
 * made before it. The tests cover the stored text byte for byte, malformed settings, this
 * chaining, and the running stitch layer's repeats, reversal, limits and random offsets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/sew_stack/running_stitch_layer.h"
#include "lib/sew_stack/sew_stack.h"
#include "lib/sew_stack/stitch_layers.h"
#include "lib/svg/units.h"
#include "lib/utils/settings.h"
#include "tests/lib/elements/test_support.h"

namespace korvanell {
namespace {

using json = nlohmann::ordered_json;

// Compared as exact text, so the order of the keys and the spelling of the numbers (2 against 0.0)
// count. A new or changed default of the layer has to be repeated here.
constexpr const char* DEFAULT_LAYER =
    R"({"name": "Running Stitch", "type_name": "Running Stitch", "stitch_length": 2, "tolerance": 0.2, )"
    R"("stitch_length_jitter_percent": 0, "repeats": 1, "repeat_stitches": true, "reverse_path": false, )"
    R"("random_seed": null, "random_stitch_offset": 0.0, "random_stitch_path_offset": 0.0, )"
    R"("layer_id": "RunningStitch"})";

// The attribute is in single quotes so that the JSON can keep its double quotes; the stack text
// itself must not contain a single quote.
std::string path_with_stack(const std::string& stack, const std::string& d = "M 0,0 L 40,0") {
    return "<path id='p' d='" + d + "' style='fill:none;stroke:#ff0000' korvanell:sew_stack='" + stack + "'/>";
}

// Reduces stitches to bare positions, so comparisons ignore whatever else a stitch carries.
std::vector<Point> points_of(const StitchGroup& group) { return {group.stitches.begin(), group.stitches.end()}; }

class SewStackTest : public ::testing::Test {
protected:
    void SetUp() override { test::private_home(); }
};

TEST_F(SewStackTest, SavesLayersThroughTheJsonWriter) {
    auto doc = test::make_document("<path id='p' d='M 0,0 L 10,0' style='stroke:red'/>");
    host::Node node = doc->get_element_by_id("p");
    {
        // Lives in its own block, so the next stack can only start from what was saved on the
        // node.
        SewStack stack(node);
        EXPECT_TRUE(stack.layers.empty());
        EXPECT_FALSE(stack.sew_stack_only);
        EXPECT_TRUE(stack.to_stitch_groups().empty());
        stack.save();
        EXPECT_EQ(node.get("korvanell:sew_stack"), R"({"layers": []})");
        EXPECT_EQ(node.get("korvanell:sew_stack_only"), "False");
    }
    SewStack stack(node);
    StitchLayer& layer = stack.append_layer(RunningStitchLayer::KIND);
    EXPECT_EQ(layer.layer_id(), "RunningStitch");
    EXPECT_EQ(layer.name(), "Running Stitch");
    EXPECT_TRUE(layer.enabled());
    stack.save();
    // A layer that was only appended is saved with all its defaults written out, not as a bare
    // layer_id.
    EXPECT_EQ(node.get("korvanell:sew_stack"), std::string(R"({"layers": [)") + DEFAULT_LAYER + "]}");

    // Other keys of the stored object, names outside ASCII and a disabled layer round-trip;
    // `enabled` is written after the defaults.
    node.set("korvanell:sew_stack", std::string(R"({"version": 3, "layers": [)") + DEFAULT_LAYER + "]}");
    SewStack again(node);
    again.layers[0]->set_name("Stich \xc3\xa4");
    again.layers[0]->enable(false);
    again.sew_stack_only = true;
    again.save();
    // A missing attribute becomes an empty string, which fails the checks below and does not
    // throw.
    const std::string saved = node.get("korvanell:sew_stack").value_or("");
    EXPECT_TRUE(saved.starts_with(R"({"version": 3, "layers": [{"name": "Stich \u00e4", )")) << saved;
    EXPECT_TRUE(saved.ends_with(R"("layer_id": "RunningStitch", "enabled": false}]})")) << saved;
    EXPECT_EQ(node.get("korvanell:sew_stack_only"), "True");
}

TEST_F(SewStackTest, BadStoredSettingsReadAsAnEmptyOrInertStack) {
    // If the stored value as a whole has the wrong shape there are no layers. Inside a proper list
    // every entry keeps its place, even the bare number 7, but an entry of no known kind yields no
    // stitches.
    const struct {
        const char* stored;
        std::size_t layers;
    } cases[] = {
        {"[1,2]", 0},
        {R"({"layers": 5})", 0},
        {"not json", 0},
        {R"({"layers": [{"layer_id": "Satin", "x": [1, 2]}, 7, {"name": "no kind"}]})", 3},
    };
    for (const auto& c : cases) {
        auto doc = test::make_document(path_with_stack(c.stored));
        host::Node node = doc->get_element_by_id("p");
        SewStack stack(node);
        ASSERT_EQ(stack.layers.size(), c.layers) << c.stored;
        EXPECT_TRUE(stack.to_stitch_groups().empty()) << c.stored;
        EXPECT_FALSE(stack.uses_previous_stitch());
    }
    // Layers of unknown kinds are saved back as they were read.
    auto doc = test::make_document(path_with_stack(R"({"layers": [{"layer_id": "Satin", "x": [1, 2]}, 7]})"));
    host::Node node = doc->get_element_by_id("p");
    SewStack stack(node);
    EXPECT_EQ(stack.layers[0]->layer_id(), "Satin");
    stack.append_layer(RunningStitchLayer::KIND);
    // The new layer was appended at index 2 and goes to the front, so the two unknown ones move
    // back by one and keep their order.
    stack.move_layer(2, 0);
    stack.save();
    EXPECT_EQ(node.get("korvanell:sew_stack"),
              std::string(R"({"layers": [)") + DEFAULT_LAYER + R"(, {"layer_id": "Satin", "x": [1, 2]}, 7]})");
    // With three layers, 3 is the first index out of range, both as a destination here and for the
    // deletion below.
    EXPECT_THROW(stack.move_layer(0, 3), std::out_of_range);
    EXPECT_THROW(stack.delete_layer(3), std::out_of_range);
    // Satin coming first afterwards also shows that the two rejected calls left the front of the
    // list as it was.
    stack.delete_layer(0);
    EXPECT_EQ(stack.layers[0]->layer_id(), "Satin");
}

TEST_F(SewStackTest, RegistryAndStackAnswers) {
    // Registering another layer kind changes this count. Ids must match in full: "Running" finds
    // nothing.
    ASSERT_EQ(stitch_layers::all().size(), 1u);
    EXPECT_EQ(stitch_layers::by_id("RunningStitch"), &RunningStitchLayer::KIND);
    EXPECT_EQ(stitch_layers::by_id("Running"), nullptr);

    auto doc = test::make_document(
        path_with_stack(R"({"layers": [{"layer_id": "RunningStitch", "uses_previous_stitch_group": true}]})") +
        "<path d='M 0,0 L 1,1'/>");
    SewStack stack(doc->get_element_by_id("p"));
    EXPECT_TRUE(stack.uses_previous_stitch());
    EXPECT_TRUE(stack.uses_next_element());
    EXPECT_FALSE(stack.first_stitch());
    EXPECT_EQ(stack.get_default_random_seed(), "p");
    EXPECT_NEAR(stack.shape().length(), 40, 1e-9);
    // The key data is the stored list of layers as it stands, without defaults filled in.
    EXPECT_EQ(stack.get_cache_key_data(std::nullopt, nullptr),
              json::parse(R"([{"layer_id": "RunningStitch", "uses_previous_stitch_group": true}])"));
    // The second path has no id, and the default seed is then an empty string.
    EXPECT_EQ(SewStack(doc->root().last_child()).get_default_random_seed(), "");
}

// A layer kind that records what the stack hands it.
class RecordingLayer final : public StitchLayer {
public:
    explicit RecordingLayer(int tag, bool on = true) : tag(tag) {
        // The configuration is loaded first, so the state passed to the constructor is the one
        // that holds.
        load_config(json::object());
        enable(on);
    }
    const StitchLayerKind* kind() const override { return nullptr; }
    std::vector<StitchGroup> to_stitch_groups(const StitchGroup* previous, const EmbroideryElement* next) override {
        // Each recorder's only stitch has its tag as x, so this value tells which layer produced
        // the group that was handed in. It is written anew on every run, and only when the layer
        // is run at all.
        received_previous = previous ? std::optional<double>(previous->stitches.front().x) : std::nullopt;
        received_next = next;
        StitchGroup group(std::nullopt);
        group.add_stitch(Point(tag, 0));
        return {group};
    }
    int tag;
    std::optional<double> received_previous;
    const EmbroideryElement* received_next = nullptr;
};

TEST_F(SewStackTest, ChainsLayersThroughTheirLastGroups) {
    auto doc = test::make_document(path_with_stack("{}") + "<path id='q' d='M 0,0 L 1,1'/>");
    // An empty object stores no layers, so the stack runs nothing but the recorders added below.
    SewStack stack(doc->get_element_by_id("p"));
    EmbroideryElement next(doc->get_element_by_id("q"));
    StitchGroup given(std::nullopt);
    given.add_stitch(Point(99, 0));

    // Plain pointers stay valid after the layers move into the stack, since moving a unique_ptr
    // does not move the object it owns.
    std::vector<RecordingLayer*> recorders;
    for (auto [tag, on] : {std::pair{1, false}, {2, true}, {3, true}, {4, true}}) {
        auto layer = std::make_unique<RecordingLayer>(tag, on);
        recorders.push_back(layer.get());
        stack.layers.push_back(std::move(layer));
    }
    const auto groups = stack.to_stitch_groups(&given, &next);
    // One group from each enabled layer; the disabled one adds none.
    ASSERT_EQ(groups.size(), 3u);
    // The first layer is disabled: the second gets the stack's previous group.
    EXPECT_FALSE(recorders[0]->received_previous);
    EXPECT_EQ(recorders[1]->received_previous, 99);
    EXPECT_EQ(recorders[2]->received_previous, 2);
    EXPECT_EQ(recorders[3]->received_previous, 3);
    // Only the last layer of the list sees the next element.
    EXPECT_EQ(recorders[2]->received_next, nullptr);
    EXPECT_EQ(recorders[3]->received_next, &next);

    // A disabled last layer still takes the next element from the one before it.
    recorders[3]->enable(false);
    stack.to_stitch_groups(&given, &next);
    EXPECT_EQ(recorders[2]->received_next, nullptr);
}

class RunningStitchLayerTest : public SewStackTest {
protected:
    // Builds a fresh document and stack for every call and keeps both as members. The groups are
    // returned by value, so results of earlier calls can still be compared after later ones. With
    // empty settings the layer runs on its defaults.
    std::vector<StitchGroup> stitch(const std::string& layer_settings, const std::string& d = "M 0,0 L 40,0") {
        doc_ = test::make_document(path_with_stack(R"({"layers": [{"layer_id": "RunningStitch")" +
                                                       (layer_settings.empty() ? "" : ", " + layer_settings) + "}]}",
                                                   d));
        stack_ = std::make_unique<SewStack>(doc_->get_element_by_id("p"));
        return stack_->to_stitch_groups();
    }
    std::unique_ptr<host::Document> doc_;
    std::unique_ptr<SewStack> stack_;
};

TEST_F(RunningStitchLayerTest, RepeatsAndReversal) {
    const auto once = stitch(R"("repeats": 1)");
    ASSERT_EQ(once.size(), 1u);
    const std::vector<Point> pass = points_of(once[0]);
    ASSERT_GT(pass.size(), 3u);
    // Even 2 mm stitches, shortened to divide the line evenly.
    EXPECT_LE(pass[1].x - pass[0].x, 2 * PIXELS_PER_MM + 1e-9);
    // At 96 px per inch 2 mm is about 7.56 px. 40 px then need 6 stitches of 6.67 px, about 1.76
    // mm, which lies between the two bounds.
    EXPECT_GT(pass[1].x - pass[0].x, 1.5 * PIXELS_PER_MM);
    ASSERT_TRUE(once[0].color);
    const std::string hex = once[0].color->to_hex_str();
    EXPECT_TRUE(hex == "#FF0000" || hex == "#ff0000") << hex;

    // Forward, back and forward again. Each pass contributes all its points, so the point where it
    // turns appears twice in a row.
    std::vector<Point> expected = pass;
    expected.insert(expected.end(), pass.rbegin(), pass.rend());
    expected.insert(expected.end(), pass.begin(), pass.end());
    EXPECT_EQ(points_of(stitch(R"("repeats": 3, "repeat_stitches": true)")[0]), expected);
    // Without exact repeats every pass is computed anew, in alternating directions.
    const auto fresh = points_of(stitch(R"("repeats": 3, "repeat_stitches": false)")[0]);
    EXPECT_EQ(fresh.size(), pass.size() * 3);
    // Three passes are an odd number, so the last one runs forward and ends where a single pass
    // does.
    EXPECT_EQ(fresh.back(), pass.back());
    // Exact repeats copy a first pass that is computed in any case, so a count of 0 still leaves
    // that pass. Without them no pass is computed, and the result is one group without stitches.
    EXPECT_EQ(points_of(stitch(R"("repeats": 0, "repeat_stitches": true)")[0]), pass);
    const auto none = stitch(R"("repeats": 0, "repeat_stitches": false)");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].stitches.empty());

    // Reversed: the second subpath first, each from its end.
    const auto reversed = stitch(R"("reverse_path": true)", "M 0,0 L 20,0 M 0,10 L 20,10");
    // Each subpath gives a group of its own.
    ASSERT_EQ(reversed.size(), 2u);
    EXPECT_EQ(reversed[0].stitches.front(), Point(20, 10));
    EXPECT_EQ(reversed[0].stitches.back(), Point(0, 10));
    EXPECT_EQ(reversed[1].stitches.front(), Point(20, 0));
}

TEST_F(RunningStitchLayerTest, CraftedCountsAndLengthsAreBounded) {
    // The count is far beyond any integer type, the length is almost zero and the tolerance is not
    // a number. The limits have to apply before the work starts: at 96 px per inch 0.1 mm is about
    // 0.378 px, so a pass has at most 105 + 2 stitches and 10000 passes 1070000.
    const auto groups = stitch(R"("repeats": 1e300, "stitch_length": 1e-9, "tolerance": "x")");
    ASSERT_EQ(groups.size(), 1u);
    // 10000 passes of stitches no shorter than 0.1 mm over 40 px.
    EXPECT_LE(groups[0].stitches.size(), 10000u * (static_cast<std::size_t>(40 / (0.1 * PIXELS_PER_MM)) + 2));
}

TEST_F(RunningStitchLayerTest, RandomOffsetsFollowTheSeed) {
    const auto plain = points_of(stitch("")[0]);
    const auto offset = points_of(stitch(R"("random_stitch_offset": 0.5, "random_seed": 7)")[0]);
    ASSERT_EQ(offset.size(), plain.size());
    bool moved = false;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // The limit holds for x and y separately, so a stitch can move up to 0.5 mm on both axes
        // at once.
        EXPECT_LE(std::abs(offset[i].x - plain[i].x), 0.5 * PIXELS_PER_MM + 1e-9);
        EXPECT_LE(std::abs(offset[i].y - plain[i].y), 0.5 * PIXELS_PER_MM + 1e-9);
        // Staying within the limits would also be true of no offset at all, so at least one stitch
        // has to differ.
        moved = moved || offset[i] != plain[i];
    }
    EXPECT_TRUE(moved);
    // The same seed must give exactly the same stitches on a new document, and a different seed
    // must change them.
    EXPECT_EQ(points_of(stitch(R"("random_stitch_offset": 0.5, "random_seed": 7)")[0]), offset);
    EXPECT_NE(points_of(stitch(R"("random_stitch_offset": 0.5, "random_seed": 8)")[0]), offset);
    // A null seed is the node's id.
    EXPECT_EQ(points_of(stitch(R"("random_stitch_offset": 0.5, "random_seed": "p")")[0]),
              points_of(stitch(R"("random_stitch_offset": 0.5)")[0]));

    // Across the path: the first stitch stays, the others move only across the line.
    const auto across = points_of(stitch(R"("random_stitch_path_offset": 0.5)")[0]);
    ASSERT_EQ(across.size(), plain.size());
    EXPECT_EQ(across[0], plain[0]);
    for (std::size_t i = 1; i < plain.size(); ++i) {
        EXPECT_NEAR(across[i].x, plain[i].x, 0.2 * PIXELS_PER_MM);
        // The line runs along y = 0, so y itself is the distance from the path.
        EXPECT_LE(std::abs(across[i].y), 0.5 * PIXELS_PER_MM + 1e-9);
    }
}

}  // namespace
}  // namespace korvanell
