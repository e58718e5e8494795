#pragma once

// Imports one file per letter (machine embroidery files, or SVG files) from a folder and its
// sub-folders as the glyph layers of the open document, each placed on the page's bottom
// edge at the left margin, the baseline of the font being made.

#include <filesystem>
#include <string>
#include <vector>

#include "host/document.h"
#include "lib/extensions/base.h"

namespace korvanell {

// The regular files below `folder` whose names match the wildcard pattern, followed by
// those that match the pattern in lower case, each file once, in the order of their paths.
// Links to folders are not followed.
std::vector<std::filesystem::path> find_letter_files(const std::filesystem::path& folder, const std::string& pattern);

// The letter a file name stands for: the name with its HTML character references decoded,
// cut before the first ".", and of that the last character. Empty when nothing is left.
std::string letter_of_file_name(const std::string& file_name);

class LettersToFont : public KorvanellExtension {
public:
    LettersToFont();
    void effect() override;

private:
    // The letter file's content as a new group of the document; null when it cannot be read.
    host::Node import_svg(const std::filesystem::path& file);
    host::Node import_embroidery_file(const std::filesystem::path& file);
    host::Node glyph_layer(host::Node group, const std::string& letter);
};

}  // namespace korvanell
