#pragma once
// Documents for the host tests.

#include <memory>
#include <string>

#include "host/document.h"

namespace host::test {

// A document holding `body` and nothing else.
inline std::unique_ptr<Document> svg(const std::string& body) {
    return Document::parse(R"X(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)X" +
                           body + "</svg>");
}

}  // namespace host::test
