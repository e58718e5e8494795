#pragma once

// The program's side of the print server module (print_server_module.h): the module is loaded
// on first use and kept.

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "lib/extensions/print/print_server_module.h"

namespace korvanell {

// A print preview server (not yet started) built by the module. Throws
// PrintServerModuleError when the module cannot be loaded.
std::unique_ptr<PrintServer> create_print_server(std::string html, KorvanellMetadata metadata, StitchPlan& stitch_plan,
                                                 std::shared_future<RealisticPictures> realistic);

// The module file used from now on, in place of the one beside the program (test programs
// live elsewhere). Takes effect only before the first server is built.
void use_print_server_module(std::filesystem::path file);

}  // namespace korvanell
