#pragma once

// Error types shared by every command, the per-thread stop flag that cancels worker
// computations, and the error-report text shown for unexpected failures.

#include <atomic>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lib/utils/exception_text.h"
#include "lib/utils/system_exit.h"

namespace korvanell {

// A failure whose text is meant for the user: the top level writes the text unchanged,
// without an error report, and the process ends with status 0.
class KorvanellException : public std::runtime_error {
public:
    explicit KorvanellException(const std::string& text) : std::runtime_error(text) {}
};

// A user's mistake that the command cannot go past, such as a program copied away from the
// installation folder that holds its files: shown as a KorvanellException's text is (windows
// that catch those show it too), but the process then ends with status 1 and writes nothing.
class UserError : public KorvanellException {
public:
    using KorvanellException::KorvanellException;
};

// The named file or folder of the installation folder (get_bundled_dir), when it is there; a
// UserError naming the installation folder when it is not.
std::filesystem::path required_bundled_item(std::string_view name);

// Thrown by check_stop_flag() to end a cancelled worker computation. Workers catch it at
// their top; it carries no text of its own. A cancel is no failure: it derives neither from
// KorvanellException nor from std::exception, so that handlers that show errors to the user
// or log ordinary failures let it pass to the worker's top.
struct ExitThread {};

// The stop flag of the calling thread. A worker registers a flag that another thread sets;
// every other thread (the main thread among them) has none, which counts as never set.
// Registration is per thread and ends with the guard.
class ScopedStopFlag {
public:
    explicit ScopedStopFlag(const std::atomic<bool>& flag);
    ~ScopedStopFlag();
    ScopedStopFlag(const ScopedStopFlag&) = delete;
    ScopedStopFlag& operator=(const ScopedStopFlag&) = delete;

private:
    const std::atomic<bool>* previous_;
};

// Registers (or, with nullptr, clears) the calling thread's stop flag without a guard.
void set_thread_stop_flag(const std::atomic<bool>* flag);
// The calling thread's stop flag, or nullptr: a helper thread that works for this one
// registers it too, so that a cancel reaches the helper.
const std::atomic<bool>* thread_stop_flag();

// Throws ExitThread when the calling thread's stop flag is set; otherwise returns at once.
// Loops of long computations call it on any thread.
void check_stop_flag();

// Whether `failure` is the work asking for more memory than the process can have: a failed
// allocation, or a container asked to hold more than it can. That is no fault of the program
// but a design (or a setting) too large for the computer; the user gets out_of_memory_text()
// instead of the error report.
bool is_out_of_memory(std::exception_ptr failure);
std::string out_of_memory_text();

// The address printed in the error report where users file new issue reports.
inline constexpr std::string_view NEW_ISSUE_URL = "https://github.com/korvanell/korvanell/issues/new";

// The error-report text for the failure being handled (call it inside a catch block), or
// for the given failure.
std::string format_uncaught_exception();
std::string format_uncaught_exception(std::exception_ptr failure);

// The operating-system line of the error report.
std::string get_os_version();

// Linux: the PRETTY_NAME value of the given release-file text, without key and quotes;
// empty when there is no such line.
std::string pretty_name_from_release_text(std::string_view text);

}  // namespace korvanell
