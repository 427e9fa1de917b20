// The wait indicator (template 122) on a thread of its own, so it keeps
// drawing while the main thread blocks in a library call.
//
// A showing is published as "starting" before its thread runs, so a close
// request that comes before the window exists waits for it and closes it,
// and a second show request in that gap starts nothing.
#include "updater/stages/wait_indicator.h"

#include <mutex>

#include "resource.h"
#include "updater/resources/stage_ids.h"
#include "updater/core/state.h"
#include "updater/screenkit/screen_helpers.h"

namespace {

std::mutex indicatorMutex;
HWND waitIndicatorWindow = nullptr;  // stays after Enter or Escape until the next close
bool indicatorStarting = false;
HANDLE indicatorReady = nullptr;  // manual reset; set once the starting showing has a window or failed

void SetLines(HWND indicator) { SetScreenTexts(indicator, IDD_WAIT_INDICATOR, textTable); }

void Publish(HWND indicator) {
    {
        std::lock_guard<std::mutex> lock(indicatorMutex);
        waitIndicatorWindow = indicator;
        indicatorStarting = false;
    }
    SetEvent(indicatorReady);
}

void OnInit(HWND indicator) {
    CenterOnScreen(indicator);
    SetForegroundWindow(indicator);
    SetLines(indicator);
    sharedBackgroundBrush.Reset(CreateSolidBrush(GetSysColor(kEmphasisBackground)));
    Publish(indicator);
}

INT_PTR HandleIndicator(HWND indicator, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInit(indicator);
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(indicator, &paint);
        SetLines(indicator);
        EndPaint(indicator, &paint);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
        if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == IDC_WAIT_LINE2) {
            return AnswerStaticColours(reinterpret_cast<HDC>(wParam),
                                       EmphasisColours(GetSysColor(kEmphasisBackground), sharedBackgroundBrush.Get()));
        }
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        RedrawOnColourChange(indicator, message, wParam, lParam);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            EndDialog(indicator, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(indicator, 2);
            return TRUE;
        }
        return FALSE;
    case closeWaitMessage:
        EndDialog(indicator, 1);
        return TRUE;
    default:
        return FALSE;
    }
}

DWORD WINAPI WaitIndicatorThread(LPVOID) {
    const INT_PTR result = DialogBoxParamA(programInstance, MAKEINTRESOURCEA(IDD_WAIT_INDICATOR), nullptr,
                                           GuardedDialogProc<HandleIndicator, IDD_WAIT_INDICATOR, 2>, 0);
    bool neverShown;
    {
        std::lock_guard<std::mutex> lock(indicatorMutex);
        neverShown = indicatorStarting;
        indicatorStarting = false;
    }
    // A template that could not be shown must not leave a close request waiting.
    if (neverShown) SetEvent(indicatorReady);
    return static_cast<DWORD>(result);
}

// Waits for the starting showing while still answering messages that other
// threads send to this one, so the indicator's start never waits on us.
void WaitUntilReady() {
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjects(1, &indicatorReady, FALSE, INFINITE, QS_SENDMESSAGE);
        if (woken != WAIT_OBJECT_0 + 1) return;
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

}  // namespace

void ShowWaitIndicator() {
    std::lock_guard<std::mutex> lock(indicatorMutex);
    if (waitIndicatorWindow != nullptr || indicatorStarting) return;
    if (indicatorReady == nullptr) indicatorReady = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (indicatorReady == nullptr) return;
    ResetEvent(indicatorReady);
    indicatorStarting = true;
    HANDLE thread = CreateThread(nullptr, 0, WaitIndicatorThread, nullptr, 0, nullptr);
    if (thread == nullptr) {
        indicatorStarting = false;
        return;
    }
    CloseHandle(thread);
}

void CloseWaitIndicator() {
    bool starting;
    {
        std::lock_guard<std::mutex> lock(indicatorMutex);
        starting = indicatorStarting;
    }
    if (starting) WaitUntilReady();

    HWND indicator;
    {
        std::lock_guard<std::mutex> lock(indicatorMutex);
        indicator = waitIndicatorWindow;
    }
    if (indicator == nullptr) return;
    // Waits until the indicator has handled it; an indicator already ended
    // by Enter or Escape makes this a no-op.
    SendMessageA(indicator, closeWaitMessage, 0, 0);
    std::lock_guard<std::mutex> lock(indicatorMutex);
    waitIndicatorWindow = nullptr;
}
