/*
 * Tests the model behind a settings editor that serves several layers of one kind together. The
 * model merges the layers' settings when it is built: values they share go to config, differing
 * ones become hints and initial values. Changes are set on the model and reach a layer only
 * through update_layer. The remaining tests cover the help text and the property tree that decides
 * which settings can be edited.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/sew_stack/properties.h"
#include "lib/sew_stack/running_stitch_layer.h"
#include "lib/sew_stack/stitch_layer.h"
#include "lib/sew_stack/stitch_layer_editor_model.h"

namespace korvanell {
namespace {

using json = nlohmann::ordered_json;

// Settings left out here take the defaults of the kind. The layers are held by pointer, so their
// addresses stay the same when the vector is returned.
std::vector<std::unique_ptr<RunningStitchLayer>> layers_with(const std::vector<json>& settings) {
    std::vector<std::unique_ptr<RunningStitchLayer>> out;
    for (const json& s : settings) out.push_back(std::make_unique<RunningStitchLayer>(s));
    return out;
}

// The result borrows the layers, so the vector passed in must outlive it.
std::vector<StitchLayer*> pointers(const std::vector<std::unique_ptr<RunningStitchLayer>>& layers) {
    std::vector<StitchLayer*> out;
    for (const auto& l : layers) out.push_back(l.get());
    return out;
}

TEST(StitchLayerEditorModel, MergesCommonValuesAndHintsTheOthers) {
    auto layers = layers_with({{{"stitch_length", 2}, {"repeats", 1}, {"random_seed", 5}},
                               {{"stitch_length", 3}, {"repeats", 2}},
                               {{"stitch_length", 2.0}, {"repeats", 2}, {"repeat_stitches", true}}});
    StitchLayerEditorModel model(pointers(layers));
    // Equal values (2 and 2.0 compare as numbers) stay in the merged settings.
    EXPECT_EQ(model.config.at("tolerance"), 0.2);
    EXPECT_EQ(model.config.at("repeat_stitches"), true);
    EXPECT_FALSE(model.config.contains("stitch_length"));
    EXPECT_FALSE(model.config.contains("repeats"));
    // Hints list the most frequent value first: repeats are 1, 2, 2, which gives "[ 2, 1 ]" and an
    // initial value of 2. A setting that is null in a layer shows as None, as with random_seed,
    // set in one layer of three.
    EXPECT_EQ(model.hints.at("stitch_length"), "[ 2, 3 ]");
    EXPECT_EQ(model.hints.at("repeats"), "[ 2, 1 ]");
    EXPECT_EQ(model.initial_values.at("repeats"), 2);
    EXPECT_EQ(model.hints.at("random_seed"), "[ None, 5 ]");
    EXPECT_EQ(model.hints.size(), 3u);
    EXPECT_EQ(model.defaults, RunningStitchLayer::defaults());
    // A null pointer tells that the layers disagree, while the default stays available.
    EXPECT_EQ(model.common_value("repeats"), nullptr);
    EXPECT_EQ(*model.default_value("repeats"), 1);

    EXPECT_TRUE(StitchLayerEditorModel({}).config.empty());
    InertLayer other(json{{"layer_id", "Satin"}}, nullptr);
    std::vector<StitchLayer*> mixed{layers[0].get(), &other};
    // The inner handler checks the message and throws again, since EXPECT_THROW checks only the
    // type.
    EXPECT_THROW(
        {
            try {
                StitchLayerEditorModel bad(mixed);
            } catch (const std::logic_error& e) {
                EXPECT_STREQ(e.what(), "StitchLayerEditor: internal error: all layers must be of the same type!");
                throw;
            }
        },
        std::logic_error);
}

// The layers differ in stitch_length, so the model has no single value for it. Updating must leave
// 2 and 3 in place and write just the changed tolerance.
TEST(StitchLayerEditorModel, UpdateLayerCopiesOnlyTheChangedValues) {
    auto layers = layers_with({{{"stitch_length", 2}}, {{"stitch_length", 3}}});
    StitchLayerEditorModel model(pointers(layers));
    model.set_changes(json{{"tolerance", 0.5}});
    for (const auto& layer : layers) model.update_layer(*layer);
    EXPECT_EQ(layers[0]->config.get("stitch_length"), 2);
    EXPECT_EQ(layers[1]->config.get("stitch_length"), 3);
    EXPECT_EQ(layers[0]->config.get("tolerance"), 0.5);
    EXPECT_EQ(layers[1]->config.get("tolerance"), 0.5);
}

TEST(StitchLayerEditorModel, HelpPage) {
    // Line breaks become <br/>, the blank line disappears and inline markup is kept.
    EXPECT_EQ(format_help("Offset", "one\n\ntwo\nthree <b>x</b>"), "<h2>Offset</h2>one<br/>two<br/>three <b>x</b>");
    EXPECT_EQ(format_help("A", ""), "<h2>A</h2>");
}

TEST(StitchLayerProperties, RunningStitchTreeCoversTheEditableSettings) {
    const Properties tree = running_stitch_properties();
    std::vector<std::string> names;
    for (const Property* p : tree.all_properties()) names.push_back(p->name);
    // The order counts, as the tree is flattened in the order of its declaration.
    EXPECT_EQ(names, (std::vector<std::string>{"stitch_length", "tolerance", "repeats", "repeat_stitches",
                                               "reverse_path", "random_seed", "random_stitch_offset",
                                               "random_stitch_path_offset", "stitch_length_jitter_percent"}));
    // Every property edits a default setting of the kind.
    const json defaults = RunningStitchLayer::defaults();
    for (const auto& name : names) EXPECT_TRUE(defaults.contains(name)) << name;

    std::vector<std::pair<std::string, int>> categories;
    // A null second callback skips the properties. A category is visited before those nested in
    // it, so Repeats and Path at depth 1 follow Running Stitch at depth 0.
    tree.walk([&](const Category& c, int depth) { categories.emplace_back(c.name, depth); }, nullptr);
    EXPECT_EQ(categories, (std::vector<std::pair<std::string, int>>{{"Running Stitch", 0},
                                                                    {"Repeats", 1},
                                                                    {"Path", 1},
                                                                    {"Randomization", 0}}));
    // A kind without a property tree yields an empty one instead of an error.
    EXPECT_TRUE(properties_for("Satin").children.empty());
}

}  // namespace
}  // namespace korvanell
