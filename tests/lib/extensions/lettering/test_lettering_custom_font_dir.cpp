/*
 * Follows the recorded custom font folder through three runs of the command under one private HOME
 * (folder absent, folder present, another folder absent), each run depending on what the previous
 * one left on disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "lib/extensions/lettering/lettering_custom_font_dir.h"
#include "lib/lettering/font_paths.h"
#include "lib/lettering/xz.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;

TEST(LetteringCustomFontDir, RecordsAnExistingFolderOnly) {
    test::TempDir home("custom-font-dir");
    ::setenv("HOME", home.path().c_str(), 1);
    // Asked for only after HOME is redirected, so that a path taken from HOME lies inside the
    // temporary folder.
    const std::string file = get_custom_font_cfg_file();
    const std::string fonts = (home.path() / "Schr\u00EFften").string();

    auto ran = run_command<LetteringCustomFontDir>(test::svg_document(""), {"--path=" + fonts});
    EXPECT_EQ(ran.messages, "Please specify the directory of your custom fonts.\n");
    EXPECT_FALSE(std::filesystem::exists(file));

    std::filesystem::create_directories(fonts);
    ran = run_command<LetteringCustomFontDir>(test::svg_document(""), {"--notebook=x", "-d", fonts});
    EXPECT_EQ(ran.messages, "");
    // Pins the exact bytes: four-space indent, no final newline, and the non-ASCII letter stored
    // as itself, not as an escape.
    EXPECT_EQ(read_file_bytes(file, 1 << 16), "{\n    \"custom_font_dir\": \"" + fonts + "\"\n}");
    EXPECT_EQ(get_custom_font_dir(), fonts);

    // A missing folder leaves the recorded one in place.
    ran = run_command<LetteringCustomFontDir>(test::svg_document(""), {"--path=" + fonts + "-gone"});
    EXPECT_EQ(ran.messages, "Please specify the directory of your custom fonts.\n");
    EXPECT_EQ(get_custom_font_dir(), fonts);
}

}  // namespace
}  // namespace korvanell
