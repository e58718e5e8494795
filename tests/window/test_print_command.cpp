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
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/document.h"
#include "tests/lib/support.h"
#include "tests/window/desk.h"

extern char** environ;

namespace korvanell {
namespace {

namespace fs = std::filesystem;

using test::Person;
using test::read_file;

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

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
}

// The program run on the three-colour design with a home of its own and a script as the
// browser that records what it is given.
class PrintRun {
public:
    PrintRun() : dir_(fs::temp_directory_path() / ("korvanell_print_" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        record_ = dir_ / "url.txt";
        const fs::path script = dir_ / "rec.sh";
        std::ofstream(script) << "#!/bin/sh\necho \"$@\" > '" << record_.string() << ".part'\nmv '" << record_.string()
                              << ".part' '" << record_.string() << "'\necho browser noise\n";
        fs::permissions(script, fs::perms::owner_all);
        input_ = fs::path(KORVANELL_TEST_DATA) / "print" / "three_blocks.svg";

        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!entry.starts_with("HOME=") && !entry.starts_with("BROWSER=")) environment.push_back(entry);
        }
        environment.push_back("HOME=" + dir_.string());
        environment.push_back("BROWSER=" + script.string());
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = KORVANELL_BINARY, extension = "--extension=print", file = input_.string();
        char* argv[] = {program.data(), extension.data(), file.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir_ / "out.svg").c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir_ / "err.txt").c_str(), O_WRONLY | O_CREAT, 0600);
        spawned_ = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PrintRun() {
        if (spawned_ && !ended()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
        }
        fs::remove_all(dir_);
    }

    bool spawned() const { return spawned_; }
    // What the browser was given; empty when it was not started within two minutes.
    std::string url() {
        if (!wait_until([&] { return fs::exists(record_); }, std::chrono::seconds(120))) return "";
        std::string text = read_file(record_);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    bool ended() {
        if (!reaped_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
        return reaped_;
    }
    int exit_status() const { return reaped_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
    std::string document() const { return read_file(dir_ / "out.svg"); }
    std::string messages() const { return read_file(dir_ / "err.txt"); }
    std::string input() const { return read_file(input_); }

private:
    fs::path dir_, record_, input_;
    pid_t pid_ = 0;
    bool spawned_ = false, reaped_ = false;
    int status_ = 0;
};

// The drawing of a document: everything but its metadata, which reading it may complete.
std::string drawing(const std::string& svg) {
    auto doc = host::Document::parse(svg);
    for (host::Node child : doc->root().children()) {
        if (child.local_name() == "metadata") child.remove();
    }
    return doc->root().to_string();
}

TEST(PrintCommand, BrowserGetsTheAddressThePagePostsAndShutsDownAndTheDocumentComesBack) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test runs on a virtual display";
    PrintRun run;
    ASSERT_TRUE(run.spawned());
    const std::string url = run.url();
    ASSERT_TRUE(std::regex_match(url, std::regex(R"(http://127\.0\.0\.1:[0-9]+/)"))) << url << run.messages();

    Person person;
    if (person.connected() && person.wait_for("Korvanell Print")) {
        EXPECT_TRUE(person.steady_screenshot().save_png(test::screenshot_folder() / "korvanell-print-info.png"));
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
    ASSERT_TRUE(wait_until([&] { return run.ended(); }, std::chrono::seconds(60)));
    EXPECT_LT(std::chrono::steady_clock::now() - posted, std::chrono::milliseconds(2500))
        << "the info window closes soon after the shutdown";
    EXPECT_EQ(run.exit_status(), 0) << run.messages();
    const std::string document = run.document();
    EXPECT_NE(document.find("<korvanell:operator>\"Ann Smith\"</korvanell:operator>"), std::string::npos)
        << document.substr(0, 2000);
}

TEST(PrintCommand, ClosingTheInfoWindowStopsTheServerAndHandsTheDocumentBack) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test runs on a virtual display";
    PrintRun run;
    ASSERT_TRUE(run.spawned());
    const std::string url = run.url();
    ASSERT_FALSE(url.empty()) << run.messages();
    Person person;
    ASSERT_TRUE(person.connected());
    const Window window = person.wait_for("Korvanell Print");
    ASSERT_NE(window, 0u);
    // The page is open and keeps the server busy; the window's close box still ends it all.
    EXPECT_TRUE(curl({url + "ping"}).ends_with("\n200"));
    person.close(window);
    ASSERT_TRUE(wait_until([&] { return run.ended(); }, std::chrono::seconds(60)));
    EXPECT_EQ(run.exit_status(), 0) << run.messages();
    EXPECT_EQ(drawing(run.document()), drawing(run.input()));
    EXPECT_EQ(run.document().find("korvanell:operator"), std::string::npos);
}

}  // namespace
}  // namespace korvanell
