/*
 * Checks how command-line arguments become typed options and how an effect run turns those options
 * and a drawing into output. The parser tests declare options, parse short argument lists and
 * compare the values or the exact refusal text. The run tests use a fixture that writes a small
 * drawing to a temporary file and swaps the host's output stream for a string buffer, which it
 * puts back afterwards. Small extension classes record what reached them.
 */
#include "host/extension.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

using host::OptionType;

host::OptionParser declared_parser() {
    host::OptionParser p;
    p.add_option("text", OptionType::String, std::string("dflt"));
    p.add_option("count", OptionType::Int, 3LL);
    p.add_option("length", OptionType::Float, 2LL);  // int default for a float option
    p.add_option("flag", OptionType::Bool, false);
    p.add_option("format-pes", OptionType::Bool, false);
    return p;
}

TEST(OptionParser, DefaultsFormsAndTypes) {
    const auto p = declared_parser();
    auto o = p.parse({"doc.svg"});
    EXPECT_EQ(o.get_str("text"), "dflt");
    EXPECT_EQ(o.get_int("count"), 3);
    EXPECT_EQ(o.get_float("length"), 2.0);
    // Looks at the stored alternative itself: the integer default 2LL has to be a double already
    // in the parsed options, not just be readable as one.
    EXPECT_TRUE(std::holds_alternative<double>(o.get("length")));
    EXPECT_FALSE(o.get_bool("flag"));
    EXPECT_EQ(o.input_file, "doc.svg");

    // The value starts after the first equals sign, so text becomes "a=b". A separate "-7" is a
    // value for count although it begins with a dash. Spaces around a number are dropped and one
    // underscore between digits is skipped: " 1_000.5 " reads as 1000.5.
    o = p.parse({"--text=a=b", "--count", "-7", "--length= 1_000.5 ", "--flag=TRUE", "--format-pes=true", "--count=9",
                 "/tmp/x.svg"});
    EXPECT_EQ(o.get_str("text"), "a=b");
    EXPECT_EQ(o.get_int("count"), 9);  // the last one wins
    EXPECT_EQ(o.get_float("length"), 1000.5);
    EXPECT_TRUE(o.get_bool("flag"));
    EXPECT_TRUE(o.get_bool("format_pes"));
    EXPECT_EQ(o.input_file, "/tmp/x.svg");
    EXPECT_THROW(o.get("nothing"), host::ValueError);
    EXPECT_THROW(o.get_int("text"), host::ValueError);
}

// 4278190335 is 0xFF0000FF: red ff, green 00, blue 00, alpha ff, so the result is #ff0000.
// -16776961 has the same 32 bits read as a signed number. Alpha is dropped, which is why 0 and 255
// both give #000000.
TEST(OptionParser, ColourOptionReadsTheEditorsRgbaNumber) {
    host::OptionParser p;
    p.add_option("color", OptionType::Color, std::string("#990000"));
    EXPECT_EQ(p.parse({}).get_str("color"), "#990000");
    // Red, green, blue and alpha in one 32-bit number; the editor writes it unsigned or signed.
    const std::vector<std::pair<std::string, std::string>> cases =
        {{"4278190335", "#ff0000"}, {"-16776961", "#ff0000"}, {"255", "#000000"},       {"3852798719", "#e5a50a"},
         {"0", "#000000"},          {"-1", "#ffffff"},        {"4294967295", "#ffffff"}};
    for (const auto& [text, hex] : cases) EXPECT_EQ(p.parse({"--color=" + text}).get_str("color"), hex) << text;
    // The first two lie one past 2^32 - 1 and one below -2^31. The hex form is good for a default
    // in code but refused as an argument.
    for (const std::string bad : {"4294967296", "-2147483649", "#ff0000", "red", "1.5", ""})
        EXPECT_THROW(p.parse({"--color=" + bad}), host::ArgumentError) << bad;
    EXPECT_THROW(p.add_option("other", OptionType::Color, std::string("no colour")), host::ValueError);
}

