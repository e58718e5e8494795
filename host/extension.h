#pragma once

// The effect-extension machinery every command is built on: declared options, the loaded
// document, and the run sequence parse -> load -> effect -> document on standard output.
//
//     class Flip : public host::EffectExtension {
//     public:
//         Flip() { arg_parser.add_option("axis", host::OptionType::String, std::string("x")); }
//         void effect() override { ... options.get_str("axis") ... document->selection() ... }
//     };
//     Flip().run({"--axis=y", "--id=path1", "/tmp/drawing.svg"});

#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/document.h"
#include "host/errors.h"

namespace host {

// A command-line option that cannot be read or taken: an unreadable value, a number outside
// the range of the option's dialog, a missing value. Its text is one sentence for the user.
class ArgumentError : public ValueError {
public:
    using ValueError::ValueError;
};

// Color: the editor's colour option, a 32-bit RGBA number (signed or unsigned form); the
// value is kept as the colour's "#rrggbb" text, the alpha left out.
enum class OptionType { String, Int, Float, Bool, Color };

using OptionValue = std::variant<std::string, long long, double, bool>;

// The file type under which the editor saves what a command writes, for a command whose result
// is a file rather than the changed document: the extension with its point, the MIME type and
// the name the save dialog lists it by.
struct FileType {
    std::string_view extension;
    std::string_view mimetype;
    std::string_view name;
};

// How the editor's dialog for a command offers one of its options. An option without a label
// is never shown: a page of the dialog, or a value the command's own window or another command
// supplies. Numbers get the range the dialog allows and, for decimals, the places it keeps (the
// dialog rounds what it passes to them). A choice among fixed values lists them as value and
// text, the default first, since the dialog starts on the first. A dialog too tall for a laptop
// screen gets pages: an option names the page it stands on by the page's title, and the options
// of a command with pages that name none stand above them.
// Every member has an initializer, so that a declaration names only what it sets.
struct OptionGui {
    std::string label{};
    std::string description{};  // the dialog's tooltip
    double min = 0.0;
    double max = 0.0;
    // The command takes a number below `min` from the command line and counts it as `min`, so
    // only the upper end of the range is held to.
    bool raised_to_min = false;
    // The command, not the parser, holds the number to the range: it takes any number, raises
    // or lowers it to bounds of its own, or ignores it in some runs and holds it to the range
    // only where it uses it (OptionParser::hold_to_range). The parser takes every finite number.
    bool held_by_command = false;
    int precision = 0;
    std::vector<std::pair<std::string, std::string>> choices{};
    std::string page{};
};

struct OptionDeclaration {
    std::string name;  // as declared
    OptionType type;
    OptionValue default_value;
    OptionGui gui;
};

// A bound of a number's range as the dialog and the messages write it: whole bounds without a
// decimal point (which the dialog's whole-number widget would not read), others as their
// shortest text.
std::string bound_text(double v);

// Parsed option values by name. Dashes in names count as underscores ("format-pes" and
// "format_pes" are the same option).
class Options {
public:
    bool has(std::string_view name) const;
    const OptionValue& get(std::string_view name) const;  // throws ValueError when unknown
    const std::string& get_str(std::string_view name) const;
    long long get_int(std::string_view name) const;
    double get_float(std::string_view name) const;  // an int value is converted
    bool get_bool(std::string_view name) const;
    void set(std::string_view name, OptionValue value);

