// The wizard: screen after screen on the main thread, inside the creation of
// the hidden main window, and the update sequence between them.
#include "updater/flow/driver.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "updater/core/pause.h"
#include "updater/core/state.h"
#include "updater/core/titles.h"
#include "updater/failures/failures.h"
#include "updater/flow/run_history.h"
#include "updater/screenkit/screen_helpers.h"
#include "updater/stages/wizard_screens.h"
#include "updater/stages/stage_screens.h"
#include "updater/stages/wait_indicator.h"

namespace {

constexpr uint32_t kStagePause = 2000;
constexpr uint32_t kStressCyclePause = 100000;
constexpr int32_t kDefaultErrorCode = 519;

// The screen the user cancelled on in the last pass, for the history.
const char* cancelledOn = "";

// SendMessageA returns only after the window procedure is done. The default answer to WM_CLOSE
// destroys the window, so the shared surface is already released and the quit message posted when
// the caller goes on.
void CloseMainWindow() { SendMessageA(mainWindow, WM_CLOSE, 0, 0); }

// RunUpdateSequence clears these flags as it starts, so they describe the latest pass. They
// separate a failed image write, which can be recovered, from its other reasons for returning 0.
bool AnyStageFailed() {
    return radioStageFailed.load() == 1 || extendedStageFailed.load() == 1 || ceStageFailed.load() == 1;
}

// Cycle 3 turns c:\KOB.log into c:\KOB_3.log. MoveFileA does not replace an existing file, so if
// that name is taken the log keeps its old one.
void RenameStressLogs(int32_t cycle) {
    char kobLog[32];
    char kobDebugLog[32];
    std::snprintf(kobLog, sizeof kobLog, "c:\\KOB_%d.log", static_cast<int>(cycle));
    std::snprintf(kobDebugLog, sizeof kobDebugLog, "c:\\KOBDBG_%d.log", static_cast<int>(cycle));
    MoveFileA("c:\\KOB.log", kobLog);
    MoveFileA("c:\\KOBDBG.log", kobDebugLog);
}

void MakeDefaultErrorReport() {
    NoteUpdateBegins();
    ShowWaitIndicator();
    // The answer is not looked at: the report is made whether or not a session opens.
    Initialization(&sessionRecord, deviceIndex);
    defaultErrorMode = 1;
    DispatchError(kDefaultErrorCode);
    CloseWaitIndicator();
    CloseMainWindow();
}

struct ImageStage {
    int32_t* due;
    std::atomic<int32_t>* failed;
    StageKind kind;
    int32_t bit;  // in UpdateWhatImage's answer
};

}  // namespace

