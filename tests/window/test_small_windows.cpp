// The small windows in-process, the way the commands and tools open them: the window comes
// from the window module on a virtual display, a person looks at it (screenshots) and works
// its controls, and the answer reaches the document, the settings file or the caller.

#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/dataobj.h>
#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "host/document.h"
#include "host/extension.h"
#include "lib/extensions/settings/about.h"
#include "lib/extensions/settings/preferences.h"
#include "lib/extensions/symbols/selection_to_marker.h"
#include "lib/extensions/utils/small_windows.h"
#include "lib/metadata.h"
#include "lib/utils/cache.h"
#include "lib/utils/settings.h"
#include "tests/lib/support.h"
#include "tests/window/desk.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;

using test::all_of;
using test::button;
using test::canonical;
using test::click;
using test::on_toolkit_thread;
using test::Person;
using test::read_file;
using test::Shot;
using test::top_window;

// A window blocks the test's own thread while a second thread plays the person: it waits for the
// title, takes screenshots over its own display connection, and reads or sets controls through
// calls handed to the toolkit thread. Commands go through `run` or `run_with_person`, which give
// back the written document. Plain windows are started by constructing their app object, with the
// person's thread launched before it and joined after it. What the person saw is copied into
// locals of the test, which are checked once the window is gone. The settings object and its file
// are shared across the process, so a test that expects an unchanged file reads it after making
// its own settings.
const std::string SMALL_WINDOWS_DOCUMENT =
    test::saved_design(100, 100, R"(  <g id="layer" inkscape:groupmode="layer" inkscape:label="Layer 1">
    <rect id="r" x="10" y="10" width="30" height="20" style="fill:#ff0000;stroke:none"/>
  </g>
)");

// The document as the program writes it, so that layout differences of the input do not count.
// A folder of the test's own, and the settings file wherever the process keeps it (the
// process loads its settings once, from the home folder of the first test that asked).
class SmallWindows : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so without a display no window
    // is attempted.
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests run on a virtual display";
        dir_ = test::first_home_folder("small_windows");
        // Asked for after the home folder is set up, because the first call to `global_settings()`
        // decides where the file lives for the rest of the process. The parent folder is then
        // created so that the first write has a place to go.
        settings_file_ = global_settings().file();
        fs::create_directories(settings_file_.parent_path());
        // Something in the file, so that "unchanged" means something.
        global_settings().set("cache_size", 50);
    }

    // Writes the design afresh at each call, so a test never starts from a file an earlier one
    // left changed. The stream is a temporary that is closed at the end of its statement, so the
    // text is on disk before the path is handed out.
    fs::path input() const {
        const fs::path file = dir_ / "design.svg";
        std::ofstream(file) << SMALL_WINDOWS_DOCUMENT;
        return file;
    }

    // Runs the command on the design with `person` at the display; the document it wrote.
    template <class Command>
    std::string run(const std::function<void(Person&)>& person_acts) {
        Command command;
        const test::Ran ran = test::run_with_person(command, {input().string()}, person_acts);
        // A status of -1 means that the command returned by itself instead of asking for the
        // process to end. This is a non-fatal check because the fatal kind needs a function
        // returning void, and this one returns the document.
        EXPECT_EQ(ran.status, -1) << "the command returns";
        return ran.written;
    }

    // A shot of width 0 fails here and is not written. The fatal check leaves just this helper, so
    // the calling test or lambda carries on after it.
    void save(const Shot& shot, const std::string& name) {
        ASSERT_GT(shot.width, 0);
        EXPECT_TRUE(shot.save_png(test::screenshot_folder() / ("korvanell-" + name + ".png")));
    }

    fs::path dir_;
    fs::path settings_file_;
};

// The document's metadata item as a number.
std::optional<double> metadata_number(const std::string& svg, const char* key) {
    // An empty optional never equals a plain number, so a missing value fails the comparisons in
    // the tests instead of passing as 0.
    auto doc = host::Document::parse(svg);
    return KorvanellMetadata(doc->root()).number(key);
}

