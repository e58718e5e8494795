#pragma once

// What the tartan designer's pages edit and call: the settings record of the outlines, the sett
// model and the outlines, held by the settings panel (TartanMainPanel), which also answers for
// one page to another. The pages see the panel only as this.

#include <string>
#include <vector>

#include "host/document.h"
#include "lib/tartan/palette.h"
#include "lib/tartan/utils.h"

namespace korvanell::gui {

class TartanDesign {
public:
    explicit TartanDesign(std::vector<host::Node> nodes);
    virtual ~TartanDesign() = default;

    // The code page's text read by the sett model, which rebuilds the stripe rows.
    virtual void update_from_code() = 0;
    // The stripe rows read by the sett model, whose canonical code the code page shows.
    virtual void update_from_stripes() = 0;
    // Asks for a new preview of the record and the outlines as they are now.
    virtual void update_preview() = 0;
    // The embroidery page's minimum stripe width; 1 while there is no such page.
    virtual double min_stripe_width() const = 0;
    // The width marking of every stripe row of the customize page, after that minimum changed.
    virtual void update_stripe_width_colors() = 0;

    // A number of the record, or `fallback` when it holds none there.
    double setting_number(const char* key, double fallback) const;
    bool setting_bool(const char* key, bool fallback) const;
    std::string setting_text(const char* key, const std::string& fallback) const;

    tartan::Settings settings;
    tartan::Palette palette;
    std::vector<host::Node> nodes;
};

}  // namespace korvanell::gui
