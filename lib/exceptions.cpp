/*
 * Keeps one stop-flag pointer per thread and turns failures into text for the user. A worker
 * registers a flag, long loops poll it through check_stop_flag(), and a set flag unwinds the
 * worker with ExitThread. The error report is put together from translated text, the system line,
 * the program version and the description of the exception.
 */
#include "lib/exceptions.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "lib/debug/debug.h"
#include "lib/i18n.h"
#include "lib/utils/paths.h"
#include "lib/utils/process.h"
#include "lib/version.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

// Only the address is kept, so the flag must outlive its registration.
thread_local const std::atomic<bool>* current_stop_flag = nullptr;

}  // namespace

// The old pointer is saved before the new one replaces it, so an inner guard gives the outer flag
// back when it ends. Guards must end in reverse order, on the thread that made them.
ScopedStopFlag::ScopedStopFlag(const std::atomic<bool>& flag) : previous_(current_stop_flag) {
    current_stop_flag = &flag;
}

ScopedStopFlag::~ScopedStopFlag() { current_stop_flag = previous_; }

void set_thread_stop_flag(const std::atomic<bool>* flag) { current_stop_flag = flag; }

const std::atomic<bool>* thread_stop_flag() { return current_stop_flag; }

void check_stop_flag() {
    const std::atomic<bool>* flag = current_stop_flag;
    // The acquire load can pair with a release store in the cancelling thread, which makes what
    // that thread wrote earlier visible here.
    if (flag && flag->load(std::memory_order_acquire)) {
        debug().log("exiting thread");
        throw ExitThread();
    }
}

std::filesystem::path required_bundled_item(std::string_view name) {
    const std::filesystem::path item = get_bundled_dir(name);
    std::error_code ec;
    // With the error_code overload a failed lookup counts as "not there" instead of throwing a
    // filesystem error, so it too ends in the UserError.
    if (std::filesystem::exists(item, ec)) return item;
    throw UserError(toolkit::replace_all(toolkit::replace_all(_("Korvanell cannot find %(item)s in its installation "
                                                                "folder %(folder)s; please install Korvanell again."),
                                                              "%(item)s", std::string(name)),
                                         "%(folder)s", get_bundled_dir().string()));
}

std::string pretty_name_from_release_text(std::string_view text) {
    size_t start = 0;
    // The last line may lack a newline: end then becomes the text's size and start moves one past
    // it, which ends the loop. For "A=1\nB=2" start takes the values 0, 4 and 8, and the size is
    // 7.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (line.find("PRETTY_NAME") != std::string_view::npos) {
            const auto eq = line.find('=');
            std::string value(toolkit::trim(eq == std::string_view::npos ? std::string_view{} : line.substr(eq + 1)));
            // The length test keeps a lone quote, which is both first and last character, from
            // being cut as a pair.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return value;
        }
        start = end + 1;
    }
    return {};
}

std::string get_os_version() {
#if defined(__APPLE__)
    try {
        auto sw = run_process({"/usr/bin/sw_vers"});
        auto arch = run_process({"/usr/bin/uname", "-m"});
        return std::string(toolkit::trim(sw.stdout_bytes)) + "\nCPU:\t\t\t\t" +
               std::string(toolkit::trim(arch.stdout_bytes));
    } catch (const std::exception&) {
        return "macOS";
    }
#elif defined(__linux__)
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/etc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with("-release")) files.push_back(entry.path().string());
    }
    if (files.empty()) return {};
    // Directory order is unspecified; sorting makes the same file supply the first PRETTY_NAME
    // line on each run.
    std::sort(files.begin(), files.end());
    std::vector<std::string> args{"/bin/cat"};
    args.insert(args.end(), files.begin(), files.end());
    try {
        return pretty_name_from_release_text(run_process(args).stdout_bytes);
    } catch (const std::exception&) {
        return "Cannot get Linux distro version";
    }
#else
    return "unknown operating system";
#endif
}

bool is_out_of_memory(std::exception_ptr failure) {
    // Rethrowing a null exception_ptr is undefined, so null is answered first.
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const std::length_error&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::string out_of_memory_text() {
    return _(
        "This needs more memory than the computer can give. Please make the design smaller, or its stitches "
        "longer or further apart.");
}

std::string format_uncaught_exception() { return format_uncaught_exception(std::current_exception()); }

std::string format_uncaught_exception(std::exception_ptr failure) {
    std::string message = _("Korvanell experienced an unexpected error. This means it is a bug in Korvanell.");
    message += "\n\n";
    message +=
        _("If you'd like to help please\n- copy the entire error message below\n- save your SVG file and\n- create a "
          "new issue at");
    message += " ";
    message += NEW_ISSUE_URL;
    message += "\n\n";
    message += _("Include the error description and also (if possible) the svg file.");
    message += "\n\n";
    message += get_os_version();
    message += "\n\n";
    message += get_korvanell_version();
    message += "\n";
    message += describe_exception(failure);
    return message;
}

}  // namespace korvanell
