#pragma once

// The program's plugin modules (the windows, the print server, the image decoder) are shared
// libraries beside the executable that the program opens only when a command needs them, so
// that every other command starts without the libraries behind them. This is the one place
// that opens them: a module file is opened once and stays loaded for the rest of the process.
//
// The messages name the module the way the user meets it, `description` followed by the file:
//     "<description> <file> is missing. Please reinstall Korvanell."
//     "<description> <file> cannot be loaded: <the loader's reason>"
//     "<description> <file> belongs to another version of Korvanell. Please reinstall Korvanell."

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

namespace korvanell {

// The module file of that name in the folder of the running program (the build tree and the
// installed program alike), whatever folder the program was started from.
std::filesystem::path module_beside_program(std::string_view file_name);

// The file of one module: the one beside the program, unless another has been chosen (test
// programs live elsewhere). Safe to use from any thread.
class ModuleFile {
public:
    explicit ModuleFile(std::string_view file_name) : file_name_(file_name) {}
    // Takes effect for the paths asked for from now on.
    void use(std::filesystem::path file);
    std::filesystem::path path() const;

private:
    mutable std::mutex mutex_;
    std::string file_name_;
    std::filesystem::path chosen_;  // empty: beside the program
};

// The address of the exported function `entry` of the module file, or the message that says
// why there is none (a module without that function belongs to another version).
std::variant<void*, std::string> find_plugin_entry(const std::filesystem::path& file, const char* entry,
                                                   std::string_view description);

// The message for a module built for another version of the program.
std::string other_version_message(const std::filesystem::path& file, std::string_view description);

// find_plugin_entry, throwing Error(message) when there is no entry.
template <class Error>
void* plugin_entry(const std::filesystem::path& file, const char* entry, std::string_view description) {
    std::variant<void*, std::string> found = find_plugin_entry(file, entry, description);
    if (std::string* message = std::get_if<std::string>(&found)) throw Error(*message);
    return std::get<void*>(found);
}

// The object of a module whose entry takes the interface number of the program and answers
// with the module's object, or with nullptr when it was built for another interface. Throws
// Error(message) when the module cannot serve.
template <class Module, class Error>
Module& load_plugin_module(const std::filesystem::path& file, const char* entry, int interface_number,
                           std::string_view description) {
    using Entry = Module* (*)(int);
    Module* module = reinterpret_cast<Entry>(plugin_entry<Error>(file, entry, description))(interface_number);
    if (!module) throw Error(other_version_message(file, description));
    return *module;
}

}  // namespace korvanell
