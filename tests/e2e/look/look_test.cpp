// What each screen shows, checked against tables of what it should show:
// every template's size and every control's rectangle in dialog units, the
// fonts and colours of the texts, the picture each showing paints and where,
// and the screen's place in the middle of the display. UI.dll runs in its
// marker mode, so a picture is known by its flat colour and size.
//
// Three kinds of run visit every screen kind: one interactive run through a
// failed image, a recovery that succeeds on its third attempt and the
// repeated pass; one recovery that gives up; one run per error screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "look.h"
#include "robot.h"
#include "standins/ui/markers.h"

namespace {

using robot::LaunchOptions;
using robot::Program;
using robot::Window;
namespace look = robot::look;

// --- What the screens should show -------------------------------------------

enum class Font {
    Template,  // the screen's own font
    Heading,   // Arial, 17 high, weight 900
    Note,      // the progress note: heavy (weight 900) on the first showing of its kind, else the screen's font
    None,      // shows no text: not checked
};

enum class Colours {
    None,              // not a static text; colours not checked
    Default,           // window text on the dialog face
    RedOnScrollBar,    // 0x000000FF on the system scroll-bar colour
    RedOnFinish,       // 0x000000FF on 0x00D8E9EC
    TextOnScrollBar,   // window text on the scroll-bar colour (the welcome screen's answer 1)
};

struct ControlRow {
    int id;
    int x, y, width, height;  // dialog units
    Font font = Font::Template;
    Colours colours = Colours::Default;
};

struct TemplateRow {
    const char* name;  // robot::KnownScreens name
    int width, height;
    std::vector<ControlRow> controls;
};

constexpr Font H = Font::Heading;
constexpr Colours Button = Colours::None;

const std::vector<TemplateRow>& Templates() {
    static const std::vector<TemplateRow> rows = {
        {"102", 450, 161,
         {{1227, 112, 31, 290, 11},
          {1020, 112, 48, 281, 13, Font::None, Colours::None},
          {1023, 397, 50, 13, 11},
          {-1, 415, 50, 12, 11},
          {1043, 112, 69, 331, 45},
          {1131, 112, 117, 307, 29, Font::Note, Colours::RedOnScrollBar}}},
        {"122", 279, 45, {{1072, 31, 7, 236, 12}, {1230, 31, 21, 236, 22, Font::Template, Colours::RedOnScrollBar}}},
        {"105", 460, 205,
         {{IDOK, 325, 186, 60, 14, Font::Template, Button},
          {IDCANCEL, 395, 186, 60, 14, Font::Template, Button},
          {1040, 150, 5, 296, 28, H},
          {1144, 150, 41, 301, 56},
          {1089, 150, 134, 301, 16},
          {1229, 354, 7, 31, 25, Font::None, Colours::None}}},
        {"124", 460, 205,
         {{1048, 150, 7, 260, 10},
          {1049, 166, 22, 200, 10},
          {1050, 166, 37, 200, 11},
          {1051, 166, 52, 200, 10},
          {1052, 150, 68, 260, 10},
          {1027, 166, 83, 200, 10},
          {1054, 166, 98, 200, 10},
          {1028, 166, 113, 200, 10},
          {1029, 150, 130, 300, 51},
          {IDOK, 325, 182, 60, 15, Font::Template, Button},
          {IDCANCEL, 395, 182, 60, 15, Font::Template, Button}}},
        {"103", 475, 200,
         {{1038, 143, 7, 331, 15, H},
          {-1, 143, 22, 322, 30, Font::Template, Colours::TextOnScrollBar},
          {1073, 143, 56, 323, 79, Font::Template, Colours::TextOnScrollBar},
          {1074, 143, 146, 272, 18, Font::Template, Colours::TextOnScrollBar},
          {1209, 256, 176, 73, 15, Font::Template, Button},
          {IDOK, 339, 176, 61, 15, Font::Template, Button},
          {IDCANCEL, 410, 176, 60, 15, Font::Template, Button}}},
        {"133", 460, 205,
         {{1088, 172, 0, 268, 15, H},
          {1125, 172, 14, 278, 127},
          {1126, 173, 144, 277, 33, Font::Template, Colours::RedOnFinish},
          {1133, 172, 177, 278, 8, Font::Template, Colours::RedOnFinish},
          {IDOK, 395, 186, 60, 14, Font::Template, Button}}},
        {"114", 460, 205,
         {{IDCANCEL, 395, 186, 60, 16, Font::Template, Button},
          {1039, 150, 6, 299, 26, H},
          {1147, 150, 35, 300, 105},
          {1102, 150, 145, 300, 23}}},
        {"138", 460, 205,
         {{IDCANCEL, 395, 186, 61, 14, Font::Template, Button},
          {1091, 150, 7, 296, 17, H},
          {1135, 150, 27, 297, 132},
          {1092, 150, 160, 297, 12}}},
        {"139", 460, 205,
         {{IDCANCEL, 395, 185, 61, 15, Font::Template, Button},
          {1093, 150, 6, 300, 25, H},
          {1137, 150, 45, 300, 81},
          {1094, 150, 139, 300, 21}}},
        {"140", 460, 205,
         {{IDCANCEL, 395, 186, 61, 15, Font::Template, Button},
          {1095, 150, 6, 300, 26, H},
          {1136, 150, 45, 300, 67},
          {1096, 150, 139, 299, 38}}},
        {"141", 460, 205,
         {{IDCANCEL, 395, 186, 61, 16, Font::Template, Button},
          {1097, 150, 6, 300, 26, H},
          {1141, 150, 45, 300, 90},
          {1098, 150, 139, 300, 31}}},
        {"144", 460, 206,
         {{IDCANCEL, 395, 186, 60, 15, Font::Template, Button},
          {1106, 150, 6, 300, 26, H},
          {1142, 150, 39, 300, 92},
          {1107, 150, 139, 300, 25}}},
        {"165", 460, 205,
         {{1175, 395, 186, 60, 14, Font::Template, Button},
          {1172, 150, 7, 301, 28, H},
          {1173, 150, 37, 300, 90},
          {1174, 150, 139, 240, 16}}},
        {"269", 460, 205,
         {{1175, 395, 186, 60, 16, Font::Template, Button},
          {1206, 150, 7, 300, 28, H},
          {1207, 150, 45, 300, 88},
          {1208, 150, 139, 300, 25}}},
        {"289", 460, 206,
         {{IDCANCEL, 395, 186, 60, 14, Font::Template, Button}, {1236, 150, 7, 300, 20, H}, {1237, 150, 45, 300, 100}}},
        {"123", 460, 205,
         {{IDCANCEL, 395, 186, 60, 14, Font::Template, Button},
          {1055, 145, 5, 196, 14, H},
          {1238, 346, 5, 111, 20},
          {1145, 145, 45, 300, 90},
          {1063, 145, 139, 300, 25}}},
        {"121", 461, 205,
         {{1046, 154, 9, 290, 13, H},
          {1044, 154, 31, 290, 88},
          {1233, 154, 131, 291, 37},
          {1209, 295, 182, 75, 15, Font::Template, Button},
          {1239, 380, 182, 75, 15, Font::Template, Button}}},
        {"303", 461, 205,
         {{1046, 154, 9, 290, 13, H},
          {1044, 154, 31, 290, 88},
          {1233, 154, 139, 291, 29},
          {1240, 395, 182, 60, 15, Font::Template, Button}}},
        {"304", 461, 205,
         {{1046, 154, 9, 290, 13, H},
          {1044, 154, 31, 290, 89},
          {1233, 154, 139, 290, 31},
          {1240, 395, 182, 60, 15, Font::Template, Button}}},
    };
    return rows;
}

// Picture set entries by index (standins/ui/markers.h).
enum Picture { Retry1, Main, Secondary, CeStage, ExtendedStage, RadioStage, Step2, Retry2, Failed, NoPicture };

// One showing of a screen: which template, which picture is painted from the
// surface and which one names the size of the copy, and where it goes.
struct ShowingRow {
    const char* showing;
    const char* templateName;
    Picture painted;
    Picture sized;
    int x = 10, y = 10;  // client pixels
    bool heavyNote = false;  // the progress note's first showing of its kind
};

const std::vector<ShowingRow>& Showings() {
    // The surfaces as the runs below leave them: the shared surface holds
    // pictureMain from start-up (the confirmation screen selects the
    // reloaded one) until the first recovery step screen or the general
    // error screen replaces it by one holding pictureSecondary. The error
    // runs start in silent mode, so it still holds pictureMain there.
    static const std::vector<ShowingRow> rows = {
        {"103", "103", Main, Main},
        {"124", "124", Main, Main},
        {"105", "105", Main, Main},
        {"122", "122", NoPicture, NoPicture},
        {"102 radio, first", "102", RadioStage, RadioStage, 5, 10, true},
        {"102 extended, first", "102", ExtendedStage, ExtendedStage, 5, 10, true},
        {"102 operating system, first", "102", CeStage, CeStage, 5, 10, true},
        {"102 radio, again", "102", RadioStage, RadioStage, 5, 10, false},
        {"102 extended, again", "102", ExtendedStage, ExtendedStage, 5, 10, false},
        {"133", "133", Secondary, Secondary},
        {"121", "121", Main, Secondary},
        {"303a", "303", Secondary, Secondary},
        {"303b", "303", Step2, Step2},
        {"304a", "304", Retry1, Secondary},
        {"303c", "303", Retry2, Secondary},
        {"304b", "304", Failed, Secondary},
        {"304c", "304", Main, Retry1},
        {"114", "114", Secondary, Secondary},
        {"138", "138", Main, Secondary},
        {"139", "139", Main, Secondary},
        {"140", "140", Main, Secondary},
        {"141", "141", Main, Secondary},
        {"144", "144", Main, Secondary},
        {"165", "165", Main, Secondary},
        {"269", "269", Main, Secondary},
        {"289", "289", Main, Main},
        {"123", "123", Main, Secondary},
    };
    return rows;
}

const TemplateRow& TemplateOf(const std::string& name) {
    for (const TemplateRow& row : Templates()) {
        if (name == row.name) return row;
    }
    throw std::logic_error("no template row " + name);
}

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
            << where << ": expected " << marker.entry << " filling " << Rect(want) << "; seen: " << MarkersSeen(capture);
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
    std::replace_if(file.begin(), file.end(), [](char c) { return c == ' ' || c == ','; }, '-');
    capture->save(program.workDir() + "\\look-" + file + ".bmp");

