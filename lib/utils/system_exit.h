#pragma once

#include <string>

namespace korvanell {

// An end of the process with a status, requested anywhere below main. It deliberately does
// not derive from std::exception, so that handlers for ordinary failures ("catch (const
// std::exception&)") let it pass; only the top level turns it into the exit status, after
// the collected messages have been written.
struct SystemExit {
    int status = 0;
    explicit SystemExit(int status_ = 0) : status(status_) {}
};

// Writes the message as an error for the user and ends the command with status 1.
[[noreturn]] void refuse(const std::string& message);

}  // namespace korvanell
