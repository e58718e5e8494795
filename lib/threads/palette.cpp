/*
 * Parses GIMP palette text into threads and finds the one nearest to a given colour. The file
 * constructor and from_text() both end in parse(), which fills threads_, the Lab values in lab_
 * and the index by colour in step, so that one position means the same thread in all three.
 * nearest_color() then converts just the colour it is asked about and compares it with the stored
 * Lab values. Input that is rejected leaves the palette empty, with is_gimp_palette() false.
 */
#include "lib/threads/palette.h"

#include <cmath>
#include <fstream>
#include <limits>

#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

// Palette files are small; anything larger is not read at all.
constexpr std::uintmax_t MAX_PALETTE_BYTES = 64u << 20;

// One colour line: "R G B name number". Nothing for a line that does not have that shape.
std::optional<ThreadColor> parse_line(std::string_view line, const std::string& palette_name) {
    // The first three blank-separated fields are the channels and the rest is split at its last
    // space, so names may contain spaces: "255 0 0 Bright Red 1234" gives the name "Bright Red"
    // and the number "1234".
    std::string_view fields[3];
    std::size_t pos = 0;
    for (auto& field : fields) {
        while (pos < line.size() && toolkit::is_blank(line[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && !toolkit::is_blank(line[pos])) ++pos;
        if (pos == start) return std::nullopt;
        field = line.substr(start, pos - start);
    }
    while (pos < line.size() && toolkit::is_blank(line[pos])) ++pos;
    if (pos >= line.size()) return std::nullopt;
    const std::string_view rest = toolkit::trim(line.substr(pos));

    int rgb[3];
    for (int k = 0; k < 3; ++k) {
        const auto v = toolkit::parse_integer(fields[k], toolkit::kLenientSyntax);
        // The range test makes the cast to int lossless. It does not hold the channels to 0-255.
        if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return std::nullopt;
        rgb[k] = static_cast<int>(*v);
    }
    const std::size_t blank = rest.rfind(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string name(toolkit::trim(rest.substr(0, blank)));
    const std::string number(rest.substr(blank + 1));
    // The palette's name serves as manufacturer, and the thread's name doubles as its description.
    return ThreadColor(rgb[0], rgb[1], rgb[2], name, number, palette_name, name);
}

constexpr double D65_X = 0.95047, D65_Y = 1.0, D65_Z = 1.08883;
constexpr double CIE_E = 216.0 / 24389.0;
constexpr double CIE_K = 24389.0 / 27.0;

// Undoes the sRGB transfer curve. Negative channels fall into the linear branch, so pow() gets no
// negative base.
double linearize(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// The two branches meet at CIE_E: the cube root gives 6/29, and the line gives (8 + 16) / 116, the
// same value. Changing one constant alone would open a step there.
double lab_f(double t) { return t > CIE_E ? std::cbrt(t) : (CIE_K * t + 16.0) / 116.0; }

}  // namespace

std::array<double, 3> rgb_to_lab(const ThreadColor::Rgb& rgb) {
    const double r = linearize(rgb[0] / 255.0);
    const double g = linearize(rgb[1] / 255.0);
    const double b = linearize(rgb[2] / 255.0);
    const double x = 0.412424 * r + 0.357579 * g + 0.180464 * b;
    const double y = 0.212656 * r + 0.715158 * g + 0.0721856 * b;
    const double z = 0.0193324 * r + 0.119193 * g + 0.950444 * b;
    const double fx = lab_f(x / D65_X), fy = lab_f(y / D65_Y), fz = lab_f(z / D65_Z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double delta_e_cie94(const std::array<double, 3>& reference, const std::array<double, 3>& sample) {
    constexpr double K_L = 2.0, K_C = 1.0, K_H = 1.0, K_1 = 0.045, K_2 = 0.015;
    const double dl = reference[0] - sample[0];
    const double c1 = std::hypot(reference[1], reference[2]);
    const double c2 = std::hypot(sample[1], sample[2]);
    const double dc = c1 - c2;
    const double da = reference[1] - sample[1];
    const double db = reference[2] - sample[2];
    // Rounding can push the hue part slightly below zero when the hues agree, and the root at the
    // end could then be NaN.
    const double dh_sq = std::max(0.0, da * da + db * db - dc * dc);
    const double s_c = 1.0 + K_1 * c1;
    const double s_h = 1.0 + K_2 * c1;
    const double l_term = dl / K_L;
    const double c_term = dc / (K_C * s_c);
    const double h_sq = dh_sq / ((K_H * s_h) * (K_H * s_h));
    return std::sqrt(l_term * l_term + c_term * c_term + h_sq);
}

ThreadPalette::ThreadPalette(const std::filesystem::path& path) {
    std::error_code ec;
    // The size is checked before the buffer is allocated. Returning early leaves the members at
    // their defaults, which stand for "no palette".
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > MAX_PALETTE_BYTES) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Keeps what was actually read, in case the file became shorter after its size was taken.
    text.resize(static_cast<std::size_t>(in.gcount()));
    parse(text);
}

ThreadPalette ThreadPalette::from_text(std::string_view text) {
    ThreadPalette p;
    p.parse(text);
    return p;
}

void ThreadPalette::parse(std::string_view text) {
    if (text.size() > MAX_PALETTE_BYTES || !toolkit::valid_utf8(text)) return;
    const auto lines = toolkit::split_lines(text);
    // Prefix and equal length together make a comparison of the whole trimmed line that ignores
    // case.
    if (lines.empty() || !toolkit::istarts_with(toolkit::trim(lines[0]), "gimp palette") ||
        toolkit::trim(lines[0]).size() != std::string_view("gimp palette").size()) {
        return;
    }
    is_gimp_palette_ = true;
    const std::string_view name_line = lines.size() > 1 ? toolkit::trim(lines[1]) : std::string_view();
    constexpr std::string_view prefix = "name: korvanell: ";
    name_ = toolkit::istarts_with(name_line, prefix) ? std::string(name_line.substr(prefix.size()))
                                                     : std::string(name_line);
    // The first four lines are header and are not tried as colours. Later lines that do not parse
    // are passed over.
    for (std::size_t i = 4; i < lines.size(); ++i) {
        auto thread = parse_line(lines[i], name_);
        if (!thread || index_.contains(*thread)) continue;
        // The index takes its copy and the position before the push: afterwards the thread has
        // been moved from and size() is one higher.
        index_.emplace(*thread, threads_.size());
        lab_.push_back(rgb_to_lab(thread->rgb()));
        threads_.push_back(std::move(*thread));
    }
}

std::optional<ThreadColor> ThreadPalette::nearest_color(const ThreadColor& color) const {
    return nearest_color(color.rgb());
}

std::optional<ThreadColor> ThreadPalette::nearest_color(const ThreadColor::Rgb& rgb) const {
    if (threads_.empty()) return std::nullopt;
    const auto sample = rgb_to_lab(rgb);
    std::size_t best = 0;
    double best_delta = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < threads_.size(); ++i) {
        // The palette thread is the reference and the wanted colour the sample; swapping them
        // would change the distances. The strict comparison below lets the earlier thread win a
        // tie.
        const double d = delta_e_cie94(lab_[i], sample);
        if (d < best_delta) {
            best_delta = d;
            best = i;
        }
    }
    return threads_[best];
}

}  // namespace korvanell
