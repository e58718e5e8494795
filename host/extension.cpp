/*
 * Turns an argument list into typed option values, runs a command on the document those values
 * name, and carries messages and result to their streams. The parser starts from the declared
 * defaults, overwrites them with converted and range-checked arguments, and hands back an Options
 * object. The run sequence then loads the document from the path found there, sets the selection,
 * calls the command and writes the result, so each step relies on the one before it. Messages and
 * output go through two replaceable stream pointers that share one mutex.
 */
#include "host/extension.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "host/color.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace host {

namespace {

// Both the parsed values and the declarations are stored under this form, so every lookup by name
// has to pass through here first. The spelling with dashes survives only in the declaration's own
// name.
std::string option_key(std::string_view name) {
    std::string key(name);
    for (char& ch : key) {
        if (ch == '-') ch = '_';
    }
    return key;
}

const char* type_name(OptionType type) {
    switch (type) {
        case OptionType::String: return "str";
        case OptionType::Int: return "int";
        case OptionType::Float: return "float";
        case OptionType::Bool: return "bool";
        case OptionType::Color: return "color";
    }
    return "?";
}

// The editor's dialog holds a labelled number to its range; a number it does not show may take
// any value. A choice among fixed values is not held to them: each command says what it makes
// of another value (a fallback, or a message of its own).
bool has_range(const OptionDeclaration& option) {
    // The test min < max makes the default bounds of 0 and 0 mean "no range", so a labelled number
    // that sets neither bound takes any value.
    return !option.gui.label.empty() && option.gui.choices.empty() &&
           (option.type == OptionType::Int || option.type == OptionType::Float) && option.gui.min < option.gui.max;
}

// What a value of the option must be, as the messages about a value that is refused say it.
std::string expected_value(const OptionDeclaration& option) {
    std::string out;
    switch (option.type) {
        case OptionType::String: return "a text";
        case OptionType::Bool: return "true or false";
        case OptionType::Color: return "a colour as a 32-bit RGBA number";
        case OptionType::Int: out = "a whole number"; break;
        case OptionType::Float: out = "a number"; break;
    }
    // The parser refuses only infinities and NaN for such an option, so the message must not
    // promise a range. A whole number is finite anyway and keeps its plain wording.
    if (has_range(option) && option.gui.held_by_command) {
        if (option.type == OptionType::Float) out = "a finite number";
    } else if (has_range(option)) {
        // With bounds 1 and 10 an Int reads "a whole number from 1 to 10", or "a whole number up
        // to 10" when low values are raised to the minimum.
        out += option.gui.raised_to_min ? " up to " + bound_text(option.gui.max)
                                        : " from " + bound_text(option.gui.min) + " to " + bound_text(option.gui.max);
    }
    return out;
}

// Returns the exception instead of throwing it, so that the throw stands visibly at the call. The
// message uses the declared spelling of the name, whichever form was typed.
ArgumentError refused(const OptionDeclaration& option, std::string_view text) {
    // Option errors are not translated: they speak of the command line, not of the design.
    return ArgumentError("Invalid option --" + option.name + "=" + std::string(text) + ": expected " +
                         expected_value(option));
}

// Whether the value lies within the range of the option's dialog (when it has one).
bool in_range(const OptionDeclaration& option, const OptionValue& value, bool held_by_parser) {
    // Past this check the option is an Int or a Float, so one of the two reads below supplies the
    // number.
    if (!has_range(option)) return true;
    double number = 0;
    if (const auto* whole = std::get_if<long long>(&value)) number = static_cast<double>(*whole);
    if (const auto* real = std::get_if<double>(&value)) number = *real;
    if (!held_by_parser) return std::isfinite(number);
    // NaN fails both comparisons.
    return (option.gui.raised_to_min || number >= option.gui.min) && number <= option.gui.max;
}

// The error about a value outside the dialog's range, for a value held by the command.
ArgumentError out_of_range(const OptionDeclaration& option, const OptionValue& value) {
    // The copy clears held_by_command so that the message names the actual bounds; otherwise
    // expected_value would ask only for a finite number.
    OptionDeclaration held = option;
    held.gui.held_by_command = false;
    std::string text;
    if (const auto* whole = std::get_if<long long>(&value)) text = std::to_string(*whole);
    if (const auto* real = std::get_if<double>(&value)) text = bound_text(*real);
    return refused(held, text);
}

// Yields the same variant alternative that add_option demands of the default, so the typed getters
// work alike for given and defaulted options. A Color comes back as text.
OptionValue convert(const OptionDeclaration& option, std::string_view text) {
    switch (option.type) {
        case OptionType::String: return std::string(text);
        case OptionType::Int: {
            auto v = toolkit::parse_integer(text, toolkit::kLenientSyntax);
            if (!v) throw refused(option, text);
            return *v;
        }
        case OptionType::Float: {
            auto v = toolkit::parse_number(text, toolkit::kLenientSyntax);
            if (!v) throw refused(option, text);
            return *v;
        }
        case OptionType::Bool: {
            const std::string l = toolkit::lower(text);
            if (l == "true") return true;
            if (l == "false") return false;
            throw refused(option, text);
        }
        case OptionType::Color: {
            // The editor sends red, green, blue and alpha packed into one number, written
            // signed or unsigned depending on its version.
            auto v = toolkit::parse_integer(text, toolkit::kLenientSyntax);
            // The bounds span the signed and the unsigned 32-bit range together. Opaque red may
            // arrive as 4278190335 or as -16776961; the cast turns both into 0xFF0000FF, and the
            // shift by 8 drops the alpha and leaves 0xFF0000.
            if (!v || *v < -2147483648LL || *v > 4294967295LL) throw refused(option, text);
            const auto rgba = static_cast<std::uint32_t>(*v);
            return Color::from_rgb24(rgba >> 8).to_hex();
        }
    }
    throw refused(option, text);
}

// An argument that starts an option: "-x", "--name", not a lone "-" and not a negative number.
bool looks_like_option(const std::string& arg) {
    if (arg.size() < 2 || arg[0] != '-') return false;
    // Lets "-5" follow an option as its value or stand as a positional argument. Anything starting
    // with two dashes skips this test and counts as an option.
    if (arg[1] != '-' && toolkit::parse_number(arg, toolkit::kLenientSyntax)) return false;
    return true;
}

}  // namespace