    // Every --id, in the order given.
    std::vector<std::string> ids;
    // The trailing document path; empty when none was given (the document is then read
    // from standard input).
    std::string input_file;
    // Arguments that name no declared option, and positional arguments before the
    // document path, in their order.
    std::vector<std::string> unknown;

private:
    std::map<std::string, OptionValue, std::less<>> values_;
};

// Declares options and reads argument lists in the editor's forms: "--name=value" and
// "--name value"; a repeated option keeps its last value; "--id" may repeat and collects.
// Options that were not declared are tolerated and kept in Options::unknown.
// Value forms: text as given; whole and floating-point numbers in the system's number syntax
// (blanks, signs, underscores between digits, exponents, inf and nan for floats); bool "true"
// or "false" in any letter case. A number the dialog shows takes only a value within the
// dialog's range (`gui.min` to `gui.max`); a choice is left to its command. An unreadable or
// refused value throws ArgumentError, whose text names the option, the value and what it must be.
class OptionParser {
public:
    OptionParser();

    // `default_value` must hold the type's alternative (a long long for Int, ...), except
    // that an Int default may be given for a Float option. Declaring a name again replaces it.
    // A labelled option that names no page stands on the page of the last page() call.
    void add_option(std::string_view name, OptionType type, OptionValue default_value, OptionGui gui = {});

    // The dialog page, by its title, of the labelled options declared from here on; an empty
    // title puts them above the pages again.
    void page(std::string title) { page_ = std::move(title); }

    // Every declared option in the order of first declaration.
    std::vector<OptionDeclaration> declarations() const;

    bool declared(std::string_view name) const;
    // A one-letter form of a declared option: "-s VALUE", "-sVALUE" and "-s=VALUE" read as
    // "--name=VALUE". Short forms without an alias stay unknown.
    void add_alias(char letter, std::string_view name);
    Options parse(const std::vector<std::string>& args) const;

    // For an option held by its command: throws the ArgumentError that the parser throws for
    // a number outside the dialog's range when the parsed value lies outside it.
    void hold_to_range(const Options& options, std::string_view name) const;

private:
    struct Declaration {
        OptionDeclaration option;  // the name as declared, dashes kept
        std::size_t order = 0;
    };
    std::map<std::string, Declaration, std::less<>> options_;
    std::map<char, std::string> aliases_;
    std::string page_;
};

class EffectExtension {
public:
    EffectExtension() = default;
    virtual ~EffectExtension() = default;
    EffectExtension(const EffectExtension&) = delete;
    EffectExtension& operator=(const EffectExtension&) = delete;

    // Parses `args`, loads the document (selection from --id), calls effect(), and then
    // writes the document as UTF-8 to the output stream. Nothing is written when any step
    // throws; the exception passes to the caller.
    void run(std::vector<std::string> args);

    // Sees the raw argument list before anything else; the default parses it with
    // arg_parser into `options`. Commands that read arguments their own way override it
    // and may call this one with what is left.
    virtual void parse_arguments(const std::vector<std::string>& args);

    // Reads the document at `path` (standard input when empty). Commands override it to
    // prepare the document before effect().
    virtual std::unique_ptr<Document> load(const std::string& path);

    // The command's work on `document`.
    virtual void effect() = 0;

    // Whether the run writes the document once effect() has returned. A command whose result is
    // a file of its own, which the editor saves under the name the user chose, writes that file
    // and ends the run; when it returns without it, the editor must get nothing rather than the
    // drawing under the file's name.
    virtual bool writes_document() const { return true; }

    // The loaded document's root element.
    Node svg() const;

    OptionParser arg_parser;
    Options options;
    std::unique_ptr<Document> document;
    // The argument list that run() was given.
    std::vector<std::string> raw_args;
};

// Writes text and a line end to the program's error stream.
void errormsg(std::string_view text);
// How many messages errormsg has written in this process: a step that wrote none ran clean.
std::uint64_t errormsg_count();

// Points the program's error stream elsewhere (nullptr: standard error) and returns the
// previous one. While a command runs, the program collects its messages in memory this way.
std::ostream* set_error_stream(std::ostream* stream);
std::ostream& error_stream();

// Writes bytes unchanged to the program's output stream: standard output in binary form,
// or the stream set with set_output_stream (tests).
void write_output(std::string_view bytes);
std::ostream* set_output_stream(std::ostream* stream);

}  // namespace host