// Changes a document value, copies it to its default with the button, then cancels. Both the
// document and the settings file must stay as they were, although the default box already showed
// the new value.
TEST_F(SmallWindows, PreferencesSetAsDefaultThenCancelStoresNothing) {
    // Taken after `SetUp` has stored its cache size and before the window opens, so a later
    // difference comes from the command.
    const std::string settings_before = read_file(settings_file_);
    bool seen = false;
    double default_shown = 0;
    const std::string written = run<Preferences>([&](Person& person) {
        if (!person.wait_for("Preferences")) return;
        seen = true;
        test::settle();
        save(person.screenshot(), "preferences");
        on_toolkit_thread([&] {
            wxTopLevelWindow* window = top_window("Preferences");
            auto boxes = all_of<wxSpinCtrlDouble>(window);
            // The tests address the boxes by position: 0 to 2 are the document's values and 3 to 5
            // the global defaults in the same order, so the default for box 0 is box 3. The count
            // is checked first so that these indices stay in range; a box added to the window
            // shifts them.
            ASSERT_EQ(boxes.size(), 6u);
            boxes[0]->SetValue(5.5);
            click(button(window, "Set As Default"));
            // Read before Cancel is pressed, while the box still exists.
            default_shown = boxes[3]->GetValue();
            click(button(window, "", wxID_CANCEL));
        });
    });
    ASSERT_TRUE(seen);
    EXPECT_EQ(default_shown, 5.5) << "the jump length went into the global default box";
    EXPECT_EQ(canonical(written), canonical(SMALL_WINDOWS_DOCUMENT)) << "the document comes back as it was";
    EXPECT_EQ(read_file(settings_file_), settings_before);
}

TEST_F(SmallWindows, PreferencesOkStoresDocumentAndGlobalValuesAndAZeroCacheEmptiesTheCache) {
    StitchPlanCache& cache = get_stitch_plan_cache();
    // The entry is stored and confirmed before the window opens, so that its absence at the end
    // shows that OK with a size of 0 removed it.
    cache.set("korvanell-test-entry", "stitches");
    cache.flush();
    ASSERT_TRUE(cache.contains("korvanell-test-entry"));

    bool seen = false;
    const std::string written = run<Preferences>([&](Person& person) {
        if (!person.wait_for("Preferences")) return;
        seen = true;
        on_toolkit_thread([&] {
            wxTopLevelWindow* window = top_window("Preferences");
            auto boxes = all_of<wxSpinCtrlDouble>(window);
            ASSERT_EQ(boxes.size(), 6u);
            // Six different numbers, so that a value stored under the wrong key shows up. The
            // first three are looked for in the document's metadata, the last three in the
            // settings file.
            const double values[] = {4.5, 0.3, 0.7, 2.5, 0.2, 0.9};
            for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i]->SetValue(values[i]);
            auto rotation = all_of<wxComboBox>(window);
            ASSERT_EQ(rotation.size(), 1u);
            rotation[0]->SetSelection(2);  // "Rotate right"
            // The toolkit's whole-number spin box is a separate class from the one with decimals,
            // so this search does not find the six boxes above.
            auto cache_box = all_of<wxSpinCtrl>(window);
            ASSERT_EQ(cache_box.size(), 1u);
            cache_box[0]->SetValue(0);
            click(button(window, "", wxID_OK));
        });
    });
    ASSERT_TRUE(seen);
    // The comparisons are exact: 0.3 has to come back from the document as the same double. The
    // rotation is stored as an angle, so choice 2 in the list arrives as 90 and not as 2.
    EXPECT_EQ(metadata_number(written, "collapse_len_mm"), 4.5);
    EXPECT_EQ(metadata_number(written, "min_stitch_len_mm"), 0.3);
    EXPECT_EQ(metadata_number(written, "min_satin_stroke_width_mm"), 0.7);
    EXPECT_EQ(metadata_number(written, "rotate_on_export"), 90);

    // Parsed from the file itself and not asked of `global_settings()`, which shows that the
    // values reached the disk and not just memory.
    const auto stored = nlohmann::json::parse(read_file(settings_file_));
    EXPECT_EQ(stored.at("default_collapse_len_mm"), 2.5);
    EXPECT_EQ(stored.at("default_min_stitch_len_mm"), 0.2);
    EXPECT_EQ(stored.at("default_min_satin_stroke_width_mm"), 0.9);
    EXPECT_EQ(stored.at("cache_size"), 0);
    EXPECT_FALSE(cache.contains("korvanell-test-entry")) << "a cache size of 0 empties the cache";
    // The settings and the cache outlive this test, so the size of 0 is replaced for the tests
    // that run after it in the same process. The limit is 100 times 2^20, or 104857600; the LL
    // suffix makes the shift a 64-bit one.
    global_settings().set("cache_size", 100);
    cache.set_size_limit(100LL << 20);
}

