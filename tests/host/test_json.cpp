/*
 * Checks that JSON text is written in a fixed form and reads back with its values intact. Values
 * are built or parsed as ordered_json, so object keys keep their insertion order and whole texts
 * can be compared. The cases cover escapes, floats that standard JSON has no token for,
 * indentation, and input that has to end in a ValueError.
 */
#include "host/json.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "host/errors.h"

namespace {

using nlohmann::ordered_json;

TEST(JsonDumps, DefaultFormOfTheRuntime) {
    EXPECT_EQ(host::json_dumps(ordered_json{{"a", {0, 153, 229}}}), R"({"a": [0, 153, 229]})");

    ordered_json obj = ordered_json::object();
    obj["zeta"] = 1;
    // A float with a whole value keeps its ".0", so reading the text back gives a float again.
    obj["alpha"] = 1.0;
    obj["mid"] = nullptr;
    obj["flag"] = false;
    obj["list"] = ordered_json::array();
    obj["map"] = ordered_json::object();
    obj["neg"] = -7;
    obj["big"] = 18446744073709551615ull;
    obj["tiny"] = 1e-05;
    EXPECT_EQ(host::json_dumps(obj), R"({"zeta": 1, "alpha": 1.0, "mid": null, "flag": false, "list": [], "map": {}, )"
                                     R"("neg": -7, "big": 18446744073709551615, "tiny": 1e-05})");
}

TEST(JsonDumps, StringEscapes) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", R"("plain")"},
        {"q\"b\\s/", R"("q\"b\\s/")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {"\x01\x1f\x7f", R"("\u0001\u001f\u007f")"},
        {"caf\xc3\xa9", R"("caf\u00e9")"},
        {"\xe2\x82\xac", R"("\u20ac")"},
        {"\xf0\x9f\x98\x80", R"("\ud83d\ude00")"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::json_dumps(ordered_json(c.in)), c.out) << c.in;
    // Keys are escaped the same way.
    EXPECT_EQ(host::json_dumps(ordered_json{{"\xc3\xa9", 1}}), R"({"\u00e9": 1})");
}

TEST(JsonDumps, SpecialFloats) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(host::json_dumps(ordered_json{inf, -inf, std::numeric_limits<double>::quiet_NaN(), 100.0}),
              "[Infinity, -Infinity, NaN, 100.0]");
}

TEST(JsonDumps, IndentedAndUtf8Forms) {
    ordered_json v{{"name", "\xc3\xa9t\xc3\xa9"}, {"list", {1, 2.5}}, {"empty", ordered_json::array()}};
    host::JsonDumpOptions options;
    options.indent = 4;
    options.ensure_ascii = false;
    EXPECT_EQ(host::json_dumps(v, options),
              "{\n    \"name\": \"\xc3\xa9t\xc3\xa9\",\n    \"list\": [\n        1,\n        2.5\n    ],\n"
              "    \"empty\": []\n}");
}

TEST(JsonDumps, RejectsBrokenUtf8AndDeepNesting) {
    // A cut-off sequence, a byte UTF-8 does not use, an encoded surrogate and an overlong slash.
    for (const char* bad : {"\xc3", "\xff", "\xed\xa0\x80", "\xc0\xaf"}) {
        EXPECT_THROW(host::json_dumps(ordered_json(std::string(bad))), host::ValueError);
    }
    ordered_json deep = 1;
    for (int i = 0; i < 5000; ++i) {
        ordered_json outer = ordered_json::array();
        // Moving the inner value keeps the build cheap; a copy would duplicate the whole nest at
        // each of the 5000 steps.
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    EXPECT_THROW(host::json_dumps(deep), host::ValueError);
}

TEST(JsonLoads, ReadsBackTheSpecialFloatsItWrites) {
    const ordered_json v = host::json_loads(R"({"a": [NaN, Infinity, -Infinity], "s": "NaN Infinity", "n": -1})");
    EXPECT_TRUE(std::isnan(v["a"][0].get<double>()));
    EXPECT_EQ(v["a"][1].get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(v["a"][2].get<double>(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(v["s"], "NaN Infinity");  // inside strings nothing changes
    EXPECT_EQ(v["n"], -1);
    EXPECT_EQ(host::json_dumps(v), R"({"a": [NaN, Infinity, -Infinity], "s": "NaN Infinity", "n": -1})");
    EXPECT_THROW(host::json_loads("[NaNa]"), host::ValueError);
    // The escaped quote does not end the string, so NaN is still inside it and the string is left
    // open.
    EXPECT_THROW(host::json_loads(R"(["\"NaN])"), host::ValueError);
}

TEST(JsonLoads, KeepsOrderAndTypesAndRoundTrips) {
    const std::string text = R"({"b": 1, "a": 1.0, "c": [true, null, "x\u00e9"]})";
    const ordered_json v = host::json_loads(text);
    EXPECT_TRUE(v["b"].is_number_integer());
    EXPECT_TRUE(v["a"].is_number_float());
    EXPECT_EQ(host::json_dumps(v), text);
    for (const char* bad : {"", "{", "{\"a\": }", "[1,]", "nul"}) {
        EXPECT_THROW(host::json_loads(bad), host::ValueError) << bad;
    }
}

}  // namespace
