/*
 * Tests the logic behind editing several sew stacks at once, from comparing their layers to
 * previewing unsaved edits. Stack settings are written as attribute text, Design turns them into a
 * document with one SewStack per path, and the functions under test get plain pointers to those
 * stacks. A StitchLayerEditorModel holds pending changes for one layer position across the stacks.
 * Those changes go either into the stacks through apply_editor_changes, where save() must follow
 * before the attributes show them, or into a snapshot that SewStackPreview renders while the
 * stacks stay as they were.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/json.h"
#include "lib/exceptions.h"
#include "lib/sew_stack/running_stitch_layer.h"
#include "lib/sew_stack/sew_stack.h"
#include "lib/sew_stack/sew_stack_editor_model.h"
#include "lib/sew_stack/stitch_layer_editor_model.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "tests/lib/elements/test_support.h"

namespace korvanell {
namespace {

using json = nlohmann::ordered_json;

// A running-stitch layer's stored settings.
std::string running(const std::string& more = "") {
    // The extra text must be bare JSON members without braces: "stitch_length": 3 gives
    // {"layer_id": "RunningStitch", "stitch_length": 3}. Without extra text the comma is left out
    // too, since a trailing comma would not parse.
    return R"({"layer_id": "RunningStitch")" + std::string(more.empty() ? "" : ", ") + more + "}";
}

// Builds both attributes of one stack. The values stand in single quotes because the JSON inside
// needs its double quotes, so a layer text must not contain a single quote. No layers give an
// empty "layers" list, not a missing attribute.
std::string stack_of(const std::vector<std::string>& layers, bool only = false) {
    std::string list;
    for (const auto& layer : layers) list += (list.empty() ? "" : ", ") + layer;
    return "korvanell:sew_stack='{\"layers\": [" + list + "]}' korvanell:sew_stack_only='" + (only ? "True" : "False") +
           "'";
}

// Shapes 40 px long, one per stack attribute text.
struct Design {
    explicit Design(const std::vector<std::string>& stacks) {
        std::string body = "<g id='layer'>";
        for (std::size_t i = 0; i < stacks.size(); ++i) {
            // Path i lies at y = 10 + 20 * i, so p0 is at 10 and p1 at 30 and the shapes never
            // overlap.
            const std::string y = std::to_string(10 + 20 * i);
            body += "<path id='p" + std::to_string(i) + "' d='M 0," + y + " L 40," + y +
                    "' style='fill:none;stroke:#ff0000' " + stacks[i] + "/>";
        }
        document = test::make_document(body + "</g>");
        // The elements are looked up by the ids written above, so this has to wait until the
        // document is parsed.
        for (std::size_t i = 0; i < stacks.size(); ++i)
            owned.push_back(std::make_unique<SewStack>(document->get_element_by_id("p" + std::to_string(i))));
        for (auto& stack : owned) stacks_.push_back(stack.get());
    }
    const std::vector<SewStack*>& stacks() const { return stacks_; }
    // Collects the layer at one position from each stack, which is what a layer editor works on.
    // Every stack needs a layer at that position.
    std::vector<StitchLayer*> layers_at(std::size_t i) const {
        std::vector<StitchLayer*> out;
        for (SewStack* stack : stacks_) out.push_back(stack->layers.at(i).get());
        return out;
    }

    // Members are destroyed in reverse order, so with the document declared first it outlives the
    // stacks made from its elements.
    std::unique_ptr<host::Document> document;
    std::vector<std::unique_ptr<SewStack>> owned;
    // Borrowed pointers into owned, in the order of the stack texts. They are valid only as long
    // as this Design lives.
    std::vector<SewStack*> stacks_;
};

// Adds up the stitches of all color blocks. A null plan counts as 0, so callers that use a count
// as a baseline must check the plan first.
std::size_t stitch_count(const std::shared_ptr<const StitchPlan>& plan) {
    std::size_t n = 0;
    if (plan)
        for (const ColorBlock& block : *plan) n += block.stitches.size();
    return n;
}

class SewStackEditorModelTest : public ::testing::Test {
protected:
    void SetUp() override { test::private_home(); }
};

TEST_F(SewStackEditorModelTest, StacksMustHoldTheSameKindsInTheSameOrder) {
    const std::string unknown = R"({"layer_id": "Satin"})";
    // Only the kinds and their order matter: a different stitch_length is still the same, and so
    // are two stacks without layers. A different number of layers, a swapped order or two
    // different ids such as Satin and Fill are not.
    const struct {
        std::vector<std::vector<std::string>> stacks;
        bool same;
    } cases[] = {
        {{{running(), running()}, {running(R"("stitch_length": 3)"), running()}}, true},
        {{{}, {}}, true},
        {{{unknown, running()}, {unknown, running()}}, true},
        {{{running()}, {running(), running()}}, false},
        {{{running()}, {}}, false},
        {{{unknown, running()}, {running(), unknown}}, false},
        {{{R"({"layer_id": "Satin"})"}, {R"({"layer_id": "Fill"})"}}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> attributes;
        for (const auto& layers : c.stacks) attributes.push_back(stack_of(layers));
        Design design(attributes);
        if (c.same) {
            EXPECT_NO_THROW(check_same_layer_kinds(design.stacks())) << attributes.front();
        } else {
            // Caught by hand because the message is compared as well. ADD_FAILURE does not end the
            // test, so the remaining cases still run.
            try {
                check_same_layer_kinds(design.stacks());
                ADD_FAILURE() << "no error for " << attributes.front() << " / " << attributes.back();
            } catch (const std::logic_error& error) {
                EXPECT_EQ(std::string(error.what()),
                          "SewStackPanel: internal error: sew stacks do not all have the same layer types");
            }
        }
    }
}

// A row index counts the rows as they are before the move. Taking the layer out shifts the rows
// below it up by one, so a downward drop lands at row - 1: from 0 onto row 2 gives 1. An upward
// drop keeps the row, so from 2 onto row 0 gives 0.
TEST_F(SewStackEditorModelTest, DroppingARowMovesTheLayerThere) {
    const struct {
        std::size_t from, row, count;
        std::size_t to;
        bool moves;
    } cases[] = {
        {0, 2, 3, 1, true},   // onto the third row: second place
        {0, 3, 3, 2, true},   // onto the empty row below: last place
        {2, 0, 3, 0, true},   // upwards: the row's own place
        {1, 2, 3, 1, false},  // onto the next row: stays
        {1, 1, 3, 1, false},  // onto itself
        {0, 1, 1, 0, false},  // a single layer onto the empty row
    };
    for (const auto& c : cases) {
        const std::size_t to = drop_index(c.from, c.row);
        EXPECT_EQ(to, c.to) << c.from << " -> row " << c.row;
        EXPECT_EQ(can_move(c.from, to, c.count), c.moves) << c.from << " -> row " << c.row;
    }
    // With three layers the valid places are 0 to 2, so 3 is refused both as source and as target.
    EXPECT_FALSE(can_move(3, 0, 3));
    EXPECT_FALSE(can_move(0, 3, 3));
}

TEST_F(SewStackEditorModelTest, VisibilityAndSewStackOnlyCombineTheStacks) {
    Design design({stack_of({running(R"("enabled": false)"), running(R"("enabled": false)")}, true),
                   stack_of({running(), running(R"("enabled": false)")}, false)});
    EXPECT_TRUE(layer_shown(design.stacks(), 0)) << "enabled in one stack shows the box checked";
    EXPECT_FALSE(layer_shown(design.stacks(), 1));
    // Both stacks have two layers, so index 2 is past the end and reads as not shown instead of
    // failing.
    EXPECT_FALSE(layer_shown(design.stacks(), 2));
    EXPECT_EQ(sew_stack_only_state(design.stacks()), TriState::undetermined);

    // The first stack was already set, so now both agree and the mixed state is gone.
    design.stacks()[1]->sew_stack_only = true;
    EXPECT_EQ(sew_stack_only_state(design.stacks()), TriState::checked);
    for (SewStack* stack : design.stacks()) stack->sew_stack_only = false;
    EXPECT_EQ(sew_stack_only_state(design.stacks()), TriState::unchecked);
}

TEST_F(SewStackEditorModelTest, OnlyChangedPropertiesReachEveryStack) {
    Design design({stack_of({running(R"("stitch_length": 2)")}), stack_of({running(R"("stitch_length": 3.5)")})});
    StitchLayerEditorModel editor(design.layers_at(0));
    editor.set_changes(json{{"repeats", 3}});

    // The editor list is indexed by layer position, so one editor here covers the first layer of
    // both stacks.
    apply_editor_changes(design.stacks(), {&editor});
    // The edits so far live only in the layer objects; saving writes them to the attributes that
    // are parsed below.
    for (SewStack* stack : design.stacks()) stack->save();

    const json first = json::parse(design.stacks()[0]->node.get("korvanell:sew_stack").value());
    const json second = json::parse(design.stacks()[1]->node.get("korvanell:sew_stack").value());
    EXPECT_EQ(first["layers"][0]["repeats"], 3);
    EXPECT_EQ(second["layers"][0]["repeats"], 3);
    EXPECT_EQ(first["layers"][0]["stitch_length"], 2);
    EXPECT_EQ(second["layers"][0]["stitch_length"], 3.5);
    EXPECT_EQ(design.stacks()[0]->node.get("korvanell:sew_stack_only"), "False");
}

TEST_F(SewStackEditorModelTest, SnapshotCarriesEditsWithoutTouchingTheStacks) {
    Design design({stack_of({running(R"("stitch_length": 2)"), running()})});
    StitchLayerEditorModel first(design.layers_at(0));
    first.set_changes(json{{"stitch_length", 5}});

    // A null editor marks a layer without pending edits, which still appears in the snapshot with
    // its stored settings.
    const SewStackPreviewSnapshot snapshot =
        take_preview_snapshot(design.stacks(), {&first, nullptr}, std::nullopt, true);
    EXPECT_TRUE(snapshot.single_layer);
    EXPECT_EQ(snapshot.layer, 0u) << "no selected row previews the first layer";
    ASSERT_EQ(snapshot.stacks.size(), 1u);
    EXPECT_EQ(snapshot.stacks[0]["layers"][0]["stitch_length"], 5);
    EXPECT_EQ(snapshot.stacks[0]["layers"].size(), 2u);
    // The live layer keeps 2 while the snapshot holds 5, so the edit was merged into a copy.
    EXPECT_EQ(design.stacks()[0]->layers[0]->config.data()["stitch_length"], 2);

    EXPECT_EQ(take_preview_snapshot(design.stacks(), {&first, nullptr}, 1, false).layer, 1u);
}

TEST_F(SewStackEditorModelTest, PreviewStitchesTheSnapshotOnItsOwnCopy) {
    // The second layer is disabled: the whole stacks leave it out, the single-layer preview of
    // its row sews it all the same.
    Design design({stack_of({running(R"("stitch_length": 4)"), running(R"("stitch_length": 1, "enabled": false)")}),
                   stack_of({running(R"("stitch_length": 4)"), running(R"("stitch_length": 1, "enabled": false)")})});
    // The preview gets the document as text, and the same text is compared at the end to detect
    // any write to the original.
    const std::string before = design.document->to_string();
    SewStackPreview preview(before, design.stacks(), 3.0, 0.1);

    const auto whole = preview.render(take_preview_snapshot(design.stacks(), {}, std::nullopt, false));
    const auto fine_layer = preview.render(take_preview_snapshot(design.stacks(), {}, 1, true));
    // Needed before comparing: a null whole plan would count as 0 stitches and make the
    // greater-than checks below pass without a real baseline.
    ASSERT_TRUE(whole);
    ASSERT_TRUE(fine_layer);
    EXPECT_GT(stitch_count(fine_layer), 2 * stitch_count(whole)) << "the 1 mm layer sews many more stitches";

    // An unsaved edit reaches the preview: the first layer at 1 mm sews as densely.
    StitchLayerEditorModel editor(design.layers_at(0));
    editor.set_changes(json{{"stitch_length", 1}});
    const auto edited = preview.render(take_preview_snapshot(design.stacks(), {&editor, nullptr}, std::nullopt, false));
    EXPECT_GT(stitch_count(edited), 2 * stitch_count(whole));

    EXPECT_EQ(design.document->to_string(), before) << "the preview never writes the edited document";

    // Stacks without layers stitch nothing.
    Design empty({stack_of({})});
    SewStackPreview nothing(empty.document->to_string(), empty.stacks(), 3.0, 0.1);
    // The result is a null plan, not a plan with no blocks, so users of render() must handle null.
    EXPECT_EQ(nothing.render(take_preview_snapshot(empty.stacks(), {}, std::nullopt, false)), nullptr);
}

TEST_F(SewStackEditorModelTest, RenderFailuresBecomeTheWarningTextAndStopsPassThrough) {
    std::vector<std::string> warnings;
    const auto warn = [&](std::string text) { warnings.push_back(std::move(text)); };
    const auto plan = std::make_shared<const StitchPlan>();

    // Comparing shared pointers compares addresses, so the plan must come back as the same object
    // and not as a copy.
    EXPECT_EQ(render_or_warn([&] { return plan; }, warn), plan);
    EXPECT_TRUE(warnings.empty());

    // A KorvanellException is meant for the user, so its text arrives unchanged and the result is
    // null.
    EXPECT_EQ(render_or_warn([]() -> std::shared_ptr<const StitchPlan> { throw KorvanellException("Layer (p1): no"); },
                             warn),
              nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Layer (p1): no");

    // Any other standard exception is reported in a longer text, so only the part naming the
    // failure is looked for.
    EXPECT_EQ(render_or_warn([]() -> std::shared_ptr<const StitchPlan> { throw std::out_of_range("index 7"); }, warn),
              nullptr);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[1].find("index 7"), std::string::npos) << "the error report names the failure:\n" << warnings[1];

    // ExitThread must reach the caller, because turning it into a warning would hide the request
    // to stop.
    EXPECT_THROW(render_or_warn([]() -> std::shared_ptr<const StitchPlan> { throw ExitThread{}; }, warn), ExitThread);
    EXPECT_EQ(warnings.size(), 2u) << "a stop request is no failure";
}

}  // namespace
}  // namespace korvanell
