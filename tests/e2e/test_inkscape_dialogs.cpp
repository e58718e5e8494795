// Every dialog that the editor builds from the program's extension descriptions, opened in the
// real editor on a laptop screen of 1366x768 and measured from the X server: with a title bar
// it must fit the height that a desktop leaves a window there, so that its last options and its
// buttons can be reached. The descriptions are this build's own, so a command added later is
// measured without a line to add here. A menu command's dialog opens through the editor's
// action for it, called over the editor's D-Bus interface; the dialog of a file type opens when
// a copy is saved in that type. Without the editor, the virtual X server or a D-Bus daemon the
// tests are skipped, except in CI, where they fail.
// KORVANELL_SCREENSHOTS=DIR keeps a screenshot of every dialog as DIR/<command>.png;
// KORVANELL_DIALOG_SCREEN=WxH measures on another screen.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "lib/utils/env.h"
#include "tests/e2e/sandbox.h"

// Last: Xlib defines short macros (None, Bool, Status) that would break the headers above.
#include "tests/x11_windows.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;
using korvanell::ProcessResult;
using korvanell::test::pixel_channel;
using korvanell::test::send_close;
using korvanell::test::shown_window;
using korvanell_e2e::find_program;

namespace {

using Clock = std::chrono::steady_clock;

// What a desktop leaves of a 768 px screen for a window, its title bar included, and the title
// bar that a window manager adds (the virtual screen has no window manager).
constexpr int USABLE_HEIGHT = 740;
constexpr int TITLE_BAR = 40;

// Generous: the editor starts in seconds, but CI shares two cores among many tests.
constexpr auto START_DEADLINE = std::chrono::seconds(240);
constexpr auto DIALOG_DEADLINE = std::chrono::seconds(60);

struct Screen {
    int width = 1366, height = 768;
};

Screen screen_size() {
    Screen screen;
    if (const char* size = std::getenv("KORVANELL_DIALOG_SCREEN"))
        std::sscanf(size, "%dx%d", &screen.width, &screen.height);
    return screen;
}

// Polls `ready` every 50 ms until it holds or the deadline passes; whether it held.
bool wait_until(const std::function<bool()>& ready, std::chrono::seconds deadline) {
    const auto give_up = Clock::now() + deadline;
    while (!ready()) {
        if (Clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// One description of the build: the editor's id and name of the extension, whether it is a file
// type of the save dialog, and whether the editor shows a dialog of options for it.
struct Description {
    std::string id, name;
    bool saves = false;
    bool has_dialog = false;
};

// The text of the first element `tag` of a description, its character references resolved.
// The descriptions are read as text: the file types' cases are made before main, when the
// document layer may not be ready.
std::string element_text(const std::string& xml, const std::string& tag) {
    const std::size_t start = xml.find("<" + tag + ">");
    if (start == std::string::npos) return {};
    const std::size_t from = start + tag.size() + 2;
    std::string text = xml.substr(from, xml.find("</" + tag + ">", from) - from);
    for (const auto& [reference, character] : {std::pair<std::string, std::string>{"&lt;", "<"},
                                               {"&gt;", ">"},
                                               {"&quot;", "\""},
                                               {"&apos;", "'"},
                                               {"&amp;", "&"}}) {
        for (std::size_t at = text.find(reference); at != std::string::npos; at = text.find(reference, at + 1))
            text.replace(at, reference.size(), character);
    }
    return text;
}

void PrintTo(const Description& d, std::ostream* out) { *out << d.id; }

std::vector<Description> descriptions() {
    std::vector<Description> out;
    for (const auto& entry : fs::directory_iterator(KORVANELL_INX_DIR)) {
        if (entry.path().extension() != ".inx") continue;
        const std::string xml = korvanell_e2e::read_file(entry.path());
        Description d{element_text(xml, "id"), element_text(xml, "name")};
        d.saves = xml.find("<output>") != std::string::npos;
        // A parameter the dialog shows: every one but those the editor passes unseen.
        for (std::size_t at = xml.find("<param "); at != std::string::npos; at = xml.find("<param ", at + 1)) {
            const std::string head = xml.substr(at, xml.find('>', at) - at);
            if (head.find("gui-hidden=\"true\"") == std::string::npos) d.has_dialog = true;
        }
        out.push_back(std::move(d));
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return out;
}

// A child program with its output in a log file, ended (and waited for) with the object.
// `fd3`, when given, becomes the child's descriptor 3.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& log,
          int fd3 = -1) {
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            // dup2 onto itself would keep the close-on-exec flag.
            if (fd3 == 3) ::fcntl(3, F_SETFD, 0);
            if (fd3 >= 0 && fd3 != 3) ::dup2(fd3, 3);
            ::setpgid(0, 0);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out);
        ::close(in);
    }
    ~Child() {
        if (pid_ <= 0) return;
        // The group: the editor's own children (a D-Bus service it started) go with it.
        ::kill(-pid_, SIGTERM);
        if (!wait_until([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::seconds(20))) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// Reads the first line a child writes to the pipe, within the deadline; empty when none came.
std::string first_line(int fd, std::chrono::seconds deadline) {
    std::string line;
    const auto give_up = Clock::now() + deadline;
    while (line.find('\n') == std::string::npos && Clock::now() < give_up) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

// The whole screen as a PNG file.
void save_screenshot(Display* display, const fs::path& file) {
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return;
    FILE* out = std::fopen(file.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (out && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, out);
        png_set_IHDR(png, info, attributes.width, attributes.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<unsigned char> row(static_cast<std::size_t>(attributes.width) * 3);
        for (int y = 0; y < attributes.height; ++y) {
            for (int x = 0; x < attributes.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                row[3 * x] = pixel_channel(p, image->red_mask);
                row[3 * x + 1] = pixel_channel(p, image->green_mask);
                row[3 * x + 2] = pixel_channel(p, image->blue_mask);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    if (out) std::fclose(out);
    XDestroyImage(image);
}

// The programs the tests need, or why they cannot run.
struct Tools {
    fs::path editor = korvanell_e2e::find_editor();
    fs::path xvfb = find_program("Xvfb");
    fs::path bus = find_program("dbus-daemon");
    fs::path gdbus = find_program("gdbus");

    std::string missing() const {
        std::string out;
        if (editor.empty()) out += " inkscape";
        if (xvfb.empty()) out += " Xvfb";
        if (bus.empty()) out += " dbus-daemon";
        if (gdbus.empty()) out += " gdbus";
        return out;
    }
};

bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

#define REQUIRE_TOOLS(tools)                                                                           \
    if (const std::string missing = (tools).missing(); !missing.empty()) {                             \
        if (in_ci()) FAIL() << "missing in CI:" << missing << " (scripts/bootstrap.sh installs them)"; \
        GTEST_SKIP() << "not installed:" << missing << " (scripts/bootstrap.sh installs them)";        \
    }

// A drawing with one stroke, for the editor to open.
const char* const kDesign =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
    "width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\">"
    "<g inkscape:groupmode=\"layer\" id=\"l1\" inkscape:label=\"Layer 1\">"
    "<path id=\"p1\" d=\"M 10,10 L 50,50\" style=\"fill:none;stroke:#ff0000;stroke-width:0.5\"/></g></svg>";

// The editor on a virtual screen of its own with a D-Bus daemon of its own, its profile holding
// this build's descriptions and the program they run. `save_copy_type`, when given, is the file
// type its save-a-copy dialog starts on.
class EditorOnScreen : public korvanell_e2e::Sandbox {
public:
    explicit EditorOnScreen(const Tools& tools, const std::string& save_copy_type = "")
        : korvanell_e2e::Sandbox("dialogs"), tools_(tools) {
        const fs::path profile = root / "profile";
        const fs::path extensions = profile / "extensions" / "korvanell";
        fs::create_directories(extensions / "bin");
        for (const auto& entry : fs::directory_iterator(KORVANELL_INX_DIR))
            if (entry.path().extension() == ".inx") fs::copy_file(entry.path(), extensions / entry.path().filename());
        fs::create_symlink(KORVANELL_BINARY, extensions / "bin" / fs::path(KORVANELL_BINARY).filename());
        if (!save_copy_type.empty())
            std::ofstream(profile / "preferences.xml")
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<inkscape version=\"1\"><group id=\"dialogs\">"
                   "<group id=\"save_copy\" default=\""
                << save_copy_type << "\"/></group></inkscape>\n";
        fs::create_directories(root / "tmp");
        design_ = write("design.svg", kDesign);

        const Screen screen = screen_size();
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
        xvfb_.emplace(std::vector<std::string>{tools.xvfb.string(), "-displayfd", "3", "-nolisten", "tcp", "-screen",
                                               "0",
                                               std::to_string(screen.width) + "x" + std::to_string(screen.height) +
                                                   "x24"},
                      korvanell::environment_copy(), root / "xvfb.log", pipe_fds[1]);
        ::close(pipe_fds[1]);
        const std::string number = first_line(pipe_fds[0], std::chrono::seconds(60));
        ::close(pipe_fds[0]);
        if (number.empty()) return;
        display_name_ = ":" + number;
        display_ = XOpenDisplay(display_name_.c_str());
        if (!display_) return;
        // The editor's windows come and go while they are looked at: a window gone between two
        // requests is no fault, and Xlib's own handler would end the test program.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
        bus_.emplace(std::vector<std::string>{tools.bus.string(), "--session", "--nofork", "--print-address=3"},
                     korvanell::environment_copy(), root / "bus.log", pipe_fds[1]);
        ::close(pipe_fds[1]);
        bus_address_ = first_line(pipe_fds[0], std::chrono::seconds(60));
        ::close(pipe_fds[0]);
        if (bus_address_.empty()) return;

        for (auto& e : korvanell::environment_copy()) {
            bool drop = false;
            for (const char* prefix : {"HOME=", "DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=",
                                       "INKSCAPE_PROFILE_DIR=", "XDG_", "TMPDIR=", "KORVANELL_"})
                drop = drop || e.rfind(prefix, 0) == 0;
            if (!drop) env_.push_back(e);
        }
        env_.insert(env_.end(), {"HOME=" + (root / "home").string(), "DISPLAY=" + display_name_,
                                 "DBUS_SESSION_BUS_ADDRESS=" + bus_address_, "INKSCAPE_PROFILE_DIR=" + profile.string(),
                                 "TMPDIR=" + (root / "tmp").string(),
                                 // No accessibility bus: nothing here listens to it.
                                 "NO_AT_BRIDGE=1"});
        tag_ = "korvanell" + std::to_string(::getpid());
        editor_.emplace(std::vector<std::string>{tools.editor.string(), "--app-id-tag=" + tag_, design_}, env_,
                        root / "editor.log");
    }
    ~EditorOnScreen() {
        editor_.reset();
        if (display_) XCloseDisplay(display_);
        bus_.reset();
        xvfb_.reset();
    }

    // Waits for the editor's window; the editor's log when it did not come.
    std::string wait_for_editor() {
        if (!display_ || !editor_) return "the virtual screen or the D-Bus daemon did not start";
        const bool shown =
            wait_until([&] { return shown_window(display_, "design.svg - Inkscape") != 0 || !editor_->running(); },
                       START_DEADLINE);
        if (shown && editor_->running()) return {};
        return "the editor's window did not come: " + korvanell_e2e::read_file(root / "editor.log");
    }

    // Runs the editor's action `name` (without its group's prefix) of the application, or of the
    // window with `object` "window/1".
    ProcessResult activate(std::string name, const std::string& object = "") const {
        // The editor names an extension's action after its id with dashes for underscores.
        std::replace(name.begin(), name.end(), '_', '-');
        std::string path = "/org/inkscape/Inkscape/" + tag_;
        if (!object.empty()) path += "/" + object;
        korvanell::ProcessOptions options;
        options.environment = env_;
        return korvanell::run_process({tools_.gdbus.string(), "call", "--session", "--dest",
                                       "org.inkscape.Inkscape." + tag_, "--object-path", path, "--method",
                                       "org.gtk.Actions.Activate", name, "[]", "{}"},
                                      options);
    }

    // The same, left running: an action that waits for a modal dialog answers only after it.
    std::unique_ptr<Child> activate_in_background(const std::string& name, const std::string& object) const {
        return std::make_unique<Child>(std::vector<std::string>{tools_.gdbus.string(), "call", "--session", "--dest",
                                                                "org.inkscape.Inkscape." + tag_, "--object-path",
                                                                "/org/inkscape/Inkscape/" + tag_ + "/" + object,
                                                                "--method", "org.gtk.Actions.Activate", name, "[]",
                                                                "{}"},
                                       env_, root / "gdbus.log");
    }

    // Waits for the shown window with that title; 0 when it did not come.
    Window wait_for(const std::string& title) {
        Window found = 0;
        wait_until([&] { return (found = shown_window(display_, title)) != 0; }, DIALOG_DEADLINE);
        return found;
    }

    // A press of the Return key, for the window that has the keyboard.
    void press_return(Window window) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        const KeyCode key = XKeysymToKeycode(display_, XK_Return);
        XTestFakeKeyEvent(display_, key, True, CurrentTime);
        XTestFakeKeyEvent(display_, key, False, CurrentTime);
        XFlush(display_);
    }

    // The dialog's size measured once it shows, a screenshot of it when asked for, then the
    // dialog closed and gone. A size of 0 x 0 when it did not come.
    struct Size {
        int width = 0, height = 0;
    };
    Size measure(const std::string& title, const std::string& shot_name) {
        const Window dialog = wait_for(title);
        if (!dialog) return {};
        XWindowAttributes attributes;
        XGetWindowAttributes(display_, dialog, &attributes);
        if (const char* dir = std::getenv("KORVANELL_SCREENSHOTS"); dir && *dir) {
            fs::create_directories(dir);
            // The toolkit draws after it maps the window: wait until the dialog shows more than
            // its background.
            wait_until([&] { return drawn(dialog, attributes.width, attributes.height); }, DIALOG_DEADLINE);
            save_screenshot(display_, fs::path(dir) / (shot_name + ".png"));
        }
        send_close(display_, dialog);
        EXPECT_TRUE(wait_until([&] { return shown_window(display_, title) == 0; }, DIALOG_DEADLINE))
            << title << " stayed open";
        return {attributes.width, attributes.height};
    }

private:
    // Whether more than a hundredth of the window differs from its top left pixel.
    bool drawn(Window window, int width, int height) {
        XImage* image = XGetImage(display_, window, 0, 0, width, height, AllPlanes, ZPixmap);
        if (!image) return false;
        const unsigned long background = XGetPixel(image, 0, 0);
        long differing = 0;
        for (int y = 0; y < height; y += 2)
            for (int x = 0; x < width; x += 2) differing += XGetPixel(image, x, y) != background;
        XDestroyImage(image);
        return differing * 4 * 100 > static_cast<long>(width) * height;
    }

    const Tools& tools_;
    std::string design_, display_name_, bus_address_, tag_;
    std::vector<std::string> env_;
    Display* display_ = nullptr;
    std::optional<Child> xvfb_, bus_, editor_;
};

// The height a dialog may have on the screen, the title bar the window manager adds aside.
int height_allowed() {
    const Screen screen = screen_size();
    return screen.height - (768 - USABLE_HEIGHT) - TITLE_BAR;
}

std::string short_name(const std::string& id) {
    const std::string prefix = "org.korvanell.";
    return id.rfind(prefix, 0) == 0 ? id.substr(prefix.size()) : id;
}

}  // namespace

TEST(InkscapeDialogs, EveryMenuCommandsDialogFitsALaptopScreen) {
    const Tools tools;
    REQUIRE_TOOLS(tools);
    EditorOnScreen editor(tools);
    const std::string trouble = editor.wait_for_editor();
    ASSERT_EQ(trouble, "");

    int measured = 0;
    for (const Description& d : descriptions()) {
        if (d.saves || !d.has_dialog) continue;
        SCOPED_TRACE(d.id);
        const ProcessResult r = editor.activate(d.id);
        ASSERT_EQ(r.status, 0) << r.stderr_bytes;
        const auto size = editor.measure(d.name, short_name(d.id));
        EXPECT_GT(size.height, 0) << "no dialog titled " << d.name << " came";
        EXPECT_LE(size.height, height_allowed()) << d.name << " is " << size.height << " px high";
        EXPECT_LE(size.width, screen_size().width) << d.name << " is " << size.width << " px wide";
        ++measured;
    }
    EXPECT_GT(measured, 0);
}

// One case per file type with a dialog: the save-a-copy dialog starts on its type, so the editor
// needs a start of its own for each.
class SavedFileDialogs : public ::testing::TestWithParam<Description> {};

TEST_P(SavedFileDialogs, TheDialogBeforeSavingFitsALaptopScreen) {
    const Description& d = GetParam();
    const Tools tools;
    REQUIRE_TOOLS(tools);
    EditorOnScreen editor(tools, d.id);
    ASSERT_EQ(editor.wait_for_editor(), "");

    const auto saving = editor.activate_in_background("document-save-copy", "window/1");
    const Window chooser = editor.wait_for("Select file to save a copy to");
    ASSERT_NE(chooser, 0u) << "no file chooser came";
    // The chooser proposes the drawing's name with the type's extension: save there.
    editor.press_return(chooser);
    const auto size = editor.measure(d.name, short_name(d.id));
    EXPECT_GT(size.height, 0) << "no dialog titled " << d.name << " came";
    EXPECT_LE(size.height, height_allowed()) << d.name << " is " << size.height << " px high";
    EXPECT_LE(size.width, screen_size().width) << d.name << " is " << size.width << " px wide";
}

namespace {

std::vector<Description> saved_file_types() {
    std::vector<Description> out;
    for (const Description& d : descriptions())
        if (d.saves && d.has_dialog) out.push_back(d);
    return out;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(EveryFileType, SavedFileDialogs, ::testing::ValuesIn(saved_file_types()),
                         [](const ::testing::TestParamInfo<Description>& info) {
                             std::string name = short_name(info.param.id);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
