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
    EXPECT_TRUE(std::holds_alternative<double>(o.get("length")));
    EXPECT_FALSE(o.get_bool("flag"));
    EXPECT_EQ(o.input_file, "doc.svg");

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

TEST(OptionParser, ColourOptionReadsTheEditorsRgbaNumber) {
    host::OptionParser p;
    p.add_option("color", OptionType::Color, std::string("#990000"));
    EXPECT_EQ(p.parse({}).get_str("color"), "#990000");
    // Red, green, blue and alpha in one 32-bit number; the editor writes it unsigned or signed.
    const std::vector<std::pair<std::string, std::string>> cases =
        {{"4278190335", "#ff0000"}, {"-16776961", "#ff0000"}, {"255", "#000000"},       {"3852798719", "#e5a50a"},
         {"0", "#000000"},          {"-1", "#ffffff"},        {"4294967295", "#ffffff"}};
    for (const auto& [text, hex] : cases) EXPECT_EQ(p.parse({"--color=" + text}).get_str("color"), hex) << text;
    for (const std::string bad : {"4294967296", "-2147483649", "#ff0000", "red", "1.5", ""})
        EXPECT_THROW(p.parse({"--color=" + bad}), host::ArgumentError) << bad;
    EXPECT_THROW(p.add_option("other", OptionType::Color, std::string("no colour")), host::ValueError);
}

TEST(OptionParser, IdsInOrderAndUnknownOptionsTolerated) {
    const auto p = declared_parser();
    const auto o = p.parse({"--id=b", "--foo=1", "--id", "a", "-v", "--notebook=page", "doc.svg"});
    EXPECT_EQ(o.ids, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(o.unknown, (std::vector<std::string>{"--foo=1", "-v", "--notebook=page"}));
    EXPECT_EQ(o.input_file, "doc.svg");
    EXPECT_EQ(p.parse({"--", "--not-an-option.svg"}).input_file, "--not-an-option.svg");
    EXPECT_EQ(p.parse({}).input_file, "");
}

TEST(OptionParser, UnreadableValuesAreArgumentErrors) {
    const auto p = declared_parser();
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
    EXPECT_THROW(q.add_option("id", OptionType::String, std::string()), host::ValueError);
}

TEST(OptionParser, ShortFormsOfDeclaredOptions) {
    auto p = declared_parser();
    p.add_alias('c', "count");
    p.add_alias('f', "flag");
    p.add_alias('t', "text");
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
        EXPECT_STREQ(e.what(), "argument --count: invalid int value: 'x'");
    }
    EXPECT_THROW(p.parse({"-c"}), host::ArgumentError);
    EXPECT_THROW(p.add_alias('z', "undeclared"), host::ValueError);
}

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

class EffectRun : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() / ("host_effect_" + std::to_string(::getpid()) + ".svg");
        std::ofstream(path_) << R"(<svg xmlns="http://www.w3.org/2000/svg"><path id="a"/><path id="b"/></svg>)";
        previous_ = host::set_output_stream(&out_);
    }
    void TearDown() override {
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
    out_.str("");
    FileMaker refused;
    refused.run({"--label=none", path_.string()});
    EXPECT_EQ(out_.str(), "");
}

TEST_F(EffectRun, BadDocumentOrOptionStopsBeforeTheEffect) {
    Recorder r;
    std::ofstream(path_) << "<svg";
    EXPECT_THROW(r.run({path_.string()}), host::XMLSyntaxError);
    EXPECT_THROW(r.run({path_.string(), "--label"}), host::ArgumentError);
    EXPECT_THROW(r.run({"/nonexistent/doc.svg"}), host::OSError);
    EXPECT_TRUE(r.selected.empty());
    EXPECT_EQ(out_.str(), "");
}

class RawArgs : public Recorder {
public:
    void parse_arguments(const std::vector<std::string>& args) override {
        std::vector<std::string> rest;
        for (const auto& a : args) {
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
    host::errormsg("");
    host::errormsg("caf\xc3\xa9");
    EXPECT_EQ(&host::error_stream(), &buffer);
    EXPECT_EQ(host::set_error_stream(previous), &buffer);
    EXPECT_EQ(buffer.str(), "first\n\ncaf\xc3\xa9\n");
}

}  // namespace
