#include "tormelay/formats/json_reader.h"

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "toolkit/parse.h"
#include "toolkit/text.h"
#include "tormelay/emb_functions.h"

namespace tormelay {

namespace {

struct JsonMember;

// A parsed JSON value. Objects keep their members in file order; a repeated key keeps its last
// value, as the format's writers never repeat one.
struct Json {
    enum class Kind { Null, Bool, Int, Double, String, Array, Object } kind = Kind::Null;
    bool b = false;
    std::int64_t i = 0;
    double d = 0;
    std::string s;
    // A vector may hold a type that is still incomplete where it is declared; a std::pair may
    // not, so members are a struct of their own, defined once Json is complete.
    std::vector<Json> items;
    std::vector<JsonMember> members;

    const Json* member(std::string_view key) const;
    bool is_number() const { return kind == Kind::Int || kind == Kind::Double; }
    double number() const { return kind == Kind::Int ? static_cast<double>(i) : d; }
};

struct JsonMember {
    std::string key;
    Json value;
};

const Json* Json::member(std::string_view key) const {
    const Json* found = nullptr;
    for (const auto& [k, v] : members) {
        if (k == key) found = &v;
    }
    return found;
}

// Written here rather than taken from the JSON library the program uses: the package links
// nothing but zlib, and its files carry NaN, Infinity and -Infinity, which that library refuses.
class Parser {
public:
    explicit Parser(std::string_view text) : t_(text) {}

    Json parse_document() {
        Json v = value(0);
        ws();
        if (p_ != t_.size()) fail("extra data");
        return v;
    }

    // The records of the member "stitches", parsed straight into records: a design holds millions
    // of them, and a tree node per number would dominate the reading time. A record of the wrong
    // shape or with unknown command text is still parsed for syntax; the first such problem is
    // kept (with how many records came before it) for the caller to raise after the rest.
    struct Stitches {
        bool present = false;
        bool is_array = false;
        std::vector<Record> records;
        std::optional<std::string> error;
    };

    // Parses a document whose root is an object; "stitches" goes to `stitches`, every other
    // member into the returned object.
    Json parse_root(Stitches& stitches) {
        ws();
        if (p_ >= t_.size() || t_[p_] != '{') return parse_document();
        ++p_;
        Json root;
        root.kind = Json::Kind::Object;
        ws();
        if (p_ < t_.size() && t_[p_] == '}') {
            ++p_;
        } else {
            for (;;) {
                ws();
                if (p_ >= t_.size() || t_[p_] != '"') fail("expected a key");
                std::string key = string();
                ws();
                if (p_ >= t_.size() || t_[p_] != ':') fail("expected ':'");
                ++p_;
                if (key == "stitches") {
                    stitches = Stitches{};
                    stitches.present = true;
                    ws();
                    if (p_ < t_.size() && t_[p_] == '[') {
                        stitches.is_array = true;
                        stitch_array(stitches);
                    } else {
                        value(1);
                    }
                } else {
                    root.members.push_back({std::move(key), value(1)});
                }
                ws();
                if (p_ < t_.size() && t_[p_] == ',') {
                    ++p_;
                    continue;
                }
                if (p_ < t_.size() && t_[p_] == '}') {
                    ++p_;
                    break;
                }
                fail("expected ',' or '}'");
            }
        }
        ws();
        if (p_ != t_.size()) fail("extra data");
        return root;
    }

private:
    void stitch_array(Stitches& out) {
        ++p_;  // '['
        ws();
        if (p_ < t_.size() && t_[p_] == ']') {
            ++p_;
            return;
        }
        for (;;) {
            ws();
            const std::size_t start = p_;
            if (!fast_record(out)) {
                p_ = start;
                const Json item = value(2);
                if (!out.error) out.error = record_error(item);
            }
            ws();
            if (p_ < t_.size() && t_[p_] == ',') {
                ++p_;
                continue;
            }
            if (p_ < t_.size() && t_[p_] == ']') {
                ++p_;
                return;
            }
            fail("expected ',' or ']'");
        }
    }

