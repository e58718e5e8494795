// The entry of the print server module korvanell_print_server.so (print_server_module.h): the
// one exported function, building PrintPreviewServers behind the PrintServer interface.

#include "lib/extensions/print/print_server_module.h"
#include "lib/extensions/print/print_server.h"

namespace korvanell {

namespace {

// Adapts PrintPreviewServer, held by value, to the virtual interface, so the program can drive and
// destroy the server through PrintServer without knowing the concrete class.
class ModuleServer final : public PrintServer {
public:
    ModuleServer(std::string html, KorvanellMetadata metadata, StitchPlan& stitch_plan,
                 std::shared_future<RealisticPictures> realistic)
        : server_(std::move(html), std::move(metadata), stitch_plan, std::move(realistic)) {}

    void start() override { server_.start(); }
    bool started() const override { return server_.started(); }
    bool is_alive() const override { return server_.is_alive(); }
    bool wait_until_started() override { return server_.wait_until_started(); }
    void stop() override { server_.stop(); }
    std::string url() const override { return server_.url(); }

private:
    PrintPreviewServer server_;
};

class Module final : public PrintServerModule {
public:
    std::unique_ptr<PrintServer> create(std::string html, KorvanellMetadata metadata, StitchPlan& stitch_plan,
                                        std::shared_future<RealisticPictures> realistic) override {
        return std::make_unique<ModuleServer>(std::move(html), std::move(metadata), stitch_plan, std::move(realistic));
    }
};

}  // namespace

}  // namespace korvanell

// The unmangled name must stay equal to PRINT_SERVER_ENTRY, the text a lookup by name uses, and
// default visibility keeps it exported even when the library is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) korvanell::PrintServerModule* korvanell_print_server_module(
    int interface_number) {
    // The one factory belongs to the module, so callers must not delete it.
    static korvanell::Module module;
    // A caller passing 2 while the constant is 3 gets null instead of an object whose virtual
    // functions may differ.
    return interface_number == korvanell::PRINT_SERVER_INTERFACE ? &module : nullptr;
}
