// Update confirmation screen (template 124): the device's info texts, one
// chance to stop before anything is written. Loads texts and pictures again.
#include <windows.h>

#include "resource.h"
#include "updater/resources/stage_ids.h"
#include "updater/core/code_page.h"
#include "updater/core/libraries.h"
#include "updater/core/state.h"
#include "updater/screenkit/screen_helpers.h"
#include "updater/stages/plain/confirmation_text.h"
#include "updater/stages/stage_screens.h"

namespace {

// One line of the screen. The label is a pointer to member, so the tables below name a slot
// without its text; the text is read from textTable only when SetLines runs.
struct ConfirmationLine {
    int control;
    char (TextTable::*label)[64];
    int infoIndex;
};

const ConfirmationLine kFirstGroup[] = {
    {IDC_CONFIRM_LINE1, &TextTable::confirmLabel1, 0},
    {IDC_CONFIRM_LINE2, &TextTable::confirmLabel2, 1},
    {IDC_CONFIRM_LINE3, &TextTable::confirmLabel3, 2},
};
const ConfirmationLine kSecondGroup[] = {
    {IDC_CONFIRM_LINE4, &TextTable::confirmLabel4, 3},
    {IDC_CONFIRM_LINE5, &TextTable::confirmLabel5, 4},
    {IDC_CONFIRM_LINE6, &TextTable::confirmLabel6, 5},
};

// Takes the array by reference with its length, so a group with more or fewer than three lines
// does not compile.
void SetLines(HWND screen, const ConfirmationLine (&lines)[3]) {
    for (const ConfirmationLine& line : lines) {
        char text[kConfirmationLineSize];
        // Both sizeof expressions see the arrays themselves, not pointers (64 bytes for a label),
        // so the formatter gets the real field bounds.
        FormatConfirmationLine(textTable.*line.label, sizeof(textTable.*line.label),
                               sessionRecord.infoTexts[line.infoIndex], sizeof sessionRecord.infoTexts[line.infoIndex],
                               text, SystemLeadBytes());
        SetDlgItemTextA(screen, line.control, text);
    }
}

void OnInit(HWND screen) {
    // Has to come first: the title, the labels and the picture selected below are all taken from
    // what it loads.
    LoadTextsAndPictures();
    SET_SLOT_TITLE(screen, textTable.titleText);
    SetScreenTexts(screen, IDD_CONFIRMATION, textTable);
    SetLines(screen, kFirstGroup);
    SetLines(screen, kSecondGroup);
    sharedPictureSurface.Select(pictureSet.pictureMain);
    CenterOnScreen(screen);
    SetForegroundWindow(screen);
}

INT_PTR HandleConfirmation(HWND screen, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        OnInit(screen);
        FocusDefaultButton(screen, IDOK);
        return FALSE;
    case WM_ACTIVATE:
        SetForegroundWindow(screen);
        return FALSE;
    case WM_PAINT:
        PaintScreenPicture(screen, pictureSet.pictureMain, sharedPictureSurface.Dc());
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // EndDialog only marks the dialog to close once this procedure has returned, so
            // userCancelled is set in time for whoever called ShowConfirmationScreen.
            EndDialog(screen, 1);
            userCancelled = 0;
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(screen, 2);
            userCancelled = 1;
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

// Blocks until the user answers. The dialog's own result (1 or 2) is dropped; the answer reaches
// the caller through userCancelled, which the guard also sets to 1 when a message handler throws.
void ShowConfirmationScreen() {
    DialogBoxParamA(programInstance, MAKEINTRESOURCEA(IDD_CONFIRMATION), nullptr,
                    GuardedDialogProc<HandleConfirmation, IDD_CONFIRMATION, 2, &userCancelled>, 0);
}
