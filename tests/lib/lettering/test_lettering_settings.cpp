/*
 * Checks how lettering settings pass between stored text, a group's attribute and JSON values, and
 * how the destination group is labelled and scaled. Stored text is laid over defaults by two
 * readers: the window reader, whose defaults follow the global settings, and the plain one, whose
 * defaults do not. Writing gives a fixed ASCII form that reads back equal. The one test that
 * changes global settings sets them back at its end.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/document.h"
#include "lib/lettering/lettering_settings.h"
#include "lib/utils/settings.h"
#include "tests/lib/lettering/font_fixtures.h"

namespace korvanell {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* WRITTEN =
    "{\"text\": \"Caf\\u00e9\\n\\u0628\\ud83d\\ude00\", \"text_align\": 1, \"back_and_forth\": true, "
    "\"font\": \"korvanell_small_font\", \"scale\": 150, \"trim_option\": 2, \"use_trim_symbols\": false, "
    "\"color_sort\": 0, \"letter_spacing\": 0.5, \"word_spacing\": 0, \"line_height\": -1.25, \"extra\": [1, \"x\"]}";

TEST(LetteringSettings, WrittenAsAsciiInTableOrderAndReadBackEqual) {
    test::FontHome home;  // the global settings of a private HOME: the defaults
    const json stored = json::parse(R"({"extra": [1, "x"], "scale": 150, "text": "Café\n\u0628😀",
        "font": "korvanell_small_font", "text_align": 1, "back_and_forth": true, "trim_option": 2,
        "letter_spacing": 0.5, "line_height": -1.25})");
    const json settings = read_lettering_settings(stored.dump());
    const std::string text = write_lettering_settings(settings);
    EXPECT_EQ(text, WRITTEN);
    // Read as unsigned char, because a signed char would make bytes from 0x80 up negative and let
    // them pass.
    for (unsigned char c : text) EXPECT_LT(c, 0x80);
    EXPECT_EQ(read_lettering_settings(text), settings);
    EXPECT_EQ(read_plain_lettering_settings(text)["text"], "Café\n\u0628😀");

    auto document = host::Document::create();
    host::Node group = document->root().add_child("svg:g");
    save_lettering_settings(group, settings);
    EXPECT_EQ(group.get("korvanell:lettering", ""), WRITTEN);
    EXPECT_EQ(read_lettering_settings(group), settings);
}

TEST(LetteringSettings, StoredFormsAndDefaults) {
    test::FontHome home;
    // Taken before the global settings change below, so they stand for the untouched defaults.
    const json window = lettering_window_defaults();
    const json plain = lettering_plain_defaults();
    EXPECT_EQ(write_lettering_settings(window),
              "{\"text\": \"\", \"text_align\": 0, \"back_and_forth\": false, \"font\": null, \"scale\": 100, "
              "\"trim_option\": 0, \"use_trim_symbols\": false, \"color_sort\": 0, \"letter_spacing\": 0, "
              "\"word_spacing\": 0, \"line_height\": 0}");
    EXPECT_FALSE(plain.contains("font"));

    // {"text": "Hi", "scale": 200}
    const std::string base64 = "eyJ0ZXh0IjogIkhpIiwgInNjYWxlIjogMjAwfQ==";
    // Only a JSON object counts as settings; a list, stray text, an empty string or no value
    // leaves the defaults. Base64 is decoded by the window reader alone.
    const struct {
        std::optional<std::string> stored;
        std::optional<std::string> window_text;  // nullopt: the defaults stay
        std::optional<std::string> plain_text;
    } cases[] = {
        {"{\"text\": \"Hi\", \"scale\": 200}", "Hi", "Hi"},
        {base64, "Hi", std::nullopt},
        {"not json at all", std::nullopt, std::nullopt},
        {"[1, 2]", std::nullopt, std::nullopt},
        {"WzEsIDJd", std::nullopt, std::nullopt},  // base64 of a list
        {"", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The view points into the cases array, which outlives both reads.
        const std::optional<std::string_view> stored =
            c.stored ? std::optional<std::string_view>(*c.stored) : std::nullopt;
        const json w = read_lettering_settings(stored);
        const json p = read_plain_lettering_settings(stored);
        const std::string where = c.stored.value_or("absent");
        if (c.window_text) {
            EXPECT_EQ(w["text"], *c.window_text) << where;
            EXPECT_EQ(w["scale"], 200) << where;
            EXPECT_EQ(w["trim_option"], 0) << where;  // the other keys keep their defaults
        } else {
            EXPECT_EQ(w, window) << where;
        }
        if (c.plain_text) {
            EXPECT_EQ(p["text"], *c.plain_text) << where;
        } else {
            EXPECT_EQ(p, plain) << where;
        }
    }

    // The window's defaults follow the user's last choices.
    global_settings().set("lettering_align_text", 2);
    global_settings().set("lettering_use_command_symbols", true);
    EXPECT_EQ(read_lettering_settings(std::nullopt)["text_align"], 2);
    EXPECT_EQ(read_lettering_settings(std::nullopt)["use_trim_symbols"], true);
    EXPECT_EQ(read_plain_lettering_settings(std::nullopt)["text_align"], 0);
    // Restores the values the defaults had at the start, so later tests do not inherit these
    // choices.
    global_settings().set("lettering_align_text", 0);
    global_settings().set("lettering_use_command_symbols", false);
}

TEST(LetteringSettings, DestinationGroupLabelAndTransform) {
    // The label drops a needless fraction (100%, but 37.5%), while the transform divides by 100
    // and keeps at least one decimal: 100 gives 1.0 and 37.5 gives 0.375.
    const struct {
        double scale;
        std::string label, transform;
    } cases[] = {
        {100, "Korvanell Small Font scale 100%", "scale(1.0)"},
        {150, "Korvanell Small Font scale 150%", "scale(1.5)"},
        {37.5, "Korvanell Small Font scale 37.5%", "scale(0.375)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(destination_group_label("Korvanell Small Font", c.scale), c.label);
        EXPECT_EQ(destination_group_transform(c.scale), c.transform);
    }
}

}  // namespace
}  // namespace korvanell