    static std::string record_error(const Json& s) {
        if (s.kind != Json::Kind::Array || s.items.size() < 3 || !s.items[0].is_number() || !s.items[1].is_number() ||
            s.items[2].kind != Json::Kind::String) {
            return "JSON stitch must be [x, y, command text]";
        }
        try {
            decoded_command(s.items[2].s);
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return "JSON stitch must be [x, y, command text]";
    }

    // [x, y, "TEXT"] with plain numbers and text; false (nothing consumed that matters) for any
    // other shape, which the caller then parses the general way.
    bool fast_record(Stitches& out) {
        if (p_ >= t_.size() || t_[p_] != '[') return false;
        ++p_;
        double xy[2];
        for (double& v : xy) {
            ws();
            const Json n = scalar_number();
            if (n.kind == Json::Kind::Null) return false;
            v = n.number();
            ws();
            if (p_ >= t_.size() || t_[p_] != ',') return false;
            ++p_;
        }
        ws();
        if (p_ >= t_.size() || t_[p_] != '"') return false;
        const std::string text = string();
        ws();
        if (p_ >= t_.size() || t_[p_] != ']') return false;
        ++p_;
        if (out.error) return true;
        try {
            out.records.push_back({xy[0], xy[1], decoded_command(text)});
        } catch (const std::invalid_argument& e) {
            out.error = e.what();
        }
        return true;
    }

    // A number, NaN or an infinity; a null Json when the text holds none of them.
    Json scalar_number() {
        Json v;
        if (p_ >= t_.size()) return v;
        const char c = t_[p_];
        if (c == 'N' || c == 'I' || (c == '-' && p_ + 1 < t_.size() && t_[p_ + 1] == 'I')) {
            if (take("NaN")) {
                v.kind = Json::Kind::Double;
                v.d = std::numeric_limits<double>::quiet_NaN();
            } else if (take("Infinity")) {
                v.kind = Json::Kind::Double;
                v.d = std::numeric_limits<double>::infinity();
            } else if (take("-Infinity")) {
                v.kind = Json::Kind::Double;
                v.d = -std::numeric_limits<double>::infinity();
            }
            return v;
        }
        if (c != '-' && (c < '0' || c > '9')) return v;
        return number();
    }

    // Nesting deeper than this is no design file; refusing it keeps the stack bounded.
    static constexpr int kMaxDepth = 256;

    [[noreturn]] void fail(const std::string& what) const {
        throw FormatError("invalid JSON: " + what + " at offset " + std::to_string(p_));
    }
    void ws() {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
    }
    bool take(std::string_view word) {
        if (t_.substr(p_, word.size()) == word) {
            p_ += word.size();
            return true;
        }
        return false;
    }

    // After a member or an item: true when a ',' brings another, false at the closing bracket.
    bool another(char close) {
        ws();
        if (p_ < t_.size() && t_[p_] == ',') {
            ++p_;
            return true;
        }
        if (p_ < t_.size() && t_[p_] == close) {
            ++p_;
            return false;
        }
        fail(std::string("expected ',' or '") + close + "'");
    }

    Json value(int depth) {
        if (depth > kMaxDepth) fail("nesting too deep");
        ws();
        if (p_ >= t_.size()) fail("unexpected end");
        Json v;
        const char c = t_[p_];
        if (c == '{') {
            ++p_;
            v.kind = Json::Kind::Object;
            ws();
            if (p_ < t_.size() && t_[p_] == '}') {
                ++p_;
                return v;
            }
            for (;;) {
                ws();
                if (p_ >= t_.size() || t_[p_] != '"') fail("expected a key");
                std::string key = string();
                ws();
                if (p_ >= t_.size() || t_[p_] != ':') fail("expected ':'");
                ++p_;
                v.members.push_back({std::move(key), value(depth + 1)});
                if (!another('}')) return v;
            }
        }
        if (c == '[') {
            ++p_;
            v.kind = Json::Kind::Array;
            ws();
            if (p_ < t_.size() && t_[p_] == ']') {
                ++p_;
                return v;
            }
            for (;;) {
                v.items.push_back(value(depth + 1));
                if (!another(']')) return v;
            }
        }
        if (c == '"') {
            v.kind = Json::Kind::String;
            v.s = string();
            return v;
        }
        if (take("null")) return v;
        if (take("true")) {
            v.kind = Json::Kind::Bool;
            v.b = true;
            return v;
        }
        if (take("false")) {
            v.kind = Json::Kind::Bool;
            return v;
        }
        if (take("NaN")) {
            v.kind = Json::Kind::Double;
            v.d = std::numeric_limits<double>::quiet_NaN();
            return v;
        }
        if (take("Infinity")) {
            v.kind = Json::Kind::Double;
            v.d = std::numeric_limits<double>::infinity();
            return v;
        }
        if (take("-Infinity")) {
            v.kind = Json::Kind::Double;
            v.d = -std::numeric_limits<double>::infinity();
            return v;
        }
        return number();
    }

    Json number() {
        const std::size_t start = p_;
        bool is_float = false;
        if (p_ < t_.size() && t_[p_] == '-') ++p_;
        const std::size_t int_start = p_;
        while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
        if (p_ == int_start) fail("expected a value");
        if (t_[int_start] == '0' && p_ - int_start > 1) fail("leading zero");
        if (p_ < t_.size() && t_[p_] == '.') {
            is_float = true;
            ++p_;
            const std::size_t f = p_;
            while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
            if (p_ == f) fail("expected digits after '.'");
        }
        if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
            is_float = true;
            ++p_;
            if (p_ < t_.size() && (t_[p_] == '+' || t_[p_] == '-')) ++p_;
            const std::size_t e = p_;
            while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
            if (p_ == e) fail("expected exponent digits");
        }
        const std::string_view text = t_.substr(start, p_ - start);
        Json v;
        if (!is_float) {
            if (const auto i = toolkit::parse_integer(text)) {
                v.kind = Json::Kind::Int;
                v.i = *i;
                return v;
            }
        }
        // Integers beyond 64 bits are kept as the nearest double; magnitudes beyond a double
        // as infinity or zero.
        const auto d = toolkit::parse_number(text, {.out_of_range = true});
        if (!d) fail("invalid number");
        v.kind = Json::Kind::Double;
        v.d = *d;
        return v;
    }

