/*
 * Wraps getenv, setenv and environ behind one mutex; the functions that test a value go through
 * get_env and take no lock of their own, because the mutex is not recursive.
 */
#include "lib/utils/env.h"

#include <cstdlib>
#include <mutex>

#include <unistd.h>

#include "toolkit/text.h"

extern char** environ;

namespace korvanell {

namespace {

std::mutex& env_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace

std::optional<std::string> get_env(std::string_view name) {
    std::lock_guard lock(env_mutex());
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    // Copied while the lock is held, because a later setenv may invalidate the pointer that getenv
    // returned.
    return std::string(value);
}

std::optional<std::string> get_env_nonempty(std::string_view name) {
    auto value = get_env(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

void set_env(std::string_view name, std::string_view value) {
    std::lock_guard lock(env_mutex());
    ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

std::vector<std::string> environment_copy() {
    std::lock_guard lock(env_mutex());
    std::vector<std::string> out;
    // environ ends with a null entry and can itself be null, so both are tested.
    for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
    return out;
}

bool is_truthy(std::string_view value) {
    const std::string v = toolkit::lower(value);
    return v == "true" || v == "1" || v == "yes" || v == "y";
}

bool env_flag(std::string_view name) {
    auto value = get_env(name);
    return value && is_truthy(*value);
}

}  // namespace korvanell
