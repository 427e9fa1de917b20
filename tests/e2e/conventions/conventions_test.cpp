// Platform conventions seen from outside: one wizard per machine even when
// two copies start at the same moment, and texts that are data drawn as
// they are ("&" is no mnemonic marker).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "robot.h"
#include "updater/resources/failure_ids.h"

namespace {

using robot::LaunchOptions;
using robot::Program;
using robot::Window;

using e2e::TestName;

int DeviceCallsBegun(const Program& program) {
    int calls = 0;
    for (const auto& line : program.journalLines()) calls += line.size() > 2 && line[1] == "begin";
    return calls;
}

// How many times the race is run; FLASHMEND_RACE_TRIALS overrides it for a
// longer series.
int RaceTrials() {
    const char* text = std::getenv("FLASHMEND_RACE_TRIALS");
    int trials = text ? std::atoi(text) : 0;
    return trials > 0 ? trials : 10;
}

// Both copies are made suspended and let go one right after the other, so
// both reach the single-instance test together. The winner's first device
// call is held, which keeps its wizard up until both are counted.
TEST(SingleInstance, TwoCopiesStartedTogetherRunOneWizard) {
    const int trials = RaceTrials();
    int oneWizard = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial + 1));
        std::vector<std::unique_ptr<Program>> copies;
        for (const char* which : {"a", "b"}) {
            LaunchOptions options;
            options.name = TestName() + std::to_string(trial) + which;
            options.args = "SilentMode";
            options.scenario = "hold.Initialization = 1\n";
            options.suspended = true;
            copies.push_back(std::make_unique<Program>(options));
        }
        copies[0]->resume();
        copies[1]->resume();

        // Until one has ended, note every window either shows.
        std::vector<std::vector<std::string>> shown(2);
        ASSERT_TRUE(robot::WaitUntil([&] {
            for (size_t i = 0; i < 2; ++i) {
                for (const Window& window : copies[i]->windows()) shown[i].push_back(window.className());
            }
            return !copies[0]->running() || !copies[1]->running();
        })) << "both copies keep running";
        const size_t second = copies[0]->running() ? 1 : 0;
        Program& winner = *copies[1 - second];
        Program& loser = *copies[second];

        EXPECT_EQ(loser.exitCode(), 0u);
        EXPECT_TRUE(shown[second].empty()) << "the copy that gave way showed a " << shown[second].front();
        EXPECT_EQ(DeviceCallsBegun(loser), 0) << loser.journal();
        ASSERT_TRUE(winner.waitBegun("Initialization")) << "the remaining copy runs no wizard";
        EXPECT_TRUE(winner.running());
        EXPECT_EQ(DeviceCallsBegun(winner), 1) << winner.journal();
        if (!HasFailure()) ++oneWizard;
        winner.kill();
    }
    std::printf("single instance: one wizard in %d of %d trials\n", oneWizard, trials);
    EXPECT_EQ(oneWizard, trials);
}

// The rightmost screen column of a control that holds a dark (text) pixel,
// relative to the control's left edge; -1 when there is none.
int RightmostInk(HWND control) {
    RECT area{};
    GetWindowRect(control, &area);
    const int width = area.right - area.left, height = area.bottom - area.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, picture);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    GdiFlush();
    int rightmost = -1;
    const auto* pixels = static_cast<const uint32_t*>(bits);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[y * width + x];
            bool dark = (p & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && ((p >> 16) & 0xFF) < 0x60;
            if (dark && x > rightmost) rightmost = x;
        }
    }
    SelectObject(memory, old);
    DeleteObject(picture);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return rightmost;
}

// The general error screen's heading for "DefaultError TEXT": its text and
// how far its ink reaches.
struct Heading {
    std::string text;
    int rightmostInk = -1;
};

Heading DefaultErrorHeading(const std::string& name, const std::string& commandText) {
    LaunchOptions options;
    options.name = name;
    options.args = "DefaultError " + commandText;
    Program program(options);
    Heading heading;
    auto welcome = program.waitScreen("103");
    EXPECT_TRUE(welcome) << "no welcome screen";
    if (!welcome || !welcome->press(IDCANCEL)) return heading;
    auto screen = program.waitScreen("114");
    EXPECT_TRUE(screen) << "no general error screen";
    if (!screen || !screen->settle()) return heading;
    SetForegroundWindow(screen->handle());
    screen->settle();
    heading.text = screen->text(IDC_GENERAL_HEADING);
    heading.rightmostInk = RightmostInk(screen->control(IDC_GENERAL_HEADING));
    screen->press(IDCANCEL);
    program.waitExit();
    return heading;
}

// Drawn as a mnemonic marker, "&" would vanish and underline the B: "A&B"
// would end where "AB" ends. Shown as it is, it adds its own glyph.
TEST(TextsAsData, AmpersandInTheDefaultErrorHeadingIsShownAsItIs) {
    Heading withAmpersand = DefaultErrorHeading(TestName() + "-amp", "A&B");
    Heading without = DefaultErrorHeading(TestName() + "-plain", "AB");
    EXPECT_TRUE(withAmpersand.text.ends_with(" - A&B")) << withAmpersand.text;
    EXPECT_TRUE(without.text.ends_with(" - AB")) << without.text;
    ASSERT_GT(without.rightmostInk, 0) << "no text drawn in the heading";
    EXPECT_GE(withAmpersand.rightmostInk - without.rightmostInk, 5)
        << "the ampersand is not drawn: its heading ends at " << withAmpersand.rightmostInk << ", without it at "
        << without.rightmostInk;
}

}  // namespace