// Visits both pages of the window. The logo is judged by its pixels, the licence by the text its
// control holds, and closing the window must leave the document as it was.
TEST_F(SmallWindows, AboutShowsLogoVersionAndLicenceAndHandsTheDocumentBack) {
    bool seen = false, license_shown = false;
    Shot about_page, license_page;
    const std::string written = run<About>([&](Person& person) {
        const Window window = person.wait_for("About Korvanell");
        if (!window) return;
        seen = true;
        test::settle();
        // The hoop of the logo in its wood colour.
        about_page = person.screenshot_when([](const Shot& shot) { return shot.count_near(0xb9, 0x83, 0x4a) > 500; });
        on_toolkit_thread([&] {
            wxTopLevelWindow* top = top_window("About Korvanell");
            auto texts = all_of<wxTextCtrl>(top);
            // The size is tested first, so an empty list is never indexed. The text is read before
            // the page is turned, so this tells that the licence is loaded; the second screenshot
            // is what shows it on screen.
            license_shown = texts.size() == 1 && texts[0]->GetValue().Contains("GNU GENERAL PUBLIC LICENSE");
            auto books = all_of<wxNotebook>(top);
            if (!books.empty()) books[0]->SetSelection(1);
        });
        // Gives the page just turned to time to be drawn before the screenshot.
        test::settle();
        license_page = person.screenshot();
        person.close(window);
    });
    ASSERT_TRUE(seen);
    save(about_page, "about");
    save(license_page, "about-license");
    // Counted again on the shot that was kept, so the result does not depend on how the wait for
    // the logo ended.
    EXPECT_GT(about_page.count_near(0xb9, 0x83, 0x4a), 500);
    EXPECT_TRUE(license_shown);
    EXPECT_EQ(canonical(written), canonical(SMALL_WINDOWS_DOCUMENT));
}

// The remembered palette name matches nothing in the list. The window must then select nothing
// instead of falling back to the first entry, and Apply must neither yield a palette nor touch the
// settings file.
TEST_F(SmallWindows, PaletteNamedNoMoreOpensWithNothingSelectedAndApplyChangesNothing) {
    global_settings().set("last_applied_palette", "A Palette That Is Gone");
    const std::string settings_before = read_file(settings_file_);
    // Starts at a valid index, so a result of `wxNOT_FOUND` must have been read from the control.
    int selection = 0;
    unsigned names = 0;
    std::thread person_thread([&] {
        Person person;
        if (!person.connected() || !person.wait_for("Korvanell")) return;
        test::settle();
        save(person.screenshot(), "apply-palette");
        on_toolkit_thread([&] {
            wxTopLevelWindow* window = top_window("Korvanell");
            auto choices = all_of<wxChoice>(window);
            ASSERT_EQ(choices.size(), 1u);
            selection = choices[0]->GetSelection();
            names = choices[0]->GetCount();
            click(button(window, "Apply"));
        });
    });
    // The constructor runs the window until it is closed, so the person's thread has to be started
    // beforehand. The join comes before the checks because that thread writes the variables they
    // read.
    ApplyPaletteApp app;
    person_thread.join();
    EXPECT_GT(names, 0u) << "the catalogue's palettes are listed";
    EXPECT_EQ(selection, wxNOT_FOUND);
    EXPECT_FALSE(app.palette);
    EXPECT_EQ(read_file(settings_file_), settings_before);
}

