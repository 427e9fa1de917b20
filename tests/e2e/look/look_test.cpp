// What each screen shows in a run, checked against the screen table
// (screen_table.h) and a table of showings: the default button and the
// texts the templates fix, the fonts and colours of the texts, the picture
// each showing paints and where, and the screen's place in the middle of the
// display. UI.dll runs in its marker mode, so a picture is known by its flat
// colour and size. What a template decides alone (its size, each control's
// rectangle, the kinds and styles of the window and its controls, the screen
// font) is checked without a run by screenkit_template_test.
//
// Three kinds of run visit every screen kind: one interactive run through a
// failed image, a recovery that succeeds on its third attempt and the
// repeated pass; one recovery that gives up; one run per error screen. The
// package's stored templates are read once; one more run takes the screens'
// own fonts away to reach the fall-back fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "e2e_support.h"
#include "look.h"
#include "robot.h"
#include "screen_table.h"
#include "standins/ui/markers.h"
#include "updater/resources/failure_ids.h"
#include "updater/screenkit/painting.h"
#include "updater/screenkit/plain/screen_catalogue.h"
#include "updater/resources/screen_ids.h"
#include "updater/resources/stage_ids.h"

namespace {

using robot::LaunchOptions;
using robot::Program;
using robot::Window;
namespace look = robot::look;

// --- What the screens should show -------------------------------------------

using robot::screens::Colours;
using robot::screens::Font;
using ControlRow = robot::screens::Control;
using TemplateRow = robot::screens::Template;

// Picture set entries by index (standins/ui/markers.h).
enum Picture { Retry1, Main, Secondary, CeStage, ExtendedStage, RadioStage, Step2, Retry2, Failed, NoPicture };

// One showing of a screen: which template, and which painting of the screen
// catalogue it shows (which picture is painted from the surface, which one
// names the size of the copy, and where it goes); null for none.
struct ShowingRow {
    const char* showing;
    const char* templateName;
    const char* painting;
    bool heavyNote = false;  // the progress note's first showing of its kind
    Picture painted = NoPicture;
    Picture sized = NoPicture;
    int x = 0, y = 0;  // client pixels
};

Picture PictureOf(PictureEntry entry) {
    PictureSet set{};
    return static_cast<Picture>((reinterpret_cast<const char*>(&(set.*entry)) - reinterpret_cast<const char*>(&set)) /
                                sizeof(HBITMAP));
}

// The catalogue's painting of the row, read into it; throws for a painting
// the catalogue does not hold.
ShowingRow WithPainting(ShowingRow row) {
    if (row.painting == nullptr) return row;
    const catalogue::Screen* screen = catalogue::ScreenOf(std::stoi(row.templateName));
    if (screen != nullptr) {
        for (const catalogue::Painting& painting : screen->paintings) {
            if (std::string(painting.showing) != row.painting) continue;
            row.painted = PictureOf(painting.painted);
            row.sized = PictureOf(painting.sized);
            const POINT origin = painting.origin == catalogue::Origin::Stage ? kStagePictureOrigin : kPictureOrigin;
            row.x = origin.x;
            row.y = origin.y;
            return row;
        }
    }
    throw std::logic_error(std::string("the screen catalogue has no painting ") + row.painting);
}

const std::vector<ShowingRow>& Showings() {
    // The surfaces as the runs below leave them: the shared surface holds
    // pictureMain from start-up (the confirmation screen selects the
    // reloaded one) until the first recovery step screen or the general
    // error screen replaces it by one holding pictureSecondary. The error
    // runs start in silent mode, so it still holds pictureMain there.
    static const std::vector<ShowingRow> rows = [] {
        const ShowingRow named[] = {
            {"103", "103", "103"},
            {"124", "124", "124"},
            {"105", "105", "105"},
            {"122", "122", nullptr},
            {"102 radio, first", "102", "102 for the radio image", true},
            {"102 extended, first", "102", "102 for the extended image", true},
            {"102 operating system, first", "102", "102 for the operating-system image", true},
            {"102 radio, again", "102", "102 for the radio image"},
            {"102 extended, again", "102", "102 for the extended image"},
            {"133", "133", "133"},
            {"121", "121", "121"},
            {"303a", "303", "303a"},
            {"303b", "303", "303b"},
            {"304a", "304", "304a"},
            {"303c", "303", "303c"},
            {"304b", "304", "304b"},
            {"304c", "304", "304c"},
            {"114", "114", "114"},
            {"138", "138", "138"},
            {"139", "139", "139"},
            {"140", "140", "140"},
            {"141", "141", "141"},
            {"144", "144", "144"},
            {"165", "165", "165"},
            {"269", "269", "269"},
            {"289", "289", "289"},
            {"123", "123", "123"},
        };
        std::vector<ShowingRow> read;
        for (const ShowingRow& row : named) read.push_back(WithPainting(row));
        return read;
    }();
    return rows;
}

const TemplateRow& TemplateOf(const std::string& name) { return robot::screens::TemplateOf(std::stoi(name)); }

const ShowingRow& ShowingOf(const std::string& name) {
    for (const ShowingRow& row : Showings()) {
        if (name == row.showing) return row;
    }
    throw std::logic_error("no showing row " + name);
}

// --- Checking one screen ------------------------------------------------------

std::string Rect(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") " + std::to_string(r.right - r.left) +
           " x " + std::to_string(r.bottom - r.top);
}

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string ControlName(int id) { return id == -1 ? "the control without identifier" : std::to_string(id); }

// The screen font as a template names it: 8-point Arial on this display.
look::FontInfo TemplateFont() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return {"Arial", -MulDiv(8, dpi, 72), 0};
}

