#pragma once
// A test that runs the program's commands on small documents, each test in a sandbox of its own,
// and reads back the document a command wrote.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/document.h"
#include "host/path.h"
#include "tests/e2e/sandbox.h"

namespace korvanell_e2e {

// How a command ended: its status, the bytes it wrote on standard output, its messages and, when
// it succeeded and wrote anything, that output read as a document.
struct CommandResult {
    int status = 0;
    std::string output;
    std::string messages;
    std::unique_ptr<host::Document> doc;
    host::Node node(const std::string& id) const { return doc->get_element_by_id(id); }
    std::vector<host::Node> layer() const { return node("layer").children(); }
};

// The start of a `CommandTest::document`, up to the opening of its layer.
inline const std::string LAYER_HEAD =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
    "xmlns:xlink='http://www.w3.org/1999/xlink' xmlns:korvanell='http://korvanell.org/namespace'>"
    "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
    "<g id='layer' inkscape:groupmode='layer'>";

// A test with a sandbox of its own, named after `tag`, in which it runs the program on documents.
class SandboxTest : public ::testing::Test {
public:
    using Env = std::vector<std::pair<std::string, std::string>>;

    // The document a run that must succeed wrote.
    static std::unique_ptr<host::Document> output(const korvanell::ProcessResult& r) {
        EXPECT_EQ(r.status, 0) << r.stderr_bytes;
        return host::Document::parse(r.stdout_bytes);
    }

protected:
    explicit SandboxTest(std::string tag) : tag_(std::move(tag)) {}
    void SetUp() override { sandbox.emplace(tag_); }
    void TearDown() override { sandbox.reset(); }

    // Runs the program with `args` on the file f.svg holding `svg`, with `env` added to its
    // environment.
    korvanell::ProcessResult run_file(const std::string& svg, std::vector<std::string> args, const Env& env = {}) {
        args.push_back(sandbox->write("f.svg", svg));
        return sandbox->run(KORVANELL_BINARY, std::move(args), env);
    }

    std::optional<Sandbox> sandbox;

private:
    std::string tag_;
};

// A `SandboxTest` whose runs read back the document the command wrote.
class CommandTest : public SandboxTest {
public:
    // A document without a page size whose one layer, with the id `layer`, holds `body`.
    static std::string document(const std::string& body) { return LAYER_HEAD + body + "</g></svg>"; }

    // The end points of each subpath of the path `node`.
    static std::vector<std::vector<host::Point>> subpaths(const host::Node& node) {
        std::vector<std::vector<host::Point>> out;
        for (const host::Path& part : host::Path(node.get("d", "")).break_apart()) out.push_back(part.end_points());
        return out;
    }

protected:
    using SandboxTest::SandboxTest;

    // `run_file`, with the output read as a document when the run succeeded and wrote one.
    CommandResult run_document(const std::string& svg, std::vector<std::string> args, const Env& env = {}) {
        const auto r = run_file(svg, std::move(args), env);
        CommandResult out{r.status, r.stdout_bytes, r.stderr_bytes, nullptr};
        if (r.status == 0 && !r.stdout_bytes.empty()) out.doc = host::Document::parse(r.stdout_bytes);
        return out;
    }

    // Runs the program with `args` on the `document` whose layer holds `body`.
    CommandResult run(const std::string& body, std::vector<std::string> args) {
        return run_document(document(body), std::move(args));
    }
};

}  // namespace korvanell_e2e
