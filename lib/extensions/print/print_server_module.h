#pragma once

// The print preview's HTTP server lives in a module of its own, korvanell_print_server.so
// beside the program, so that the HTTP library and the libraries behind it are loaded only
// by the print command and never at the start of every other command. The program sees the
// server through the interface below; print_server_loader.h loads the module on first use.

#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/exceptions.h"
#include "lib/metadata.h"
#include "lib/stitch_plan/realistic_raster.h"
#include "lib/stitch_plan/stitch_plan.h"

namespace korvanell {

// A PrintPreviewServer as the print command drives it.
class PrintServer {
public:
    virtual ~PrintServer() = default;
    virtual void start() = 0;
    virtual bool started() const = 0;
    virtual bool is_alive() const = 0;
    virtual bool wait_until_started() = 0;
    virtual void stop() = 0;
    virtual std::string url() const = 0;
};

// The module's side: builds servers. Program and module come from the same build, which the
// interface number checks.
class PrintServerModule {
public:
    virtual ~PrintServerModule() = default;
    virtual std::unique_ptr<PrintServer> create(std::string html, KorvanellMetadata metadata, StitchPlan& stitch_plan,
                                                std::shared_future<RealisticPictures> realistic) = 0;
};

inline constexpr int PRINT_SERVER_INTERFACE = 3;

extern "C" {
using PrintServerEntry = PrintServerModule* (*)(int interface_number);
}
inline constexpr const char* PRINT_SERVER_ENTRY = "korvanell_print_server_module";
inline constexpr std::string_view PRINT_SERVER_MODULE_FILE = "korvanell_print_server.so";

// The module is missing or cannot be loaded; its text tells the user what to do.
class PrintServerModuleError : public KorvanellException {
public:
    using KorvanellException::KorvanellException;
};

}  // namespace korvanell