// Every marker picture found in the capture, for a failure message.
std::string MarkersSeen(const look::Capture& capture) {
    std::string seen;
    for (const MarkerPicture& marker : kMarkerPictures) {
        if (auto bounds = capture.boundsOf(marker.colour)) {
            seen += std::string(seen.empty() ? "" : ", ") + marker.entry + " at " + Rect(*bounds);
        }
    }
    return seen.empty() ? "no picture" : seen;
}

void CheckPicture(const look::Capture& capture, const ShowingRow& showing, const std::string& where) {
    std::optional<RECT> expected;
    if (showing.painted != NoPicture) {
        const MarkerPicture& painted = kMarkerPictures[showing.painted];
        const MarkerPicture& sized = kMarkerPictures[showing.sized];
        // The copy has the size of one picture and the pixels of another; it
        // never reaches past the painted picture's own edge.
        expected = RECT{showing.x, showing.y, showing.x + std::min(painted.width, sized.width),
                        showing.y + std::min(painted.height, sized.height)};
    }
    for (int i = 0; i < 9; ++i) {
        const MarkerPicture& marker = kMarkerPictures[i];
        const bool wanted = i == showing.painted;
        auto bounds = capture.boundsOf(marker.colour);
        if (!wanted) {
            EXPECT_FALSE(bounds) << where << ": paints " << marker.entry << "; expected "
                                 << (expected ? std::string(kMarkerPictures[showing.painted].entry) + " at " +
                                                    Rect(*expected)
                                              : std::string("no picture"))
                                 << "; seen: " << MarkersSeen(capture);
            continue;
        }
        const RECT want = *expected;
        EXPECT_TRUE(bounds && Same(*bounds, want) &&
                    capture.count(marker.colour, want) == (want.right - want.left) * (want.bottom - want.top))
            << where << ": expected " << marker.entry << " filling " << Rect(want)
            << "; seen: " << MarkersSeen(capture);
    }
}

void CheckColours(const look::Capture& capture, const Window& screen, const ControlRow& control,
                  const std::string& where) {
    if (control.colours == Colours::None) return;
    const COLORREF windowText = GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    const COLORREF scrollBar = GetSysColor(COLOR_SCROLLBAR);
    const COLORREF red = 0x000000FF;
    COLORREF text = windowText, background = face;
    switch (control.colours) {
    case Colours::RedOnScrollBar:
        text = red;
        background = scrollBar;
        break;
    case Colours::RedOnFinish:
        text = red;
        background = 0x00D8E9EC;
        break;
    case Colours::TextOnScrollBar:
        background = scrollBar;
        break;
    default:
        break;
    }
    const look::TextColours seen = look::SampleText(capture, screen.controlRect(control.id));
    EXPECT_EQ(look::ColourName(seen.background), look::ColourName(background)) << where << ": background";
    EXPECT_TRUE(seen.text && look::Near(*seen.text, text, 64))
        << where << ": text colour " << look::ColourName(seen.text.value_or(CLR_INVALID)) << ", expected "
        << look::ColourName(text) << " (" << seen.inkPixels << " ink pixels)";
}

