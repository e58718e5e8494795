#pragma once
// Small designs handed to the program, and the pattern read back from the CSV it writes.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tormelay/tormelay.h"

namespace korvanell_e2e {

// A document of 100 x 100 user units holding `body`.
inline std::string svg_design(const std::string& body) {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
           "xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
           "xmlns:korvanell='http://korvanell.org/namespace' width='100' height='100' viewBox='0 0 100 100'>"
           "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>" +
           body + "</svg>";
}

// The start of a document of 100 mm square, one user unit a millimetre, up to its metadata.
inline const char* const MM_PAGE_HEAD =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
    "xmlns:korvanell=\"http://korvanell.org/namespace\" width=\"100mm\" height=\"100mm\" "
    "viewBox=\"0 0 100 100\"><metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version>"
    "</metadata>";

// Two threads, a jump, a colour change and a trim; positions in tenths of a millimetre.
inline const char* const TWO_THREADS_CSV =
    "\"$\",\"0\",\"#ff0000\",\"Red\"\n"
    "\"$\",\"1\",\"#0000ff\",\"Blue\"\n"
    "\"*\",\"0\",\"STITCH\",\"-200\",\"0\"\n"
    "\"*\",\"1\",\"STITCH\",\"300\",\"10\"\n"
    "\"*\",\"2\",\"JUMP\",\"0\",\"-50\"\n"
    "\"*\",\"3\",\"STITCH\",\"0\",\"-50\"\n"
    "\"*\",\"4\",\"COLOR_CHANGE\",\"0\",\"-50\"\n"
    "\"*\",\"5\",\"STITCH\",\"10\",\"10\"\n"
    "\"*\",\"5\",\"STITCH\",\"15\",\"10\"\n"
    "\"*\",\"5\",\"TRIM\",\"15\",\"10\"\n"
    "\"*\",\"5\",\"STITCH\",\"15\",\"15\"\n"
    "\"*\",\"6\",\"STITCH\",\"20\",\"10\"\n"
    "\"*\",\"7\",\"END\",\"20\",\"10\"\n";

// The pattern of CSV export bytes; an empty pattern, and a failure, when they do not read.
inline tormelay::EmbPattern csv_pattern(const std::string& bytes) {
    tormelay::ReadCursor cursor(std::string_view(bytes), "out.csv");
    auto pattern = tormelay::read(cursor);
    EXPECT_TRUE(pattern);
    return pattern ? *pattern : tormelay::EmbPattern();
}

}  // namespace korvanell_e2e
