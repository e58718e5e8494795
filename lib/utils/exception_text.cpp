/*
 * Turns an exception_ptr into text by rethrowing it and catching it by kind: standard exceptions
 * give type and message, SystemExit gives its status, and others give just a type name.
 */
#include "lib/utils/exception_text.h"

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include <cxxabi.h>

#include "lib/utils/system_exit.h"

namespace korvanell {

namespace {

std::string demangle(const char* name) {
    int status = 0;
    // The demangler allocates its result with malloc, so it must be released with free.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

void describe_into(std::string& out, std::exception_ptr failure, int depth) {
    if (!failure) return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        // The failures this one was raised from come first, as the platform nests them.
        if (depth < 32) {
            // An object thrown by std::throw_with_nested also derives from std::nested_exception,
            // hence the cast across. Past depth 32 the recursion stops and the innermost failures
            // are left out.
            if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e); nested && nested->nested_ptr()) {
                describe_into(out, nested->nested_ptr(), depth + 1);
                out += "\nThe above exception was the direct cause of the following exception:\n\n";
            }
        }
        out += demangle(typeid(e).name()) + ": " + e.what() + "\n";
    } catch (const SystemExit& e) {
        out += "korvanell::SystemExit: " + std::to_string(e.status) + "\n";
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        out += (type ? demangle(type->name()) : std::string("unknown exception")) + "\n";
    }
}

}  // namespace

std::string describe_exception(std::exception_ptr failure) {
    std::string out;
    describe_into(out, failure, 0);
    return out;
}

}  // namespace korvanell