    // Size and place.
    auto size = look::DialogRect(screen, 0, 0, row.width, row.height);
    ASSERT_TRUE(size) << name << ": dialog units cannot be read";
    EXPECT_TRUE(capture->width() == size->right && capture->height() == size->bottom)
        << name << ": client area " << capture->width() << " x " << capture->height() << ", expected " << row.width
        << " x " << row.height << " dialog units = " << size->right << " x " << size->bottom;
    const std::string centre = look::CentreMismatch(screen);
    EXPECT_EQ(centre, "") << name << ": not centred on the display";

    // Controls: the template's and no others.
    std::vector<int> ids = screen.controlIds();
    std::vector<int> listed;
    for (const ControlRow& control : row.controls) listed.push_back(control.id);
    std::sort(ids.begin(), ids.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(ids, listed) << name << ": controls";

    std::string fontError;
    auto screenFont = look::ControlFont(screen, 0, &fontError);
    ASSERT_TRUE(screenFont) << name << ": its font not read: " << fontError;
    const look::FontInfo templateFont = TemplateFont();
    EXPECT_TRUE(screenFont->face == templateFont.face && screenFont->height == templateFont.height)
        << name << ": screen font " << screenFont->describe() << ", expected " << templateFont.describe();

    for (const ControlRow& control : row.controls) {
        const std::string where = name + ", control " + ControlName(control.id);
        auto want = look::DialogRect(screen, control.x, control.y, control.width, control.height);
        ASSERT_TRUE(want) << where << ": dialog units cannot be read";
        const RECT got = screen.controlRect(control.id);
        EXPECT_TRUE(Same(got, *want)) << where << ": at " << Rect(got) << ", expected " << control.x << ", "
                                      << control.y << " " << control.width << " x " << control.height
                                      << " dialog units = " << Rect(*want);
        CheckFont(screen, control, showing, *screenFont, where);
        CheckColours(*capture, screen, control, where);
    }
    CheckPicture(*capture, showing, name);
}

// --- Runs -----------------------------------------------------------------------

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

LaunchOptions Marked(const std::string& name, const std::string& args, const std::string& scenario) {
    LaunchOptions options;
    options.name = name;
    options.args = args;
    options.scenario = scenario;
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
    ASSERT_TRUE(screen->press(1240)) << showing;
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

    Visit(program, "121", "121", 1239);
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
    Visit(program, "121", "121", 1239);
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
        int button;
    };
    const ErrorRow rows[] = {
        {1025, "114", IDCANCEL}, {769, "138", IDCANCEL}, {514, "139", IDCANCEL}, {518, "140", IDCANCEL},
        {517, "141", IDCANCEL},  {256, "144", IDCANCEL}, {1280, "165", 1175},    {520, "269", 1175},
        {770, "289", IDCANCEL},  {512, "123", IDCANCEL},
    };
    for (const ErrorRow& row : rows) {
        Program program(Marked(TestName() + row.screen, "SilentMode",
                               "Initialization = " + std::to_string(row.code) + "\n"));
        Visit(program, row.screen, row.screen, row.button);
        EXPECT_TRUE(program.waitExit());
    }
}

}  // namespace
