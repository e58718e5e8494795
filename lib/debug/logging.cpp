/*
 * Keeps a process-wide registry of named loggers and writes their lines to log files. Dotted names
 * form a tree: a logger takes its level from the nearest ancestor that sets one, and its lines go
 * to the handlers found on the way to the root. A configuration, read from TOML or built in, is
 * turned into a new logger table that replaces the old one as a whole. Loggers look up their state
 * by name at each call, so those obtained earlier follow the new configuration. Warnings pass
 * their own filter, then go to the log or to the error stream.
 */
#include "lib/debug/logging.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sstream>
#include <stdexcept>

#include "lib/utils/env.h"
#include "toolkit/text.h"

namespace fs = std::filesystem;

namespace korvanell {

namespace {

// One open log file, shared by the loggers that name it. It has its own mutex because lines are
// written after the registry lock has been released.
struct FileHandler {
    fs::path path;
    LogLevel level = LogLevel::NotSet;
    std::mutex mutex;
    std::ofstream out;

    void write(const std::string& line) {
        // Text and line end go out under one lock, so lines of different threads do not mix. The
        // flush hands each line to the system at once, so it is not lost if the program crashes
        // later.
        std::lock_guard lock(mutex);
        out << line << '\n';
        out.flush();
    }
};

// A level of NotSet means that the parent's level applies. The propagate flag stops lines from
// reaching the ancestors' handlers but has no effect on the level lookup.
struct LoggerState {
    LogLevel level = LogLevel::NotSet;
    bool propagate = true;
    std::vector<std::shared_ptr<FileHandler>> handlers;
};

// The first mutex guards the logger table, warnings_mutex the warning fields, and the disabled
// flag is atomic so that it can be read without a lock. The map's std::less<> lets a string_view
// be looked up without building a string.
struct Registry {
    std::shared_mutex mutex;
    std::map<std::string, LoggerState, std::less<>> loggers;
    std::atomic<bool> disabled{false};
    bool warnings_capture = false;
    bool warnings_suppressed = false;
    WarningsAction warnings_action = WarningsAction::Default;
    std::mutex warnings_mutex;
    std::set<std::string> warned_places;

    // The root, named "", has a level from the start, so a level lookup finds one even before any
    // configuration.
    Registry() { loggers[""].level = LogLevel::Warning; }
};

Registry& registry() {
    static Registry r;
    return r;
}

// Drops the last dotted part: "a.b.c" gives "a.b", and "a" gives "", the root.
std::string_view parent_name(std::string_view name) {
    if (name.empty()) return {};
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(0, dot);
}

// Walks from the named logger to the root; `visit` returns false to stop.
template <class F>
void walk(Registry& r, std::string_view name, F&& visit) {
    std::string_view current = name;
    while (true) {
        // Names without an entry are passed over, so an unconfigured logger behaves like its
        // nearest configured ancestor. The caller must hold the registry mutex, since this reads
        // the table without locking.
        auto it = r.loggers.find(current);
        if (it != r.loggers.end() && !visit(it->second)) return;
        if (current.empty()) return;
        current = parent_name(current);
    }
}

// With "korvanell" at Debug and the root at Warning, "korvanell.debug" without a level of its own
// gets Debug.
LogLevel effective_level(Registry& r, std::string_view name) {
    LogLevel level = LogLevel::NotSet;
    walk(r, name, [&](const LoggerState& s) {
        if (s.level != LogLevel::NotSet) {
            level = s.level;
            return false;
        }
        return true;
    });
    return level;
}

// The parameter list is cut first because it may contain spaces and "::" itself. "void
// ns::Debug::raw_log(std::string_view)" shrinks to "void ns::Debug::raw_log", then
// "ns::Debug::raw_log", then "raw_log".
std::string function_name(const char* signature) {
    std::string_view s(signature);
    if (auto paren = s.find('('); paren != std::string_view::npos) s = s.substr(0, paren);
    if (auto space = s.rfind(' '); space != std::string_view::npos) s = s.substr(space + 1);
    if (auto colons = s.rfind("::"); colons != std::string_view::npos) s = s.substr(colons + 2);
    return std::string(s);
}

std::string file_name(const char* path) {
    std::string_view s(path);
    if (auto slash = s.rfind('/'); slash != std::string_view::npos) s = s.substr(slash + 1);
    return std::string(s);
}

// Builds the local time with milliseconds after a comma, then for example "[INFO]:
// debug.cpp.raw_log: " and the message. It runs outside the locks, so it uses localtime_r, which
// fills the caller's own buffer instead of a shared one.
std::string format_line(LogLevel level, std::string_view message, const SourceLocation& where) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    char millis[8];
    std::snprintf(millis, sizeof millis, ",%03d", static_cast<int>(ms));
    std::string line = std::string(stamp) + millis + " [" + std::string(log_level_name(level)) +
                       "]: " + file_name(where.file_name()) + "." + function_name(where.function_name()) + ": ";
    line += message;
    return line;
}

}  // namespace

