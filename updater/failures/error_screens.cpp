// DispatchError and the error screens it shows itself: one procedure for
// the family, driven by the layout table of the plain error table.
#include <windows.h>

#include <cstring>

#include "updater/core/code_page.h"
#include "updater/core/history_notes.h"
#include "updater/core/outcome.h"
#include "updater/core/pause.h"
#include "updater/core/plain/bounded_text.h"
#include "updater/core/state.h"
#include "updater/failures/failure_screens.h"
#include "updater/failures/failures.h"
#include "updater/failures/plain/error_text.h"
#include "updater/screenkit/screen_helpers.h"
#include "updater/stages/stage_screens.h"
#include "updater/stages/wait_indicator.h"

namespace {

// Lives on ShowErrorScreen's stack while its modal dialog runs. The initializer there is
// positional, so layout has to stay the first member.
struct ErrorScreen {
    const ErrorScreenLayout* layout;
    HeadingFont headingFont;
    OwnedDisplayDc displayDc;  // the general error screen keeps one while open
};

// The default-error report wins over the general one. When neither variable is exactly 1,
// headingBuffer keeps its earlier text, and OnOpen shows that.
void FillGeneralErrorHeading() {
    if (defaultErrorMode == 1) {
        BuildDefaultErrorHeading(headingBuffer, sizeof headingBuffer, FieldText(textTable.defaultErrorHeading),
                                 defaultErrorText != nullptr ? defaultErrorText : "", SystemLeadBytes());
    } else if (generalErrorFlag == 1) {
        CopyText(headingBuffer, sizeof headingBuffer, FieldText(textTable.generalErrorHeading), SystemLeadBytes());
    }
}

void OnOpen(HWND window, ErrorScreen& screen) {
    const ErrorScreenLayout& layout = *screen.layout;
    UnInitialization(deviceIndex);
    SET_SLOT_TITLE(window, textTable.titleText);
    const int heading = catalogue::HeadingControlOf(layout.screen);
    switch (layout.extra) {
    case ErrorScreenExtra::GeneralError:
        FillGeneralErrorHeading();
        // Replacing the shared surface releases the one it held.
        sharedPictureSurface.Create(pictureSet.pictureSecondary);
        SET_SLOT_TEXT(window, heading, headingBuffer);
        break;
    case ErrorScreenExtra::HeadingByRecord:
        // With none of the three records at 1 the slot comes back absent, and the heading control
        // is emptied.
        SetTextFromSlot(window, heading, Error514to516Heading(error514Flag, error515Flag, error516Flag));
        break;
    default:
        break;
    }
    SetScreenTexts(window, layout.screen, textTable);
    CenterOnScreen(window);
    screen.headingFont.MakeFor(window);
    screen.headingFont.ApplyTo(GetDlgItem(window, heading));
    if (layout.extra == ErrorScreenExtra::GeneralError) screen.displayDc.Create();
    SetForegroundWindow(window);
}

// Undoes what OnOpen set up for this kind of screen. EndDialog only marks the dialog as finished,
// so the screen object is still valid until DialogBoxParamA returns in ShowErrorScreen.
void OnClose(HWND window, ErrorScreen& screen) {
    screen.headingFont.Release();
    switch (screen.layout->extra) {
    case ErrorScreenExtra::GeneralError:
        ReleaseProgressSurfaces();
        screen.displayDc.Release();
        break;
    case ErrorScreenExtra::NormalModeOnClose:
        BackCEMode(deviceIndex);
        break;
    default:
        break;
    }
    EndDialog(window, 1);
}

INT_PTR HandleErrorScreen(HWND window, UINT message, WPARAM wParam, ErrorScreen& screen) {
    switch (message) {
    case WM_INITDIALOG:
        OnOpen(window, screen);
        return TRUE;
    case WM_PAINT:
        // The catalogue names the picture by a pointer to member, and only its first painting is
        // drawn. The lookup result is dereferenced directly, so every screen in kErrorScreens
        // needs a catalogue entry.
        PaintScreenPicture(window, pictureSet.*(catalogue::ScreenOf(screen.layout->screen)->paintings[0].sized),
                           sharedPictureSurface.Dc());
        return TRUE;
    case WM_COMMAND:
        // Only the catalogue's proceed control closes the screen. Other commands are swallowed,
        // including the IDCANCEL that Esc sends, unless that is the proceed id.
        if (LOWORD(wParam) == catalogue::ScreenOf(screen.layout->screen)->proceed) OnClose(window, screen);
        return TRUE;
    default:
        return FALSE;
    }
}

void ShowErrorScreen(const ErrorScreenLayout& layout) {
    ErrorScreen screen{&layout, {}, {}};
    // The address of the local object travels as lParam to WM_INITDIALOG, where ScreenFrom stores
    // it in the window. This is sound because the call returns only after the dialog has ended.
    DialogBoxParamA(programInstance, MAKEINTRESOURCEA(layout.screen), nullptr,
                    FailureScreenProc<ErrorScreen, HandleErrorScreen>, reinterpret_cast<LPARAM>(&screen));
    // Waits here and not in OnClose, because the window is gone only once the modal call has
    // returned.
    if (layout.extra == ErrorScreenExtra::PauseAfterClose) Pause(kPauseAfterError518Ms);
}

}  // namespace

void SetTextFromSlot(HWND screen, int control, TextSlot slot) {
    if (!slot.Present()) {
        SetDlgItemTextA(screen, control, "");
        return;
    }
    SetSlotText(screen, control, slot.In(textTable), slot.size);
}

// Does its bookkeeping first and then blocks until the user closes the screen. The title suffix
// has to be in place early, since the screens read titleText while they open.
void DispatchError(int32_t code) {
    AppendErrorTitleSuffix(textTable.titleText, code, FieldText(sessionRecord.cbText), SystemLeadBytes());
    errorReported = 1;
    reportedErrorCode = code;
    // Copies the whole field, not a string, because cbText may fill its field without a
    // terminator.
    std::memcpy(reportedCbText, sessionRecord.cbText, sizeof reportedCbText);
    NoteErrorReported(code);
    CloseWaitIndicator();
    // Shrinks the progress window to nothing without destroying it, so its handle stays valid.
    if (progressScreenWindow != nullptr) MoveWindow(progressScreenWindow, 0, 0, 0, 0, TRUE);
    WriteOutcome(kOutcomeError);

    const ErrorRoute route = RouteForCode(code);
    // Set before the screen opens, because opening reads it: code 515 sets error515Flag, which
    // then selects that heading. Code 256 has no record.
    if (route.record != nullptr) *route.record = 1;
    // The message box value is 0 and not a template, so it is tested before the layout lookup.
    if (route.screen == kRadioBootLoaderMessageBox) {
        MessageBoxA(nullptr, kRadioBootLoaderText, kRadioBootLoaderCaption, MB_OK);
    } else if (route.screen == IDD_IDENTITY_MISMATCH) {
        ShowIdentityMismatchScreen();
    } else if (const ErrorScreenLayout* layout = LayoutForScreen(route.screen)) {
        ShowErrorScreen(*layout);
    }
}