TEST(OptionParser, IdsInOrderAndUnknownOptionsTolerated) {
    const auto p = declared_parser();
    // Both spellings of --id add to one list, in argument order. Unknown options are kept as
    // written instead of stopping the parse.
    const auto o = p.parse({"--id=b", "--foo=1", "--id", "a", "-v", "--notebook=page", "doc.svg"});
    EXPECT_EQ(o.ids, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(o.unknown, (std::vector<std::string>{"--foo=1", "-v", "--notebook=page"}));
    EXPECT_EQ(o.input_file, "doc.svg");
    // After a bare "--" the next argument is the input file even when it starts with dashes.
    EXPECT_EQ(p.parse({"--", "--not-an-option.svg"}).input_file, "--not-an-option.svg");
    EXPECT_EQ(p.parse({}).input_file, "");
}

TEST(OptionParser, UnreadableValuesAreArgumentErrors) {
    const auto p = declared_parser();
    // A Bool option is no switch: it needs a value, and neither yes nor 1 will do. "--text"
    // followed by "--flag=true" fails because an argument that looks like a long option is not
    // taken as a value.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--count=3.0"},
                                                                                      {"--count=x"},
                                                                                      {"--count="},
                                                                                      {"--length=1e"},
                                                                                      {"--length=0x10"},
                                                                                      {"--flag=yes"},
                                                                                      {"--flag=1"},
                                                                                      {"--flag"},
                                                                                      {"--text", "--flag=true"},
                                                                                      {"--count=1__0"}}) {
        EXPECT_THROW(p.parse(args), host::ArgumentError) << args.front();
    }
    host::OptionParser q;
    EXPECT_THROW(q.add_option("n", OptionType::Int, 1.5), host::ValueError);
    // The name id is taken, since the parser collects --id itself.
    EXPECT_THROW(q.add_option("id", OptionType::String, std::string()), host::ValueError);
}

// A number the editor's dialog shows takes only a value within the dialog's range. The refusal
// names the option, the value as written and the range; numbers the dialog does not show take
// any value, and a choice is left to its command (which has its own fallback or message).
TEST(OptionParser, ShownNumbersTakeTheRangeOfTheirDialog) {
    host::OptionParser p;
    p.add_option("repeats", OptionType::Int, 3LL, {.label = "Repeats", .min = 1, .max = 20});
    p.add_option("buffer", OptionType::Float, 0.5, {.label = "Buffer", .min = 0.001, .max = 100, .precision = 3});
    p.add_option("connect", OptionType::String, std::string("all"),
                 {.label = "Connect", .choices = {{"all", "All"}, {"layer", "Layer"}}});
    // Choices do not restrict the value, but the type still counts: 2 is taken although it is not
    // listed, while x is refused as not a whole number.
    p.add_option("method", OptionType::Int, 1LL, {.label = "Method", .choices = {{"1", "One"}, {"0", "None"}}});
    p.add_option("flag", OptionType::Bool, false, {.label = "Flag"});
    // The command counts a narrower width as 0.5: only the upper end is held to.
    p.add_option("width", OptionType::Float, 1.5, {.label = "Width", .min = 0.5, .max = 100, .raised_to_min = true});
    p.add_option("hidden", OptionType::Float, 0.0, {.min = 0, .max = 1});  // not shown: no label
    p.add_option("free", OptionType::Int, 0LL, {.label = "Free"});         // shown without a range
    const struct {
        std::string arg;
        std::string refusal;  // empty: taken
    } cases[] = {
        {"--repeats=1", ""},
        {"--repeats=20", ""},
        {"--repeats=0", "Invalid option --repeats=0: expected a whole number from 1 to 20"},
        {"--repeats=21", "Invalid option --repeats=21: expected a whole number from 1 to 20"},
        {"--repeats=2.5", "Invalid option --repeats=2.5: expected a whole number from 1 to 20"},
        {"--buffer=0.001", ""},
        {"--buffer=1e2", ""},
        {"--buffer=1e9", "Invalid option --buffer=1e9: expected a number from 0.001 to 100"},
        {"--buffer=0", "Invalid option --buffer=0: expected a number from 0.001 to 100"},
        {"--buffer=nan", "Invalid option --buffer=nan: expected a number from 0.001 to 100"},
        {"--buffer=-inf", "Invalid option --buffer=-inf: expected a number from 0.001 to 100"},
        {"--buffer=abc", "Invalid option --buffer=abc: expected a number from 0.001 to 100"},
        {"--connect=layer", ""},
        {"--connect=Layer", ""},
        {"--method=2", ""},
        {"--method=x", "Invalid option --method=x: expected a whole number"},
        {"--flag=yes", "Invalid option --flag=yes: expected true or false"},
        {"--width=0.2", ""},
        {"--width=-1", ""},
        {"--width=101", "Invalid option --width=101: expected a number up to 100"},
        {"--width=nan", "Invalid option --width=nan: expected a number up to 100"},
        {"--hidden=1e9", ""},
        {"--free=-1000000", ""},
    };
    for (const auto& c : cases) {
        std::string refusal;
        try {
            p.parse({c.arg});
        } catch (const host::ArgumentError& e) {
            refusal = e.what();
        }
        EXPECT_EQ(refusal, c.refusal) << c.arg;
    }
    EXPECT_EQ(p.parse({"--buffer", "1e2"}).get_float("buffer"), 100.0);
    EXPECT_EQ(p.parse({"--method=2"}).get_int("method"), 2);
}

