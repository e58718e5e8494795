#pragma once

// Helps a font digitizer through the glyph layers of a font file in eight steps: each step
// gathers a set of glyph layers into a labelled group on top of the document and puts
// copies of the glyphs they are built from into composed glyphs, ready to be reused. Two
// more actions report duplicated glyphs and sort every glyph into a group by its Unicode
// category.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lib/extensions/base.h"

namespace korvanell {

class LetteringOrganizeGlyphs : public KorvanellExtension {
public:
    LetteringOrganizeGlyphs();
    // Accepts the short form "-c VALUE" (or "-cVALUE") of --action.
    void parse_arguments(const std::vector<std::string>& args) override;
    void effect() override;

private:
    struct GlyphLayer {
        host::Node node;
        std::string name;
    };

    void gather_layers();
    void gather_glyph_data();

    // The shared operations.
    host::Node find_layer(std::u32string_view glyph);
    host::Node new_glyph_layer(std::u32string_view glyph);
    host::Node new_group(const std::string& label);
    void group_fill(const std::vector<std::string_view>& categories, const std::vector<char32_t>& excepted,
                    const std::vector<char32_t>& added, bool every_glyph);
    void reuse_copy(std::u32string_view from, std::u32string_view into);
    void reuse_copy(char32_t from, char32_t into) { reuse_copy(std::u32string(1, from), std::u32string(1, into)); }
    void cleanup();
    void duplicate_check(bool verbose) const;
    std::optional<char32_t> spacing_substitute(char32_t piece) const;
    void letter_rule(char32_t piece);
    std::optional<char32_t> name_substitute(char32_t piece) const;
    bool is_first_step_glyph(char32_t glyph) const;
    bool in_glyph_list(char32_t c) const;

    void step1();
    void step2();
    void step3();
    void step4();
    void step5();
    void step6();
    void step7();
    void step8();
    void sort();

    std::vector<GlyphLayer> layers_;
    // The one-character glyph names in layer order, repeats kept.
    std::vector<char32_t> glyphs_;
    std::map<char32_t, std::u32string> nfd_;
    std::map<char32_t, std::u32string> pieces_;
    std::map<char32_t, std::u32string> decomposition_;
    std::map<char32_t, std::vector<char32_t>> users_;
    std::vector<char32_t> missing_pieces_;
};

}  // namespace korvanell