// Compares without regard to case against the names log_level_name gives. "NOTSET" is a valid
// result, so callers that need a real level must test for it separately.
std::optional<LogLevel> parse_log_level(std::string_view name) {
    for (LogLevel level :
         {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Critical, LogLevel::NotSet}) {
        if (toolkit::iequals(name, log_level_name(level))) return level;
    }
    return std::nullopt;
}

std::string_view log_level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "DEBUG";
        case LogLevel::Info: return "INFO";
        case LogLevel::Warning: return "WARNING";
        case LogLevel::Error: return "ERROR";
        case LogLevel::Critical: return "CRITICAL";
        default: return "NOTSET";
    }
}

bool Logger::is_enabled_for(LogLevel level) const {
    Registry& r = registry();
    // Tested first so that disabled logging costs no lock.
    if (r.disabled.load(std::memory_order_relaxed)) return false;
    std::shared_lock lock(r.mutex);
    return static_cast<int>(level) >= static_cast<int>(effective_level(r, name_));
}

// Collects the handlers under the shared lock and writes after releasing it, so slow file output
// does not hold up a configuration change. The shared pointers keep a handler alive if the table
// is replaced in between. A handler found at two loggers on the way to the root gets the line
// twice.
void Logger::log(LogLevel level, std::string_view message, SourceLocation where) const {
    if (!is_enabled_for(level)) return;
    Registry& r = registry();
    std::vector<std::shared_ptr<FileHandler>> targets;
    {
        std::shared_lock lock(r.mutex);
        walk(r, name_, [&](const LoggerState& s) {
            for (const auto& h : s.handlers) targets.push_back(h);
            // Returned after the logger's own handlers were added, so a logger that does not
            // propagate still writes to those and leaves out its ancestors'.
            return s.propagate;
        });
    }
    if (targets.empty()) return;
    const std::string line = format_line(level, message, where);
    for (const auto& h : targets) {
        // The handler's level is a second filter. The ancestors' levels are not asked: what counts
        // is the level of the logger that was called.
        if (static_cast<int>(level) >= static_cast<int>(h->level)) h->write(line);
    }
}

// Looks at this logger's own handlers and not at inherited ones. Debug::enable depends on this: a
// file attached to the root alone does not switch the debug SVG on.
std::optional<fs::path> Logger::first_handler_file() const {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.loggers.find(name_);
    if (it == r.loggers.end() || it->second.handlers.empty()) return std::nullopt;
    return it->second.handlers.front()->path;
}

bool Logger::has_handlers() const {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.loggers.find(name_);
    return it != r.loggers.end() && !it->second.handlers.empty();
}

Logger get_logger(std::string_view name) { return Logger(std::string(name)); }

