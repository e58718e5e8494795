#pragma once

// Shared set-up for element tests: a private per-user folder (settings and stitch cache)
// and small documents.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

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

// Path data of a closed path through the corners with each side cut into `per_side` pieces:
// an outline of many vertices, as only those are handed to a worker to be repaired.
inline std::string dense_path(const std::vector<std::pair<double, double>>& corners, int per_side = 100) {
    std::string d;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const auto [x0, y0] = corners[i];
        const auto [x1, y1] = corners[(i + 1) % corners.size()];
        for (int k = 0; k < per_side; ++k) {
            const double t = double(k) / per_side;
            d += (d.empty() ? "M " : "L ") + std::to_string(x0 + t * (x1 - x0)) + "," +
                 std::to_string(y0 + t * (y1 - y0)) + " ";
        }
    }
    return d + "Z ";
}

}  // namespace korvanell::test
