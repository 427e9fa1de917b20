// What each recovery screen shows. Templates 303 and 304 serve three
// screens each; the rows below tell them apart.
#pragma once

#include "updater/failures/plain/error_table.h"

enum class RecoveryScreen { Step1, Step2, Retry1, Retry2, GaveUp, Reopened };

enum class RecoverySurface {
    NewShared,  // replaces the shared picture surface (303a)
    Own,        // a surface of the screen's own
};

struct RecoveryScreenLayout {
    RecoveryScreen which;
    int screen;  // template
    TextSlot heading, body, note, button;
    PictureEntry picturePainted;
    PictureEntry pictureForSize;
    RecoverySurface surface;
    bool reloadTextsFirst;  // 304c shows freshly loaded texts and pictures
};

inline const RecoveryScreenLayout kRecoveryScreens[] = {
    {RecoveryScreen::Step1, IDD_RECOVERY_STEP, TEXT_SLOT(recoveryStep1Heading), TEXT_SLOT(recoveryStep1Body),
     TEXT_SLOT(recoveryStepNote), TEXT_SLOT(proceedButtonText), &PictureSet::pictureSecondary,
     &PictureSet::pictureSecondary, RecoverySurface::NewShared, false},
    {RecoveryScreen::Step2, IDD_RECOVERY_STEP, TEXT_SLOT(recoveryStep2Heading), TEXT_SLOT(recoveryStep2Body),
     TEXT_SLOT(recoveryStepNote), TEXT_SLOT(proceedButtonText), &PictureSet::pictureRecoveryStep2,
     &PictureSet::pictureRecoveryStep2, RecoverySurface::Own, false},
    {RecoveryScreen::Retry1, IDD_RECOVERY_RESULT, TEXT_SLOT(recoveryRetryHeading), TEXT_SLOT(recoveryRetry1Body),
     TEXT_SLOT(recoveryRetryNote), TEXT_SLOT(retryButtonText), &PictureSet::pictureRecoveryRetry1,
     &PictureSet::pictureSecondary, RecoverySurface::Own, false},
    {RecoveryScreen::Retry2, IDD_RECOVERY_STEP, TEXT_SLOT(recoveryRetryHeading), TEXT_SLOT(recoveryRetry2Body),
     TEXT_SLOT(recoveryRetryNote), TEXT_SLOT(retryButtonText), &PictureSet::pictureRecoveryRetry2,
     &PictureSet::pictureSecondary, RecoverySurface::Own, false},
    {RecoveryScreen::GaveUp, IDD_RECOVERY_RESULT, TEXT_SLOT(recoveryRetryHeading), TEXT_SLOT(recoveryFailedBody),
     TEXT_SLOT(recoveryFailedNote), TEXT_SLOT(closeButtonText), &PictureSet::pictureRecoveryFailed,
     &PictureSet::pictureSecondary, RecoverySurface::Own, false},
    {RecoveryScreen::Reopened, IDD_RECOVERY_RESULT, TEXT_SLOT(recoverySuccessHeading), TEXT_SLOT(recoverySuccessBody),
     TEXT_SLOT(commonNote), TEXT_SLOT(closeButtonText), &PictureSet::pictureMain, &PictureSet::pictureRecoveryRetry1,
     RecoverySurface::Own, true},
};

const RecoveryScreenLayout& LayoutFor(RecoveryScreen which);

// Heading of the recovery start screen: the failed stage, the
// operating-system stage tested first, then extended, then radio.
TextSlot RecoveryStartHeading(int32_t ceFailed, int32_t extendedFailed, int32_t radioFailed);

// What the recovery does after an attempt answered `result`.
enum class AttemptOutcome { Reopened, TryAgain, GiveUp, ReportError };
// attempt counts from 1; at most three attempts in all.
AttemptOutcome AfterAttempt(int attempt, int32_t result);
inline constexpr int kMaxRecoveryAttempts = 3;
inline constexpr int32_t kDeviceNotReady = 769;
