// The dialog procedures' guard: a throw while a screen handles a message is
// told (the note hook receives what the debugger's output gets) and ends the
// screen with its cancel result, setting its cancel flag, never leaving the
// screen open as if the message had been handled; a screen that someone
// else ends stays until then.
#include <gtest/gtest.h>

#include <windows.h>

#include <new>
#include <string>

#include "updater/screenkit/screen_helpers.h"

namespace {

constexpr UINT kThrow = WM_APP + 1;   // 0x8001
constexpr UINT kFinish = WM_APP + 2;  // ends the screen the ordinary way, with 3

std::string notes;
void Note(const char* text) { notes += std::string(text) + "\n"; }

int32_t cancelled = 0;
int32_t keptOpenFlag = 0;

INT_PTR ThrowsOnce(HWND screen, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        PostMessageA(screen, kThrow, 0, 0);
        return TRUE;
    case kThrow:
        PostMessageA(screen, kFinish, 0, 0);
        throw std::bad_alloc();
    case kFinish:
        EndDialog(screen, 3);
        return TRUE;
    default:
        return FALSE;
    }
}

// Would end with 3 if the throw were passed over.
INT_PTR ThrowsAtInit(HWND screen, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        PostMessageA(screen, kFinish, 0, 0);
        throw 42;
    }
    if (message == kFinish) EndDialog(screen, 3);
    return FALSE;
}

// A dialog without controls, made in memory.
struct alignas(4) EmptyDialog {
    DLGTEMPLATE dialog{WS_POPUP | DS_MODALFRAME, 0, 0, 0, 0, 40, 20};
    WORD menu = 0, windowClass = 0, title = 0;
};

INT_PTR Show(DLGPROC procedure) {
    static EmptyDialog empty;
    return DialogBoxIndirectParamA(GetModuleHandleA(nullptr), &empty.dialog, nullptr, procedure, 0);
}

class Guard : public ::testing::Test {
protected:
    void SetUp() override {
        notes.clear();
        cancelled = keptOpenFlag = 0;
        screenProblemNote = Note;
    }
    void TearDown() override { screenProblemNote = nullptr; }
};

TEST_F(Guard, AThrowEndsTheScreenAsCancelledAndIsTold) {
    EXPECT_EQ(Show(GuardedDialogProc<ThrowsOnce, 999, 7, &cancelled>), 7);
    EXPECT_EQ(cancelled, 1);
    EXPECT_NE(notes.find("screen 999 failed handling message 0x8001 (std::bad_alloc)"), std::string::npos) << notes;
    EXPECT_NE(notes.find("ends as if cancelled"), std::string::npos) << notes;
}

TEST_F(Guard, AThrowWhileTheScreenOpensEndsItToo) {
    screenProblemNote = nullptr;  // told on the debugger's output only
    EXPECT_EQ(Show(GuardedDialogProc<ThrowsAtInit, 998, 2>), 2);
    screenProblemNote = Note;
    EXPECT_EQ(Show(GuardedDialogProc<ThrowsAtInit, 997, 2>), 2);
    EXPECT_NE(notes.find("screen 997 failed handling message 0x0110 (unknown exception)"), std::string::npos) << notes;
}

TEST_F(Guard, AScreenThatSomeoneElseEndsStaysUntilThen) {
    EXPECT_EQ(Show(GuardedDialogProc<ThrowsOnce, 996, kKeepOpen, &keptOpenFlag>), 3);
    EXPECT_EQ(keptOpenFlag, 0);
    EXPECT_NE(notes.find("screen 996 failed handling message 0x8001"), std::string::npos) << notes;
    EXPECT_NE(notes.find("stays until its work ends"), std::string::npos) << notes;
}

}  // namespace
