// The guided recovery after a failed image write: the start screen, two
// step screens, up to three attempts to open the session again, and the
// screen that tells how it ended.
#include <windows.h>

#include <cstring>

#include "updater/core/code_page.h"
#include "updater/core/history_notes.h"
#include "updater/core/libraries.h"
#include "updater/core/plain/bounded_text.h"
#include "updater/core/state.h"
#include "updater/failures/failure_screens.h"
#include "updater/failures/failures.h"
#include "updater/failures/plain/error_text.h"
#include "updater/failures/plain/recovery_table.h"
#include "updater/screenkit/screen_helpers.h"
#include "updater/stages/wait_indicator.h"

namespace {

// Lives on ShowStartScreen's stack and reaches the handler through the dialog's LPARAM.
// DialogBoxParamA is modal, so the object outlasts the window that uses it.
struct StartScreen {
    HeadingFont headingFont;
    OwnedDisplayDc displayDc;
};

void OnStartOpen(HWND window, StartScreen& screen) {
    CloseWaitIndicator();
    // Must run before anything below reads textTable, or the title and heading would come from the
    // old texts.
    LoadTextsAndPictures();
    UnInitialization(deviceIndex);
    SET_SLOT_TITLE(window, textTable.titleText);
    TextSlot heading = RecoveryStartHeading(ceStageFailed.load(), extendedStageFailed.load(), radioStageFailed.load());
    // When the slot is absent, headingBuffer keeps what it held before and that text is shown.
    if (heading.Present()) {
        CopyText(headingBuffer, sizeof headingBuffer, FieldText(heading.In(textTable), heading.size),
                 SystemLeadBytes());
    }
    SET_SLOT_TEXT(window, IDC_RECOVERY_HEADING, headingBuffer);
    SetScreenTexts(window, IDD_RECOVERY_START, textTable);
    CenterOnScreen(window);
    screen.headingFont.MakeFor(window);
    screen.headingFont.ApplyTo(GetDlgItem(window, IDC_RECOVERY_HEADING));
    screen.displayDc.Create();
    SetForegroundWindow(window);
}

INT_PTR HandleStartScreen(HWND window, UINT message, WPARAM wParam, StartScreen& screen) {
    switch (message) {
    case WM_INITDIALOG:
        OnStartOpen(window, screen);
        // The user came here to recover: Enter and Space start it; the
        // read-me is one Tab (or its key) away.
        FocusDefaultButton(window, IDC_RECOVERY_START);
        return FALSE;
    case WM_PAINT:
        PaintScreenPicture(window, pictureSet.*(catalogue::ScreenOf(IDD_RECOVERY_START)->paintings[0].sized),
                           sharedPictureSurface.Dc());
        return TRUE;
    // Escape arrives here as IDCANCEL and is answered without effect, so in this handler only the
    // start button ends the screen.
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_RECOVERY_README) OpenReadme(".\\");
        if (LOWORD(wParam) == IDC_RECOVERY_START) {
            screen.headingFont.Release();
            screen.displayDc.Release();
            EndDialog(window, 1);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

void ShowStartScreen() {
    StartScreen screen;
    DialogBoxParamA(programInstance, MAKEINTRESOURCEA(IDD_RECOVERY_START), nullptr,
                    FailureScreenProc<StartScreen, HandleStartScreen>, reinterpret_cast<LPARAM>(&screen));
}

// One type serves both the step and the result screens; the layout row decides what differs. For
// Step1 ownSurface stays empty and painting uses the shared surface, yet the proceed button
// releases ownSurface all the same, so Release has to accept an empty one.
struct StepScreen {
    const RecoveryScreenLayout* layout;
    const catalogue::Painting* painting;
    HeadingFont headingFont;
    PictureSurface ownSurface;
    HDC Surface() const {
        return layout->surface == RecoverySurface::NewShared ? sharedPictureSurface.Dc() : ownSurface.Dc();
    }
};

void OnStepOpen(HWND window, StepScreen& screen) {
    const RecoveryScreenLayout& layout = *screen.layout;
    // Comes before the surface, title and texts, which are built from what it loads. Since it
    // refills the text table, 304c's title appears without the error suffix.
    if (layout.reloadTextsFirst) LoadTextsAndPictures();
    if (layout.surface == RecoverySurface::NewShared) {
        sharedPictureSurface.Create(pictureSet.*screen.painting->painted);
    } else {
        screen.ownSurface.Create(pictureSet.*screen.painting->painted);
    }
    SET_SLOT_TITLE(window, textTable.recoveryTitleText);
    SetShowingTexts(window, layout.screen, layout.showing, textTable);
    CenterOnScreen(window);
    screen.headingFont.MakeFor(window);
    screen.headingFont.ApplyTo(GetDlgItem(window, IDC_RECOVERY_HEADING));
    SetForegroundWindow(window);
}

INT_PTR HandleStepScreen(HWND window, UINT message, WPARAM wParam, StepScreen& screen) {
    switch (message) {
    case WM_INITDIALOG:
        OnStepOpen(window, screen);
        return TRUE;
    case WM_PAINT:
        PaintScreenPicture(window, pictureSet.*(screen.painting->sized), screen.Surface());
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_RECOVERY_PROCEED) {
            screen.headingFont.Release();
            screen.ownSurface.Release();
            EndDialog(window, 1);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

void ShowStepScreen(RecoveryScreen which) {
    const RecoveryScreenLayout& layout = LayoutFor(which);
    // The painting is looked up by showing as well as template: Step2 and Retry2 both use template
    // 303, but "303b" and "303c" tell them apart.
    StepScreen screen{&layout, catalogue::PaintingOf(layout.screen, layout.showing), {}, {}};
    DialogBoxParamA(programInstance, MAKEINTRESOURCEA(screen.layout->screen), nullptr,
                    FailureScreenProc<StepScreen, HandleStepScreen>, reinterpret_cast<LPARAM>(&screen));
}

// Changes the text table itself, so the suffix lasts until the next LoadTextsAndPictures. It also
// reads cbText from sessionRecord, which Reinitialize clears, so it has to be called before the
// first attempt.
void AppendRecoveryTitleSuffix(int32_t code) {
    AppendErrorTitleSuffix(textTable.recoveryTitleText, code, FieldText(sessionRecord.cbText), SystemLeadBytes());
}

}  // namespace

// Closes the old session, clears the record so that nothing from that session remains in it, then
// opens again; the code goes back unjudged for AfterAttempt to weigh. recoveryAttempts counts over
// the whole run record, unlike the loop's own counter: two recoveries of one and two attempts
// leave it at 3.
int32_t Reinitialize() {
    ++recoveryAttempts;
    ShowWaitIndicator();
    UnInitialization(deviceIndex);
    std::memset(&sessionRecord, 0, sizeof sessionRecord);
    int32_t result = Initialization(&sessionRecord, deviceIndex);
    CloseWaitIndicator();
    return result;
}

// Returns 1 only when the session is open again, which lets RunDriver start another update pass; 0
// ends the wizard.
int32_t RunRecovery(int32_t failedStageResult) {
    AppendRecoveryTitleSuffix(failedStageResult);
    ShowStartScreen();
    // The start screen reloaded the text table, which dropped the suffix;
    // the step screens show it again so the code is there for a support call.
    AppendRecoveryTitleSuffix(failedStageResult);
    ShowStepScreen(RecoveryScreen::Step1);
    ShowStepScreen(RecoveryScreen::Step2);
    // The loop has no condition of its own and ends when AfterAttempt answers anything but
    // TryAgain. A first failure that may be retried shows Retry1, a second shows Retry2, and the
    // third attempt is the last.
    for (int attempt = 1;; ++attempt) {
        const int32_t result = Reinitialize();
        NoteRecoveryAnswer(attempt, result);
        switch (AfterAttempt(attempt, result)) {
        case AttemptOutcome::Reopened:
            // Tells the next RunUpdateSequence to skip its own Initialization and use this
            // session.
            sessionReopened = 1;
            ShowStepScreen(RecoveryScreen::Reopened);
            return 1;
        case AttemptOutcome::GiveUp:
            sessionReopened = 0;
            ShowStepScreen(RecoveryScreen::GaveUp);
            return 0;
        // Returns the same 0 as giving up, but the history still shows an error, because
        // EndRunRecord puts a reported error before the outcome it is passed.
        case AttemptOutcome::ReportError:
            if (silentMode == 1) BackCEMode(deviceIndex);
            DispatchError(result);
            return 0;
        case AttemptOutcome::TryAgain:
            ShowStepScreen(attempt == 1 ? RecoveryScreen::Retry1 : RecoveryScreen::Retry2);
            break;
        }
    }
}
