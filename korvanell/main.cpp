// The entry program that Inkscape starts once per command:
//     korvanell --extension=NAME [--option=value ...] FILE
// It writes the changed SVG (or an exported file's bytes) to standard output and messages
// for the user to standard error.

#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "lib/exceptions.h"
#include "lib/startup.h"
#include "lib/update.h"
#include "lib/utils/process_end.h"
#include "lib/window_module.h"
#include "toolkit/allocator.h"

int main(int argc, char** argv) {
    toolkit::keep_freed_memory();
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) program = std::filesystem::absolute(argc > 0 ? argv[0] : "korvanell");
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Only hooks: the window module and its toolkit are loaded when a window is shown.
    korvanell::set_update_question(korvanell::update_question_window);
    korvanell::set_error_box(korvanell::error_box_window);
    // Every end goes through finish_process: a preview worker that may still be rendering
    // must not see the static objects it reads destroyed under it.
    try {
        return korvanell::finish_process(korvanell::run_program(program, args));
    } catch (const korvanell::SystemExit& e) {
        return korvanell::finish_process(e.status);
    } catch (const std::bad_alloc&) {
        std::cerr << korvanell::out_of_memory_text() << std::endl;
        return korvanell::finish_process(1);
    } catch (const std::exception& e) {
        std::cerr << "ERROR: " << e.what() << std::endl;
        return korvanell::finish_process(1);
    }
}
