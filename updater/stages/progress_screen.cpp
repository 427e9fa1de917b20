// Progress screens (template 102): one per image kind, ended by the worker
// thread that writes the image while the library moves the bar.
#include <windows.h>
#include <commctrl.h>

#include "resource.h"
#include "updater/resources/stage_ids.h"
#include "updater/core/state.h"
#include "updater/screenkit/screen_helpers.h"
#include "updater/stages/stage_screens.h"

HWND progressScreenWindow = nullptr;
HWND progressBar = nullptr;

namespace {

// Posted by the worker once its result is recorded: the screen shrinks and
// ends itself on its own thread.
constexpr UINT kStageDoneMessage = WM_APP + 1;

struct StageBehaviour {
    HBITMAP PictureSet::*picture;
    char (TextTable::*caption)[64];
    int32_t(CONTRACT_CALL* update)(int32_t);
    std::atomic<int32_t>* failed;
};

StageBehaviour BehaviourOf(StageKind kind) {
    switch (kind) {
    case StageKind::Radio:
        return {&PictureSet::pictureRadioStage, &TextTable::radioStageCaption, UpdateRadio, &radioStageFailed};
    case StageKind::Extended:
        return {&PictureSet::pictureExtendedStage, &TextTable::extendedStageCaption, UpdateExtended,
                &extendedStageFailed};
    case StageKind::OperatingSystem:
    default:
        return {&PictureSet::pictureCeStage, &TextTable::ceStageCaption, UpdateCE, &ceStageFailed};
    }
}

// The heavy note font of each kind is made once per run, as the first
// showing of that kind opens; later showings keep the template font.
struct EmphasisFont {
    OwnedGdiObject font;  // only a font made here; the screen's own font is not ours
    bool applied = false;
};
EmphasisFont emphasisFonts[3];

StageKind currentKind = StageKind::Radio;
PictureSurface progressSurface;  // the showing's own surface, released as it ends

void ApplyEmphasisFontOnce(HWND screen, StageKind kind) {
    EmphasisFont& emphasis = emphasisFonts[static_cast<int>(kind)];
    if (emphasis.applied) return;
    HFONT applied = nullptr;
    if (HFONT screenFont = reinterpret_cast<HFONT>(SendMessageA(screen, WM_GETFONT, 0, 0))) {
        LOGFONTA description;
        if (GetObjectA(screenFont, sizeof description, &description) == sizeof description) {
            description.lfWeight = kHeavyWeight;
            applied = CreateFontIndirectA(&description);
            emphasis.font.Reset(applied);
        }
        if (applied == nullptr) applied = screenFont;
    }
    SendDlgItemMessageA(screen, IDC_PROGRESS_NOTE, WM_SETFONT, reinterpret_cast<WPARAM>(applied), TRUE);
    emphasis.applied = true;
}

DWORD WINAPI StageWorker(LPVOID) {
    const StageBehaviour stage = BehaviourOf(currentKind);
    HWND screen = progressScreenWindow;
    SET_SLOT_TEXT(screen, IDC_PROGRESS_CAPTION, textTable.*stage.caption);
    SET_SLOT_TEXT(screen, IDC_PROGRESS_BODY, textTable.stageBody);
    InvalidateRect(screen, nullptr, TRUE);

    const int32_t result = stage.update(deviceIndex);
    lastStageResult = result;
    *stage.failed = result != 0 ? 1 : 0;
    PostMessageA(screen, kStageDoneMessage, 0, 0);
    return 0;
}

// The screen stays until its stage has an outcome: ended by the worker, or
// at once when there is no worker.
bool stageEnding = false;

void EndStageWithoutWorker(const StageBehaviour& stage, HWND screen) {
    lastStageResult = -1;
    *stage.failed = 1;
    PostMessageA(screen, kStageDoneMessage, 0, 0);
    stageEnding = true;
}

void OnInit(HWND screen) {
    const StageBehaviour stage = BehaviourOf(currentKind);
    stageEnding = false;
    progressScreenWindow = screen;
    SendHandle(screen, progressMessage, deviceIndex);
    progressSurface.Create(pictureSet.*stage.picture);
    SET_SLOT_TEXT(screen, IDC_PROGRESS_NOTE, textTable.stageNote);
    progressBar = GetDlgItem(screen, IDC_PROGRESS_BAR);
    CenterOnScreen(screen);
    HANDLE worker = CreateThread(nullptr, 0, StageWorker, nullptr, 0, nullptr);
    if (worker != nullptr) {
        CloseHandle(worker);
        stageEnding = true;
    } else {
        // No worker, no write: the stage fails like a failed call would.
        EndStageWithoutWorker(stage, screen);
    }
    SetForegroundWindow(screen);
    ApplyEmphasisFontOnce(screen, currentKind);
}

INT_PTR OnStaticColour(HWND screen, HDC dc, HWND control) {
    if (GetDlgCtrlID(control) != IDC_PROGRESS_NOTE) return 0;
    ApplyEmphasisFontOnce(screen, currentKind);
    return AnswerStaticColours(dc, EmphasisColours(GetSysColor(kEmphasisBackground), sharedBackgroundBrush.Get()));
}

INT_PTR HandleProgress(HWND screen, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        try {
            OnInit(screen);
        } catch (...) {
            // Abandoned before its worker started: the stage fails, the
            // screen ends (the guard tells the failure).
            if (!stageEnding) EndStageWithoutWorker(BehaviourOf(currentKind), screen);
            throw;
        }
        return TRUE;
    case WM_PAINT:
        PaintScreenPicture(screen, pictureSet.*BehaviourOf(currentKind).picture, progressSurface.Dc(),
                           kStagePictureOrigin);
        return TRUE;
    case WM_CTLCOLORSTATIC:
        return OnStaticColour(screen, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        RedrawOnColourChange(screen, message, wParam, lParam);
        return FALSE;
    case WM_SETCURSOR:
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        SetWindowLongPtrA(screen, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case kStageDoneMessage:
        MoveWindow(screen, 0, 0, 0, 0, TRUE);
        EndDialog(screen, 0);
        return TRUE;
    default:
        if (message == progressMessage) {
            const uint32_t percentage = static_cast<uint32_t>(wParam);
            if (percentage <= 100) ApplyProgress(percentage);
            SetWindowLongPtrA(screen, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        return FALSE;
    }
}

}  // namespace

void ApplyProgress(uint32_t value) {
    SetDlgItemInt(progressScreenWindow, IDC_PROGRESS_PERCENTAGE, 0, FALSE);
    PostMessageA(progressScreenWindow, WM_SETCURSOR, 0, 0);
    if (value == 0) {
        SendMessageA(progressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        SendMessageA(progressBar, PBM_SETPOS, 0, 0);
        return;
    }
    SendMessageA(progressBar, PBM_SETPOS, value, 0);
    SetDlgItemInt(progressScreenWindow, IDC_PROGRESS_PERCENTAGE, value, FALSE);
}

void ShowProgressScreen(StageKind kind) {
    currentKind = kind;
    DialogBoxParamA(programInstance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr,
                    GuardedDialogProc<HandleProgress, IDD_PROGRESS, kKeepOpen>, 0);
    // The worker has posted its result before the screen ended; the surface
    // is this showing's alone.
    progressSurface.Release();
}

void ReleaseProgressSurfaces() { progressSurface.Release(); }
