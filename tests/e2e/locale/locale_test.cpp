// The wizard on a German, Russian and Japanese system, with UI.dll's texts
// in that language and its code page: the screens and titles show the texts
// as given, and where the program cuts or joins text in a fixed field (the
// titles with their suffixes, the default-error heading, the confirmation
// lines) it never leaves half a double-byte character. And the wizard where
// the ANSI code page is UTF-8: no character of up to four bytes is cut.
//
// Each language runs as its own test program start under a locale of that
// language (CMakeLists.txt), which gives Wine its ANSI code page; the robot
// runs in the same code page, so the texts it reads are the bytes the
// program set. A test first checks that the system has the code page it is
// about, so a locale that did not take fails rather than passes.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "e2e_support.h"
#include "contracts/ui_library.h"
#include "robot.h"
#include "updater/resources/failure_ids.h"
#include "updater/resources/screen_ids.h"
#include "updater/resources/stage_ids.h"

namespace {

using robot::LaunchOptions;
using robot::Program;
using robot::Window;

std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// The text table UI.dll fills with this text set, read through the package's
// own UI.dll as the program reads it.
TextTable Texts(const char* set) { return e2e::PackageTexts(set); }

template <size_t N>
std::string Text(const char (&slot)[N]) {
    return std::string(slot, strnlen(slot, N));
}

// True when no lead byte of the system's code page lacks its trail byte.
bool WholeCharacters(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsDBCSLeadByte(static_cast<BYTE>(text[i]))) {
            if (i + 1 >= text.size()) return false;
            ++i;
        }
    }
    return true;
}

