#pragma once

// Redirection of standard error while a command runs: descriptor 2 points at the null
// device, so whatever libraries write straight to it is lost, and the program's own error
// stream (host::errormsg) collects the messages in memory. Restoring points descriptor 2
// back and writes the collected text to it, so users see the messages after the command
// has ended, in the order in which they were written.

#include <ostream>
#include <sstream>
#include <string>

namespace korvanell {

class SavedStderr {
public:
    // save_stderr. Throws std::system_error when the descriptors cannot be set up.
    SavedStderr();
    // restore_stderr, when it has not run yet.
    ~SavedStderr();
    SavedStderr(const SavedStderr&) = delete;
    SavedStderr& operator=(const SavedStderr&) = delete;

    // Points descriptor 2 back at the saved one, writes the collected text to it and makes
    // standard error the program's error stream again. Runs once.
    void restore();

    std::string collected() const { return buffer_.str(); }

private:
    int saved_fd_ = -1;
    std::ostringstream buffer_;
    std::ostream* previous_stream_ = nullptr;
    bool restored_ = false;
};

}  // namespace korvanell
