#pragma once

// Shared set-up for element tests: a private per-user folder (settings and stitch cache)
// and small documents.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>

#include <unistd.h>

#include "host/document.h"

namespace korvanell::test {

// Points HOME at a fresh temporary folder before anything reads the settings.
inline const std::filesystem::path& private_home() {
    static const std::filesystem::path home = [] {
        std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("korvanell-elements-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ::setenv("HOME", dir.c_str(), 1);
        return dir;
    }();
    return home;
}

inline std::unique_ptr<host::Document> make_document(const std::string& body) {
    private_home();
    return host::Document::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
        R"(xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" )"
        R"(xmlns:korvanell="http://korvanell.org/namespace" width="200" height="200" viewBox="0 0 200 200">)" +
        body + "</svg>");
}

// The dynamic type of the message a pointer holds (dereferenced first, so that typeid sees a
// plain object and not a call).
template <class P>
const std::type_info& type_of(const P& message) {
    const auto& object = *message;
    return typeid(object);
}

}  // namespace korvanell::test
