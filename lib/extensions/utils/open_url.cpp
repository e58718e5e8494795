/*
 * Starts the user's browser on an address and returns without waiting for it. open_url() copies
 * the process environment, lets browser_environment() adapt it for an installed program, spawns
 * what browser_program() names and leaves the wait to a detached thread.
 */
#include "lib/extensions/utils/open_url.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "lib/utils/paths.h"

extern char** environ;

namespace korvanell {

std::string browser_program(const char* browser_variable) {
    if (browser_variable && *browser_variable) return browser_variable;
    return "xdg-open";
}

// The original value is looked up first and added last, so the order of the entries does not
// matter. Without an original, an installed program passes on no LD_LIBRARY_PATH.
std::vector<std::string> browser_environment(const std::vector<std::string>& environment, bool installed) {
    if (!installed) return environment;
    constexpr std::string_view PATH = "LD_LIBRARY_PATH=", ORIGINAL = "LD_LIBRARY_PATH_ORIG=";
    std::vector<std::string> result;
    const std::string* original = nullptr;
    for (const std::string& entry : environment) {
        if (entry.starts_with(ORIGINAL)) original = &entry;
    }
    for (const std::string& entry : environment) {
        if (!entry.starts_with(PATH)) result.push_back(entry);
    }
    if (original) result.push_back(std::string(PATH) + original->substr(ORIGINAL.size()));
    return result;
}

bool open_url(const std::string& url) {
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) environment.emplace_back(*entry);
    environment = browser_environment(environment, !program_location().development);
    std::vector<char*> envp;
    // These pointers lead into the strings of `environment`, which must stay unchanged until the
    // spawn.
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = browser_program(std::getenv("BROWSER"));
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Keeps the browser's output from mixing with this command's own standard output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The error number is the return value, not errno. Success means that the program was started,
    // not that a page opened.
    const int failed = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return false;
    // The browser may live longer than the command: it is reaped in the background.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait while the child still runs, so that case alone is
        // repeated.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
}

}  // namespace korvanell