// Seven items become ten rows, since each of the three headlines gains a colour row below it. A
// headline's colour is not shown as text but as the background of that added row, and the empty
// item stays as a blank row.
TEST_F(SmallWindows, ElementInfoRowsInTheCallersOrderAndCopyPutsTheTextOnTheClipboard) {
    const std::vector<ListItem> items = {
        {"All Selected Elements", "", true, false},
        {"Stitches", "120", false, false},
        {},
        {"Red shape (r)", "#ff0000", true, false},
        {"Jumps", "3", false, true},
        {"Blue shape (b)", "#0000ff", true, false},
        {"Stitches", "80", false, false},
    };
    const std::string export_txt =
        "element_id\ttype\tmethod\tdimensions\tstitches\tjumps\tmax_stitch_length\t"
        "min_stitch_length\nr\tFillStitch\tauto_fill\t30 x 20\t120\t3\t3.0\t0.5\n";
    // Plain copies of what the list showed, taken on the toolkit thread, so the checks can run
    // after the window and its list are gone.
    struct Row {
        std::string name, value;
        wxColour background;
    };
    std::vector<Row> rows;
    std::string clipboard_first, clipboard_second;
    std::thread person_thread([&] {
        Person person;
        // Without a connection the window is 0, the same as when the wait finds nothing, so one
        // test covers both cases.
        const Window window = person.connected() ? person.wait_for("Element Info") : 0;
        if (!window) return;
        test::settle();
        save(person.screenshot(), "element-info");
        // Gives an empty string when the clipboard cannot be opened or holds no text. It closes
        // the clipboard again, which the second press of Copy needs in order to open it.
        const auto read_clipboard = [] {
            std::string text;
            if (wxTheClipboard->Open()) {
                wxTextDataObject data;
                if (wxTheClipboard->GetData(data)) text = data.GetText().utf8_string();
                wxTheClipboard->Close();
            }
            return text;
        };
        on_toolkit_thread([&] {
            wxTopLevelWindow* top = top_window("Element Info");
            auto lists = all_of<wxListCtrl>(top);
            ASSERT_EQ(lists.size(), 1u);
            for (long i = 0; i < lists[0]->GetItemCount(); ++i) {
                rows.push_back({lists[0]->GetItemText(i, 0).utf8_string(), lists[0]->GetItemText(i, 1).utf8_string(),
                                lists[0]->GetItemBackgroundColour(i)});
            }
            click(button(top, "", wxID_COPY));
            clipboard_first = read_clipboard();
            // Pressed a second time to show that copying can be repeated and gives the same text
            // again.
            click(button(top, "", wxID_COPY));
            clipboard_second = read_clipboard();
        });
        person.close(window);
    });
    ElementInfoApp app(items, export_txt);
    person_thread.join();

    // Each headline is followed by its colour row; the rest keep their order and values.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"All Selected Elements", ""},
        {"", ""},
        {"Stitches", "120"},
        {"", ""},
        {"Red shape (r)", ""},
        {"", ""},
        {"Jumps", "3"},
        {"Blue shape (b)", ""},
        {"", ""},
        {"Stitches", "80"},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].first) << "row " << i;
        EXPECT_EQ(rows[i].value, expected[i].second) << "row " << i;
    }
    // Row 0 is the first headline. Rows 5 and 8 are the colour rows below the red headline in row
    // 4 and the blue one in row 7, and row 6 is the item flagged as a warning.
    EXPECT_EQ(rows[0].background, *wxBLACK);
    EXPECT_EQ(rows[5].background, wxColour(255, 0, 0));
    EXPECT_EQ(rows[6].background, wxColour("#ffdddd")) << "a warning row is pale red";
    EXPECT_EQ(rows[8].background, wxColour(0, 0, 255));
    EXPECT_EQ(clipboard_first, export_txt);
    EXPECT_EQ(clipboard_second, export_txt);
}

