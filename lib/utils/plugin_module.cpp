#include "lib/utils/plugin_module.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace korvanell {

fs::path module_beside_program(std::string_view file_name) {
    // The executable's own folder, not the search path of the dynamic loader: the module
    // belongs to this program, wherever it was installed.
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return (ec ? fs::current_path() : exe.parent_path()) / file_name;
}

void ModuleFile::use(fs::path file) {
    std::lock_guard lock(mutex_);
    chosen_ = std::move(file);
}

fs::path ModuleFile::path() const {
    std::lock_guard lock(mutex_);
    return chosen_.empty() ? module_beside_program(file_name_) : chosen_;
}

std::string other_version_message(const fs::path& file, std::string_view description) {
    return std::string(description) + " " + file.string() +
           " belongs to another version of Korvanell. Please reinstall Korvanell.";
}

std::variant<void*, std::string> find_plugin_entry(const fs::path& file, const char* entry,
                                                   std::string_view description) {
    static std::mutex mutex;
    static std::map<fs::path, void*> opened;
    std::lock_guard lock(mutex);
    void* handle = nullptr;
    if (const auto found = opened.find(file); found != opened.end()) {
        handle = found->second;
    } else {
        // Every symbol is bound now, so that an incomplete module fails here with the loader's
        // reason instead of in the middle of its work. The module keeps its symbols to itself.
        handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const std::string problem = std::string(description) + " " + file.string();
            std::error_code ec;
            if (!fs::exists(file, ec)) return problem + " is missing. Please reinstall Korvanell.";
            const char* reason = ::dlerror();
            return problem + " cannot be loaded: " + (reason ? reason : "unknown reason");
        }
        // A module once opened stays open: what it made lives until the process ends.
        opened.emplace(file, handle);
    }
    void* address = ::dlsym(handle, entry);
    if (!address) return other_version_message(file, description);
    return address;
}

}  // namespace korvanell
