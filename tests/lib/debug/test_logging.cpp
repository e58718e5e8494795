/*
 * Checks how logging is set up from environment variables or a TOML configuration, and how the
 * debug facility writes log lines and an SVG drawing. The logging configuration and debug() are
 * shared by the whole process, so the fixture gives each of its tests a directory of its own and
 * resets the shared state around it. Several tests activate logging, write a line, apply an empty
 * configuration to close the file, and then read it back. Drawing has an order too: enable() comes
 * first, then the shapes, then save_svg().
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "lib/debug/debug.h"
#include "lib/debug/logging.h"
#include "tests/lib/support.h"

namespace fs = std::filesystem;
using namespace korvanell;

namespace {

class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart and the test name keeps tests of one process
        // apart.
        dir = fs::temp_directory_path() / ("korvanell_logging_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::unsetenv("KORVANELL_LOGLEVEL");
        ::unsetenv("DOCUMENT_PATH");
        debug().reset();
    }
    void TearDown() override {
        // The log file lies in dir, so it is closed before dir is removed.
        apply_logging_config({});
        debug().reset();
        ::unsetenv("KORVANELL_LOGLEVEL");
        ::unsetenv("DOCUMENT_PATH");
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(LoggingTest, InstalledLogNeedsBothVariablesAndARealLevel) {
    struct Case {
        const char* level;
        bool with_document;
        bool expect_log;
    };
    // A log needs a known level name, in either case, and a document. "verbose" is no level, and
    // nullptr leaves the variable unset.
    const std::vector<Case> cases = {
        {"info", true, true},   {"DEBUG", true, true},  {"verbose", true, false},
        {"info", false, false}, {nullptr, true, false},
    };
    for (const auto& c : cases) {
        const fs::path doc = dir / "a.svg";
        // Without this, the log left by the first two cases would still exist when a later case
        // expects none.
        fs::remove(dir / "a.korvanell.log");
        c.level ? ::setenv("KORVANELL_LOGLEVEL", c.level, 1) : ::unsetenv("KORVANELL_LOGLEVEL");
        c.with_document ? ::setenv("DOCUMENT_PATH", doc.c_str(), 1) : ::unsetenv("DOCUMENT_PATH");
        activate_for_frozen();
        get_logger("korvanell").info("hello");
        apply_logging_config({});  // closes the file
        EXPECT_EQ(fs::exists(dir / "a.korvanell.log"), c.expect_log) << (c.level ? c.level : "unset");
    }
}

TEST_F(LoggingTest, InstalledLogIsOverwrittenAndFormatted) {
    ::setenv("KORVANELL_LOGLEVEL", "info", 1);
    ::setenv("DOCUMENT_PATH", (dir / "a.svg").c_str(), 1);
    activate_for_frozen();
    get_logger("korvanell").info("first run");
    get_logger("korvanell").debug("not at this level");
    // The second activation has to start the same file afresh, which is why "first run" must be
    // gone from it.
    activate_for_frozen();
    get_logger("korvanell").info("second run");
    apply_logging_config({});
    const std::string log = test::read_file(dir / "a.korvanell.log");
    EXPECT_EQ(log.find("first run"), std::string::npos);
    EXPECT_EQ(log.find("not at this level"), std::string::npos);
    // "2026-01-31 12:00:00,123 [INFO]: test_logging.cpp.TestBody: second run"
    EXPECT_EQ(log.substr(19, 1), ",");
    // The date and time take 19 characters (10 + 1 + 8), which puts the comma checked above at
    // index 19. TestBody is the function that the TEST_F macro defines, so the line names its call
    // site.
    EXPECT_NE(log.find(" [INFO]: test_logging.cpp.TestBody: second run\n"), std::string::npos) << log;
}

TEST_F(LoggingTest, LogFileNameReplacesTheLastExtension) {
    EXPECT_EQ(frozen_log_file("/tmp/a.svg"), fs::path("/tmp/a.korvanell.log"));
    // Only the last extension goes: a.b.svg keeps "a.b", and a name without an extension simply
    // gains the suffix.
    EXPECT_EQ(frozen_log_file("/tmp/a.b.svg"), fs::path("/tmp/a.b.korvanell.log"));
    EXPECT_EQ(frozen_log_file("/tmp/a"), fs::path("/tmp/a.korvanell.log"));
}

TEST_F(LoggingTest, WithoutVariablesEverythingIsOff) {
    activate_for_frozen();
    // Critical is the level to ask about, because a logger that refuses it refuses the lower ones
    // too.
    EXPECT_FALSE(get_logger("korvanell").is_enabled_for(LogLevel::Critical));
    debug().enable();
    EXPECT_FALSE(debug().enabled());
}

TEST_F(LoggingTest, DevelopmentRunLogsBesideTheProgramAndLeavesDebugOff) {
    activate_for_development({}, dir);
    // The debug logger has no handler in this setup, so enable() leaves the facility off and logs
    // the reason, which is searched for below. Ordinary loggers still write.
    debug().enable();
    EXPECT_FALSE(debug().enabled());
    get_logger("korvanell").debug("dev line");
    apply_logging_config({});
    const std::string log = test::read_file(dir / "korvanell.log");
    EXPECT_NE(log.find("[DEBUG]"), std::string::npos);
    EXPECT_NE(log.find("dev line"), std::string::npos);
    EXPECT_NE(log.find("No handlers in logger, cannot enable logging and svg file creation"), std::string::npos);
}

TEST_F(LoggingTest, DevelopmentConfigurationFileCanSwitchTheDebugFacilityOn) {
    const fs::path config = dir / "logging.toml";
    // %(SCRIPTDIR)s becomes the directory passed to activate_for_development, giving
    // dir/logs/debug.log. The quotes around korvanell.debug make it a single key; a bare dot would
    // nest one TOML table in another.
    std::ofstream(config) << "[handlers.file]\nfilename = \"%(SCRIPTDIR)s/logs/debug.log\"\n"
                             "[loggers.\"korvanell.debug\"]\nlevel = \"INFO\"\nhandlers = [\"file\"]\n";
    std::ofstream(dir / "logs.svg") << "old";
    toml::table debug_config;
    debug_config.insert("LOGGING", toml::table{{"log_config_file", config.string()}});
    activate_for_development(debug_config, dir);
    // The test never creates this folder; activation has to, since the log file is to lie in it.
    EXPECT_TRUE(fs::is_directory(dir / "logs"));
    std::ofstream(dir / "logs" / "debug.svg") << "stale";
    debug().enable();
    ASSERT_TRUE(debug().enabled());
    // The drawing takes its path from the log file, with the extension swapped: debug.log gives
    // debug.svg.
    EXPECT_EQ(debug().svg_file(), dir / "logs" / "debug.svg");
    EXPECT_FALSE(fs::exists(dir / "logs" / "debug.svg"));  // an old debug SVG is removed

    debug().log("rows: %s", [] { return 12; });
    { auto scope = debug().time_this("tatami"); }
    // time() hands back the callable's result, so 7 must pass through, while the log gains an
    // entering and a leaving line.
    EXPECT_EQ(debug().time("route", [] { return 7; }), 7);
    debug().log_point({3, 4});
    debug().open_group("rows");
    debug().log_line({0, 0}, {1.5, 2}, "edge", "#ff0000");
    debug().close_group();
    debug().save_svg();
    const std::string svg = test::read_file(dir / "logs" / "debug.svg");
    // Coordinates are written with a decimal part: 3 becomes 3.0, and the line from {0, 0} to
    // {1.5, 2} becomes "M0.0,0.0 1.5,2.0".
    EXPECT_NE(svg.find(R"(<circle cx="3.0" cy="4.0" r="1")"), std::string::npos) << svg;
    EXPECT_NE(svg.find(R"(inkscape:label="Debug")"), std::string::npos);
    EXPECT_NE(
        svg.find(
            R"(<g inkscape:label="rows"><path style="stroke: #ff0000; stroke-width: 0.3; fill: none;" d="M0.0,0.0 1.5,2.0" inkscape:label="edge"/></g>)"),
        std::string::npos)
        << svg;
    const std::string log = test::read_file(dir / "logs" / "debug.log");
    EXPECT_NE(log.find("Logging enabled with svg file: "), std::string::npos);
    EXPECT_NE(log.find(": (+0:00:00."), std::string::npos) << log;  // time since the previous line
    EXPECT_NE(log.find("rows: 12\n"), std::string::npos);
    EXPECT_NE(log.find("begin tatami\n"), std::string::npos);
    EXPECT_NE(log.find("completed tatami, duration = "), std::string::npos);
    EXPECT_NE(log.find("entering route()\n"), std::string::npos);
    // This matches a prefix, so the call has to finish in under 0.1 seconds.
    EXPECT_NE(log.find("leaving route(), duration = 0.0"), std::string::npos);
}

TEST_F(LoggingTest, DevelopmentConfigurationErrors) {
    toml::table missing;
    missing.insert("LOGGING", toml::table{{"log_config_file", (dir / "nope.toml").string()}});
    try {
        activate_for_development(missing, dir);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), (dir / "nope.toml").string() + " file not found");
    }
    // One mistake in each text: an unknown placeholder, an unknown level, a handler that is not
    // defined, and an unknown warnings action.
    const std::vector<std::string> bad_configs = {
        "[handlers.file]\nfilename = \"%(NOPE)s/x.log\"\n",
        "[root]\nlevel = \"LOUD\"\n",
        "[root]\nhandlers = [\"missing\"]\n",
        "warnings_action = \"explode\"\n",
    };
    for (const auto& text : bad_configs) {
        std::ofstream(dir / "bad.toml", std::ios::trunc) << text;
        toml::table c;
        c.insert("LOGGING", toml::table{{"log_config_file", (dir / "bad.toml").string()}});
        EXPECT_THROW(activate_for_development(c, dir), std::runtime_error) << text;
    }
}

TEST_F(LoggingTest, DisableLoggingSwitchesEverythingOff) {
    toml::table c;
    c.insert("LOGGING", toml::table{{"disable_logging", true}});
    activate_for_development(c, dir);
    EXPECT_TRUE(logging_disabled());
    EXPECT_FALSE(get_logger("korvanell").is_enabled_for(LogLevel::Critical));
    // The reason is still found in the log file, although every level is off afterwards.
    EXPECT_NE(test::read_file(dir / "korvanell.log")
                  .find("Logging is disabled by configuration in ini file. disable_logging=True"),
              std::string::npos);
}

TEST(Debug, OffFacilityNeverEvaluatesItsArguments) {
    debug().reset();
    bool ran = false;
    // The value is passed as a callable so that the facility can skip the work of producing it;
    // ran shows whether it was called.
    debug().log("value %s", [&] {
        ran = true;
        return 1;
    });
    debug().log_line_strings([&] {
        ran = true;
        return std::vector<DebugLineString>{};
    });
    // A plain function call would evaluate this argument first and set ran; the macro has to test
    // the switch before touching it.
    KORVANELL_DEBUG(log_point, (ran = true, Point{1, 2}));
    EXPECT_FALSE(ran);
    // Timing is the exception: the callable runs even when the facility is off, because the caller
    // needs its result.
    EXPECT_EQ(debug().time("f", [] { return 5; }), 5);
}

TEST(Debug, TimePrefixAndMessageFormatting) {
    using std::chrono::microseconds;
    EXPECT_EQ(format_timedelta(microseconds(1'500'000)), "0:00:01.500000");
    // 3,723 seconds are 1 h 2 min 3 s, and a zero fraction is left out. Below, 90,000 seconds are
    // one day (86,400) plus one hour (3,600).
    EXPECT_EQ(format_timedelta(microseconds(3'723'000'000)), "1:02:03");
    EXPECT_EQ(format_timedelta(microseconds(90'000'000'000)), "1 day, 1:00:00");
    // Each argument carries a text and a number: %s takes the text, %d cuts 7.9 down to 7, and %f
    // prints six decimals.
    EXPECT_EQ(debug_format("%s rows, %d%% in %f s", {{"12", 12}, {"7", 7.9}, {"0.5", 0.5}}),
              "12 rows, 7% in 0.500000 s");
    // Without arguments the text is not treated as a format, so its lone percent sign survives.
    EXPECT_EQ(debug_format("100% as is", {}), "100% as is");
}

}  // namespace
