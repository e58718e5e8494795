#pragma once

// Running a child program without a shell: both output pipes are drained while the input
// is written, so a child that fills one pipe never blocks the other.

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvanell {

struct ProcessResult {
    // The exit status; minus the signal number when a signal ended the child.
    int status = 0;
    std::string stdout_bytes;
    std::string stderr_bytes;
};

struct ProcessOptions {
    // Bytes for the child's standard input. Without them the child inherits ours.
    std::optional<std::string> input;
    // The child's whole environment ("NAME=value" entries); without it, ours.
    std::optional<std::vector<std::string>> environment;
    // The child's working folder; without it, ours.
    std::optional<std::string> working_directory;
    // The child's standard output and standard error go to the null device and nothing is
    // collected (a chatty child costs no memory here).
    bool discard_output = false;
    // How long the child may run. It runs in a process group of its own then, and when the
    // time is up the whole group is killed and run_process throws ProcessTimedOut.
    std::optional<std::chrono::milliseconds> timeout;
};

// The child ran longer than its timeout and was killed, with everything it had started.
class ProcessTimedOut : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs args[0] (a path; no search) with the arguments. Throws std::system_error when the
// program cannot be started, ProcessTimedOut when it outlives options.timeout.
ProcessResult run_process(const std::vector<std::string>& args, const ProcessOptions& options = {});

}  // namespace korvanell
