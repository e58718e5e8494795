#pragma once

// Opens the user's web browser on an address.

#include <string>
#include <vector>

namespace korvanell {

// The program that opens a URL: $BROWSER when it is set and not empty, else xdg-open.
std::string browser_program(const char* browser_variable);

// The environment the browser is started with, from ours ("NAME=value" entries). The
// installed program runs with a library path of its own, which the browser must not see:
// LD_LIBRARY_PATH takes the value of LD_LIBRARY_PATH_ORIG when that is set and is removed
// otherwise. A development run passes the environment as it is.
std::vector<std::string> browser_environment(const std::vector<std::string>& environment, bool installed);

// Starts the browser program with the URL as its only argument, without a shell; its
// standard output goes to the null device, so nothing reaches ours (which carries the
// document), and its standard error is ours. Does not wait for the browser. False when the
// program could not be started.
bool open_url(const std::string& url);

}  // namespace korvanell