// Builds handlers and loggers aside and swaps them in at the end, so an exception leaves the
// logger table in force as it was. Files already opened without append have been emptied by then.
void apply_logging_config(const LoggingConfig& config) {
    std::map<std::string, std::shared_ptr<FileHandler>> handlers;
    for (const auto& hc : config.handlers) {
        auto h = std::make_shared<FileHandler>();
        h->path = hc.filename;
        h->level = hc.level;
        h->out.open(hc.filename, hc.append ? std::ios::app : std::ios::trunc);
        if (!h->out) throw std::runtime_error("cannot open log file " + hc.filename.string());
        handlers[hc.name] = std::move(h);
    }
    std::map<std::string, LoggerState, std::less<>> loggers;
    loggers[""].level = LogLevel::Warning;
    for (const auto& lc : config.loggers) {
        // Two entries with the same name share one state: the later level and propagate value win,
        // while the handlers add up.
        LoggerState& s = loggers[lc.name];
        s.level = lc.level;
        // The level walk ends at the root, so the root must not be left without a level.
        if (lc.name.empty() && lc.level == LogLevel::NotSet) s.level = LogLevel::Warning;
        s.propagate = lc.propagate;
        for (const auto& hn : lc.handlers) {
            auto it = handlers.find(hn);
            if (it == handlers.end())
                throw std::runtime_error("logger '" + lc.name + "' names an unknown handler '" + hn + "'");
            s.handlers.push_back(it->second);
        }
    }
    Registry& r = registry();
    {
        std::unique_lock lock(r.mutex);
        r.loggers = std::move(loggers);
    }
    // A new configuration lifts an earlier disable_logging, and the lines below do the same for
    // disable_warnings. Code that wants silence must therefore disable after applying.
    r.disabled = false;
    std::lock_guard lock(r.warnings_mutex);
    r.warnings_capture = config.warnings_capture;
    r.warnings_action = config.warnings_action;
    r.warnings_suppressed = config.warnings_action == WarningsAction::Ignore;
    // Places that have already warned may warn again under the new configuration.
    r.warned_places.clear();
}

// The table and its open files stay as they are; applying a configuration switches logging back
// on.
void disable_logging() { registry().disabled = true; }

bool logging_disabled() { return registry().disabled.load(); }

void disable_warnings() {
    Registry& r = registry();
    std::lock_guard lock(r.warnings_mutex);
    r.warnings_suppressed = true;
}

// With the Default action a source line warns once, whatever its text: a warning in a loop appears
// one time even if its message changes. With Always the place is not recorded.
void runtime_warning(std::string_view message, SourceLocation where) {
    Registry& r = registry();
    bool capture;
    {
        std::lock_guard lock(r.warnings_mutex);
        if (r.warnings_suppressed) return;
        if (r.warnings_action == WarningsAction::Default) {
            const std::string place = std::string(where.file_name()) + ":" + std::to_string(where.line());
            if (!r.warned_places.insert(place).second) return;
        }
        // Copied so that the output below runs without warnings_mutex.
        capture = r.warnings_capture;
    }
    const std::string text =
        file_name(where.file_name()) + ":" + std::to_string(where.line()) + ": " + std::string(message);
    if (capture) {
        // Unless "warnings" is configured itself, this logger takes its level and handlers from
        // the root.
        get_logger("warnings").log(LogLevel::Warning, text, where);
    } else {
        std::cerr << text << '\n';
    }
}

// Replaces each "%(NAME)s" by its value: with SCRIPTDIR as "/opt/x", "%(SCRIPTDIR)s/a.log" becomes
// "/opt/x/a.log". Inserted values are not searched again, and a "%" without "(" after it is
// copied. An unknown name or a missing ")s" throws.
std::string expand_variables(std::string_view text, const std::vector<std::pair<std::string, std::string>>& variables) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, "%(") == 0) {
            const size_t close = text.find(")s", i + 2);
            if (close == std::string_view::npos)
                throw std::runtime_error("unfinished placeholder in '" + std::string(text) + "'");
            const std::string_view name = text.substr(i + 2, close - i - 2);
            bool found = false;
            for (const auto& [k, v] : variables) {
                if (k == name) {
                    out += v;
                    found = true;
                    break;
                }
            }
            if (!found)
                throw std::runtime_error("unknown variable '" + std::string(name) + "' in logging configuration");
            i = close + 2;
        } else {
            out += text[i++];
        }
    }
    return out;
}

