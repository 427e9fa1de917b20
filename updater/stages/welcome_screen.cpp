// Welcome screen (template 103): the first screen of an interactive run.
#include <windows.h>

#include "resource.h"
#include "updater/resources/screen_ids.h"
#include "updater/core/state.h"
#include "updater/stages/plain/nt_version.h"
#include "updater/screenkit/screen_helpers.h"
#include "updater/stages/wizard_screens.h"

namespace {

HeadingFont welcomeFont;
int32_t ntVersionClass = 0;

void OnInit(HWND screen) {
    SET_SLOT_TITLE(screen, textTable.titleText);
    SetScreenTexts(screen, IDD_WELCOME, textTable);
    welcomeFont.MakeFor(screen);
    welcomeFont.ApplyTo(GetDlgItem(screen, IDC_WELCOME_HEADING));
    CenterOnScreen(screen);
    SetForegroundWindow(screen);
    ntVersionClass = GetNtVersionClass();
}

// The result is a brush handle that becomes the dialog procedure's own return value, which Windows
// accepts directly for the WM_CTLCOLOR messages.
INT_PTR OnStaticColour(HDC dc, HWND control) {
    // Its texts on the scroll-bar colour, which a scheme need not keep apart
    // from the text colour: under high contrast, text on window colour.
    if (HighContrastOn()) return AnswerStaticColours(dc, PlainHighContrastColours());
    if (GetDlgCtrlID(control) == IDC_WELCOME_HEADING) {
        return reinterpret_cast<INT_PTR>(sharedBackgroundBrush.Get());
    }
    // Read by the dialog manager as the brush of system colour 0 (+ 1).
    return static_cast<INT_PTR>(kEmphasisBackground + 1);
}

INT_PTR HandleWelcome(HWND screen, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInit(screen);
        FocusDefaultButton(screen, IDOK);
        // FocusDefaultButton has already dealt with the focus. TRUE would let the dialog manager
        // set it again to the control of its own choice.
        return FALSE;
    case WM_PAINT:
        PaintScreenPicture(screen, pictureSet.pictureMain, sharedPictureSurface.Dc());
        return TRUE;
    case WM_CTLCOLORSTATIC:
        return OnStaticColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        RedrawOnColourChange(screen, message, wParam, lParam);
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            welcomeFont.Release();
            EndDialog(screen, 0);
            // EndDialog only marks the dialog as ending, so this assignment still runs before
            // DialogBoxParamA returns in ShowWelcomeScreen.
            userCancelled = 0;
            return TRUE;
        // Esc and the close box reach this case as well as the button. Unlike IDOK, it also gives
        // up sharedBackgroundBrush, which the run keeps when it goes on.
        case IDCANCEL:
            welcomeFont.Release();
            sharedBackgroundBrush.Reset();
            EndDialog(screen, 1);
            userCancelled = 1;
            return TRUE;
        case IDC_WELCOME_README:
            OpenReadme("");
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

}  // namespace

// Reads the version text from the registry and leaves its rating to ClassifyNtVersion. A key that
// cannot be opened and a value that cannot be read both give 0.
int32_t GetNtVersionClass() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return 0;
    }
    // Zero-filled, so a text shorter than the buffer is terminated even if the registry value was
    // stored without its null.
    char version[100] = {};
    DWORD size = sizeof version;
    const LONG read =
        RegQueryValueExA(key, "CurrentVersion", nullptr, nullptr, reinterpret_cast<BYTE*>(version), &size);
    // Closed before the result is tested, so both outcomes release the key.
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) return 0;
    return ClassifyNtVersion(version, sizeof version);
}

void ShowWelcomeScreen() {
    // Modal: the call returns once the dialog has ended. On the button paths the font was released
    // already, and the Release below is then a repeat.
    DialogBoxParamA(programInstance, MAKEINTRESOURCEA(IDD_WELCOME), nullptr,
                    GuardedDialogProc<HandleWelcome, IDD_WELCOME, 1, &userCancelled>, 0);
    // Closed another way than by its buttons (the system, a failed template).
    welcomeFont.Release();
}
