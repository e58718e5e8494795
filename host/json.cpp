/*
 * Writes a value tree as JSON text and reads such text back, with NaN and the infinities surviving
 * both ways. Writing is one recursive walk that appends to a single string. Reading copies the
 * text with those tokens swapped for marker strings, parses the copy and then puts the floats into
 * the tree. Text without such tokens is parsed as it stands.
 */
#include "host/json.h"

#include <cmath>
#include <limits>
#include <vector>

#include "host/errors.h"
#include "toolkit/number_text.h"
#include "toolkit/text.h"

namespace host {

namespace {

// Parsed values can nest arbitrarily; writing recurses, so bound it.
constexpr int kMaxDepth = 2000;

// The delete character is itself ASCII, so escaping it needs its own flag, which follows
// ensure_ascii here.
void write_string(std::string& out, const std::string& s, bool ensure_ascii) {
    if (!toolkit::append_json_string(out, s, {.ascii = ensure_ascii, .escape_delete = ensure_ascii}))
        throw ValueError("JSON text is not valid UTF-8");
}

// Holds references to the output and the options, so it must not outlive either; json_dumps() uses
// it as a temporary.
class Writer {
public:
    Writer(std::string& out, const JsonDumpOptions& options) : out_(out), options_(options) {}

    // The depth is the level of v itself, 0 for the top value: its items are indented one level
    // further and its closing bracket at this level.
    void write(const nlohmann::ordered_json& v, int depth) {
        if (depth > kMaxDepth) throw ValueError("JSON value is nested too deeply to be written");
        using T = nlohmann::ordered_json::value_t;
        switch (v.type()) {
            case T::null: out_ += "null"; break;
            case T::boolean: out_ += v.get<bool>() ? "true" : "false"; break;
            case T::number_integer: out_ += std::to_string(v.get<std::int64_t>()); break;
            // Unsigned values have their own case so that those beyond the signed 64-bit range
            // keep their digits.
            case T::number_unsigned: out_ += std::to_string(v.get<std::uint64_t>()); break;
            case T::number_float: toolkit::append_json_number(out_, v.get<double>()); break;
            case T::string: write_string(out_, v.get_ref<const std::string&>(), options_.ensure_ascii); break;
            case T::array: {
                // An empty container stays "[]" even with indentation, where close() would
                // otherwise put a line break between the brackets.
                if (v.empty()) {
                    out_ += "[]";
                    break;
                }
                out_.push_back('[');
                bool first = true;
                for (const auto& item : v) {
                    separator(first, depth + 1);
                    write(item, depth + 1);
                }
                close(depth);
                out_.push_back(']');
                break;
            }
            case T::object: {
                if (v.empty()) {
                    out_ += "{}";
                    break;
                }
                out_.push_back('{');
                bool first = true;
                for (const auto& [key, item] : v.items()) {
                    separator(first, depth + 1);
                    write_string(out_, key, options_.ensure_ascii);
                    out_ += ": ";
                    write(item, depth + 1);
                }
                close(depth);
                out_.push_back('}');
                break;
            }
            case T::binary:
            case T::discarded: throw ValueError("value cannot be written as JSON");
        }
    }

private:
    // With indent 2 the array [1,2] becomes "[", "  1,", "  2" and "]" on four lines; with a
    // negative indent it is "[1, 2]". The caller's flag is cleared here, so each container needs
    // its own.
    void separator(bool& first, int depth) {
        if (options_.indent < 0) {
            if (!first) out_ += ", ";
        } else {
            if (!first) out_.push_back(',');
            newline(depth);
        }
        first = false;
    }
    void close(int depth) {
        if (options_.indent >= 0) newline(depth);
    }
    // Must be called only with an indent of zero or more: the cast would turn a negative one into
    // a huge count.
    void newline(int depth) {
        out_.push_back('\n');
        out_.append(static_cast<size_t>(depth) * static_cast<size_t>(options_.indent), ' ');
    }

    std::string& out_;
    const JsonDumpOptions& options_;
};

}  // namespace

std::string json_dumps(const nlohmann::ordered_json& value, const JsonDumpOptions& options) {
    std::string out;
    Writer(out, options).write(value, 0);
    return out;
}

namespace {

// NaN, Infinity and -Infinity must read back, since the writer above produces them; the JSON
// library refuses them. Outside strings they are swapped for marker strings before
// parsing and turned into numbers afterwards. The markers begin with a NUL character,
// which no text of ours begins with.
constexpr std::string_view kNanMarker = "\\u0000NaN";
// The doubled backslash puts a JSON escape into the text, which the parser turns into one NUL;
// JSON does not allow a raw control character inside a string.
constexpr std::string_view kInfMarker = "\\u0000Infinity";
constexpr std::string_view kNegInfMarker = "\\u0000-Infinity";

// Appends the whole text to out, swapped or not, and returns whether any token was replaced.
bool replace_special_numbers(std::string_view text, std::string& out) {
    bool replaced = false;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (in_string) {
            out.push_back(ch);
            // The character after a backslash is copied along with it, so an escaped quote does
            // not end the string.
            if (ch == '\\' && i + 1 < text.size())
                out.push_back(text[++i]);
            else if (ch == '"')
                in_string = false;
            continue;
        }
        if (ch == '"') {
            in_string = true;
            out.push_back(ch);
            continue;
        }
        const std::string_view rest = text.substr(i);
        auto take = [&](std::string_view token, std::string_view marker) {
            if (rest.substr(0, token.size()) != token) return false;
            out += '"';
            out += marker;
            out += '"';
            // Stops on the token's last character, since the loop's own increment steps past it:
            // for "NaN" this adds 2.
            i += token.size() - 1;
            replaced = true;
            return true;
        };
        // "-Infinity" is matched at its sign; a sign copied on its own would stand before a marker
        // string and make the text invalid.
        if (take("NaN", kNanMarker) || take("-Infinity", kNegInfMarker) || take("Infinity", kInfMarker)) continue;
        out.push_back(ch);
    }
    return replaced;
}

void restore_special_numbers(nlohmann::ordered_json& top) {
    // Parsed values may nest deeply; walk them without recursion.
    std::vector<nlohmann::ordered_json*> pending{&top};
    while (!pending.empty()) {
        nlohmann::ordered_json& v = *pending.back();
        pending.pop_back();
        if (v.is_structured()) {
            // The pointers stay valid because only strings are overwritten later; no container is
            // resized during the walk.
            for (auto& item : v) pending.push_back(&item);
            continue;
        }
        if (!v.is_string()) continue;
        const auto& s = v.get_ref<const std::string&>();
        if (s.empty() || s[0] != '\0') continue;
        // This view points into the string held by v, so it must not be read once v has been
        // assigned.
        const std::string_view rest = std::string_view(s).substr(1);
        if (rest == "NaN")
            v = std::numeric_limits<double>::quiet_NaN();
        else if (rest == "Infinity")
            v = std::numeric_limits<double>::infinity();
        else if (rest == "-Infinity")
            v = -std::numeric_limits<double>::infinity();
    }
}

}  // namespace

nlohmann::ordered_json json_loads(std::string_view text) {
    try {
        std::string prepared;
        // Without special tokens the original text is parsed, so positions in an error message
        // match the caller's text and no second walk is needed.
        if (!replace_special_numbers(text, prepared)) return nlohmann::ordered_json::parse(text);
        auto value = nlohmann::ordered_json::parse(prepared);
        restore_special_numbers(value);
        return value;
    } catch (const nlohmann::json::exception& e) {
        throw ValueError(std::string("invalid JSON: ") + e.what());
    }
}

}  // namespace host
