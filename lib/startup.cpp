/*
 * Takes the program from its arguments to an exit status. `run_program` locates the program
 * directory, reads the settings there, and sets up logging, debugging and translation before it
 * looks up and creates the command. The command then normally runs inside
 * `run_with_failure_handling`, which turns exceptions into messages and a status; a development
 * run with a debugger or profiler calls it directly. The error box is shared by the whole process
 * and guarded by a mutex.
 */
#include "lib/startup.h"

#include <iostream>
#include <mutex>
#include <system_error>
#include <utility>

#include "host/errors.h"
#include "host/extension.h"
#include "lib/debug/debug.h"
#include "lib/debug/logging.h"
#include "lib/debug/utils.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/utils/env.h"
#include "lib/utils/io.h"
#include "lib/utils/paths.h"

namespace fs = std::filesystem;

namespace korvanell {

DispatchArguments parse_dispatch_arguments(const std::vector<std::string>& args) {
    DispatchArguments out;
    const std::string prefix = "--extension=";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (a.rfind(prefix, 0) == 0) {
            out.extension = a.substr(prefix.size());
        } else if (a == "--extension") {
            if (i + 1 < args.size()) {
                // The next argument is taken as the name whatever it looks like: "--extension
                // --help" asks for a command called "--help" and does not set `help`.
                out.extension = args[++i];
            } else {
                out.missing_value = true;
            }
        } else if (a == "-h" || a == "--help") {
            out.help = true;
        } else {
            out.rest.push_back(a);
        }
    }
    return out;
}

std::string usage_text() {
    return "usage: korvanell --extension=NAME [--option=value ...] [FILE]\n\n"
           "Runs one Korvanell command the way Inkscape starts it: NAME is the command\n"
           "(for example fill_to_satin), the options are the command's own, and FILE is\n"
           "the SVG document (or, for the command input, the embroidery file).\n";
}

int run_with_failure_handling(const std::function<void()>& command) {
    SavedStderr saved;
    int status = 0;
    try {
        command();
    } catch (const SystemExit& e) {
        status = e.status;
    } catch (const host::XMLSyntaxError&) {
        host::errormsg(
            _("Korvanell cannot read your SVG file. This is often the case when you use a file which has been "
              "created with Adobe Illustrator.") +
            "\n\n" + _("Try to import the file into Inkscape through 'File > Import...' (Ctrl+I)"));
    } catch (const UserError& e) {
        // Handlers are tried in order, so this one has to stay ahead of the KorvanellException
        // handler, which leaves the status at 0.
        host::errormsg(e.what());
        status = 1;
    } catch (const KorvanellException& e) {
        host::errormsg(e.what());
    } catch (const host::ArgumentError& e) {
        // An option the command cannot take, or a file that cannot be read, is the user's to
        // put right: its one sentence, without an error report.
        host::errormsg(e.what());
        status = 1;
    } catch (const host::OSError& e) {
        host::errormsg(e.what());
        status = 1;
    } catch (const host::DocumentLimitError& e) {
        host::errormsg(e.what());
        status = 1;
    } catch (const ExitThread&) {
        // Only a thread with a stop flag raises it; should one reach the top, the run ends as
        // after an error without text.
        host::errormsg("");
    } catch (...) {
        // `catch (...)` gives no object to inspect, so the current exception is passed on. Running
        // out of memory leaves the status at 0; other failures here set 1.
        if (is_out_of_memory(std::current_exception())) {
            // Told as the fills' bound on their stitches is told: a plain message, nothing written.
            host::errormsg(out_of_memory_text());
        } else {
            host::errormsg(format_uncaught_exception());
            status = 1;
        }
    }
    // Comes after the handlers, so that their messages are among the collected text written out.
    saved.restore();
    return status;
}

namespace {

// The facts of start-up steps 1 to 4.
struct Startup {
    fs::path program_dir;
    toml::table config;
    bool installed = false;
};

std::mutex error_box_mutex;
// Callers hold `error_box_mutex` while they use the returned reference.
ErrorBox& error_box_slot() {
    static ErrorBox box;
    return box;
}

// Returns a copy, so the lock is released before the modal box opens; otherwise `set_error_box`
// would block until the user dismissed it.
ErrorBox current_error_box() {
    std::lock_guard lock(error_box_mutex);
    return error_box_slot();
}

// Writes the debug SVG when the run ends, however it ends.
struct SaveDebugSvg {
    ~SaveDebugSvg() {
        // An exception leaving a destructor would end the process, so a failed save is dropped and
        // the run keeps its status.
        try {
            debug().save_svg();
        } catch (...) {}
    }
};

}  // namespace

ErrorBox set_error_box(ErrorBox box) {
    std::lock_guard lock(error_box_mutex);
    // Hands back the old box, which lets the caller reinstate it later.
    return std::exchange(error_box_slot(), std::move(box));
}

