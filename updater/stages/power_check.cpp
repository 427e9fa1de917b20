// Power-check screen (template 105) and its poller. The poller is stopped
// and waited for as the screen ends, so no CheckAC of it overlaps the main
// flow's next library call.
#include <windows.h>

#include "resource.h"
#include "updater/resources/stage_ids.h"
#include "updater/core/pause.h"
#include "updater/core/state.h"
#include "updater/screenkit/screen_helpers.h"
#include "updater/stages/stage_screens.h"

namespace {

constexpr uint32_t kPollInterval = 1000;
// Posted by the poller with the poll's verdict in wParam; the screen
// enables or disables its own button, so the poller never waits on the
// main thread (which may be waiting for the poller).
constexpr UINT kPollResultMessage = WM_APP + 2;

HWND powerCheckWindow = nullptr;
HeadingFont powerCheckFont;
// The control the screen last gave the focus to; the focus follows OK as
// the poller enables and disables it only while it is still there, never
// away from where the user moved it.
HWND focusPlaced = nullptr;
HANDLE pollerStop = nullptr;  // manual reset, signalled as the screen ends
HANDLE pollerThread = nullptr;

DWORD WINAPI PowerPoller(LPVOID) {
    for (;;) {
        if (powerCheckDone.load() == 1) return 0;
        if (PauseUnlessSignalled(kPollInterval, pollerStop)) return 0;
        const int32_t power = CheckAC(deviceIndex, kPowerCheckArgument);
        PostMessageA(powerCheckWindow, kPollResultMessage, power == 1 ? 1 : 0, 0);
        if (WaitForSingleObject(pollerStop, 0) == WAIT_OBJECT_0) return 0;
    }
}

void StartPoller() {
    if (pollerStop == nullptr) pollerStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (pollerStop == nullptr) return;
    ResetEvent(pollerStop);
    pollerThread = CreateThread(nullptr, 0, PowerPoller, nullptr, 0, nullptr);
}

void StopPoller() {
    if (pollerThread == nullptr) return;
    SetEvent(pollerStop);
    WaitForSingleObject(pollerThread, INFINITE);
    CloseHandle(pollerThread);
    pollerThread = nullptr;
}

void OnInit(HWND screen) {
    if (powerCheckAlt.load() == 0) {
        SET_SLOT_TEXT(screen, IDC_POWER_HEADING, textTable.powerHeading);
        SET_SLOT_TEXT(screen, IDC_POWER_BODY, textTable.powerBody);
    } else {
        SET_SLOT_TEXT(screen, IDC_POWER_HEADING, textTable.powerHeadingAlt);
        SET_SLOT_TEXT(screen, IDC_POWER_BODY, textTable.powerBodyAlt);
    }
    SET_SLOT_TITLE(screen, textTable.titleText);
    SET_SLOT_TEXT(screen, IDC_POWER_NOTE, textTable.commonNote);
    SET_SLOT_TEXT(screen, IDOK, textTable.proceedButtonText);
    if (powerCheckAlt.load() == 1) ShowWindow(GetDlgItem(screen, IDOK), SW_HIDE);
    SET_SLOT_TEXT(screen, IDCANCEL, textTable.closeButtonText);
    CenterOnScreen(screen);
    powerCheckFont.MakeFor(screen);
    powerCheckFont.ApplyTo(GetDlgItem(screen, IDC_POWER_HEADING));
    powerCheckWindow = screen;
    StartPoller();
    SetForegroundWindow(screen);
}

// OK, the default button, starts disabled: the focus waits on Close, given
// plainly (not as the dialog manager's next control), so Close does not
// become the default button and Enter presses nothing until OK can be
// pressed. Space on Close is the user's own choice of that button.
void PlaceInitialFocus(HWND screen) {
    SendMessageA(screen, DM_SETDEFID, IDOK, 0);
    focusPlaced = GetDlgItem(screen, IDCANCEL);
    SetFocus(focusPlaced);
}

void OnPollResult(HWND screen, bool goodPower) {
    HWND proceed = GetDlgItem(screen, IDOK);
    // Read before: disabling the focused button takes the focus away.
    HWND focus = GetFocus();
    EnableWindow(proceed, goodPower ? TRUE : FALSE);
    if (!IsWindowVisible(proceed)) return;  // the second form: there is only Close
    if (goodPower && focus == focusPlaced && focus != proceed) {
        FocusDefaultButton(screen, IDOK);
        focusPlaced = proceed;
    } else if (!goodPower && focus == proceed) {
        // A disabled button cannot keep the focus; it goes back to Close,
        // and OK stays the default button.
        PlaceInitialFocus(screen);
    }
}

INT_PTR HandlePowerCheck(HWND screen, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        OnInit(screen);
        PlaceInitialFocus(screen);
        return FALSE;
    case WM_PAINT:
        PaintScreenPicture(screen, pictureSet.pictureMain, sharedPictureSurface.Dc());
        return TRUE;
    case kPollResultMessage:
        OnPollResult(screen, wParam == 1);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // The Enter key arrives here too: it proceeds only when the
            // button itself could be pressed (shown and enabled by a poll).
            HWND proceed = GetDlgItem(screen, IDOK);
            if (!IsWindowEnabled(proceed) || !IsWindowVisible(proceed)) return TRUE;
            powerCheckFont.Release();
            EndDialog(screen, 0);
            userCancelled = 0;
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            powerCheckFont.Release();
            EndDialog(screen, 1);
            userCancelled = 1;
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

void ShowPowerCheckScreen() {
    DialogBoxParamA(programInstance, MAKEINTRESOURCEA(IDD_POWER_CHECK), nullptr,
                    GuardedDialogProc<HandlePowerCheck, IDD_POWER_CHECK, 1, &userCancelled>, 0);
    StopPoller();
    powerCheckFont.Release();
}
