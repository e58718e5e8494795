/*
 * Checks how windows are opened through a separately loaded module: what happens without a
 * display, when the module file is missing or unreadable, and when a request does not fit the
 * window. The first test sets the display variables through a scoped object, the second turns load
 * failures into text with error_text, and the third talks to the real module. No test lets a
 * window appear.
 */
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "lib/utils/env.h"
#include "lib/window_module.h"

namespace fs = std::filesystem;
using namespace korvanell;

namespace {

// Sets the display variables for the life of the object.
class DisplayVariables {
public:
    // The old values are read in the initialiser list, before the body overwrites them. A variable
    // that was not set is remembered as empty text.
    DisplayVariables(const std::string& display, const std::string& wayland)
        : display_(get_env("DISPLAY").value_or("")), wayland_(get_env("WAYLAND_DISPLAY").value_or("")) {
        set_env("DISPLAY", display);
        set_env("WAYLAND_DISPLAY", wayland);
    }
    ~DisplayVariables() {
        set_env("DISPLAY", display_);
        set_env("WAYLAND_DISPLAY", wayland_);
    }

private:
    std::string display_, wayland_;
};

// Returns the message of the failed load, or "<loaded>" if it succeeded, so that a wrong success
// shows up as a plain text mismatch.
std::string error_text(const fs::path& file) {
    try {
        load_window_module(file);
    } catch (const WindowModuleError& e) {
        return e.what();
    }
    return "<loaded>";
}

TEST(WindowModule, WithoutADisplayNoWindowOpensAndNothingIsLoaded) {
    const DisplayVariables none("", "");
    EXPECT_FALSE(display_available());
    UpdateQuestionRequest question;
    // Not even an unknown window fails: the module, which would know, is never asked.
    EXPECT_FALSE(open_window("no_such_window", question));
    EXPECT_FALSE(error_box_window("Korvanell", "message"));
    EXPECT_FALSE(update_question_window());
    for (const auto& [display, wayland] : {std::pair{":0", ""}, std::pair{"", "wayland-0"}}) {
        // Lives for one pass of the loop and then restores the empty values of the outer object,
        // so one variable at a time is set. Either one is enough for a display.
        const DisplayVariables some(display, wayland);
        EXPECT_TRUE(display_available()) << display << wayland;
    }
}

TEST(WindowModule, AModuleThatCannotBeLoadedIsAClearError) {
    const fs::path dir = fs::temp_directory_path() / ("korvanell_window_module_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The directory exists but the file does not, which separates the missing case from the
    // unloadable one below.
    const fs::path missing = dir / std::string(WINDOW_MODULE_FILE);
    EXPECT_EQ(error_text(missing), "Korvanell cannot open windows: its window module " + missing.string() +
                                       " is missing. Please reinstall Korvanell.");

    const fs::path broken = dir / "broken.so";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the load tries it.
    std::ofstream(broken) << "not a shared library";
    const std::string text = error_text(broken);
    // Finding the text at position 0 tests for a prefix. The rest comes from the system's loader
    // and is not compared.
    EXPECT_EQ(text.rfind("Korvanell cannot open windows: its window module " + broken.string() + " cannot be loaded: ",
                         0),
              0u)
        << text;
    fs::remove_all(dir);
}

TEST(WindowModule, TheModuleOffersItsWindowsByName) {
    WindowModule& module = load_window_module(KORVANELL_GUI_MODULE);
    // A second load returns the same object, so references to the module stay good across calls.
    EXPECT_EQ(&load_window_module(KORVANELL_GUI_MODULE), &module);
    UpdateQuestionRequest question;
    try {
        module.open("no_such_window", question);
        ADD_FAILURE() << "an unknown window opened";
    } catch (const WindowModuleError& e) {
        EXPECT_NE(std::string(e.what()).find("no window named no_such_window"), std::string::npos) << e.what();
    }
    // A request of another window is refused before any window is shown.
    EXPECT_THROW(module.open(ERROR_BOX_WINDOW, question), std::invalid_argument);
    ErrorBoxRequest box;
    EXPECT_THROW(module.open(UPDATE_QUESTION_WINDOW, box), std::invalid_argument);
}

}  // namespace
