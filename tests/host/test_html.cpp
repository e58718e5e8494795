/*
 * Checks which character references are decoded and which stay as written: a numeric one may lack
 * its semicolon, a named one may not.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/html.h"

namespace host {
namespace {

TEST(Html, UnescapeDecodesCharacterReferences) {
    // Zero, a surrogate, a value past 0x10FFFF and an overflowing number each become U+FFFD.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"&amp;.DST", "&.DST"},
        {"&lt;&gt;&quot;", "<>\""},
        {"&eacute;t&eacute;", "\u00E9t\u00E9"},
        {"&#60;&#x3C;&#X3c;", "<<<"},
        {"&#60.svg", "<.svg"},     // numeric without ";"
        {"&amp.svg", "&amp.svg"},  // named needs its ";"
        {"&nosuch;", "&nosuch;"},
        {"&#0;&#xD800;&#x110000;&#99999999999999999999;", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"&#;&#x;&", "&#;&#x;&"},
        {"a & b", "a & b"},
        {"&#x1F600;", "\U0001F600"},
        {"", ""},
    };
    for (const auto& [text, plain] : cases) EXPECT_EQ(html_unescape(text), plain) << text;
}

}  // namespace
}  // namespace host
