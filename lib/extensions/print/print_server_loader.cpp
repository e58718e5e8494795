#include <dlfcn.h>

#include <mutex>
#include <system_error>

#include "lib/extensions/print/print_server_module.h"

namespace fs = std::filesystem;

namespace korvanell {

namespace {

struct ModuleState {
    std::mutex mutex;
    fs::path file;  // empty: beside the program
    PrintServerModule* module = nullptr;
};

ModuleState& module_state() {
    static ModuleState state;
    return state;
}

PrintServerModule& print_server_module() {
    ModuleState& state = module_state();
    std::lock_guard lock(state.mutex);
    if (state.module) return *state.module;
    fs::path file = state.file;
    if (file.empty()) {
        // The executable's own folder: the module belongs to this program, wherever it lives.
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        file = (ec ? fs::current_path() : exe.parent_path()) / PRINT_SERVER_MODULE_FILE;
    }
    const std::string problem = "Korvanell cannot show the print preview: its print server module " + file.string();
    // Loaded once and kept for the rest of the process.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::error_code ec;
        if (!fs::exists(file, ec)) throw PrintServerModuleError(problem + " is missing. Please reinstall Korvanell.");
        const char* reason = ::dlerror();
        throw PrintServerModuleError(problem + " cannot be loaded: " + (reason ? reason : "unknown reason"));
    }
    auto entry = reinterpret_cast<PrintServerEntry>(::dlsym(handle, PRINT_SERVER_ENTRY));
    PrintServerModule* module = entry ? entry(PRINT_SERVER_INTERFACE) : nullptr;
    if (!module)
        throw PrintServerModuleError(problem + " belongs to another version of Korvanell. Please reinstall Korvanell.");
    state.module = module;
    return *module;
}

}  // namespace

void use_print_server_module(fs::path file) {
    ModuleState& state = module_state();
    std::lock_guard lock(state.mutex);
    state.file = std::move(file);
}

std::unique_ptr<PrintServer> create_print_server(std::string html, KorvanellMetadata metadata, StitchPlan& stitch_plan,
                                                 std::string realistic_overview_svg,
                                                 std::vector<std::string> realistic_color_block_svgs) {
    return print_server_module().create(std::move(html), std::move(metadata), stitch_plan,
                                        std::move(realistic_overview_svg), std::move(realistic_color_block_svgs));
}

}  // namespace korvanell