void CheckFont(const Window& screen, const ControlRow& control, const ShowingRow& showing,
               const look::FontInfo& screenFont, const std::string& where) {
    if (control.font == Font::None) return;
    std::string error;
    auto font = look::ControlFont(screen, control.id, &error);
    if (!font) {
        ADD_FAILURE() << where << ": font not read: " << error;
        return;
    }
    look::FontInfo want = screenFont;
    if (control.font == Font::Heading) want = {"Arial", 17, 900};
    if (control.font == Font::Note && showing.heavyNote) want.weight = 900;
    EXPECT_TRUE(font->face == want.face && font->height == want.height && font->weight == want.weight)
        << where << ": font " << font->describe() << ", expected " << want.describe();
}

std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

// The default push button of a showing screen: its template's, except on
// the recovery start screen, which makes "Start recovery" its default as it
// opens (its template names none).
int LiveDefaultButton(const TemplateRow& row) {
    if (row.number == 121) return 1239;
    return robot::screens::DefaultButtonOf(row);
}

// What the live windows show beyond their templates (whose layout, window
// and control kinds and screen font screenkit_template_test checks, made in
// its own process): the default button and the texts the template fixes,
// which the screens' code could change, and the picture a static picture
// control finds among the package's resources.
void CheckLive(const Window& screen, const TemplateRow& row, const std::string& name) {
    DWORD_PTR defId = 0;
    ASSERT_TRUE(SendMessageTimeoutA(screen.handle(), DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, 5000, &defId))
        << name << ": does not answer DM_GETDEFID";
    // A dialog without a default push button still answers IDOK, the
    // default identifier, whether or not it has such a control.
    int defaultButton = HIWORD(defId) == DC_HASDEFID ? LOWORD(defId) : 0;
    if (defaultButton != 0 && !screen.control(defaultButton)) defaultButton = 0;
    EXPECT_EQ(defaultButton, LiveDefaultButton(row)) << name << ": default push button";

    for (const ControlRow& control : row.controls) {
        const std::string where = name + ", " + robot::screens::Describe(control);
        HWND handle = screen.control(control.id);
        if (!handle) {
            ADD_FAILURE() << where << ": missing";
            continue;
        }
        if (control.fixedText) {
            EXPECT_EQ(screen.text(control.id), control.fixedText) << where << ": text";
        }
        if (control.kind == robot::screens::Kind::Picture) {
            // Bitmap 272 is not among the program's resources: nothing to show.
            DWORD_PTR image = 0;
            SendMessageTimeoutA(handle, STM_GETIMAGE, IMAGE_BITMAP, 0, SMTO_ABORTIFHUNG, 5000, &image);
            EXPECT_EQ(image, 0u) << where << ": shows a picture";
        }
    }
}

// Checks one showing against the tables. The capture is kept in the run's
// folder as look-<showing>.bmp for a look by eye.
void CheckScreen(const Program& program, const Window& screen, const std::string& showingName) {
    const ShowingRow& showing = ShowingOf(showingName);
    const TemplateRow& row = TemplateOf(showing.templateName);
    const std::string name = "screen " + showingName;
    SCOPED_TRACE(name);

    auto capture = look::CaptureClient(screen);
    ASSERT_TRUE(capture) << name << ": cannot read its pixels";
    std::string file = showingName;
    std::replace_if(
        file.begin(), file.end(), [](char c) { return c == ' ' || c == ','; }, '-');
    capture->save(program.workDir() + "\\look-" + file + ".bmp");

    // Place: the screens centre themselves.
    const std::string centre = look::CentreMismatch(screen);
    EXPECT_EQ(centre, "") << name << ": not centred on the display";

    CheckLive(screen, row, name);
    if (::testing::Test::HasFatalFailure()) return;

    std::string fontError;
    auto screenFont = look::ControlFont(screen, 0, &fontError);
    ASSERT_TRUE(screenFont) << name << ": its font not read: " << fontError;

    for (const ControlRow& control : row.controls) {
        const std::string where = name + ", control " + ControlName(control.id);
        CheckFont(screen, control, showing, *screenFont, where);
        CheckColours(*capture, screen, control, where);
    }
    CheckPicture(*capture, showing, name);
}

