// High contrast. While it is on, every text the screens draw in a fixed
// colour takes the user's scheme instead: an emphasised text (red on the
// finish screen's beige or on the scroll-bar colour) the highlight colour
// on the window colour, the welcome screen's texts the window text colour on
// the window colour; nothing red or beige is left. A screen that is showing
// when the setting changes redraws by itself. With it off the colours are
// the fixed ones (and the look tests hold).
//
// Wine neither sets nor reports high contrast (SPI_SETHIGHCONTRAST fails
// with ERROR_INVALID_SPI_VALUE, SPI_GETHIGHCONTRAST always says off), so the
// program's one question is answered here through its test hook:
// FLASHMEND_HIGH_CONTRAST_FILE names a file whose first byte, '1' or not,
// is the answer, read each time the program asks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "look.h"
#include "robot.h"

namespace {

using robot::LaunchOptions;
using robot::Program;
using robot::Window;
namespace look = robot::look;

constexpr COLORREF kRed = 0x000000FF;
constexpr COLORREF kBeige = 0x00D8E9EC;

std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info->name();  // Test/Row for a row of a table
    for (char& c : name) c = c == '/' ? '-' : c;
    return name;
}

// The hook's file, outside the run's folder (which each run starts afresh).
class Setting {
public:
    explicit Setting(const std::string& name) : path_(robot::WorkRoot() + "\\contrast-" + name + ".txt") {
        std::error_code error;
        std::filesystem::create_directories(robot::WorkRoot(), error);
    }
    void Set(bool on) const {
        std::ofstream file(path_, std::ios::binary | std::ios::trunc);
        file << (on ? '1' : '0');
        file.close();
        if (!file) throw std::runtime_error("cannot write " + path_);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

LaunchOptions Options(const std::string& name, const Setting& setting, const std::string& args,
                      const std::string& scenario) {
    LaunchOptions options;
    options.name = name;
    options.args = args;
    options.scenario = scenario;
    options.env = {{"UI_PICTURES", "marker"}, {"FLASHMEND_HIGH_CONTRAST_FILE", setting.path()}};
    return options;
}

struct Colours {
    COLORREF text, background;
};
Colours Emphasis() { return {GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_WINDOW)}; }
Colours Plain() { return {GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW)}; }
Colours Fixed(COLORREF background) { return {kRed, background}; }

