#pragma once

#include <stdexcept>
#include <string>

namespace host {

// A value (a transform text, a length, an option value, ...) that cannot be read.
class ValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The document is not well-formed XML. Kept apart from ValueError so that the program's
// failure handling can answer it with its own message for unreadable documents.
class XMLSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A document beyond what the program reads: entity references that would expand to more text
// than any drawing holds. The text is meant for the user.
class DocumentLimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be opened, read or written.
class OSError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace host