int run_program(const fs::path& program, const std::vector<std::string>& args,
                const std::vector<CommandEntry>& registry) {
    Startup s;
    // Made absolute first, because a bare program name has an empty parent path.
    const ProgramLocation location = locate_program(fs::absolute(program).parent_path());
    s.program_dir = location.program_dir;

    std::error_code ec;
    // With the error code this overload does not throw; a failed check reads as "not there" and
    // start-up goes on.
    if (fs::exists(s.program_dir / "DEBUG.ini", ec)) {
        std::cerr << DEBUG_INI_MESSAGE << std::endl;
        return 1;
    }
    try {
        s.config = read_toml_file(s.program_dir / "DEBUG.toml");
    } catch (const std::exception& e) {
        std::cerr << "ERROR: " << e.what() << std::endl;
        return 1;
    }
    // `force_frozen` makes a development copy behave as installed, which also skips the debugger
    // and profiler settings below.
    s.installed = !location.development || safe_get(s.config, {"DEBUG", "force_frozen"}, false);

    if (args.empty()) {
        // Someone started the installed program by hand (a double click): tell them in a
        // window. A developer at a terminal reads standard error.
        const ErrorBox box = current_error_box();
        // The box is called only in an installed program that has one; if it returns false because
        // no window can be shown, the message goes to standard error.
        if (!(s.installed && box && box("Korvanell", std::string(NO_ARGUMENTS_MESSAGE))))
            std::cerr << NO_ARGUMENTS_MESSAGE << std::endl;
        return 1;
    }

    try {
        activate_logging(s.installed, s.config, s.program_dir);
    } catch (const std::exception& e) {
        std::cerr << "ERROR: " << e.what() << std::endl;
        return 1;
    }

    const bool started_from_inkscape = !env_flag("KORVANELL_OFFLINE_SCRIPT");
    bool attached = debugger_attached();
    std::string debug_type = "none";
    std::string profiler_type = "none";
    // Declared before `command` and so destroyed after it: the SVG is saved once the command
    // object is gone, on each return from here on and when an exception passes through.
    SaveDebugSvg save_debug_svg;
    try {
        if (!s.installed) {
            // A debugger that is already attached is kept, and no second one is started.
            if (!attached) debug_type = resolve_debug_type(s.config);
            profiler_type = resolve_profiler_type(s.config);
            if (started_from_inkscape) {
                if (safe_get(s.config, {"DEBUG", "create_bash_script"}, false)) {
                    write_offline_debug_script(s.program_dir, s.config, fs::absolute(program), args);
                }
                // Turns off only the debugger; a chosen profiler still runs.
                if (safe_get(s.config, {"DEBUG", "disable_from_inkscape"}, false)) debug_type = "none";
            }
        }
        if (debug_type != "none") {
            init_debugger(debug_type, s.config);
            // Asked again because `init_debugger` may have attached one, and the answer decides
            // below whether the failure handling is skipped.
            attached = debugger_attached();
        }
        // Only a profiler this program knows may skip the failure handling below.
        if (profiler_type != "none" && profiler_type != "time") {
            throw std::runtime_error("unknown profiler type: '" + profiler_type + "'");
        }
    } catch (const std::exception& e) {
        std::cerr << "ERROR: " << e.what() << std::endl;
        return 1;
    }

    debug().enable();
    // `args` lacks the program itself, so it is put in front here.
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    startup_info(s.installed, started_from_inkscape, attached, debug_type, profiler_type, argv);

    localize();
    if (s.installed && !frozen_debug_active()) disable_warnings();

    // Parsed only after the set-up above, so even --help needs a readable DEBUG.toml and a known
    // profiler type.
    const DispatchArguments dispatch = parse_dispatch_arguments(args);
    if (dispatch.help) {
        std::cout << usage_text() << std::flush;
        return 0;
    }
    // "--extension=" gives a name that is present but empty, hence both tests.
    if (!dispatch.extension || dispatch.extension->empty()) {
        std::cerr << "ERROR: no command given; run Korvanell with --extension=NAME (try --help)" << std::endl;
        return 1;
    }
    const std::string class_name = class_name_for_command(*dispatch.extension);
    const CommandEntry* entry = find_command_class(class_name, registry);
    if (!entry) {
        std::cerr << "ERROR: unknown command '" << *dispatch.extension << "'" << std::endl;
        return 1;
    }
    std::unique_ptr<RunnableCommand> command = entry->create();

    // On this path an exception from the command is not turned into a message and status here, and
    // a normal end gives 0.
    if (!s.installed && (attached || profiler_type != "none")) {
        // Development aids see every failure as it happens.
        if (profiler_type != "none") {
            profile(profiler_type, s.program_dir, s.config, [&] { command->run(dispatch.rest); });
        } else {
            command->run(dispatch.rest);
        }
        std::cout.flush();
        return 0;
    }

    // `rest` no longer holds --extension or the help flags, so the command sees only the remaining
    // arguments.
    const int status = run_with_failure_handling([&] { command->run(dispatch.rest); });
    std::cout.flush();
    return status;
}

}  // namespace korvanell
