/*
 * Writes a vector as text, with a helper that drops a trailing ".0" and gives "0" for negative
 * zero too.
 */
#include "host/vector2d.h"

#include "toolkit/number_text.h"

namespace host {

namespace {

std::string short_number(double v) {
    if (v == 0) return "0";
    std::string s = toolkit::shortest_text(v);
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
}

}  // namespace

std::string to_string(const Vector2d& v) { return short_number(v.x) + ", " + short_number(v.y); }

}  // namespace host
