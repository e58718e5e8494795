#pragma once

// The text of a failure for error reports and debug logs.

#include <exception>
#include <string>

namespace korvanell {

// The description of a failure: its type, its message and the failures it was raised from
// (std::nested_exception), innermost first.
std::string describe_exception(std::exception_ptr failure);

}  // namespace korvanell