// --- The templates as the package stores them ------------------------------------

// What the live windows cannot show: WS_VISIBLE of the templates that show
// themselves, the disabled OK of the power check, the default button among
// push buttons, the progress bar's border, the bitmap a static picture names
// and the font's weight as the template asks for it.
TEST(Look, EveryTemplateOfThePackageIsAsTheScreenTableHasIt) {
    const std::string path = robot::PackageDir() + "\\Flashmend.exe";
    HMODULE program = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr) << "cannot read the resources of " << path;

    std::vector<int> stored = robot::screens::StoredTemplateNumbers(program);
    std::vector<int> listed;
    for (const TemplateRow& row : robot::screens::Templates()) listed.push_back(row.number);
    std::sort(stored.begin(), stored.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(stored, listed) << "the program's dialog templates";

    const DWORD mask = robot::screens::WindowStyleMask();
    for (const TemplateRow& row : robot::screens::Templates()) {
        const std::string name = "template " + row.name();
        std::string error;
        auto stored = robot::screens::ReadStoredTemplate(program, row.number, error);
        if (!stored) {
            ADD_FAILURE() << error;
            continue;
        }
        EXPECT_EQ(Hex(stored->style & mask), Hex(robot::screens::WindowStyle(row) & mask))
            << name << ": style " << Hex(stored->style);
        EXPECT_EQ(Hex(stored->exStyle), Hex(0)) << name << ": extended style";
        EXPECT_TRUE(stored->width == row.width && stored->height == row.height)
            << name << ": " << stored->width << " x " << stored->height << ", expected " << row.width << " x "
            << row.height;
        EXPECT_TRUE(stored->face == "Arial" && stored->pointSize == 8 && stored->weight == 0 && !stored->italic)
            << name << ": font " << stored->face << " " << stored->pointSize << " pt, weight " << stored->weight
            << (stored->italic ? ", italic" : "") << "; expected Arial 8 pt, regular";

        ASSERT_EQ(stored->controls.size(), row.controls.size()) << name << ": number of controls";
        for (const ControlRow& control : row.controls) {
            const std::string where = name + ", " + robot::screens::Describe(control);
            auto found = std::find_if(stored->controls.begin(), stored->controls.end(),
                                      [&](const robot::screens::StoredControl& c) { return c.id == control.id; });
            if (found == stored->controls.end()) {
                ADD_FAILURE() << where << ": missing";
                continue;
            }
            EXPECT_EQ(lstrcmpiA(found->className.c_str(), robot::screens::ClassOf(control.kind)), 0)
                << where << ": class " << found->className;
            const DWORD controlMask = robot::screens::ControlStyleMask(control);
            EXPECT_EQ(Hex(found->style & controlMask), Hex(robot::screens::ControlStyle(control) & controlMask))
                << where << ": style " << Hex(found->style);
            EXPECT_TRUE(found->x == control.x && found->y == control.y && found->width == control.width &&
                        found->height == control.height)
                << where << ": at " << found->x << ", " << found->y << " " << found->width << " x " << found->height;
            if (control.kind == robot::screens::Kind::Picture) {
                EXPECT_EQ(found->ordinal, control.picture) << where << ": the bitmap it names";
            } else if (control.fixedText) {
                EXPECT_EQ(found->text, control.fixedText) << where << ": template text";
            }
        }
    }
    FreeLibrary(program);
}

// --- Runs -----------------------------------------------------------------------

using e2e::TestName;

LaunchOptions Marked(const std::string& name, const std::string& args, const std::string& scenario) {
    LaunchOptions options;
    options.name = name;
    options.args = args;
    // No text: the built-in healthy device (an empty file is refused).
    if (!scenario.empty()) options.scenario = scenario;
    options.env = {{"UI_PICTURES", "marker"}, {"KOBSIM_NO_MESSAGEBOX", "1"}};
    return options;
}

// Waits for the screen, checks it and presses its button.
void Visit(Program& program, const std::string& screenName, const std::string& showing, int button) {
    auto screen = program.waitScreen(screenName);
    ASSERT_TRUE(screen) << "no screen " << showing;
    CheckScreen(program, *screen, showing);
    ASSERT_TRUE(robot::WaitUntil([&] { return screen->press(button); })) << showing << ": button " << button;
    ASSERT_TRUE(program.waitGone(*screen)) << showing << " stays";
}