// A number that its command holds (it takes any, raises or lowers it to bounds of its own, or
// ignores it in some runs) takes every finite number from the command line; the command holds
// it to the dialog's range where it uses it, with the parser's own refusal.
TEST(OptionParser, NumbersHeldByTheirCommandTakeAnyFiniteValue) {
    host::OptionParser p;
    p.add_option("spacing", OptionType::Float, 100.0,
                 {.label = "Spacing", .min = 0, .max = 1000, .held_by_command = true, .precision = 2});
    p.add_option("scale", OptionType::Int, 100LL, {.label = "Scale", .min = 0, .max = 1000, .held_by_command = true});
    // The parser quotes the argument as typed, but hold_to_range writes out the parsed number, so
    // 1e300 comes back as 1e+300.
    const struct {
        std::string arg;
        std::string refusal;  // of the parser; empty: taken
        std::string held;     // of hold_to_range; empty: within the range
    } cases[] = {
        {"--spacing=100", "", ""},
        {"--spacing=-5", "", "Invalid option --spacing=-5: expected a number from 0 to 1000"},
        {"--spacing=5000", "", "Invalid option --spacing=5000: expected a number from 0 to 1000"},
        {"--spacing=1e300", "", "Invalid option --spacing=1e+300: expected a number from 0 to 1000"},
        {"--spacing=nan", "Invalid option --spacing=nan: expected a finite number", ""},
        {"--spacing=inf", "Invalid option --spacing=inf: expected a finite number", ""},
        {"--spacing=abc", "Invalid option --spacing=abc: expected a finite number", ""},
        {"--scale=-50", "", "Invalid option --scale=-50: expected a whole number from 0 to 1000"},
        {"--scale=2.5", "Invalid option --scale=2.5: expected a whole number", ""},
    };
    for (const auto& c : cases) {
        std::string refusal, held;
        try {
            const host::Options o = p.parse({c.arg});
            // Both checks throw the same type, so the inner try keeps a refusal by hold_to_range
            // apart from one by parse. After a parse refusal held stays empty, because there are
            // no options to check.
            try {
                // Cuts out the name between the dashes and the equals sign: in "--spacing=-5" that
                // sign is at index 9, so substr(2, 7) gives "spacing".
                p.hold_to_range(o, c.arg.substr(2, c.arg.find('=') - 2));
            } catch (const host::ArgumentError& e) {
                held = e.what();
            }
        } catch (const host::ArgumentError& e) {
            refusal = e.what();
        }
        EXPECT_EQ(refusal, c.refusal) << c.arg;
        EXPECT_EQ(held, c.held) << c.arg;
    }
}

TEST(OptionParser, ShortFormsOfDeclaredOptions) {
    auto p = declared_parser();
    p.add_alias('c', "count");
    p.add_alias('f', "flag");
    p.add_alias('t', "text");
    // Three ways to give a short option its value: as the next argument, joined to the letter, or
    // after an equals sign, which is not part of the value.
    const auto o = p.parse({"-c", "5", "-fTRUE", "-t=a=b", "-x", "doc.svg"});
    EXPECT_EQ(o.get_int("count"), 5);
    EXPECT_TRUE(o.get_bool("flag"));
    EXPECT_EQ(o.get_str("text"), "a=b");
    // A letter without an alias stays unknown, as before.
    EXPECT_EQ(o.unknown, (std::vector<std::string>{"-x"}));
    EXPECT_EQ(p.parse({"-c", "-7"}).get_int("count"), -7);
    // Errors name the long option.
    try {
        p.parse({"-cx"});
        ADD_FAILURE() << "no error";
    } catch (const host::ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Invalid option --count=x: expected a whole number");
    }
    EXPECT_THROW(p.parse({"-c"}), host::ArgumentError);
    EXPECT_THROW(p.add_alias('z', "undeclared"), host::ValueError);
}

// The extension the run tests build on. It declares its option in the constructor, before run
// parses the arguments, and its effect notes the selected ids before it fails or sets labels.
class Recorder : public host::EffectExtension {
public:
    Recorder() { arg_parser.add_option("label", OptionType::String, std::string("new")); }
    void effect() override {
        for (host::Node n : document->selection()) selected.push_back(*n.id());
        if (fail) throw std::runtime_error("effect failed");
        for (host::Node n : document->selection()) n.set_label(options.get_str("label"));
    }
    std::vector<std::string> selected;
    bool fail = false;
};