std::string bound_text(double v) {
    // The limit of 1e15 keeps the cast well inside long long. 10.0 gives "10", while 0.5,
    // infinities and NaN go to shortest_text.
    return v == std::floor(v) && std::abs(v) < 1e15 ? std::to_string(static_cast<long long>(v))
                                                    : toolkit::shortest_text(v);
}

// ---------------------------------------------------------------------------------------
// Options

bool Options::has(std::string_view name) const { return values_.contains(option_key(name)); }

// The reference points into the map. Setting other options leaves it valid, but setting the same
// name changes the value behind it.
const OptionValue& Options::get(std::string_view name) const {
    auto it = values_.find(option_key(name));
    if (it == values_.end()) throw ValueError("no option named \"" + std::string(name) + "\"");
    return it->second;
}

// Also serves Color options, whose values are stored as text.
const std::string& Options::get_str(std::string_view name) const {
    const auto& v = get(name);
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    throw ValueError("option \"" + std::string(name) + "\" is not a text");
}

long long Options::get_int(std::string_view name) const {
    const auto& v = get(name);
    if (auto* i = std::get_if<long long>(&v)) return *i;
    throw ValueError("option \"" + std::string(name) + "\" is not a whole number");
}

// The widening works one way only: get_int throws for a stored double.
double Options::get_float(std::string_view name) const {
    const auto& v = get(name);
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* i = std::get_if<long long>(&v)) return static_cast<double>(*i);
    throw ValueError("option \"" + std::string(name) + "\" is not a number");
}

bool Options::get_bool(std::string_view name) const {
    const auto& v = get(name);
    if (auto* b = std::get_if<bool>(&v)) return *b;
    throw ValueError("option \"" + std::string(name) + "\" is not a boolean");
}

// Nothing is checked against a declaration here, so the caller must pass the alternative that the
// getters will later ask for.
void Options::set(std::string_view name, OptionValue value) { values_[option_key(name)] = std::move(value); }

// ---------------------------------------------------------------------------------------
// OptionParser

OptionParser::OptionParser() = default;

