#pragma once

// A fresh private folder for files that live only while a command runs (documents handed to
// Inkscape, bundle members). It is removed with everything in it when the object goes, also
// when an error ends the command.

#include <filesystem>
#include <string_view>

namespace korvanell {

class TemporaryDirectory {
public:
    // A new folder in the system's temporary folder, readable only by the user, named after
    // `prefix` and a random part. Throws std::system_error when it cannot be made.
    explicit TemporaryDirectory(std::string_view prefix = "korvanell-");
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace korvanell
