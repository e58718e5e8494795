// The update command run as Inkscape runs it.

#include <optional>

#include <gtest/gtest.h>

#include "host/document.h"
#include "lib/update.h"
#include "tests/e2e/sandbox.h"

namespace {

// Runs the update command in a sandbox on small SVG documents and checks what it prints. Each test
// builds its input with document(), and run() writes that to f.svg and passes the file's path
// after the options. The migrated SVG is expected on standard output and messages on standard
// error, so a test checks the exit status first and then parses the output. SetUp gives each test
// its own sandbox, which run() needs to exist already.
struct UpdateSvgRun : ::testing::Test {
    std::optional<korvanell_e2e::Sandbox> sandbox;
    void SetUp() override { sandbox.emplace("update"); }
    void TearDown() override { sandbox.reset(); }

    korvanell::ProcessResult run(const std::string& svg, std::vector<std::string> args) {
        args.push_back(sandbox->write("f.svg", svg));
        return sandbox->run(std::move(args));
    }

    static std::string document(const std::string& version, const std::string& body) {
        return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:korvanell='http://korvanell.org/namespace'>"
               "<metadata><korvanell:korvanell_svg_version>" +
               version + "</korvanell:korvanell_svg_version></metadata>" + body + "</svg>";
    }
};

TEST_F(UpdateSvgRun, OldParametersAreMigratedFromTheChosenVersion) {
    // The stamp says 1 but the option says 0, and the parameter under its embroider_ name is still
    // expected to be migrated.
    const auto result = run(document("1",
                                     "<path id='p' d='M 0,0 L 10,0 L 10,10 Z' style='fill:red' "
                                     "korvanell:fill_method='auto_fill' korvanell:auto_fill='false' "
                                     "embroider_max_stitch_length_mm=' 2.5 '/>"),
                            {"--extension=update_svg", "--update-from=0"});
    ASSERT_EQ(result.status, 0) << result.stderr_bytes;
    auto out = host::Document::parse(result.stdout_bytes);
    const host::Node path = out->get_element_by_id("p");
    // The blanks around ' 2.5 ' must be gone. The fallback "-" makes a missing attribute fail
    // visibly instead of passing for an empty one.
    EXPECT_EQ(path.get("korvanell:max_stitch_length_mm", "-"), "2.5");
    EXPECT_FALSE(path.has("embroider_max_stitch_length_mm"));
    EXPECT_EQ(path.get("korvanell:fill_method", "-"), "legacy_fill");
    EXPECT_FALSE(path.has("korvanell:auto_fill"));
    // The input has no fill_underlay, so this value can only come from the migration.
    EXPECT_EQ(path.get("korvanell:fill_underlay", "-"), "False");
    EXPECT_EQ(korvanell::stored_svg_version(out->root()), 4);
}

TEST_F(UpdateSvgRun, NewerDocumentIsReportedAndStampedCurrent) {
    // Version 5 is one above the current 4. The stamp must drop to 4 while fill_method keeps its
    // '0'.
    const auto result = run(document("5", "<path id='p' d='M 0,0 L 10,0' korvanell:fill_method='0'/>"),
                            {"--extension=update_svg", "--update-from=4"});
    ASSERT_EQ(result.status, 0) << result.stderr_bytes;
    EXPECT_NE(result.stderr_bytes.find("This document was created with a newer Version of Korvanell."),
              std::string::npos)
        << result.stderr_bytes;
    auto out = host::Document::parse(result.stdout_bytes);
    EXPECT_EQ(korvanell::stored_svg_version(out->root()), 4);
    EXPECT_EQ(out->get_element_by_id("p").get("korvanell:fill_method", "-"), "0");
}

TEST_F(UpdateSvgRun, OnlyTheSelectionAndItsContentAreMigrated) {
    // Both paths start with the same value '1', so only their place inside or outside g can
    // explain a different result.
    const auto result = run(document("4",
                                     "<g id='g'><path id='a' d='M 0,0 L 1,0' korvanell:fill_method='1'/></g>"
                                     "<path id='b' d='M 0,0 L 1,0' korvanell:fill_method='1'/>"),
                            {"--extension=update_svg", "--update-from=0", "--id=g"});
    ASSERT_EQ(result.status, 0) << result.stderr_bytes;
    auto out = host::Document::parse(result.stdout_bytes);
    EXPECT_EQ(out->get_element_by_id("a").get("korvanell:fill_method", "-"), "contour_fill");
    EXPECT_EQ(out->get_element_by_id("b").get("korvanell:fill_method", "-"), "1");
}

TEST_F(UpdateSvgRun, DeeplyNestedDocumentsAreMigratedAndWrittenBackWhole) {
    // Deep enough that code recursing once per level would risk exhausting the stack, in the
    // command or in the parse below.
    constexpr int kDepth = 100'000;
    std::string body;
    for (int i = 0; i < kDepth; ++i) body += "<g>";
    body += "<path id='p' d='M 0,0 L 10,0' style='stroke:red' embroider_max_stitch_length_mm='2.5'/>";
    for (int i = 0; i < kDepth; ++i) body += "</g>";
    const auto result = run(document("0", body), {"--extension=update_svg", "--update-from=0"});
    ASSERT_EQ(result.status, 0) << result.stderr_bytes.substr(0, 2000);
    auto out = host::Document::parse(result.stdout_bytes);
    const host::Node path = out->get_element_by_id("p");
    ASSERT_TRUE(path);
    // The 100,000 groups plus the svg root make 100,001 ancestors, so a single lost level shows.
    EXPECT_EQ(path.ancestors().size(), static_cast<size_t>(kDepth) + 1);
    EXPECT_EQ(path.get("korvanell:max_stitch_length_mm", "-"), "2.5");
    EXPECT_EQ(korvanell::stored_svg_version(out->root()), 4);
}

}  // namespace
