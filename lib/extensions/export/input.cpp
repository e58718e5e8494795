#include "lib/extensions/export/input.h"

#include <string>
#include <string_view>

#include "host/extension.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/input.h"
#include "lib/metadata.h"
#include "lib/utils/system_exit.h"

namespace korvanell {

namespace {

// The document version this program writes.
constexpr int kCurrentSvgVersion = 4;

// Writes the serialised document without its XML declaration, ended by exactly one line
// break. The text is passed on as the serialiser makes it, in large pieces: a 1M-stitch
// import is tens of megabytes of text that need never be held whole.
class DocumentTextWriter {
public:
    void operator()(std::string_view piece) {
        if (state_ == State::head) {
            head_.append(piece);
            // The declaration is short; a head this long without its end is plain text.
            const bool declared =
                head_.size() < 5 ? std::string_view("<?xml").starts_with(head_) : head_.starts_with("<?xml");
            if (!declared) {
                state_ = State::body;
            } else if (const std::size_t end = head_.find("?>"); end != std::string::npos) {
                head_.erase(0, end + 2);
                state_ = State::after_declaration;
            } else if (head_.size() > 4096) {
                state_ = State::body;
            } else {
                return;
            }
            std::string rest = std::move(head_);
            head_.clear();
            add(rest);
            return;
        }
        add(piece);
    }

    // Ends the text with one line break in place of whatever breaks it ended with.
    void finish() {
        if (state_ == State::head) {
            std::string rest = std::move(head_);
            state_ = State::body;
            add(rest);
        }
        held_breaks_.clear();
        out_ += '\n';
        host::write_output(out_);
        out_.clear();
    }

private:
    enum class State { head, after_declaration, body };
    static bool is_break(char c) { return c == '\n' || c == '\r'; }

    void add(std::string_view piece) {
        if (state_ == State::after_declaration) {
            std::size_t i = 0;
            while (i < piece.size() && is_break(piece[i])) ++i;
            piece.remove_prefix(i);
            if (piece.empty()) return;
            state_ = State::body;
        }
        // Line breaks at the end of a piece may be the end of the text: they wait until
        // more text follows.
        std::size_t keep = piece.size();
        while (keep > 0 && is_break(piece[keep - 1])) --keep;
        if (keep > 0) {
            out_ += held_breaks_;
            held_breaks_.clear();
            out_.append(piece.substr(0, keep));
        }
        held_breaks_.append(piece.substr(keep));
        if (out_.size() >= kChunk) {
            host::write_output(out_);
            out_.clear();
        }
    }

    static constexpr std::size_t kChunk = 1 << 20;
    State state_ = State::head;
    std::string head_;
    std::string held_breaks_;
    std::string out_;
};

void write_document_text(host::Document& document) {
    DocumentTextWriter writer;
    document.write_to([&](std::string_view piece) { writer(piece); });
    writer.finish();
}

}  // namespace

void Input::run(std::vector<std::string> args) {
    if (args.empty()) {
        refuse(_("File does not exist and cannot be opened. Please correct the file path and try again."));
    }
    const std::string& path = args.front();
    // A plain, case-sensitive look at the last three characters, as the host's file types are
    // spelled in lower case.
    if (path.ends_with("edr") || path.ends_with("col") || path.ends_with("inf")) {
        host::errormsg(
            _("Korvanell cannot import color formats directly. But you can open the embroidery file and "
              "apply the color with Extensions > Korvanell > Thread Color Management > Apply Threadlist..."));
        throw SystemExit(0);
    }
    std::unique_ptr<host::Document> document;
    try {
        document = generate_stitch_plan(path, "symbols", ImportedDesign::to_write);
    } catch (const UnreadableFile& failure) {
        const std::string reason = *failure.what() ? failure.what() : _("The file is damaged or cut short.");
        refuse(_("Korvanell cannot read this embroidery file:") + " " + path + "\n" + reason);
    }
    KorvanellMetadata metadata(document->root());
    metadata.set("korvanell_svg_version", kCurrentSvgVersion);
    write_document_text(*document);
}

}  // namespace korvanell