// A progress screen held half-way through its write.
void VisitProgress(Program& program, const std::string& operation, const std::string& showing) {
    ASSERT_TRUE(program.waitBegun(operation)) << operation << " never began";
    auto screen = program.waitScreen("102");
    ASSERT_TRUE(screen) << "no screen " << showing;
    CheckScreen(program, *screen, showing);
    program.release(operation);
    ASSERT_TRUE(program.waitGone(*screen)) << showing << " stays";
}

// The next new screen of the recovery that is not the wait indicator.
void VisitRecoveryStep(Program& program, std::vector<HWND>& seen, const std::string& showing) {
    std::optional<Window> screen;
    for (;;) {
        screen = program.waitNewScreen(seen);
        ASSERT_TRUE(screen) << "no screen " << showing;
        seen.push_back(screen->handle());
        if (screen->screen() != "122") break;
    }
    ASSERT_EQ(screen->screen(), "303/304") << showing;
    CheckScreen(program, *screen, showing);
    ASSERT_TRUE(screen->press(IDC_RECOVERY_PROCEED)) << showing;
    ASSERT_TRUE(program.waitGone(*screen)) << showing << " stays";
}

TEST(Look, EveryScreenOfAnUpdateThroughARecoveryAndTheRepeatedPass) {
    // The extended image fails once; the recovery's third attempt opens the
    // session; the repeated pass writes all three images. Every image write
    // holds half-way, and so does the first Initialization (the indicator).
    Program program(Marked(TestName(), "",
                           "CheckAC = 0 1\n"
                           "Initialization = 0 769 769 0\n"
                           "hold.Initialization = 1\n"
                           "UpdateExtended = 5 0\n"
                           "progress.UpdateRadio = 0 50 hold 100\n"
                           "progress.UpdateExtended = 0 50 hold 100\n"
                           "progress.UpdateCE = 0 50 hold 100\n"));
    Visit(program, "103", "103", IDOK);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(program.waitBegun("Initialization"));
    auto indicator = program.waitScreen("122");
    ASSERT_TRUE(indicator) << "no wait indicator";
    CheckScreen(program, *indicator, "122");
    program.release("Initialization");
    Visit(program, "124", "124", IDOK);
    if (HasFatalFailure()) return;
    {
        auto power = program.waitScreen("105");
        ASSERT_TRUE(power) << "no power check";
        CheckScreen(program, *power, "105");
        ASSERT_TRUE(robot::WaitUntil([&] { return power->press(IDOK); })) << "OK of the power check never enabled";
        ASSERT_TRUE(program.waitGone(*power));
    }
    VisitProgress(program, "UpdateRadio", "102 radio, first");
    VisitProgress(program, "UpdateExtended", "102 extended, first");
    if (HasFatalFailure()) return;

    Visit(program, "121", "121", IDC_RECOVERY_START);
    std::vector<HWND> seen;
    for (const char* step : {"303a", "303b", "304a", "303c", "304c"}) {
        VisitRecoveryStep(program, seen, step);
        if (HasFatalFailure()) return;
    }

    Visit(program, "124", "124", IDOK);
    VisitProgress(program, "UpdateRadio", "102 radio, again");
    VisitProgress(program, "UpdateExtended", "102 extended, again");
    VisitProgress(program, "UpdateCE", "102 operating system, first");
    Visit(program, "133", "133", IDOK);
    EXPECT_TRUE(program.waitExit());
}

