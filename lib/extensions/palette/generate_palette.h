#pragma once

// The command `generate_palette`: writes a palette file from coloured text elements, one
// thread per text ("Sugar Pink 1624" filled pink gives the thread Sugar Pink, number 1624).

#include <string>
#include <vector>

#include "host/document.h"
#include "lib/extensions/base.h"
#include "lib/threads/color.h"

namespace korvanell {

class GeneratePalette : public KorvanellExtension {
public:
    GeneratePalette();
    void effect() override;
};

// The threads of the nodes in order: a group gives those of its children, recursively; a
// text whose style names a fill colour gives one thread (its last word the catalogue number
// when it is all digits and not the only word, else number "0"); anything else nothing.
std::vector<ThreadColor> palette_threads(const std::vector<host::Node>& nodes);

// The palette file's text: header, name, columns, column titles and one line per thread,
// separated by line feeds, none after the last line.
std::string palette_file_text(const std::string& palette_name, const std::vector<ThreadColor>& threads);

// "Korvanell " + name + ".gpl"; nothing for a name that cannot be part of a file name (a
// folder separator or a NUL in it, or "." or "..").
std::optional<std::string> palette_file_name(const std::string& palette_name);

}  // namespace korvanell