// Many elements: the window opens tall enough for all their rows where the screen has room (here
// it has), and lies on the screen.
TEST_F(SmallWindows, ElementInfoOpensWithEveryRowInSight) {
    // The list has 2 + 6 × 4 = 26 items, 7 of them headlines; with one colour row for each
    // headline that makes 33 rows.
    std::vector<ListItem> items = {{"All Selected Elements", "", true, false}, {"Stitches", "1200", false, false}};
    for (int element = 0; element < 6; ++element) {
        items.push_back({"Shape " + std::to_string(element), "#00a000", true, false});
        for (const char* row : {"Dimensions (mm)", "Stitches", "Jumps"}) items.push_back({row, "1", false, false});
    }
    long rows = 0, rows_in_sight = 0;
    wxRect placed, screen;
    std::thread person_thread([&] {
        Person person;
        const Window window = person.connected() ? person.wait_for("Element Info") : 0;
        if (!window) return;
        test::settle();
        save(person.screenshot(), "element-info-many");
        on_toolkit_thread([&] {
            wxTopLevelWindow* top = top_window("Element Info");
            auto lists = all_of<wxListCtrl>(top);
            ASSERT_EQ(lists.size(), 1u);
            rows = lists[0]->GetItemCount();
            // The number of whole rows that fit in the list's visible height, so a value of at
            // least the row count means that nothing has to be scrolled to.
            rows_in_sight = lists[0]->GetCountPerPage();
            placed = top->GetScreenRect();
            // The area of the display the window is on, less what the desktop keeps for panels.
            screen = wxDisplay(top).GetClientArea();
        });
        person.close(window);
    });
    ElementInfoApp app(items, "");
    person_thread.join();
    // Also guards the next check, which would hold with both counts still at their starting value
    // of 0.
    EXPECT_EQ(rows, 33) << "a colour band under each of the seven headlines";
    EXPECT_GE(rows_in_sight, rows);
    EXPECT_TRUE(screen.Contains(placed)) << "the window lies on the screen";
}

// Runs the window twice, first closed by its frame and then applied, with a fresh mapping each
// time. The window edits the caller's mapping in place, so that mapping is where the answer is
// read.
TEST_F(SmallWindows, PatternMarkerAnswersOnApplyAndLeavesTheMappingOnClose) {
    for (const bool apply : {false, true}) {
        nlohmann::ordered_json settings = {{"interval", {"2.5", "4"}},
                                           {"start_offset", {"3"}},
                                           {"remove", false},
                                           {"apply", false}};
        // A full copy, needed because the window works on `settings` itself.
        const nlohmann::ordered_json before = settings;
        std::string interval_shown;
        int offset_shown = -1;
        std::thread person_thread([&] {
            Person person;
            const Window window = person.connected() ? person.wait_for("Korvanell") : 0;
            if (!window) return;
            if (apply) {
                test::settle();
                save(person.screenshot(), "pattern-marker");
            }
            on_toolkit_thread([&] {
                wxTopLevelWindow* top = top_window("Korvanell");
                auto texts = all_of<wxTextCtrl>(top);
                auto offsets = all_of<wxSpinCtrl>(top);
                ASSERT_FALSE(texts.empty());
                ASSERT_EQ(offsets.size(), 1u);
                interval_shown = texts[0]->GetValue().utf8_string();
                offset_shown = offsets[0]->GetValue();
                if (apply) {
                    texts[0]->SetValue("1.5");
                    offsets[0]->SetValue(7);
                    click(button(top, "Apply"));
                }
            });
            // Done from the person's thread through the display, as a click on the frame would be.
            // In the other round the Apply button has already ended the window.
            if (!apply) person.close(window);
        });
        SelectionToPatternApp app(settings);
        person_thread.join();
        // The interval field starts with the first of the two listed values, and the offset given
        // as the text "3" appears as a number.
        EXPECT_EQ(interval_shown, "2.5");
        EXPECT_EQ(offset_shown, 3);
        if (apply) {
            // The lists are replaced by single values: the interval stays text while the offset
            // becomes a number. An ordered mapping compares its keys in sequence too, so they must
            // also have kept their places.
            EXPECT_EQ(settings, (nlohmann::ordered_json{{"interval", "1.5"},
                                                        {"start_offset", 7},
                                                        {"remove", false},
                                                        {"apply", true}}));
        } else {
            EXPECT_EQ(settings, before) << "closing by the frame leaves the mapping unchanged";
        }
    }
}