    std::uint32_t hex4() {
        if (p_ + 4 > t_.size()) fail("truncated \\u escape");
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = t_[p_++];
            v <<= 4;
            if (c >= '0' && c <= '9') {
                v |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                v |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                v |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                fail("invalid \\u escape");
            }
        }
        return v;
    }

    std::string string() {
        ++p_;  // opening quote
        std::string out;
        for (;;) {
            if (p_ >= t_.size()) fail("unterminated string");
            const char c = t_[p_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) fail("control character in string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (p_ >= t_.size()) fail("unterminated string");
            const char e = t_[p_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp = hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF && t_.substr(p_, 2) == "\\u") {
                        const std::size_t save = p_;
                        p_ += 2;
                        const std::uint32_t low = hex4();
                        if (low >= 0xDC00 && low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            p_ = save;
                        }
                    }
                    // A lone surrogate cannot be held in UTF-8 text; it becomes the replacement character.
                    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
                    toolkit::append_utf8(out, cp);
                    break;
                }
                default: fail("invalid escape");
            }
        }
    }

    std::string_view t_;
    std::size_t p_ = 0;
};

// The bytes as UTF-8 text: a byte-order mark or the zero bytes at the start tell UTF-16 and
// UTF-32 apart from UTF-8.
std::string decode_text(std::span<const std::uint8_t> b) {
    auto starts = [&](std::initializer_list<std::uint8_t> p) {
        return b.size() >= p.size() && std::equal(p.begin(), p.end(), b.begin());
    };
    enum { U8, U16LE, U16BE, U32LE, U32BE } enc = U8;
    std::size_t skip = 0;
    if (starts({0xFF, 0xFE, 0x00, 0x00})) {
        enc = U32LE;
        skip = 4;
    } else if (starts({0x00, 0x00, 0xFE, 0xFF})) {
        enc = U32BE;
        skip = 4;
    } else if (starts({0xFF, 0xFE})) {
        enc = U16LE;
        skip = 2;
    } else if (starts({0xFE, 0xFF})) {
        enc = U16BE;
        skip = 2;
    } else if (starts({0xEF, 0xBB, 0xBF})) {
        skip = 3;
    } else if (b.size() >= 4) {
        if (b[0] == 0) {
            enc = b[1] ? U16BE : U32BE;
        } else if (b[1] == 0) {
            enc = (b[2] || b[3]) ? U16LE : U32LE;
        }
    } else if (b.size() == 2) {
        if (b[0] == 0) {
            enc = U16BE;
        } else if (b[1] == 0) {
            enc = U16LE;
        }
    }
    b = b.subspan(skip);
    if (enc == U8) {
        std::string s(reinterpret_cast<const char*>(b.data()), b.size());
        if (!toolkit::valid_utf8(s)) throw FormatError("invalid JSON: the text is not UTF-8");
        return s;
    }
    if (enc == U16LE || enc == U16BE) {
        // The UTF-16 reader of the binary helpers does the decoding, byte order given by a mark.
        std::vector<std::uint8_t> marked;
        marked.reserve(b.size() + 2);
        marked.push_back(enc == U16LE ? 0xFF : 0xFE);
        marked.push_back(enc == U16LE ? 0xFE : 0xFF);
        marked.insert(marked.end(), b.begin(), b.end());
        ReadCursor c{std::span<const std::uint8_t>(marked)};
        auto s = read_string_16(c, marked.size());
        if (!s) throw FormatError("invalid JSON: the text is not UTF-16");
        return *s;
    }
    if (b.size() % 4 != 0) throw FormatError("invalid JSON: the text is not UTF-32");
    std::string out;
    for (std::size_t i = 0; i < b.size(); i += 4) {
        const std::uint32_t cp = enc == U32LE ? (std::uint32_t{b[i]} | std::uint32_t{b[i + 1]} << 8 |
                                                 std::uint32_t{b[i + 2]} << 16 | std::uint32_t{b[i + 3]} << 24)
                                              : (std::uint32_t{b[i + 3]} | std::uint32_t{b[i + 2]} << 8 |
                                                 std::uint32_t{b[i + 1]} << 16 | std::uint32_t{b[i]} << 24);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) throw FormatError("invalid JSON: the text is not UTF-32");
        toolkit::append_utf8(out, cp);
    }
    return out;
}

