// Opening the browser: the program chosen, the environment it gets, and that nothing it
// prints reaches our standard output, which carries the document.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/extensions/utils/open_url.h"

namespace fs = std::filesystem;

namespace korvanell {
namespace {

// An empty variable counts the same as an unset one.
TEST(OpenUrl, BrowserVariableOrTheDesktopOpener) {
    EXPECT_EQ(browser_program("/opt/browser"), "/opt/browser");
    EXPECT_EQ(browser_program(""), "xdg-open");
    EXPECT_EQ(browser_program(nullptr), "xdg-open");
}

TEST(OpenUrl, InstalledProgramHandsTheBrowserTheOriginalLibraryPath) {
    const std::vector<std::string> with_original = {"HOME=/h", "LD_LIBRARY_PATH=/opt/k/lib",
                                                    "LD_LIBRARY_PATH_ORIG=/usr/local/lib"};
    const std::vector<std::string> without = {"HOME=/h", "LD_LIBRARY_PATH=/opt/k/lib"};
    // The saved value replaces the installed program's own library path and is added at the end,
    // while the saved entry itself stays.
    EXPECT_EQ(browser_environment(with_original, true),
              (std::vector<std::string>{"HOME=/h", "LD_LIBRARY_PATH_ORIG=/usr/local/lib",
                                        "LD_LIBRARY_PATH=/usr/local/lib"}));
    // With no saved value the variable is dropped altogether, so the browser does not load the
    // installed program's libraries.
    EXPECT_EQ(browser_environment(without, true), (std::vector<std::string>{"HOME=/h"}));
    // A development run leaves the environment alone.
    EXPECT_EQ(browser_environment(with_original, false), with_original);
}

TEST(OpenUrl, RunsTheBrowserWithTheUrlAloneAndKeepsItsOutputOffOurs) {
    // The process id keeps test runs at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("korvanell_open_url_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path script = dir / "browser.sh", record = dir / "record.txt", ours = dir / "stdout.txt";
    // The script writes under a temporary name, prints its noise and renames last, so the record's
    // appearance means both are done. The stream is a temporary and closes at the end of the
    // statement, before the script is run.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record.string()
                          << ".part'\necho NOISE\nmv '" << record.string() << ".part' '" << record.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);

    const char* previous = std::getenv("BROWSER");
    // Copied because setting the variable may invalidate the pointer.
    const std::string saved = previous ? previous : "";
    ::setenv("BROWSER", script.c_str(), 1);
    // Our standard output into a file while the browser runs.
    std::fflush(stdout);
    const int kept = ::dup(STDOUT_FILENO);
    const int file = ::open(ours.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDOUT_FILENO);
    // A URL with characters a shell would act on.
    const std::string url = "http://127.0.0.1:8080/?a=1&b=$(touch x);c";
    const bool started = open_url(url);
    // The record appears once the browser has written everything it writes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The browser runs as a separate process, so the test polls, for 30 seconds at most.
    while (!fs::exists(record) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::dup2(kept, STDOUT_FILENO);
    ::close(kept);
    ::close(file);
    // An unset variable is unset again, not left empty.
    if (previous) {
        ::setenv("BROWSER", saved.c_str(), 1);
    } else {
        ::unsetenv("BROWSER");
    }

    // Checked only now, because a fatal failure returns at once and would leave standard output
    // redirected.
    ASSERT_TRUE(started);
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    // One argument, with the shell characters unchanged.
    EXPECT_EQ(text.str(), "1\n" + url + "\n");
    std::ifstream out(ours);
    std::stringstream written;
    written << out.rdbuf();
    EXPECT_EQ(written.str(), "");
    fs::remove_all(dir);
}

TEST(OpenUrl, AMissingBrowserIsReported) {
    ::setenv("BROWSER", "/nonexistent/korvanell-browser", 1);
    EXPECT_FALSE(open_url("http://127.0.0.1:1/"));
    ::unsetenv("BROWSER");
}

}  // namespace
}  // namespace korvanell
