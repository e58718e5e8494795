#pragma once

// Redirection of a standard stream while a command runs: the descriptor points at the null
// device, so whatever libraries write straight to it is lost, and the program's own stream
// for it collects the text in memory. Restoring points the descriptor back and writes the
// collected text to it, so it appears after the command has ended, in the order in which it
// was written.

#include <ostream>
#include <sstream>
#include <string>

namespace korvanell {

class SavedStream {
public:
    // Restores, when it has not run yet.
    ~SavedStream();
    SavedStream(const SavedStream&) = delete;
    SavedStream& operator=(const SavedStream&) = delete;

    // Points the descriptor back at the saved one, writes the collected text to it and
    // makes the previous stream the program's stream again. Runs once.
    void restore();

    std::string collected() const { return buffer_.str(); }

protected:
    // The function that makes a stream the program's stream for the descriptor and returns
    // the one it replaces (host::set_error_stream, host::set_output_stream).
    using Redirect = std::ostream* (*)(std::ostream*);
    // Throws std::system_error when the descriptors cannot be set up.
    SavedStream(int fd, Redirect redirect, const char* stream_name);

private:
    void flush_streams() const;

    int fd_;
    Redirect redirect_;
    int saved_fd_ = -1;
    std::ostringstream buffer_;
    std::ostream* previous_stream_ = nullptr;
    bool restored_ = false;
};

// Standard error (descriptor 2) and the program's error stream (host::errormsg): the
// messages of a command reach the user after it has ended.
class SavedStderr : public SavedStream {
public:
    SavedStderr();
};

// Standard output (descriptor 1) and the program's output stream (host::write_output), its
// bytes kept unchanged.
class SavedStdout : public SavedStream {
public:
    SavedStdout();
};

}  // namespace korvanell
