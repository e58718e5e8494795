#pragma once

// A small hierarchical logger usable from any thread:
//
//   korvanell::get_logger("korvanell").info("loaded " + name);
//   KORVANELL_LOG_DEBUG(korvanell::get_logger("korvanell"), expensive_text());  // text built only when enabled
//
// Loggers are named with dots ("korvanell.debug" is a child of "korvanell"; "" is the root).
// A logger without a level of its own takes its parent's; lines go to the handlers of the
// logger and, while `propagate` holds, of its ancestors. Lines read
// "2026-01-31 12:00:00,123 [INFO]: file.cpp.function: message".
//
// The set-up of a run: in the installed program the log is off unless KORVANELL_LOGLEVEL and
// DOCUMENT_PATH ask for one; development runs log to korvanell.log beside the program, or
// as a TOML configuration named in DEBUG.toml says (see configure_from_toml).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

#include <toml++/toml.h>

namespace korvanell {

// The place a log line or warning comes from. Where the standard library cannot provide
// std::source_location (it needs a compiler built-in that some compilers lack), the same
// three facts come from the older built-ins; the function is then its bare name.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                            const char* function = __builtin_FUNCTION()) noexcept {
        SourceLocation where;
        where.file_ = file;
        where.line_ = line;
        where.function_ = function;
        return where;
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }
    constexpr const char* function_name() const noexcept { return function_; }

private:
    const char* file_ = "";
    unsigned line_ = 0;
    const char* function_ = "";
};
#endif

enum class LogLevel : int { NotSet = 0, Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

// "DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL" in any letter case (and "NOTSET").
std::optional<LogLevel> parse_log_level(std::string_view name);
std::string_view log_level_name(LogLevel level);

class Logger {
public:
    explicit Logger(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    bool is_enabled_for(LogLevel level) const;
    void log(LogLevel level, std::string_view message, SourceLocation where = SourceLocation::current()) const;

    void debug(std::string_view m, SourceLocation w = SourceLocation::current()) const { log(LogLevel::Debug, m, w); }
    void info(std::string_view m, SourceLocation w = SourceLocation::current()) const { log(LogLevel::Info, m, w); }
    void warning(std::string_view m, SourceLocation w = SourceLocation::current()) const {
        log(LogLevel::Warning, m, w);
    }
    void error(std::string_view m, SourceLocation w = SourceLocation::current()) const { log(LogLevel::Error, m, w); }
    void critical(std::string_view m, SourceLocation w = SourceLocation::current()) const {
        log(LogLevel::Critical, m, w);
    }

    // The path of the logger's first handler when that handler writes a file.
    std::optional<std::filesystem::path> first_handler_file() const;
    bool has_handlers() const;

private:
    std::string name_;
};

Logger get_logger(std::string_view name);

// Builds the message only when the logger would write it.
#define KORVANELL_LOG_AT(logger, level, ...)                                                      \
    do {                                                                                          \
        const auto& korvanell_logger_ = (logger);                                                 \
        if (korvanell_logger_.is_enabled_for(level)) korvanell_logger_.log(level, (__VA_ARGS__)); \
    } while (0)
#define KORVANELL_LOG_DEBUG(logger, ...) KORVANELL_LOG_AT(logger, ::korvanell::LogLevel::Debug, __VA_ARGS__)
#define KORVANELL_LOG_INFO(logger, ...) KORVANELL_LOG_AT(logger, ::korvanell::LogLevel::Info, __VA_ARGS__)

// A whole logging configuration; applying one replaces the previous one.
struct LogHandlerConfig {
    std::string name;
    std::filesystem::path filename;
    bool append = false;  // false: overwrite the file when the configuration is applied
    LogLevel level = LogLevel::NotSet;
};

struct LoggerConfig {
    std::string name;  // "" is the root logger
    LogLevel level = LogLevel::NotSet;
    std::vector<std::string> handlers;
    bool propagate = true;
};

enum class WarningsAction { Default, Always, Ignore };

struct LoggingConfig {
    std::vector<LogHandlerConfig> handlers;
    std::vector<LoggerConfig> loggers;
    bool warnings_capture = true;
    WarningsAction warnings_action = WarningsAction::Default;
};

// Throws std::runtime_error when a handler's file cannot be opened.
void apply_logging_config(const LoggingConfig& config);

// Switches all logging off, at every level, until the next configuration.
void disable_logging();
bool logging_disabled();

// The channel for non-fatal diagnostics ("runtime warnings"). Captured warnings go to the
// logger "warnings" at WARNING level; with the default action each place reports once.
void runtime_warning(std::string_view message, SourceLocation where = SourceLocation::current());
void disable_warnings();

// Development logging configuration from TOML:
//   warnings_capture = true            warnings_action = "default" | "always" | "ignore"
//   [handlers.file]   filename = "%(SCRIPTDIR)s/korvanell.log"   mode = "w" | "a"   level = "DEBUG"
//   [loggers.korvanell]   level = "DEBUG"   handlers = ["file"]   propagate = false
//   [loggers."korvanell.debug"] ...          [root] level = "DEBUG"  handlers = ["file"]
// Placeholders "%(NAME)s" in logger levels and handler file names are filled in from the
// variables (SCRIPTDIR: the program folder). A file name that the expansion changed and
// whose folder does not exist gets that folder created (with a note on standard error).
// Throws std::runtime_error for an unknown variable, level or key type.
LoggingConfig configure_from_toml(const toml::table& table,
                                  const std::vector<std::pair<std::string, std::string>>& variables);

// "%(NAME)s" placeholders replaced; throws std::runtime_error for an unknown name.
std::string expand_variables(std::string_view text, const std::vector<std::pair<std::string, std::string>>& variables);

// --- the set-up of a run ---

// True when DOCUMENT_PATH is set and KORVANELL_LOGLEVEL names a level (DEBUG to CRITICAL).
bool frozen_debug_active();

// "<document path without its last extension>.korvanell.log".
std::filesystem::path frozen_log_file(const std::filesystem::path& document_path);

void activate_for_frozen();
// Throws std::runtime_error with "<path> file not found" for a missing configuration file.
void activate_for_development(const toml::table& debug_config, const std::filesystem::path& program_dir);
void activate_logging(bool installed, const toml::table& debug_config, const std::filesystem::path& program_dir);

}  // namespace korvanell