namespace {

// A missing key arrives as a null node and gives NotSet. Variables are expanded before the name is
// parsed, so a level may come from a variable.
LogLevel level_value(const toml::node* node, const std::vector<std::pair<std::string, std::string>>& variables) {
    if (!node) return LogLevel::NotSet;
    auto text = node->value<std::string>();
    if (!text) throw std::runtime_error("a logging level must be a text");
    const std::string expanded = expand_variables(*text, variables);
    auto level = parse_log_level(expanded);
    if (!level) throw std::runtime_error("unknown logging level '" + expanded + "'");
    return *level;
}

// Missing keys keep the defaults of LoggerConfig, while a value of the wrong type throws. Whether
// the named handlers exist is checked later, in apply_logging_config.
LoggerConfig logger_from(const std::string& name, const toml::table& t,
                         const std::vector<std::pair<std::string, std::string>>& variables) {
    LoggerConfig lc;
    lc.name = name;
    lc.level = level_value(t.get("level"), variables);
    if (auto* hs = t.get("handlers")) {
        const auto* arr = hs->as_array();
        if (!arr) throw std::runtime_error("handlers of logger '" + name + "' must be a list");
        for (const auto& h : *arr) {
            auto hn = h.value<std::string>();
            if (!hn) throw std::runtime_error("handler names must be texts");
            lc.handlers.push_back(*hn);
        }
    }
    if (auto* p = t.get("propagate")) {
        auto b = p->value<bool>();
        if (!b) throw std::runtime_error("propagate must be true or false");
        lc.propagate = *b;
    }
    return lc;
}

}  // namespace

// Translates the table without touching the active logging, though it may create log directories.
// Absent sections are skipped.
LoggingConfig configure_from_toml(const toml::table& table,
                                  const std::vector<std::pair<std::string, std::string>>& variables) {
    LoggingConfig config;
    if (auto* wc = table.get("warnings_capture")) {
        auto b = wc->value<bool>();
        if (!b) throw std::runtime_error("warnings_capture must be true or false");
        config.warnings_capture = *b;
    }
    if (auto* wa = table.get("warnings_action")) {
        auto text = wa->value<std::string>();
        // A value that is not a text becomes "" and ends in the error below.
        const std::string action = toolkit::lower(text ? *text : "");
        if (action == "default" || action == "once" || action == "module") {
            config.warnings_action = WarningsAction::Default;
        } else if (action == "always") {
            config.warnings_action = WarningsAction::Always;
        } else if (action == "ignore") {
            config.warnings_action = WarningsAction::Ignore;
        } else {
            throw std::runtime_error("unknown warnings_action '" + action + "'");
        }
    }
    if (const auto* handlers = table["handlers"].as_table()) {
        for (const auto& [key, node] : *handlers) {
            const auto* t = node.as_table();
            if (!t) throw std::runtime_error("handler '" + std::string(key.str()) + "' must be a table");
            LogHandlerConfig hc;
            hc.name = std::string(key.str());
            auto filename = (*t)["filename"].value<std::string>();
            if (!filename) throw std::runtime_error("handler '" + hc.name + "' needs a filename");
            const std::string expanded = expand_variables(*filename, variables);
            hc.filename = expanded;
            // A directory is created just for names that contained a placeholder. For a literal
            // path it must exist already, as opening the file does not create it.
            if (expanded != *filename) {
                const fs::path dir = hc.filename.parent_path();
                std::error_code ec;
                if (!dir.empty() && !fs::exists(dir, ec)) {
                    std::cerr << "DEBUG: Creating logging directory: " << dir.string() << " " << std::endl;
                    // A failure is not reported here; it shows when apply_logging_config cannot
                    // open the file.
                    fs::create_directories(dir, ec);
                }
            }
            const std::string mode = (*t)["mode"].value_or(std::string("w"));
            if (mode != "w" && mode != "a")
                throw std::runtime_error("handler '" + hc.name + "': mode must be \"w\" or \"a\"");
            hc.append = mode == "a";
            hc.level = level_value(t->get("level"), variables);
            config.handlers.push_back(std::move(hc));
        }
    }
    if (const auto* loggers = table["loggers"].as_table()) {
        for (const auto& [key, node] : *loggers) {
            const auto* t = node.as_table();
            if (!t) throw std::runtime_error("logger '" + std::string(key.str()) + "' must be a table");
            config.loggers.push_back(logger_from(std::string(key.str()), *t, variables));
        }
    }
    // The root section becomes a logger with the empty name, under which the registry keeps the
    // root.
    if (const auto* root = table["root"].as_table()) config.loggers.push_back(logger_from("", *root, variables));
    return config;
}