::testing::AssertionResult Drawn(const look::Capture& capture, const Window& screen, int id, Colours want) {
    const look::TextColours seen = look::SampleText(capture, screen.controlRect(id));
    if (seen.background == want.background && seen.text && look::Near(*seen.text, want.text, 64)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "control " << id << ": text "
                                         << look::ColourName(seen.text.value_or(CLR_INVALID)) << " on "
                                         << look::ColourName(seen.background) << ", expected "
                                         << look::ColourName(want.text) << " on " << look::ColourName(want.background);
}

// Not one pixel of the fixed red or beige anywhere in the client area.
::testing::AssertionResult NoFixedColour(const look::Capture& capture) {
    const RECT all{0, 0, capture.width(), capture.height()};
    const int red = capture.count(kRed, all), beige = capture.count(kBeige, all);
    if (red == 0 && beige == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << red << " red and " << beige << " beige pixels";
}

void CheckScreen(const Program& program, const Window& screen, const std::string& name,
                 std::initializer_list<std::pair<int, Colours>> controls) {
    SCOPED_TRACE(name);
    auto capture = look::CaptureClient(screen);
    ASSERT_TRUE(capture) << "cannot read its pixels";
    capture->save(program.workDir() + "\\contrast-" + name + ".bmp");
    for (const auto& [id, colours] : controls) EXPECT_TRUE(Drawn(*capture, screen, id, colours));
    EXPECT_TRUE(NoFixedColour(*capture));
}

TEST(Contrast, WhileHighContrastIsOnEveryFixedColourIsTheSchemes) {
    const Setting setting(TestName());
    setting.Set(true);
    Program program(Options(TestName(), setting, "",
                            "hold.Initialization = 1\n"
                            "UpdateWhatImage = 1\n"
                            "progress.UpdateRadio = 0 50 hold 100\n"));
    auto welcome = program.waitScreen("103");
    ASSERT_TRUE(welcome) << program.describe();
    CheckScreen(program, *welcome, "103", {{1038, Plain()}, {65535, Plain()}, {1073, Plain()}, {1074, Plain()}});
    ASSERT_TRUE(welcome->press(IDOK));

    ASSERT_TRUE(program.waitBegun("Initialization"));
    auto indicator = program.waitScreen("122");
    ASSERT_TRUE(indicator) << program.describe();
    CheckScreen(program, *indicator, "122", {{1230, Emphasis()}});
    program.release("Initialization");

    auto confirmation = program.waitScreen("124");
    ASSERT_TRUE(confirmation) << program.describe();
    ASSERT_TRUE(confirmation->press(IDOK));

    ASSERT_TRUE(program.waitBegun("UpdateRadio"));
    auto progress = program.waitScreen("102");
    ASSERT_TRUE(progress) << program.describe();
    CheckScreen(program, *progress, "102", {{1131, Emphasis()}});
    program.release("UpdateRadio");

    auto finish = program.waitScreen("133");
    ASSERT_TRUE(finish) << program.describe();
    CheckScreen(program, *finish, "133", {{1126, Emphasis()}, {1133, Emphasis()}});
    ASSERT_TRUE(finish->press(IDOK));
    EXPECT_TRUE(program.waitExit());
}

// A screen showing when high contrast goes on and off again, told as
// Windows tells it: the colours of `control` off, on, and off again.
Colours FinishFixed() { return Fixed(kBeige); }
Colours ScrollBarFixed() { return Fixed(GetSysColor(COLOR_SCROLLBAR)); }
Colours DialogDefault() { return {GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_3DFACE)}; }

struct ChangeRow {
    const char* name;
    const char* args;
    const char* scenario;
    const char* screen;
    const char* held;  // the call held while the screen shows, if any
    int control;
    Colours (*off)();
    Colours (*on)();
    UINT message;
    WPARAM wParam;
};

class ContrastChange : public ::testing::TestWithParam<ChangeRow> {};

// Waits until the screen has redrawn by itself (no repaint asked for) with
// the control in the colours given.
::testing::AssertionResult RedrawsWith(const Window& screen, int control, Colours want,
                                       std::optional<look::Capture>* shown) {
    const bool drawn = robot::WaitUntil([&] {
        *shown = look::CaptureAsShown(screen);
        return *shown && Drawn(**shown, screen, control, want);
    });
    if (drawn) return ::testing::AssertionSuccess();
    if (!*shown) return ::testing::AssertionFailure() << "its pixels cannot be read";
    return ::testing::AssertionFailure() << "not redrawn: " << Drawn(**shown, screen, control, want).message();
}

TEST_P(ContrastChange, AShowingScreenRedrawsWhenTheSettingChanges) {
    const ChangeRow& row = GetParam();
    const Setting setting(TestName());
    setting.Set(false);
    Program program(Options(TestName(), setting, row.args, row.scenario));
    if (*row.held) {
        ASSERT_TRUE(program.waitBegun(row.held)) << program.describe();
    }
    auto screen = program.waitScreen(row.screen);
    ASSERT_TRUE(screen) << program.describe();
    {
        auto capture = look::CaptureClient(*screen);
        ASSERT_TRUE(capture);
        EXPECT_TRUE(Drawn(*capture, *screen, row.control, row.off()));
        capture->save(program.workDir() + "\\contrast-" + row.screen + "-off.bmp");
    }

    auto tell = [&] {
        DWORD_PTR ignored = 0;
        return SendMessageTimeoutA(screen->handle(), row.message, row.wParam, 0, SMTO_ABORTIFHUNG, 5000, &ignored) != 0;
    };
    std::optional<look::Capture> shown;
    setting.Set(true);
    ASSERT_TRUE(tell());
    ASSERT_TRUE(RedrawsWith(*screen, row.control, row.on(), &shown)) << "after high contrast went on";
    EXPECT_TRUE(NoFixedColour(*shown));
    shown->save(program.workDir() + "\\contrast-" + row.screen + "-on.bmp");

    setting.Set(false);
    ASSERT_TRUE(tell());
    EXPECT_TRUE(RedrawsWith(*screen, row.control, row.off(), &shown)) << "after high contrast went off";
    if (*row.held) program.release(row.held);
}

constexpr char kHeldWrite[] = "UpdateWhatImage = 1\nprogress.UpdateRadio = 0 50 hold 100\n";

INSTANTIATE_TEST_SUITE_P(
    Screens, ContrastChange,
    ::testing::Values(ChangeRow{"FinishSysColorChange", "SilentMode", "UpdateWhatImage = 1\n", "133", "", 1133,
                                FinishFixed, Emphasis, WM_SYSCOLORCHANGE, 0},
                      ChangeRow{"FinishSettingChange", "SilentMode", "UpdateWhatImage = 1\n", "133", "", 1126,
                                FinishFixed, Emphasis, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST},
                      ChangeRow{"WelcomeSettingChange", "", "", "103", "", 1038, DialogDefault, Plain, WM_SETTINGCHANGE,
                                SPI_SETHIGHCONTRAST},
                      ChangeRow{"ProgressSysColorChange", "SilentMode", kHeldWrite, "102", "UpdateRadio", 1131,
                                ScrollBarFixed, Emphasis, WM_SYSCOLORCHANGE, 0},
                      ChangeRow{"WaitIndicatorSettingChange", "SilentMode", "hold.Initialization = 1\n", "122",
                                "Initialization", 1230, ScrollBarFixed, Emphasis, WM_SETTINGCHANGE,
                                SPI_SETHIGHCONTRAST}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
