// The identity mismatch screen (template 123): which identifiers the device
// reported, coded so that support can read them over the phone.
#include <windows.h>

#include "updater/core/history_notes.h"
#include "updater/core/plain/bounded_text.h"
#include "updater/core/state.h"
#include "updater/failures/failure_screens.h"
#include "updater/failures/plain/identity_code.h"
#include "updater/screenkit/screen_helpers.h"

namespace {

char identityCode[kIdentityCodeSize] = {};

struct IdentityScreen {
    HeadingFont headingFont;
};

void OnOpen(HWND window, IdentityScreen& screen) {
    UnInitialization(deviceIndex);
    SET_SLOT_TITLE(window, textTable.titleText);
    const IdentityVariant variant = VariantFor(modelMismatchFlag, customerIdMismatchFlag);
    // The code is a string of bytes read out to support, not text, and is
    // sized to fit whole: it is copied byte for byte in every code page.
    CopyText(identityCode, sizeof identityCode, IdentityCode(sessionRecord, variant), LeadBytes{});
    if (variant != IdentityVariant::Neither) NoteIdentityCode(identityCode);
    if (variant == IdentityVariant::ModelId) {
        SetDlgItemTextA(window, IDC_MISMATCH_CODE, identityCode);
        SET_SLOT_TEXT(window, IDC_MISMATCH_HEADING, textTable.modelMismatchHeading);
    } else if (variant == IdentityVariant::CustomerId) {
        SetDlgItemTextA(window, IDC_MISMATCH_CODE, identityCode);
        SET_SLOT_TEXT(window, IDC_MISMATCH_HEADING, textTable.cidMismatchHeading);
    }
    SetScreenTexts(window, IDD_IDENTITY_MISMATCH, textTable);
    screen.headingFont.MakeFor(window);
    screen.headingFont.ApplyTo(GetDlgItem(window, IDC_MISMATCH_HEADING));
    CenterOnScreen(window);
    SetForegroundWindow(window);
}

void OnClose(HWND window, IdentityScreen& screen, INT_PTR result) {
    screen.headingFont.Release();
    sharedBackgroundBrush.Reset();
    modelMismatchFlag = 0;
    EndDialog(window, result);
}

INT_PTR HandleIdentityScreen(HWND window, UINT message, WPARAM wParam, IdentityScreen& screen) {
    switch (message) {
    case WM_INITDIALOG:
        OnOpen(window, screen);
        return TRUE;
    case WM_PAINT:
        PaintScreenPicture(window, pictureSet.pictureSecondary, sharedPictureSurface.Dc());
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) OnClose(window, screen, 0);
        if (LOWORD(wParam) == IDCANCEL) OnClose(window, screen, 1);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

void ShowIdentityMismatchScreen() {
    IdentityScreen screen;
    DialogBoxParamA(programInstance, MAKEINTRESOURCEA(IDD_IDENTITY_MISMATCH), nullptr,
                    FailureScreenProc<IdentityScreen, HandleIdentityScreen>, reinterpret_cast<LPARAM>(&screen));
}
