/*
 * Checks that the capability tables, the text parsers and the parameters offered by fill and
 * stroke elements agree. A table row ties a stored text to an enumerator and says whether this
 * build can stitch it. Some expected lists are spelled out and compared in order, so moving a row
 * or switching its built flag shows up here as a failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "lib/elements/capabilities.h"
#include "lib/elements/fill_stitch.h"
#include "lib/elements/stroke.h"
#include "tests/lib/elements/test_support.h"

namespace korvanell {
namespace {

// Parsing happens at compile time too, so the fallbacks can be pinned where they are used.
static_assert(parse_fill_method("legacy_fill") == FillMethod::legacy_fill);
static_assert(parse_stroke_method("manual_stitch") == StrokeMethod::manual_stitch);

TEST(Capabilities, StoredTextsParseBackAndOthersFallBackToTheDefaultMethod) {
    // Walking the tables means that a new row is checked for its round trip without a change here.
    for (const auto& row : FILL_METHOD_CAPABILITIES) EXPECT_EQ(parse_fill_method(row.id), row.key) << row.id;
    for (const auto& row : STROKE_METHOD_CAPABILITIES) EXPECT_EQ(parse_stroke_method(row.id), row.key) << row.id;
    // Texts are compared exactly: anything else sews the default, as documents always have.
    for (const char* text : {"", "auto_fill", "Tatami_Fill", "legacy_fill ", "0"})
        EXPECT_EQ(parse_fill_method(text), FillMethod::tatami_fill) << text;
    for (const char* text : {"", "satin", "Zigzag_stitch", "1"})
        EXPECT_EQ(parse_stroke_method(text), StrokeMethod::running_stitch) << text;
}

TEST(Capabilities, WhatThisBuildStitches) {
    std::vector<std::string> fills, strokes, kinds;
    for (const auto& row : FILL_METHOD_CAPABILITIES)
        if (row.built) fills.emplace_back(row.id);
    for (const auto& row : STROKE_METHOD_CAPABILITIES)
        if (row.built) strokes.emplace_back(row.id);
    // Element kinds have no parser test here; this list is what pins their ids, their order and
    // their built flags.
    for (const auto& row : ELEMENT_KIND_CAPABILITIES)
        if (row.built) kinds.emplace_back(row.id);
    EXPECT_EQ(fills,
              (std::vector<std::string>{"tatami_fill", "circular_fill", "contour_fill", "cross_stitch", "guided_fill",
                                        "linear_gradient_fill", "meander_fill", "tartan_fill", "legacy_fill"}));
    EXPECT_EQ(strokes, (std::vector<std::string>{"running_stitch", "ripple_stitch", "zigzag_stitch", "manual_stitch"}));
    EXPECT_EQ(kinds, (std::vector<std::string>{"FillStitch", "Stroke", "SatinColumn", "Clone", "SewStack"}));
}

// Collects the option ids of every declaration called name, in declaration order, so several
// declarations of one name run together. Choices of another kind are skipped, while an option
// without an id adds an empty string and so upsets the comparison instead of going unnoticed.
std::vector<std::string> option_ids(const std::vector<ParamDeclaration>& params, const std::string& name) {
    std::vector<std::string> ids;
    for (const auto& declaration : params) {
        if (declaration.param->name != name) continue;
        for (const auto& choice : declaration.param->options)
            if (const auto* option = std::get_if<ParamOption>(&choice)) ids.push_back(option->id.value_or(""));
    }
    return ids;
}

TEST(Capabilities, TheTableListsTheMethodsTheDialogOffersInItsOrder) {
    test::private_home();
    std::vector<std::string> fills, strokes;
    // Rows count here whether built or not: the dialog's options must match the whole table,
    // including its order.
    for (const auto& row : FILL_METHOD_CAPABILITIES) fills.emplace_back(row.id);
    for (const auto& row : STROKE_METHOD_CAPABILITIES) strokes.emplace_back(row.id);
    EXPECT_EQ(option_ids(FillStitch::get_params(), "fill_method"), fills);
    EXPECT_EQ(option_ids(Stroke::get_params(), "stroke_method"), strokes);
    EXPECT_EQ(FillStitch::method_name(FillMethod::circular_fill), "Circular Fill");
    EXPECT_EQ(Stroke::method_name(StrokeMethod::ripple_stitch), "Ripple Stitch");
}

}  // namespace
}  // namespace korvanell
