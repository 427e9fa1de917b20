// Finish screen (template 133): the last screen of a successful run. It
// records the outcome as soon as it opens.
#include <windows.h>

#include "resource.h"
#include "updater/resources/screen_ids.h"
#include "updater/core/outcome.h"
#include "updater/core/state.h"
#include "updater/screenkit/screen_helpers.h"
#include "updater/stages/wizard_screens.h"

namespace {

// Lives outside OnInit because WM_SETFONT does not hand the font over: it must exist as long as
// the heading draws with it.
HeadingFont finishFont;

void OnInit(HWND screen) {
    // Made before the first WM_CTLCOLORSTATIC can ask for it, and kept by the shared owner because
    // the system paints with the brush after the handler has returned.
    sharedBackgroundBrush.Reset(CreateSolidBrush(kFinishBackground));
    sharedPictureSurface.Select(pictureSet.pictureSecondary);
    SET_SLOT_TITLE(screen, textTable.titleText);
    SetScreenTexts(screen, IDD_FINISH, textTable);
    finishFont.MakeFor(screen);
    finishFont.ApplyTo(GetDlgItem(screen, IDC_FINISH_HEADING));
    CenterOnScreen(screen);
    SetForegroundWindow(screen);
    WriteOutcome(kOutcomeFinished);
}

// Gives the note and the footer the emphasis colours. Returning 0 for other static controls leaves
// them to the dialog's default colours.
INT_PTR OnStaticColour(HDC dc, HWND control) {
    const int id = GetDlgCtrlID(control);
    if (id != IDC_FINISH_NOTE && id != IDC_FINISH_FOOTER) return 0;
    return AnswerStaticColours(dc, EmphasisColours(kFinishBackground, sharedBackgroundBrush.Get()));
}

INT_PTR HandleFinish(HWND screen, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInit(screen);
        FocusDefaultButton(screen, IDOK);
        return FALSE;
    case WM_PAINT:
        PaintScreenPicture(screen, pictureSet.pictureSecondary, sharedPictureSurface.Dc());
        return TRUE;
    case WM_CTLCOLORSTATIC:
        return OnStaticColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        RedrawOnColourChange(screen, message, wParam, lParam);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // Both buttons just close the screen: their results differ, but ShowFinishScreen
            // ignores them, and no cancel flag is touched.
            EndDialog(screen, 0);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(screen, 1);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

void ShowFinishScreen() {
    DialogBoxParamA(programInstance, MAKEINTRESOURCEA(IDD_FINISH), nullptr,
                    GuardedDialogProc<HandleFinish, IDD_FINISH, 1>, 0);
    // Safe only here: the modal call has returned, so the heading that used the font is gone.
    finishFont.Release();
}
