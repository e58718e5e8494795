/*
 * Checks how a cancel unwinds a thread, how the version and licence texts are read, and how a
 * caught failure becomes a report. The stop tests register an atomic flag for the current thread
 * through ScopedStopFlag and expect check_stop_flag to throw ExitThread once that flag is set. The
 * file tests write small inputs to a temporary folder named after the process id and remove it at
 * the end. The report tests throw exceptions, nested ones included, and compare the text piece by
 * piece.
 */
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <type_traits>

#include <gtest/gtest.h>

#include "lib/exceptions.h"
#include "lib/version.h"

namespace fs = std::filesystem;
using namespace korvanell;

// A cancel must pass handlers that show errors to the user or log ordinary failures.
static_assert(!std::is_base_of_v<KorvanellException, ExitThread>);
static_assert(!std::is_base_of_v<std::exception, ExitThread>);
// An exit request must pass handlers for ordinary failures.
static_assert(!std::is_base_of_v<std::exception, SystemExit>);

TEST(StopFlag, MainThreadAndClearFlagsReturnAtOnce) {
    EXPECT_NO_THROW(check_stop_flag());
    std::atomic<bool> flag{false};
    std::thread worker([&] {
        ScopedStopFlag guard(flag);
        EXPECT_NO_THROW(check_stop_flag());
    });
    // The worker holds the flag by reference, so it has to end before the flag goes out of scope.
    worker.join();
}

TEST(StopFlag, SetFlagEndsOnlyItsOwnThread) {
    std::atomic<bool> flag{true};
    // A plain bool is enough: only the worker writes it, and join() orders that write before the
    // read below.
    bool worker_stopped = false;
    std::thread worker([&] {
        ScopedStopFlag guard(flag);
        // The catch has to sit inside the thread function, because an exception that leaves a
        // std::thread ends the whole program.
        try {
            check_stop_flag();
        } catch (const ExitThread&) {
            worker_stopped = true;
        }
    });
    worker.join();
    EXPECT_TRUE(worker_stopped);
    EXPECT_NO_THROW(check_stop_flag());  // the main thread registered nothing

    // The guard restores the thread's earlier state.
    {
        ScopedStopFlag guard(flag);
        EXPECT_THROW(check_stop_flag(), ExitThread);
    }
    EXPECT_NO_THROW(check_stop_flag());
}

TEST(StopFlag, CancelPassesHandlersThatShowOrLogErrors) {
    std::atomic<bool> flag{true};
    bool shown = false, logged = false, reached_top = false;
    std::thread worker([&] {
        ScopedStopFlag guard(flag);
        try {
            // The inner handlers stand for code that shows or logs errors. ExitThread derives from
            // neither type, so it passes both and reaches the outer catch.
            try {
                check_stop_flag();
            } catch (const KorvanellException&) {
                shown = true;
            } catch (const std::exception&) {
                logged = true;
            }
        } catch (const ExitThread&) {
            reached_top = true;
        }
    });
    worker.join();
    EXPECT_FALSE(shown);
    EXPECT_FALSE(logged);
    EXPECT_TRUE(reached_top);
}