TEST(Look, TheRecoveryThatGivesUp) {
    Program program(Marked(TestName(), "SilentMode", "Initialization = 0 769 769 769\nUpdateRadio = 5\n"));
    Visit(program, "121", "121", IDC_RECOVERY_START);
    std::vector<HWND> seen;
    for (const char* step : {"303a", "303b", "304a", "303c", "304b"}) {
        VisitRecoveryStep(program, seen, step);
        if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(program.waitExit());
}

TEST(Look, EveryErrorScreen) {
    struct ErrorRow {
        int code;
        const char* screen;
    };
    const ErrorRow rows[] = {
        {1025, "114"}, {769, "138"},  {514, "139"}, {518, "140"}, {517, "141"},
        {256, "144"},  {1280, "165"}, {520, "269"}, {770, "289"}, {512, "123"},
    };
    for (const ErrorRow& row : rows) {
        Program program(
            Marked(TestName() + row.screen, "SilentMode", "Initialization = " + std::to_string(row.code) + "\n"));
        const catalogue::Screen* entry = catalogue::ScreenOf(std::stoi(row.screen));
        ASSERT_NE(entry, nullptr) << row.screen;
        Visit(program, row.screen, row.screen, entry->proceed);
        EXPECT_TRUE(program.waitExit());
    }
}

// A screen that has no font of its own: the heading gets the fall-back
// font (13 high, weight 200, no face), not a copy, and the progress note gets
// none, so it falls back to the system font; the other texts keep the font
// the dialog manager gave them.
TEST(Look, ScreensWithoutAFontOfTheirOwnTakeTheFallBackFonts) {
    LaunchOptions options = Marked(TestName(), "", "progress.UpdateRadio = 0 50 hold 100\n");
    options.suspended = true;
    Program program(options);
    look::ScreensWithoutFont noFont(program.mainThreadId());
    ASSERT_TRUE(noFont.hooked()) << "cannot hook the program's main thread";
    program.resume();

    const look::FontInfo fallBack{"", 13, 200};
    const look::FontInfo templateFont = TemplateFont();
    auto expectFont = [&](const Window& screen, int id, const std::optional<look::FontInfo>& want,
                          const std::string& where) {
        std::string error;
        auto font = look::ControlFont(screen, id, &error);
        if (!want) {
            EXPECT_FALSE(font) << where << ": font " << (font ? font->describe() : "") << ", expected none";
            return;
        }
        ASSERT_TRUE(font) << where << ": font not read: " << error;
        EXPECT_TRUE(font->face == want->face && font->height == want->height && font->weight == want->weight)
            << where << ": font " << font->describe() << ", expected " << want->describe();
    };

    auto welcome = program.waitScreen("103");
    ASSERT_TRUE(welcome) << "no welcome screen";
    expectFont(*welcome, 0, std::nullopt, "welcome screen");
    expectFont(*welcome, IDC_WELCOME_HEADING, fallBack, "welcome heading");
    expectFont(*welcome, IDC_WELCOME_BODY, templateFont, "welcome body");
    ASSERT_TRUE(welcome->press(IDOK));
    auto confirmation = program.waitScreen("124");
    ASSERT_TRUE(confirmation) << "no confirmation screen";
    ASSERT_TRUE(confirmation->press(IDOK));

    ASSERT_TRUE(program.waitBegun("UpdateRadio")) << "UpdateRadio never began";
    auto progress = program.waitScreen("102");
    ASSERT_TRUE(progress) << "no progress screen";
    expectFont(*progress, IDC_PROGRESS_NOTE, std::nullopt, "progress note");
    expectFont(*progress, IDC_PROGRESS_BODY, templateFont, "progress body");
    program.release("UpdateRadio");

    auto finish = program.waitScreen("133");
    ASSERT_TRUE(finish) << "no finish screen";
    expectFont(*finish, IDC_FINISH_HEADING, fallBack, "finish heading");
    expectFont(*finish, IDC_FINISH_BODY, templateFont, "finish body");
    ASSERT_TRUE(finish->press(IDOK));
    EXPECT_TRUE(program.waitExit());
}

}  // namespace

// The screen table, written from the screens' description, and the screen
// catalogue, which the program and the robot read, name the same templates
// and, in each, the same controls.
TEST(ScreenTable, NamesTheTemplatesAndControlsOfTheScreenCatalogue) {
    for (const catalogue::Screen& entry : catalogue::kScreens) {
        std::vector<int> described;
        for (const robot::screens::Control& control : TemplateOf(std::to_string(entry.number)).controls) {
            if (control.id != -1) described.push_back(control.id);
        }
        std::vector<int> catalogued = catalogue::ControlsOf(entry);
        std::sort(described.begin(), described.end());
        std::sort(catalogued.begin(), catalogued.end());
        EXPECT_EQ(catalogued, described) << entry.number;
    }
    EXPECT_EQ(robot::screens::Templates().size(), catalogue::kScreenCount);
}