// A 0 can mean a cancelled screen, an error already reported or a failed image write. The caller
// tells the last from the others with AnyStageFailed.
int32_t RunUpdateSequence() {
    radioStageFailed = 0;
    extendedStageFailed = 0;
    ceStageFailed = 0;
    NoteUpdateBegins();

    if (sessionReopened == 0) {
        ShowWaitIndicator();
        const int32_t code = Initialization(&sessionRecord, deviceIndex);
        if (code != 0) {
            if (silentMode) BackCEMode(deviceIndex);
            DispatchError(code);
            return 0;
        }
    }

    const int32_t images = UpdateWhatImage(deviceIndex);
    // The answer is a set of bits: 5 is 1 + 4, so radio and operating system become due and
    // extended is left alone. Values outside 1 to 7 change nothing, and no flag is cleared here,
    // so a stage marked due earlier stays due.
    if (images >= 1 && images <= 7) {
        if (images & 1) radioStageDue = 1;
        if (images & 2) extendedStageDue = 1;
        if (images & 4) ceStageDue = 1;
    }

    if (!silentMode && !stressTest) {
        CloseWaitIndicator();
        ShowConfirmationScreen();
        if (userCancelled == 1) {
            cancelledOn = "confirmation";
            return 0;
        }
        ShowWaitIndicator();
    }

    const int32_t power = CheckAC(deviceIndex, kPowerCheckArgument);
    if (power == 2) powerCheckAlt = 1;
    // Unlike the confirmation, this screen also appears in silent mode and in a stress test.
    if (power == 0 || power == 2) {
        CloseWaitIndicator();
        ShowPowerCheckScreen();
        if (userCancelled == 1) {
            cancelledOn = "power check";
            return 0;
        }
        ShowWaitIndicator();
    }
    powerCheckDone = 1;

    if (IsBL(deviceIndex) == 0) {
        const int32_t code = EnterBL(&sessionRecord, deviceIndex);
        if (code != 0) {
            BackCEMode(deviceIndex);
            DispatchError(code);
            return 0;
        }
    }

    const ImageStage stages[] = {
        {&radioStageDue, &radioStageFailed, StageKind::Radio, 1},
        {&extendedStageDue, &extendedStageFailed, StageKind::Extended, 2},
        {&ceStageDue, &ceStageFailed, StageKind::OperatingSystem, 4},
    };
    for (const ImageStage& stage : stages) {
        if (*stage.due != 1) continue;
        Pause(kStagePause);
        CloseWaitIndicator();
        ShowProgressScreen(stage.kind);
        // The pass stops at the first failure and later stages are not tried. The session is not
        // closed here; the recovery's start screen does that.
        if (stage.failed->load() == 1) {
            NoteImageFailed(stage.bit, lastStageResult.load());
            return 0;
        }
        NoteImageWritten(stage.bit);
        ShowWaitIndicator();
        Pause(kStagePause);
    }

    // Reached only when no due stage failed; one due stage of whatever kind is enough.
    if (radioStageDue == 1 || extendedStageDue == 1 || ceStageDue == 1) FormatExtended(deviceIndex);
    BackCEMode(deviceIndex);
    UnInitialization(deviceIndex);
    CloseWaitIndicator();
    return 1;
}

void RunDriver() {
    sharedPictureSurface.Create(pictureSet.pictureMain);
    std::memset(&sessionRecord, 0, sizeof sessionRecord);

    if (!BuildTitles()) {
        EndRunRecord(RunOutcome::NotRun, "Flashmend.exe not found in the working directory");
        DestroyWindow(mainWindow);
        return;
    }

    stressCycle = 0;
    for (;;) {
        if (silentMode || stressTest) {
            ++stressCycle;
            --stressCount;
        } else {
            ShowWelcomeScreen();
        }

        // Before the cancel test, so a cancelled welcome screen still reports.
        if (defaultErrorRequested) {
            MakeDefaultErrorReport();
            EndRunRecord(RunOutcome::Error);
            return;
        }
        if (userCancelled == 1) {
            CloseMainWindow();
            EndRunRecord(RunOutcome::Cancelled, "welcome");
            return;
        }

        int32_t result = RunUpdateSequence();
        // Each successful recovery leads to a whole new pass, and the number of recoveries is not
        // limited here.
        while (result != 1) {
            // Covers cancelling and reported errors alike; EndRunRecord changes Cancelled to Error
            // when an error was reported.
            if (!AnyStageFailed()) {
                CloseMainWindow();
                EndRunRecord(RunOutcome::Cancelled, cancelledOn);
                return;
            }
            if (RunRecovery(lastStageResult.load()) != 1) {
                CloseMainWindow();
                EndRunRecord(RunOutcome::GaveUp);
                return;
            }
            result = RunUpdateSequence();
        }

        // stressCount was lowered before the pass, so a count of 3 leaves 2, 1 and 0, and the
        // finish screen comes after the third cycle. Without a stress test one pass is enough.
        if (stressTest == 0 || stressCount == 0) {
            ShowFinishScreen();
            CloseMainWindow();
            EndRunRecord(RunOutcome::Finished);
            return;
        }

        EndRunRecord(RunOutcome::Finished);
        RenameStressLogs(stressCycle);
        Pause(kStressCyclePause);
        // Started after the pause, so the wait does not count towards the next cycle's duration.
        StartRunRecord();
    }
}