TEST(OsVersion, PrettyNameWithoutKeyAndQuotes) {
    struct Case {
        std::string text, expected;
    };
    // NAME comes before PRETTY_NAME in the first text, so matching the wrong key would give
    // "Distro". A text without the key gives an empty string.
    const std::vector<Case> cases = {
        {"NAME=\"Distro\"\nPRETTY_NAME=\"Distro 1.0\"\nID=distro\n", "Distro 1.0"},
        {"DISTRIB_ID=X\nPRETTY_NAME=Plain\n", "Plain"},
        {"ID=x\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pretty_name_from_release_text(c.text), c.expected) << c.text;
}

TEST(Version, FirstLineWithItsLineEnd) {
    const fs::path dir = fs::temp_directory_path() / ("korvanell_version_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next line reads it.
    std::ofstream(dir / "VERSION") << "v3.1.0\nsecond line\n";
    EXPECT_EQ(korvanell_version_from(dir / "VERSION"), "Korvanell Version: v3.1.0\n");
    std::ofstream(dir / "VERSION", std::ios::trunc) << "v3.1.0";
    // The line end comes from the file and is not added: without one in VERSION the result has
    // none either.
    EXPECT_EQ(korvanell_version_from(dir / "VERSION"), "Korvanell Version: v3.1.0");
    EXPECT_EQ(korvanell_version_from(dir / "missing"), "Korvanell Version: unknown");
    fs::remove_all(dir);
}

TEST(License, TheFileAsItIsElseANoticeNamingTheLicence) {
    const fs::path dir = fs::temp_directory_path() / ("korvanell_license_" + std::to_string(::getpid()));
    fs::create_directories(dir / "folder");
    // Binary mode keeps "\r\n" as written, so the comparison proves that the bytes come back
    // unchanged.
    std::ofstream(dir / "LICENSE", std::ios::binary) << "line one\r\nline two";
    EXPECT_EQ(korvanell_license_from(dir / "LICENSE"), "line one\r\nline two");
    const std::string notice =
        "Korvanell is free software under the GNU General Public License, version 3.\n"
        "The file LICENSE with the full text of the licence is missing from this installation.\n";
    EXPECT_EQ(korvanell_license_from(dir / "missing"), notice);
    // A folder exists but holds no text, so a check for existence alone would not lead to the
    // notice.
    EXPECT_EQ(korvanell_license_from(dir / "folder"), notice);
    fs::remove_all(dir);
    // The program finds the licence it ships.
    EXPECT_EQ(get_korvanell_license().find("GNU GENERAL PUBLIC LICENSE"), 20u);
}

TEST(ErrorReport, HoldsTheHelpTextTheVersionAndTheFailure) {
    std::string report;
    try {
        try {
            throw std::out_of_range("inner reason");
        } catch (...) {
            // throw_with_nested stores the exception being handled, so it must run inside this
            // catch to keep "inner reason" as the cause.
            std::throw_with_nested(std::runtime_error("boom"));
        }
    } catch (...) {
        // The call takes no argument; the failure is reachable only as the current exception,
        // hence only inside the handler.
        report = format_uncaught_exception();
    }
    const std::string head =
        "Korvanell experienced an unexpected error. This means it is a bug in Korvanell.\n\n"
        "If you'd like to help please\n- copy the entire error message below\n- save your SVG file and\n"
        "- create a new issue at " +
        std::string(NEW_ISSUE_URL) + "\n\nInclude the error description and also (if possible) the svg file.\n\n";
    EXPECT_EQ(report.substr(0, head.size()), head);
    // The version is the one the program ships, not "unknown".
    std::ifstream version_file(fs::path(KORVANELL_SOURCE_DIR) / "resources" / "VERSION");
    std::string shipped;
    ASSERT_TRUE(std::getline(version_file, shipped));
    const std::string version = get_korvanell_version();
    // getline dropped the line end, so it is added back for the comparison.
    EXPECT_EQ(version, "Korvanell Version: " + shipped + "\n");
    const auto at = report.find(version + "\n");
    ASSERT_NE(at, std::string::npos);
    // The version text already ends in a line end, and one more makes the blank line after it. For
    // "Korvanell Version: v3.1.0\n", 26 characters, the failure begins at + 27.
    const std::string failure = report.substr(at + version.size() + 1);
    // The innermost cause comes first. The outer type has a library-made name, so only its message
    // is checked.
    EXPECT_EQ(failure.find("std::out_of_range: inner reason\n"), 0u) << failure;
    EXPECT_NE(failure.find("boom\n"), std::string::npos);
    EXPECT_EQ(failure.back(), '\n');
}

TEST(ErrorReport, DescribesFailuresOfAnyType) {
    EXPECT_EQ(describe_exception(std::make_exception_ptr(KorvanellException("abc"))),
              "korvanell::KorvanellException: abc\n");
    // A thrown int carries no message, so its type name is the whole description; a null pointer
    // gives no text at all.
    EXPECT_EQ(describe_exception(std::make_exception_ptr(42)), "int\n");
    EXPECT_EQ(describe_exception(nullptr), "");
}