void OptionParser::add_option(std::string_view name, OptionType type, OptionValue default_value, OptionGui gui) {
    const std::string key = option_key(name);
    if (key.empty()) throw ValueError("an option needs a name");
    // The parser handles this key before it looks at the declarations, so an option declared under
    // it would never receive a value.
    if (key == "id") throw ValueError("the option --id is built in");
    bool fits = false;
    switch (type) {
        case OptionType::String: fits = std::holds_alternative<std::string>(default_value); break;
        case OptionType::Int: fits = std::holds_alternative<long long>(default_value); break;
        case OptionType::Float:
            // The default is stored as a double, the same alternative a parsed Float has.
            if (auto* i = std::get_if<long long>(&default_value)) default_value = static_cast<double>(*i);
            fits = std::holds_alternative<double>(default_value);
            break;
        case OptionType::Bool: fits = std::holds_alternative<bool>(default_value); break;
        case OptionType::Color:
            // The default is rewritten through to_hex, so commands see one notation whether the
            // colour was given or not. Text that is no colour leaves fits false and is refused
            // below.
            if (auto* text = std::get_if<std::string>(&default_value)) {
                const auto color = Color::try_parse(*text);
                fits = color.has_value();
                if (fits) default_value = color->to_hex();
            }
            break;
    }
    if (!fits) throw ValueError("default of option --" + key + " is not of type " + type_name(type));
    const auto earlier = options_.find(key);
    // Must be worked out before the insertion below changes the map's size. Declaring a, b and
    // then a again leaves a at 0 and b at 1.
    const std::size_t order = earlier != options_.end() ? earlier->second.order : options_.size();
    if (!gui.label.empty() && gui.page.empty()) gui.page = page_;
    options_[key] = Declaration{{std::string(name), type, std::move(default_value), std::move(gui)}, order};
}

std::vector<OptionDeclaration> OptionParser::declarations() const {
    // Entries are never erased, so the orders run from 0 to size - 1 without gaps and each slot is
    // filled once, although the map iterates by key.
    std::vector<OptionDeclaration> out(options_.size());
    for (const auto& [key, decl] : options_) out[decl.order] = decl.option;
    return out;
}

bool OptionParser::declared(std::string_view name) const { return options_.contains(option_key(name)); }

void OptionParser::add_alias(char letter, std::string_view name) {
    // The option has to be declared before its alias, which lets parse turn the letter into a name
    // it can find.
    if (!declared(name)) throw ValueError("alias -" + std::string(1, letter) + " names no declared option");
    aliases_[letter] = std::string(name);
}

Options OptionParser::parse(const std::vector<std::string>& args) const {
    Options out;
    // Because defaults go in first, has() is true for every declared option and does not tell
    // whether the user gave it. Defaults are not held to the dialog's range.
    for (const auto& [key, decl] : options_) out.set(key, decl.option.default_value);

    std::vector<std::string> positional;
    bool only_positional = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (only_positional || !looks_like_option(arg)) {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_positional = true;
            continue;
        }
        std::string name;
        std::optional<std::string> attached;
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            // Only the first equals sign splits. In "--axis=y" it sits at index 6, so four
            // characters from index 2 give "axis" and the rest gives "y". "--axis=" attaches an
            // empty value, which differs from having none.
            name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            if (eq != std::string::npos) attached = arg.substr(eq + 1);
        } else if (const auto alias = aliases_.find(arg[1]); alias != aliases_.end()) {
            name = alias->second;
            // "-s5" and "-s=5" both attach "5"; a bare "-s" leaves the value to the next argument.
            if (arg.size() > 2) attached = arg.substr(arg[2] == '=' ? 3 : 2);
        } else {
            out.unknown.push_back(arg);  // short options without an alias are not ours
            continue;
        }
        const std::string key = option_key(name);
        const bool is_id = key == "id";
        auto decl = options_.find(key);
        if (!is_id && decl == options_.end()) {
            // Whether an undeclared option takes a value cannot be known, so the next argument is
            // not consumed. In "--foo 3 d.svg" the 3 becomes a positional argument and ends up in
            // unknown after "--foo".
            out.unknown.push_back(arg);
            continue;
        }
        std::string value;
        if (attached) {
            // An attached value is taken as it is, even if it begins with a dash. A separate one
            // must not look like an option, so text such as "-abc" has to be attached.
            value = *attached;
        } else if (i + 1 < args.size() && !looks_like_option(args[i + 1])) {
            value = args[++i];
        } else {
            throw ArgumentError("Invalid option --" + name + ": expected a value");
        }
        if (is_id) {
            out.ids.push_back(value);
            continue;
        }
        const OptionDeclaration& option = decl->second.option;
        OptionValue converted = convert(option, value);
        // For an option held by its command this refuses only non-finite numbers; the bounds are
        // applied when the command calls hold_to_range.
        if (!in_range(option, converted, !option.gui.held_by_command)) throw refused(option, value);
        out.set(key, std::move(converted));
    }
    if (!positional.empty()) {
        // The last positional argument is the document path; earlier ones are appended to unknown
        // behind the options already collected there.
        out.input_file = positional.back();
        positional.pop_back();
        out.unknown.insert(out.unknown.end(), positional.begin(), positional.end());
    }
    return out;
}

