#pragma once

// The command `palette_split_text`: splits multi-line texts into one text element per line,
// the usual preparation of a colour chart for `generate_palette`. Where the lines stand comes
// from Inkscape itself: it is asked for the text's bounding box on a copy of the document.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "lib/extensions/base.h"

namespace korvanell {

class PaletteSplitText : public KorvanellExtension {
public:
    void effect() override;

    // Inkscape's bounding box of the element in the document as it stands, leaving out the
    // element's own transform: x, y, width and height in the user units of its parent's
    // children. Nothing, after a message naming the element, when Inkscape cannot be run or
    // gives no four numbers.
    std::optional<std::array<double, 4>> query_box(host::Node element);

private:
    void split(host::Node text);
};

// The lines of Inkscape's answer that are one number each, in order.
std::vector<double> numbers_of_query_output(std::string_view output);

// The text elements of the selection in selection order: selected texts and the texts inside
// selected groups (in document order), each once.
std::vector<host::Node> selected_texts(const std::vector<host::Node>& selection);

}  // namespace korvanell