// Gives a test a drawing with two paths, a and b, and captures what the host writes. The output
// stream is set for the host, not per extension, so TearDown has to undo what SetUp did.
class EffectRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time from using one file.
        path_ = std::filesystem::temp_directory_path() / ("host_effect_" + std::to_string(::getpid()) + ".svg");
        std::ofstream(path_) << R"(<svg xmlns="http://www.w3.org/2000/svg"><path id="a"/><path id="b"/></svg>)";
        previous_ = host::set_output_stream(&out_);
    }
    void TearDown() override {
        // Has to happen before out_ is destroyed, or the host would keep a pointer to a dead
        // stream.
        host::set_output_stream(previous_);
        std::filesystem::remove(path_);
    }
    std::filesystem::path path_;
    std::ostringstream out_;
    std::ostream* previous_ = nullptr;
};

TEST_F(EffectRun, SelectionInIdOrderThenDocumentOnOutput) {
    Recorder r;
    r.run({"--id=b", "--id=a", "--foo=1", "--label=x\xc3\xa9", path_.string()});
    EXPECT_EQ(r.selected, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(r.raw_args.size(), 5u);
    const std::string out = out_.str();
    EXPECT_EQ(out.rfind("<?xml", 0), 0u);
    // The two bytes of the accented letter must come out as UTF-8, not as a character reference.
    // They sit in a plain literal because a raw string would not interpret the \x escapes.
    EXPECT_NE(out.find(R"(inkscape:label="x)"
                       "\xc3\xa9"
                       R"(")"),
              std::string::npos)
        << out;
}

TEST_F(EffectRun, NothingIsWrittenWhenTheEffectFails) {
    Recorder r;
    r.fail = true;
    EXPECT_THROW(r.run({"--id=a", path_.string()}), std::runtime_error);
    EXPECT_EQ(out_.str(), "");
}

// A command whose result is a file of its own: the editor saves whatever comes out under the
// file's name, so a run that ends without that file writes nothing, never the drawing.
class FileMaker : public Recorder {
public:
    void effect() override {
        Recorder::effect();
        if (options.get_str("label") == "file") host::write_output("bytes of the file");
    }
    bool writes_document() const override { return false; }
};

TEST_F(EffectRun, ACommandThatMakesAFileWritesOnlyThatFile) {
    FileMaker made;
    made.run({"--label=file", path_.string()});
    EXPECT_EQ(out_.str(), "bytes of the file");
    // Empties the buffer, or the bytes of the first run would still be there at the last check.
    out_.str("");
    FileMaker refused;
    refused.run({"--label=none", path_.string()});
    EXPECT_EQ(out_.str(), "");
}

TEST_F(EffectRun, BadDocumentOrOptionStopsBeforeTheEffect) {
    Recorder r;
    std::ofstream(path_) << "<svg";
    EXPECT_THROW(r.run({path_.string()}), host::XMLSyntaxError);
    // The file is still broken here, yet the missing value is what gets reported: options are
    // parsed before the drawing is read.
    EXPECT_THROW(r.run({path_.string(), "--label"}), host::ArgumentError);
    EXPECT_THROW(r.run({"/nonexistent/doc.svg"}), host::OSError);
    EXPECT_TRUE(r.selected.empty());
    EXPECT_EQ(out_.str(), "");
}

// Takes one argument of its own out of the list before the base class parses the rest. Without the
// call to the base, the options and ids would not be filled in.
class RawArgs : public Recorder {
public:
    void parse_arguments(const std::vector<std::string>& args) override {
        std::vector<std::string> rest;
        for (const auto& a : args) {
            // Matches only at the start of the argument. The prefix is 10 characters long, so
            // "--setting=42" leaves "42".
            if (a.rfind("--setting=", 0) == 0)
                setting = a.substr(10);
            else
                rest.push_back(a);
        }
        EffectExtension::parse_arguments(rest);
    }
    std::string setting;
};

TEST_F(EffectRun, ParseHookSeesRawArguments) {
    RawArgs r;
    r.run({"--setting=42", "--id=a", path_.string()});
    EXPECT_EQ(r.setting, "42");
    EXPECT_EQ(r.selected, (std::vector<std::string>{"a"}));
}

TEST(ErrorStream, MessagesEndWithALineEnd) {
    std::ostringstream buffer;
    std::ostream* previous = host::set_error_stream(&buffer);
    host::errormsg("first");
    // An empty message still produces a line end, hence the blank line in the expected text.
    host::errormsg("");
    host::errormsg("caf\xc3\xa9");
    EXPECT_EQ(&host::error_stream(), &buffer);
    // This check also restores the earlier stream, which must happen before buffer goes out of
    // scope.
    EXPECT_EQ(host::set_error_stream(previous), &buffer);
    EXPECT_EQ(buffer.str(), "first\n\ncaf\xc3\xa9\n");
}

}  // namespace