void OptionParser::hold_to_range(const Options& options, std::string_view name) const {
    const auto decl = options_.find(option_key(name));
    // An undeclared name or a missing value passes silently, as does an option without a range.
    if (decl == options_.end() || !options.has(name)) return;
    const OptionDeclaration& option = decl->second.option;
    const OptionValue& value = options.get(name);
    // Passing true applies the full bounds even though the declaration says the command holds
    // them.
    if (!in_range(option, value, true)) throw out_of_range(option, value);
}

// ---------------------------------------------------------------------------------------
// EffectExtension

void EffectExtension::run(std::vector<std::string> args) {
    raw_args = std::move(args);
    parse_arguments(raw_args);
    document = load(options.input_file);
    // load is virtual, and an override may return null; the steps below dereference the pointer.
    if (!document) throw ValueError("no document was loaded");
    document->set_selection(options.ids);
    effect();
    // The whole text is built before write_output is called, so an exception while serializing
    // leaves the output untouched.
    if (writes_document()) write_output(document->to_string());
}

// Replaces the options as a whole, so values, ids and unknown arguments from an earlier call are
// gone.
void EffectExtension::parse_arguments(const std::vector<std::string>& args) { options = arg_parser.parse(args); }

std::unique_ptr<Document> EffectExtension::load(const std::string& path) {
    return Document::parse(Document::read_source(path));
}

Node EffectExtension::svg() const {
    // The document exists only once run has stored the result of load, so an override of load
    // cannot call this for the document it is still preparing.
    if (!document) throw ValueError("no document is loaded");
    return document->root();
}

// ---------------------------------------------------------------------------------------
// Streams

namespace {

// Messages may come from worker threads; the stream pointers and writes share one lock.
std::mutex g_stream_mutex;
// Null stands for the standard stream in both pointers. The streams are borrowed, so whoever sets
// one must keep it alive until it is replaced.
std::ostream* g_error_stream = nullptr;
std::ostream* g_output_stream = nullptr;
std::atomic<std::uint64_t> g_messages{0};

}  // namespace

void errormsg(std::string_view text) {
    // Counted before the write, so a message counts even if the stream fails to take it.
    g_messages.fetch_add(1, std::memory_order_relaxed);
    // Text, line end and flush happen under one lock, so messages from two threads do not mix
    // within a line.
    std::lock_guard lock(g_stream_mutex);
    std::ostream& out = g_error_stream ? *g_error_stream : std::cerr;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.put('\n');
    out.flush();
}

// Needs no lock because the counter is atomic. Comparing the count before and after a step shows
// whether it reported anything.
std::uint64_t errormsg_count() { return g_messages.load(std::memory_order_relaxed); }

// Returning the previous pointer lets the caller put it back afterwards; null means that standard
// error was in use.
std::ostream* set_error_stream(std::ostream* stream) {
    std::lock_guard lock(g_stream_mutex);
    std::ostream* previous = g_error_stream;
    g_error_stream = stream;
    return previous;
}

std::ostream& error_stream() {
    // The lock covers only the choice of stream, not what the caller then writes through the
    // reference.
    std::lock_guard lock(g_stream_mutex);
    return g_error_stream ? *g_error_stream : std::cerr;
}

void write_output(std::string_view bytes) {
    std::lock_guard lock(g_stream_mutex);
    if (g_output_stream) {
        g_output_stream->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        g_output_stream->flush();
        // Checked after the flush, so that a failure while emptying the buffer is noticed too.
        if (!*g_output_stream) throw OSError("The output cannot be written.");
        return;
    }
    // Whatever went through std::cout before must come first.
    std::cout.flush();
    // An empty view may carry a null pointer, so fwrite is skipped for it. A short count means
    // that part of the bytes was not taken.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        throw OSError("The output cannot be written to standard output.");
    }
    // fwrite may only have filled the buffer; flushing here brings a failure such as a full disk
    // to light while it can still be thrown.
    if (std::fflush(stdout) != 0) throw OSError("The output cannot be written to standard output.");
}

std::ostream* set_output_stream(std::ostream* stream) {
    std::lock_guard lock(g_stream_mutex);
    std::ostream* previous = g_output_stream;
    g_output_stream = stream;
    return previous;
}

}  // namespace host
