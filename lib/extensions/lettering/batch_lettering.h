#pragma once

// The command `batch_lettering`: sets each text of a list in one font inside the open
// document, stitches the whole design once per text and writes one ZIP archive with a file
// per text and chosen format to standard output. A shape labelled "batch lettering" is the
// path each text is laid along; it is never stitched itself.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lib/extensions/base.h"

namespace korvanell {

// The label that marks the path the texts are laid along.
inline constexpr std::string_view BATCH_LETTERING_PATH_LABEL = "batch lettering";

// The option's texts: each backslash followed by n is a line break, then the text is split at
// every `separator` (a line break when empty). Empty texts stay in the list.
std::vector<std::string> batch_texts(std::string_view text, std::string_view separator);

// The extensions of the option that a file can be written in, in the order given and each
// once: comma-separated pieces, stripped and lower-cased, kept when they are "svg" or a format
// of the file package that has a writer.
std::vector<std::string> batch_file_formats(std::string_view option);

// The numeric code of a code word: its place in `words`, 0 for any other word.
int batch_code(std::string_view word, const std::vector<std::string_view>& words);

// The member name of text `index`: its index in three digits (more when it needs them), then,
// when the text holds ASCII letters or digits, "-" and those characters, the two together cut
// to 8 characters; then "." and the extension. Only these characters ever reach a path.
std::string batch_file_name(std::size_t index, std::string_view text, std::string_view extension);

class BatchLettering : public KorvanellExtension {
public:
    static constexpr host::FileType FILE_TYPE{".zip", "application/zip", "ZIP of lettered embroidery files"};

    BatchLettering();

    // Writes the archive to standard output and throws SystemExit{0}; after a message about
    // the options it returns, and the run writes nothing.
    void effect() override;
    bool writes_document() const override { return false; }
};

}  // namespace korvanell
