// The `print` command as the editor runs it, on a virtual display: the browser (a recording
// script in $BROWSER) is handed the server's address, the page is served, what it posts goes
// into the document, and once the page shuts the server down the info window closes and the
// document comes back on standard output.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/window/desk.h"

extern char** environ;

namespace korvanell {
namespace {

namespace fs = std::filesystem;

using test::Person;

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// curl's answer: the body, then the status on a line of its own.
std::string curl(const std::vector<std::string>& arguments) {
    std::string command = "curl -s -m 10 -w '\\n%{http_code}'";
    for (const std::string& a : arguments) command += " '" + a + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string text;
    if (!pipe) return text;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) text.append(buffer.data(), n);
    return text;
}

TEST(PrintCommand, BrowserGetsTheAddressThePagePostsAndShutsDownAndTheDocumentComesBack) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test runs on a virtual display";
    const fs::path dir = fs::temp_directory_path() / ("korvanell_print_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path record = dir / "url.txt", script = dir / "rec.sh";
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" > '" << record.string() << ".part'\nmv '" << record.string()
                          << ".part' '" << record.string() << "'\necho browser noise\n";
    fs::permissions(script, fs::perms::owner_all);
    const fs::path design = fs::path(KORVANELL_TEST_DATA) / "print" / "three_blocks.svg";

    // The program with its own home, the script as the browser, its output into files.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!entry.starts_with("HOME=") && !entry.starts_with("BROWSER=")) environment.push_back(entry);
    }
    environment.push_back("HOME=" + dir.string());
    environment.push_back("BROWSER=" + script.string());
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = KORVANELL_BINARY, extension = "--extension=print", file = design.string();
    char* argv[] = {program.data(), extension.data(), file.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir / "out.svg").c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir / "err.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    const auto wait_until = [](auto done, std::chrono::seconds limit) {
        const auto give_up = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    };
    int status = -1;
    const auto ended = [&] { return status != -1 || (::waitpid(pid, &status, WNOHANG) == pid) || status != -1; };

    bool handed_over = wait_until([&] { return fs::exists(record); }, std::chrono::seconds(120));
    std::string url = handed_over ? read_file(record) : "";
    if (!url.empty() && url.back() == '\n') url.pop_back();
    EXPECT_TRUE(std::regex_match(url, std::regex(R"(http://127\.0\.0\.1:[0-9]+/)"))) << url;

    if (handed_over) {
        Person person;
        if (person.connected() && person.wait_for("Korvanell Print")) {
            const test::Shot shot = person.screenshot();
            EXPECT_TRUE(shot.save_png(test::screenshot_folder() / "korvanell-print-info.png"));
        }
        const std::string page = curl({url});
        EXPECT_NE(page.find("<html"), std::string::npos);
        EXPECT_TRUE(page.ends_with("\n200")) << page.substr(page.size() > 200 ? page.size() - 200 : 0);
        EXPECT_TRUE(curl({"-X", "POST", "-H", "Content-Type: application/json", "--data", R"({"value": "Ann Smith"})",
                          url + "settings/operator"})
                        .ends_with("\n200"));
        EXPECT_TRUE(curl({"-X", "POST", url + "shutdown"}).ends_with("\n200"));
        // The watcher acts within a second; the window sees the stop within 250 ms.
        const auto posted = std::chrono::steady_clock::now();
        EXPECT_TRUE(wait_until(ended, std::chrono::seconds(10)));
        const auto took = std::chrono::steady_clock::now() - posted;
        EXPECT_LT(took, std::chrono::milliseconds(2500)) << "the info window closes soon after the shutdown";
    }
    if (!ended()) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(WIFEXITED(status)) << read_file(dir / "err.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(dir / "err.txt");
    const std::string document = read_file(dir / "out.svg");
    EXPECT_NE(document.find("<korvanell:operator>\"Ann Smith\"</korvanell:operator>"), std::string::npos)
        << document.substr(0, 2000);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace korvanell