std::string Repeat(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

LaunchOptions Options(const char* set, const std::string& scenario, const std::string& args = "") {
    LaunchOptions options;
    options.name = TestName();
    // No text: the built-in healthy device (an empty file is refused).
    if (!scenario.empty()) options.scenario = scenario;
    options.args = args;
    options.env.push_back({"UI_TEXTS", set});
    return options;
}

void Screenshot(const Program& program, const Window& window, const std::string& name) {
    window.settle();
    RECT r = window.rect();
    robot::SaveScreenshot(program.workDir() + "\\" + name + ".bmp", &r);
}

constexpr char kErrorScenario[] = "cbText = CB2417\nInitialization = 1025\n";
constexpr char kErrorSuffix[] = " EC:1025 CB:CB2417";

// The welcome screen and the general error screen show every text as the
// text set gives it; the error title is the welcome title with the error
// suffix, whole, after it. Returns the two titles as read.
struct Titles {
    std::string welcome, error;
};
Titles RunToTheErrorScreen(const char* set, const TextTable& texts) {
    Titles titles;
    Program program(Options(set, kErrorScenario));
    auto welcome = program.waitScreen("103");
    EXPECT_TRUE(welcome) << program.describe();
    if (!welcome) return titles;
    titles.welcome = welcome->title();
    EXPECT_EQ(titles.welcome.rfind(Text(texts.titleText).substr(0, 99), 0), 0u) << titles.welcome;
    EXPECT_LE(titles.welcome.size(), 99u);
    EXPECT_TRUE(WholeCharacters(titles.welcome));
    EXPECT_EQ(welcome->text(IDC_WELCOME_HEADING), Text(texts.welcomeHeading));
    EXPECT_EQ(welcome->text(65535), Text(texts.welcomeSubheading));
    EXPECT_EQ(welcome->text(IDC_WELCOME_BODY), Text(texts.welcomeBody));
    EXPECT_EQ(welcome->text(IDC_WELCOME_NOTE), Text(texts.welcomeNote));
    EXPECT_EQ(welcome->text(IDOK), Text(texts.proceedButtonText));
    EXPECT_EQ(welcome->text(IDCANCEL), Text(texts.cancelButtonText));
    EXPECT_EQ(welcome->text(IDC_WELCOME_README), Text(texts.readmeButtonText));
    Screenshot(program, *welcome, std::string(set) + "-welcome");
    EXPECT_TRUE(welcome->press(IDOK));

    auto error = program.waitScreen("114");
    EXPECT_TRUE(error) << program.describe();
    if (!error) return titles;
    titles.error = error->title();
    EXPECT_EQ(error->text(IDC_GENERAL_HEADING), Text(texts.generalErrorHeading));
    EXPECT_EQ(error->text(IDC_GENERAL_BODY), Text(texts.generalErrorBody));
    EXPECT_EQ(error->text(IDC_GENERAL_NOTE), Text(texts.generalErrorNote));
    EXPECT_EQ(error->text(IDCANCEL), Text(texts.closeButtonText));
    Screenshot(program, *error, std::string(set) + "-error");
    EXPECT_TRUE(error->press(IDCANCEL));
    EXPECT_TRUE(program.waitExit());
    EXPECT_EQ(robot::ReadUseKob(), 0u);
    return titles;
}

// A run through the confirmation, one image write and the finish screen:
// every text as the set gives it. The confirmation screen loads the texts
// again, so from there on the title is the set's own, whole.
void HealthyRunShowsTheTextsAsGiven(const char* set, UINT codePage) {
    ASSERT_EQ(GetACP(), codePage) << "the test runs under the wrong locale";
    const TextTable texts = Texts(set);
    const std::string title = Text(texts.titleText);
    Program program(Options(set, "UpdateWhatImage = 1\nprogress.UpdateRadio = 0 50 hold 100\n"));
    auto welcome = program.waitScreen("103");
    ASSERT_TRUE(welcome) << program.describe();
    ASSERT_TRUE(welcome->press(IDOK));

    auto confirmation = program.waitScreen("124");
    ASSERT_TRUE(confirmation) << program.describe();
    EXPECT_EQ(confirmation->title(), title);
    EXPECT_EQ(confirmation->text(IDC_CONFIRM_HEADING1), Text(texts.confirmHeading1));
    EXPECT_EQ(confirmation->text(IDC_CONFIRM_HEADING2), Text(texts.confirmHeading2));
    EXPECT_EQ(confirmation->text(IDC_CONFIRM_NOTE), Text(texts.confirmNote));
    EXPECT_EQ(confirmation->text(IDOK), Text(texts.confirmButtonText));
    EXPECT_EQ(confirmation->text(IDCANCEL), Text(texts.cancelButtonText));
    EXPECT_EQ(confirmation->text(IDC_CONFIRM_LINE1).rfind(Text(texts.confirmLabel1) + " ", 0), 0u);
    ASSERT_TRUE(confirmation->press(IDOK));

    ASSERT_TRUE(program.waitBegun("UpdateRadio"));
    auto progress = program.waitScreen("102");
    ASSERT_TRUE(progress) << program.describe();
    EXPECT_EQ(progress->text(IDC_PROGRESS_CAPTION), Text(texts.radioStageCaption));
    EXPECT_EQ(progress->text(IDC_PROGRESS_BODY), Text(texts.stageBody));
    EXPECT_EQ(progress->text(IDC_PROGRESS_NOTE), Text(texts.stageNote));
    Screenshot(program, *progress, std::string(set) + "-progress");
    program.release("UpdateRadio");

    auto finish = program.waitScreen("133");
    ASSERT_TRUE(finish) << program.describe();
    EXPECT_EQ(finish->title(), title);
    EXPECT_EQ(finish->text(IDC_FINISH_HEADING), Text(texts.finishHeading));
    EXPECT_EQ(finish->text(IDC_FINISH_BODY), Text(texts.finishBody));
    EXPECT_EQ(finish->text(IDC_FINISH_NOTE), Text(texts.finishNote));
    EXPECT_EQ(finish->text(IDC_FINISH_FOOTER), Text(texts.finishFooter));
    EXPECT_EQ(finish->text(IDOK), Text(texts.finishButtonText));
    Screenshot(program, *finish, std::string(set) + "-finish");
    ASSERT_TRUE(finish->press(IDOK));
    EXPECT_TRUE(program.waitExit());
    EXPECT_EQ(robot::ReadUseKob(), 1u);
}

// --- German (code page 1252) and Russian (1251) ---------------------------------

void ShowsTheTextsAsGiven(const char* set, UINT codePage) {
    ASSERT_EQ(GetACP(), codePage) << "the test runs under the wrong locale";
    const TextTable texts = Texts(set);
    ASSERT_NE(Text(texts.titleText), Text(Texts(nullptr).titleText)) << "UI.dll has no " << set << " texts";
    const Titles titles = RunToTheErrorScreen(set, texts);
    // Both fit their slot: nothing cut, the suffix after the title as it was.
    EXPECT_EQ(titles.error, titles.welcome + kErrorSuffix);
    EXPECT_GT(titles.welcome.size(), Text(texts.titleText).size() + 20) << "the version suffix is missing";
}

TEST(German, ScreensAndTitlesShowTheTextsAsGiven) { ShowsTheTextsAsGiven("german", 1252); }

TEST(Russian, ScreensAndTitlesShowTheTextsAsGiven) { ShowsTheTextsAsGiven("russian", 1251); }

TEST(German, AHealthyRunShowsTheTextsAsGiven) { HealthyRunShowsTheTextsAsGiven("german", 1252); }

TEST(Russian, AHealthyRunShowsTheTextsAsGiven) { HealthyRunShowsTheTextsAsGiven("russian", 1251); }

TEST(Japanese, AHealthyRunShowsTheTextsAsGiven) { HealthyRunShowsTheTextsAsGiven("japanese", 932); }

// --- Japanese (code page 932) ---------------------------------------------------

// Katakana bi: its trail byte reads as "r" on its own.
const std::string kBi = "\x83\x72";
// "video transfer error", with trail bytes "r" and "f".
const std::string kVideoTransferError = "\x83\x72\x83\x66\x83\x49\x93\x5D\x91\x97\x83\x47\x83\x89\x81\x5B";

TEST(Japanese, ErrorTitleKeepsTheCodeWholeAndNoHalfCharacter) {
    ASSERT_EQ(GetACP(), 932u) << "the test runs under the wrong locale";
    const TextTable texts = Texts("japanese");
    const std::string title = Text(texts.titleText);
    ASSERT_EQ(title.size(), 98u);
    const Titles titles = RunToTheErrorScreen("japanese", texts);
    // Of the version suffix only its first blank fits.
    EXPECT_EQ(titles.welcome, title + " ");
    // The suffix leaves 81 bytes; the 81st is the first of a character's
    // two, so the title keeps 80.
    ASSERT_TRUE(IsDBCSLeadByte(static_cast<BYTE>(title[80])));
    EXPECT_EQ(titles.error, title.substr(0, 80) + kErrorSuffix);
    EXPECT_TRUE(WholeCharacters(titles.error));
}

// The longest start of `bytes`, at most `limit` of them, that holds whole
// characters of the system's code page.
std::string WholePrefix(const std::string& bytes, size_t limit) {
    size_t end = 0;
    while (end < bytes.size()) {
        const size_t step = IsDBCSLeadByte(static_cast<BYTE>(bytes[end])) ? 2 : 1;
        if (end + step > limit || end + step > bytes.size()) break;
        end += step;
    }
    return bytes.substr(0, end);
}

template <size_t N>
std::string Full(const char (&slot)[N]) {
    return std::string(slot, N);
}

// Every slot full to its last byte with Japanese characters: each control
// shows its slot less the half character its last byte would make, and the
// titles stay whole through both suffixes.
TEST(Japanese, FullSlotsShowNoHalfCharacter) {
    ASSERT_EQ(GetACP(), 932u) << "the test runs under the wrong locale";
    const TextTable texts = Texts("boundary-japanese");
    ASSERT_EQ(std::memchr(texts.titleText, 0, sizeof texts.titleText), nullptr) << "the slots are not full";
    Program program(Options("boundary-japanese", kErrorScenario));
    auto welcome = program.waitScreen("103");
    ASSERT_TRUE(welcome) << program.describe();
    int cut = 0;
    auto expectShown = [&](const Window& screen, int control, const std::string& slot) {
        const std::string shown = WholePrefix(slot, slot.size());
        cut += shown.size() < slot.size();
        EXPECT_EQ(screen.text(control), shown) << "control " << control;
        EXPECT_TRUE(WholeCharacters(screen.text(control))) << "control " << control;
    };
    expectShown(*welcome, IDC_WELCOME_HEADING, Full(texts.welcomeHeading));
    expectShown(*welcome, 65535, Full(texts.welcomeSubheading));
    expectShown(*welcome, IDC_WELCOME_BODY, Full(texts.welcomeBody));
    expectShown(*welcome, IDC_WELCOME_NOTE, Full(texts.welcomeNote));
    expectShown(*welcome, IDOK, Full(texts.proceedButtonText));
    expectShown(*welcome, IDCANCEL, Full(texts.cancelButtonText));
    expectShown(*welcome, IDC_WELCOME_README, Full(texts.readmeButtonText));
    // The title slot keeps what 99 bytes hold whole; of the version suffix
    // only what is left of them.
    const std::string title = WholePrefix(Full(texts.titleText), 99);
    const std::string welcomeTitle = title + std::string(" -").substr(0, 99 - title.size());
    EXPECT_EQ(welcome->title(), welcomeTitle);
    Screenshot(program, *welcome, "japanese-full-welcome");
    ASSERT_TRUE(welcome->press(IDOK));

    auto error = program.waitScreen("114");
    ASSERT_TRUE(error) << program.describe();
    EXPECT_EQ(error->title(), WholePrefix(welcomeTitle, 99 - 18) + kErrorSuffix);
    expectShown(*error, IDC_GENERAL_HEADING, Full(texts.generalErrorHeading));
    expectShown(*error, IDC_GENERAL_BODY, Full(texts.generalErrorBody));
    expectShown(*error, IDC_GENERAL_NOTE, Full(texts.generalErrorNote));
    expectShown(*error, IDCANCEL, Full(texts.closeButtonText));
    EXPECT_GT(cut, 0) << "no slot ended in half a character";
    Screenshot(program, *error, "japanese-full-error");
    ASSERT_TRUE(error->press(IDCANCEL));
    EXPECT_TRUE(program.waitExit());

    // The confirmation screen loads the texts again: its title is the full
    // slot itself, cut to what 99 bytes hold whole.
    LaunchOptions options = Options("boundary-japanese", "");
    options.name += "-confirmation";
    Program second(options);
    auto secondWelcome = second.waitScreen("103");
    ASSERT_TRUE(secondWelcome) << second.describe();
    ASSERT_TRUE(secondWelcome->press(IDOK));
    auto confirmation = second.waitScreen("124");
    ASSERT_TRUE(confirmation) << second.describe();
    EXPECT_EQ(confirmation->title(), title);
    ASSERT_LT(title.size(), 99u) << "the title slot's 99th byte should begin a character";
    expectShown(*confirmation, IDC_CONFIRM_HEADING1, Full(texts.confirmHeading1));
    expectShown(*confirmation, IDC_CONFIRM_NOTE, Full(texts.confirmNote));
    ASSERT_TRUE(confirmation->press(IDCANCEL));
    EXPECT_TRUE(second.waitExit());
}

TEST(Japanese, DefaultErrorTextShowsAsGiven) {
    ASSERT_EQ(GetACP(), 932u) << "the test runs under the wrong locale";
    const TextTable texts = Texts("japanese");
    const std::string heading = Text(texts.defaultErrorHeading);
    struct Case {
        std::string text;      // after "DefaultError"
        std::string expected;  // the heading of screen 114
    } cases[] = {
        // Trail bytes that read as small letters stay as they are.
        {" " + kVideoTransferError, heading + " - " + kVideoTransferError},
        // Cut at 99 bytes, where the 99th would be a character's first byte.
        {" X" + Repeat(kBi, 60), heading + " - X" + Repeat(kBi, (99 - heading.size() - 4) / 2)},
    };
    ASSERT_EQ((99 - heading.size() - 4) % 2, 1u) << "the cut should fall inside a character";
    int row = 0;
    for (const Case& c : cases) {
        LaunchOptions options = Options("japanese", "", "DefaultError" + c.text);
        options.name += std::to_string(++row);
        Program program(options);
        auto welcome = program.waitScreen("103");
        ASSERT_TRUE(welcome) << program.describe();
        ASSERT_TRUE(welcome->press(IDOK));
        auto error = program.waitScreen("114");
        ASSERT_TRUE(error) << program.describe();
        EXPECT_EQ(error->text(IDC_GENERAL_HEADING), c.expected);
        EXPECT_TRUE(WholeCharacters(error->text(IDC_GENERAL_HEADING)));
        EXPECT_NE(error->title().find(" EC:519 CB:"), std::string::npos) << error->title();
        EXPECT_TRUE(WholeCharacters(error->title()));
        Screenshot(program, *error, "japanese-default-error" + std::to_string(row));
        EXPECT_TRUE(error->press(IDCANCEL));
        EXPECT_TRUE(program.waitExit());
    }
}

TEST(Japanese, ConfirmationLinesKeepWholeCharacters) {
    ASSERT_EQ(GetACP(), 932u) << "the test runs under the wrong locale";
    const TextTable texts = Texts("japanese");
    const std::string hyo = "\x95\x5C";  // "table": its trail byte is a backslash
    // The 32-byte field filled with the character, no terminator: 31 bytes
    // may be shown, 15 characters.
    const std::string scenario = "infoText1.fill = " + hyo + "\ninfoText4 = " + kVideoTransferError + "\n";
    Program program(Options("japanese", scenario));
    auto welcome = program.waitScreen("103");
    ASSERT_TRUE(welcome) << program.describe();
    ASSERT_TRUE(welcome->press(IDOK));
    auto confirmation = program.waitScreen("124");
    ASSERT_TRUE(confirmation) << program.describe();
    EXPECT_EQ(confirmation->text(IDC_CONFIRM_LINE1), Text(texts.confirmLabel1) + " " + Repeat(hyo, 15));
    EXPECT_EQ(confirmation->text(IDC_CONFIRM_LINE4), Text(texts.confirmLabel4) + " " + kVideoTransferError);
    EXPECT_EQ(confirmation->text(IDC_CONFIRM_HEADING1), Text(texts.confirmHeading1));
    EXPECT_EQ(confirmation->text(IDC_CONFIRM_NOTE), Text(texts.confirmNote));
    Screenshot(program, *confirmation, "japanese-confirmation");
    EXPECT_TRUE(confirmation->press(IDCANCEL));
    EXPECT_TRUE(program.waitExit());
}

// The program built to ask for UTF-8 as its ANSI code page, as Windows set
// to "UTF-8 for worldwide language support" gives it to every program; the
// texts read as UTF-16, so the robot's own code page does not matter.
std::wstring Wide(const std::string& utf8) {
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) throw std::runtime_error("not well-formed UTF-8");
    std::wstring text(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
    return text;
}

std::wstring WideText(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

std::wstring Repeat(const std::wstring& piece, size_t times) {
    std::wstring text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

::testing::AssertionResult NoReplacementCharacter(const std::wstring& text) {
    if (text.find(L'\xFFFD') == std::wstring::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "U+FFFD in the text at " << text.find(L'\xFFFD');
}

TEST(Utf8, TitlesAndSlotsKeepWholeCharactersWhereTheCodePageIsUtf8) {
    LaunchOptions options;
    options.name = TestName();
    // cbText is "CB" and the first three bytes of a four-byte character.
    options.scenario = "cbText.hex = 43 42 F0 9F 98\nInitialization = 1025\n";
    options.files = {{"Flashmend.exe", robot::WindowsPath(FLASHMEND_UTF8_PROGRAM)},
                     {"UI.standin.dll", robot::PackageDir() + "\\UI.dll"},
                     {"UI.dll", robot::WindowsPath(FLASHMEND_UTF8_TEXTS)}};
    Program program(options);
    auto welcome = program.waitScreen("103");
    ASSERT_TRUE(welcome) << program.describe();
    ASSERT_EQ(program.file("acp.txt"), "65001") << "the program does not run with UTF-8 as its code page";

    const std::wstring grin = Wide("\xF0\x9F\x98\x80");
    // The 98-byte title leaves room for the blank of " -" only.
    const std::wstring title = WideText(welcome->handle());
    EXPECT_EQ(title, L"TT" + Repeat(grin, 24) + L" ");
    EXPECT_TRUE(NoReplacementCharacter(title));
    // The button text fills its slot and ends in three bytes of a character.
    EXPECT_EQ(WideText(welcome->control(1209)), L"Read " + Repeat(grin, 6));
    EXPECT_TRUE(NoReplacementCharacter(WideText(welcome->control(1209))));
    EXPECT_EQ(WideText(welcome->control(1038)), Wide("Willkommen \xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80"));
    Screenshot(program, *welcome, "utf8-welcome");
    ASSERT_TRUE(welcome->press(IDOK));

    // " EC:1025 CB:CB" leaves 85 of the 99 bytes, which end inside the
    // 21st four-byte character: the title keeps 20, the suffix is whole,
    // and the cut character of cbText is left out.
    auto error = program.waitScreen("114");
    ASSERT_TRUE(error) << program.describe();
    const std::wstring errorTitle = WideText(error->handle());
    EXPECT_EQ(errorTitle, L"TT" + Repeat(grin, 20) + L" EC:1025 CB:CB");
    EXPECT_TRUE(NoReplacementCharacter(errorTitle));
    Screenshot(program, *error, "utf8-error");
    EXPECT_TRUE(error->press(IDCANCEL));
    EXPECT_TRUE(program.waitExit());
}

}  // namespace
