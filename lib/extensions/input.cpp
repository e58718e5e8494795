#include "lib/extensions/input.h"

#include "host/extension.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/metadata.h"
#include "lib/input.h"

namespace korvanell {

namespace {

// The document version this program writes.
constexpr int kCurrentSvgVersion = 4;

// Writes the serialised document without its XML declaration, ended by exactly one line
// break. The text is trimmed in place and written from after the declaration, so that a large
// document is not moved once more.
void write_document_text(host::Document& document) {
    std::string text = document.to_string();
    std::size_t start = 0;
    if (text.starts_with("<?xml")) {
        const std::size_t end = text.find("?>");
        start = end == std::string::npos ? 0 : end + 2;
        while (start < text.size() && (text[start] == '\n' || text[start] == '\r')) ++start;
    }
    while (text.size() > start && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    text += '\n';
    host::write_output(std::string_view(text).substr(start));
}

}  // namespace

void Input::run(std::vector<std::string> args) {
    if (args.empty()) {
        host::errormsg(_("File does not exist and cannot be opened. Please correct the file path and try again."));
        throw SystemExit(1);
    }
    const std::string& path = args.front();
    // A plain, case-sensitive look at the last three characters, as the host's file types are
    // spelled in lower case.
    if (path.ends_with("edr") || path.ends_with("col") || path.ends_with("inf")) {
        host::errormsg(_("Korvanell cannot import color formats directly. But you can open the embroidery file and "
                         "apply the color with Extensions > Korvanell > Thread Color Management > Apply Threadlist"));
        throw SystemExit(0);
    }
    std::unique_ptr<host::Document> document = generate_stitch_plan(path);
    KorvanellMetadata metadata(document->root());
    metadata.set("korvanell_svg_version", kCurrentSvgVersion);
    write_document_text(*document);
}

}  // namespace korvanell
