#pragma once

// The command `apply_threadlist`: gives a design the colours of a thread list, colour run by
// colour run. Its usual use is a machine file opened as SVG whose file held no usable
// colours, recoloured with the list that came with the design.
//
// Three kinds of list are read: the thread-list text that the program writes itself, other
// text lists whose lines name catalogue numbers of a chosen palette, and the colour files
// COL, INF and EDR. The n-th colour goes to the n-th run of equally coloured elements in
// document order.

#include <optional>
#include <string>
#include <vector>

#include "lib/extensions/base.h"

namespace korvanell {

// One colour of a thread list: "#" and six hexadecimal digits, absent for a line that named
// no colour; the needle of a cutwork thread, absent for others.
struct ThreadlistEntry {
    std::optional<std::string> color;
    std::optional<std::string> needle;

    bool operator==(const ThreadlistEntry&) const = default;
};
using ThreadlistColors = std::vector<ThreadlistEntry>;

class ApplyThreadlist : public KorvanellExtension {
public:
    ApplyThreadlist();
    void effect() override;

    // Ends the process with status 1 after its message when nothing is at the path or when it
    // is a folder.
    static void verify_path(const std::string& path);
    // Ends the process with status 1 after its message when no entry holds a colour; the
    // second line of the message depends on the method.
    static void verify_colors(const ThreadlistColors& colors, long long method);

    // The program's own thread-list text: one entry per line that starts with a digit, its
    // colour the first "(#rrggbb)" of the line.
    static ThreadlistColors parse_korvanell_threadlist(const std::string& path);
    // A list of catalogue numbers of a palette of the catalogue: one entry per line that
    // starts with a digit, its colour that of the first word after the line's first that is a
    // catalogue number of the palette. Without such a palette no entry has a colour.
    static ThreadlistColors parse_threadlist_by_catalog_number(const std::string& path,
                                                               const std::string& palette_name);
    // A COL, INF or EDR file read by the file package: one entry per thread, cutwork threads
    // (described "Cut" ... needle) with their needle. An unreadable file ends the process with
    // status 1 after a message naming it.
    static ThreadlistColors parse_color_format(const std::string& path);

    // Recolours the elements run by run; runs beyond the list keep their colours.
    void apply_colors(const ThreadlistColors& colors);
};

}  // namespace korvanell
