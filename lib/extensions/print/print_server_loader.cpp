#include "lib/extensions/print/print_server_loader.h"

#include "lib/utils/plugin_module.h"

namespace fs = std::filesystem;

namespace korvanell {

namespace {

// In a function, so that a choice made while other files are still being initialised (a test
// program's set-up) is not overwritten afterwards.
ModuleFile& print_server_module_file() {
    static ModuleFile file(PRINT_SERVER_MODULE_FILE);
    return file;
}

// Loaded on first use and kept; a module that cannot be loaded is tried again on the next use.
PrintServerModule& print_server_module() {
    static PrintServerModule& module = load_plugin_module<PrintServerModule, PrintServerModuleError>(
        print_server_module_file().path(), PRINT_SERVER_ENTRY, PRINT_SERVER_INTERFACE,
        "Korvanell cannot show the print preview: its print server module");
    return module;
}

}  // namespace

void use_print_server_module(fs::path file) { print_server_module_file().use(std::move(file)); }

std::unique_ptr<PrintServer> create_print_server(std::string html, KorvanellMetadata metadata, StitchPlan& stitch_plan,
                                                 std::shared_future<RealisticPictures> realistic) {
    return print_server_module().create(std::move(html), std::move(metadata), stitch_plan, std::move(realistic));
}

}  // namespace korvanell