// Covers the whole path from the selection given as an argument to the marker in the written
// document, where the test before it looks at the window's answer alone.
TEST_F(SmallWindows, PatternCommandMarksTheSelectionOnApply) {
    // Set on the person's thread and read on the test's, hence atomic.
    std::atomic<bool> seen{false};
    SelectionToPattern command;
    const test::Ran ran = test::run_with_person(command, {"--id=r", input().string()}, [&](Person& person) {
        if (!person.wait_for("Korvanell")) return;
        seen = true;
        test::settle();
        save(person.screenshot(), "pattern-command");
        on_toolkit_thread([&] { click(button(top_window("Korvanell"), "Apply")); });
    });
    EXPECT_EQ(ran.status, -1) << "the command returns";
    ASSERT_TRUE(seen);
    auto doc = host::Document::parse(ran.written);
    const host::Node rect = doc->get_element_by_id("r");
    // A missing style reads as an empty string, so the search finds nothing and the check fails
    // without an error on the way.
    EXPECT_NE(rect.get("style", "").find("marker-start:url(#korvanell-pattern-marker)"), std::string::npos);
    // A fill without stroke gets the marker alone.
    EXPECT_FALSE(rect.has("korvanell:pattern_interval"));
}

// Its `effect()` is empty, so changes found in the tool's document come from the swatches window
// and not from the tool.
class SwatchTool : public host::EffectExtension {
public:
    void effect() override {}
};

TEST_F(SmallWindows, TestSwatchesApplyBuildsTheGridIntoTheToolsDocument) {
    SwatchTool tool;
    tool.document = host::Document::parse(SMALL_WINDOWS_DOCUMENT);
    // Selected before the window is constructed, since the window runs to its end inside the
    // constructor.
    tool.document->set_selection(std::vector<std::string>{"r"});
    std::thread person_thread([&] {
        Person person;
        if (!person.connected() || !person.wait_for("Generate Swatches")) return;
        on_toolkit_thread([&] {
            wxTopLevelWindow* top = top_window("Generate Swatches");
            auto params = all_of<wxComboBox>(top);
            auto numbers = all_of<wxSpinCtrlDouble>(top);
            auto counts = all_of<wxSpinCtrl>(top);
            ASSERT_EQ(params.size(), 1u);
            ASSERT_EQ(numbers.size(), 3u);
            ASSERT_EQ(counts.size(), 2u);
            // Chosen by the label the parameter is given below; the copies carry the value under
            // its name, `running_stitch_length_mm`.
            params[0]->SetValue("Running stitch length");
            numbers[0]->SetValue(2);
            numbers[1]->SetValue(1);
            numbers[2]->SetValue(4);
            counts[0]->SetValue(3);
            counts[1]->SetValue(2);
        });
        // Filling in and applying are separate calls so that the screenshot between them shows the
        // values entered.
        test::settle();
        save(person.screenshot(), "generate-swatches");
        on_toolkit_thread([&] { click(button(top_window("Generate Swatches"), "Apply")); });
    });
    GenerateSwatchesApp app(tool, {{"running_stitch_length_mm", "Running stitch length", {}}});
    person_thread.join();
    const auto copies = tool.document->get_element_by_id("layer").children();
    // Three columns by two rows make six, so nothing else is left beside the copies in the layer.
    ASSERT_EQ(copies.size(), 6u);
    // The last copy stands in column 2, row 1, counted from 0. The rectangle is 30 by 20 and the
    // spacing 4, so it moves 2 × (30 + 4) = 68 across and 1 × (20 + 4) = 24 down. Its value is the
    // start plus five steps, 2 + 5 × 1 = 7.
    EXPECT_EQ(copies[5].get("transform", ""), "translate(68, 24)");
    EXPECT_EQ(copies[5].get("korvanell:running_stitch_length_mm", ""), "7.0");
}

}  // namespace
}  // namespace korvanell