// Both environment variables must be present, and the level must be a known one other than NOTSET;
// an unknown name counts as off instead of raising an error.
bool frozen_debug_active() {
    auto level = get_env("KORVANELL_LOGLEVEL");
    if (!get_env("DOCUMENT_PATH") || !level) return false;
    auto parsed = parse_log_level(*level);
    return parsed && *parsed != LogLevel::NotSet;
}

fs::path frozen_log_file(const fs::path& document_path) {
    fs::path log = document_path;
    // Replaces the last extension, so "art.svg" gives "art.korvanell.log" in the same folder.
    log.replace_extension(".korvanell.log");
    return log;
}

void activate_for_frozen() {
    if (!frozen_debug_active()) {
        // Applying a configuration clears both switches, so the two disabling calls have to come
        // after it.
        apply_logging_config({});
        disable_logging();
        disable_warnings();
        return;
    }
    LoggingConfig config;
    // The optional values can be dereferenced here because frozen_debug_active has found both
    // variables and a valid level.
    config.handlers.push_back({"file", frozen_log_file(*get_env("DOCUMENT_PATH")), false, LogLevel::NotSet});
    config.loggers.push_back({"", *parse_log_level(*get_env("KORVANELL_LOGLEVEL")), {"file"}, true});
    // Sends warnings to the log file instead of the error stream.
    config.warnings_capture = true;
    apply_logging_config(config);
}

// Uses the configured file if one is named, and a missing or unreadable file throws instead of
// falling back to the built-in setup. A relative file name is resolved against the working
// directory, not program_dir.
void activate_for_development(const toml::table& debug_config, const fs::path& program_dir) {
    const auto config_file = debug_config["LOGGING"]["log_config_file"].value<std::string>();
    const std::vector<std::pair<std::string, std::string>> variables = {{"SCRIPTDIR", program_dir.string()}};
    std::string description;
    if (config_file) {
        std::error_code ec;
        if (!fs::exists(*config_file, ec)) throw std::runtime_error(*config_file + " file not found");
        toml::table table;
        try {
            table = toml::parse_file(*config_file);
        } catch (const toml::parse_error& e) {
            throw std::runtime_error("cannot read " + *config_file + ": " + std::string(e.description()));
        }
        apply_logging_config(configure_from_toml(table, variables));
        std::ostringstream text;
        text << table;
        description = text.str();
    } else {
        LoggingConfig config;
        config.handlers.push_back({"file", program_dir / "korvanell.log", false, LogLevel::NotSet});
        // Does not propagate because the root has the same handler; otherwise each line of this
        // logger would be written twice. "korvanell.debug" gets no handler of its own here, so
        // Debug::enable finds no file and leaves the debug SVG off.
        config.loggers.push_back({"korvanell", LogLevel::Debug, {"file"}, false});
        config.loggers.push_back({"", LogLevel::Debug, {"file"}, true});
        apply_logging_config(config);
        description =
            "built-in development configuration, level DEBUG, file " + (program_dir / "korvanell.log").string();
    }
    const Logger logger = get_logger("korvanell");
    if (debug_config["LOGGING"]["disable_logging"].value_or(false)) {
        // Written before logging is disabled, as the line would be dropped afterwards.
        logger.warning("Logging is disabled by configuration in ini file. disable_logging=True");
        disable_logging();
        return;
    }
    logger.info("Running in development mode");
    logger.info("Using logging configuration: " + (config_file ? *config_file : std::string("built-in")));
    logger.debug("Logging configuration: " + description);
}

// An installed program is steered by environment variables and does not look at debug_config or
// program_dir.
void activate_logging(bool installed, const toml::table& debug_config, const fs::path& program_dir) {
    if (installed) {
        activate_for_frozen();
    } else {
        activate_for_development(debug_config, program_dir);
    }
}

}  // namespace korvanell
