// Developer tool: serves the print preview of an SVG file without the info window.
//
//     print_serve design.svg > changed.svg
//
// Writes the page's address to standard error, serves until the page closes (or falls silent),
// and then writes the document, with the settings that the page stored in its metadata, to
// standard output. Open the address in a browser, or drive the server with curl.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "lib/extensions/base.h"
#include "lib/extensions/print/print_pdf.h"
#include "lib/extensions/print/print_server.h"
#include "lib/utils/system_exit.h"

namespace {

class PrintServe : public korvanell::KorvanellExtension {
public:
    void effect() override {
        std::optional<korvanell::PrintPreview> preview = korvanell::prepare_print_preview(*this);
        if (!preview) return;
        korvanell::PrintPreviewServer server(std::move(preview->html), get_korvanell_metadata(), preview->plan,
                                             preview->realistic);
        server.start();
        if (!server.wait_until_started()) throw std::runtime_error("the print server could not listen");
        std::cerr << server.url() << std::endl;
        server.wait();
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: print_serve FILE.svg > OUT.svg" << std::endl;
        return 2;
    }
    try {
        PrintServe command;
        command.run(std::vector<std::string>(argv + 1, argv + argc));
        std::cout.flush();
        return 0;
    } catch (const korvanell::SystemExit& e) {
        return e.status;
    } catch (const std::exception& e) {
        std::cerr << "print_serve: " << e.what() << std::endl;
        return 1;
    }
}
