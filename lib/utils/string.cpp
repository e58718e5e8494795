#include "lib/utils/string.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace korvanell {

namespace {

std::string_view strip(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace

bool parse_float(std::string_view text, double& out) {
    std::string_view s = strip(text);
    if (s.empty()) return false;
    bool negative = false;
    std::string_view body = s;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (iequals(body, "inf") || iequals(body, "infinity")) {
        out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (iequals(body, "nan")) {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    // Only plain decimal forms: digits, one point, an optional exponent.
    size_t i = 0, digits = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) { ++i; ++digits; }
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) { ++i; ++digits; }
    }
    if (digits == 0) return false;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        size_t exp_digits = 0;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) { ++i; ++exp_digits; }
        if (exp_digits == 0) return false;
    }
    if (i != body.size()) return false;
    const std::string copy(s);
    out = std::strtod(copy.c_str(), nullptr);
    return true;
}

std::vector<double> string_to_floats(std::string_view text, std::string_view delimiter) {
    std::vector<double> out;
    if (delimiter.empty()) delimiter = ",";
    size_t start = 0;
    while (true) {
        const size_t end = text.find(delimiter, start);
        const std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        double value;
        if (parse_float(part, value)) out.push_back(value);
        if (end == std::string_view::npos) break;
        start = end + delimiter.size();
    }
    return out;
}

std::string remove_suffix(std::string_view text, std::string_view suffix) {
    if (!suffix.empty() && text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
        return std::string(text.substr(0, text.size() - suffix.size()));
    }
    return std::string(text);
}

std::string base_file_name(std::string_view docname) {
    std::size_t separator = docname.find_last_of("/\\");
    std::size_t start = separator == std::string_view::npos ? 0 : separator + 1;
    std::size_t dot = docname.rfind('.');
    if (dot == std::string_view::npos || dot < start) return std::string(docname);
    // Leading dots belong to the name (".svg" has no extension).
    for (std::size_t i = start; i < dot; ++i)
        if (docname[i] != '.') return std::string(docname.substr(0, dot));
    return std::string(docname);
}

}  // namespace korvanell