const Json& required(const Json& object, const char* key) {
    const Json* v = object.kind == Json::Kind::Object ? object.member(key) : nullptr;
    if (!v) throw FormatError(std::string("JSON design lacks the member \"") + key + "\"");
    return *v;
}

std::optional<std::string> thread_text(const Json& v, const char* key) {
    if (v.kind == Json::Kind::Null) return std::nullopt;
    if (v.kind == Json::Kind::String) return v.s;
    throw FormatError(std::string("JSON thread member \"") + key + "\" must be text or null");
}

void read_json_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    const auto data = stream.read(stream.remaining());
    const std::string text = decode_text(data);
    Parser::Stitches staged;
    const Json root = Parser(text).parse_root(staged);
    if (!staged.present) throw FormatError("JSON design lacks the member \"stitches\"");
    const Json& extras = required(root, "extras");
    const Json& threadlist = required(root, "threadlist");

    if (threadlist.kind != Json::Kind::Array) throw FormatError("JSON \"threadlist\" must be an array");
    for (const Json& t : threadlist.items) {
        const Json& color = required(t, "color");
        auto thread = std::make_shared<EmbThread>();
        if (color.kind == Json::Kind::String) {
            thread->set(Value(color.s));
        } else if (color.kind == Json::Kind::Int) {
            thread->set_color(color.i);
        }
        thread->description = thread_text(required(t, "description"), "description");
        thread->catalog_number = thread_text(required(t, "catalog_number"), "catalog_number");
        thread->details = thread_text(required(t, "details"), "details");
        thread->brand = thread_text(required(t, "brand"), "brand");
        thread->chart = thread_text(required(t, "chart"), "chart");
        thread->weight = thread_text(required(t, "weight"), "weight");
        pattern.add_thread(std::move(thread));
    }

    if (!staged.is_array) throw FormatError("JSON \"stitches\" must be an array");
    pattern.stitches.insert(pattern.stitches.end(), staged.records.begin(), staged.records.end());
    if (staged.error) throw FormatError(*staged.error);

    if (extras.kind != Json::Kind::Object) throw FormatError("JSON \"extras\" must be an object");
    for (const auto& [key, v] : extras.members) {
        switch (v.kind) {
            case Json::Kind::Null: pattern.metadata(key, Value()); break;
            case Json::Kind::Bool: pattern.metadata(key, Value(v.b)); break;
            case Json::Kind::Int: pattern.metadata(key, Value(static_cast<long long>(v.i))); break;
            case Json::Kind::Double: pattern.metadata(key, Value(v.d)); break;
            case Json::Kind::String: pattern.metadata(key, Value(v.s)); break;
            case Json::Kind::Array: {
                // Lists of numbers are kept; other nested values have no place in the metadata.
                Numbers numbers;
                bool all_numbers = true;
                for (const Json& item : v.items) {
                    if (!item.is_number()) {
                        all_numbers = false;
                        break;
                    }
                    numbers.push_back(item.number());
                }
                if (all_numbers) pattern.metadata(key, Value(std::move(numbers)));
                break;
            }
            case Json::Kind::Object: break;
        }
    }
}

}  // namespace

const ReaderModule JsonReader{
    .name = "JsonReader",
    .read = &read_json_file,
};

}  // namespace tormelay
