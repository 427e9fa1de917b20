// The recovery's screens and its course. Templates 303 and 304 serve three
// screens each; the rows below tell them apart.
#pragma once

#include "updater/failures/plain/error_table.h"

enum class RecoveryScreen { Step1, Step2, Retry1, Retry2, GaveUp, Reopened };

enum class RecoverySurface {
    NewShared,  // replaces the shared picture surface (303a)
    Own,        // a surface of the screen's own
};

// Which template and showing each screen is; its texts and pictures are
// the screen catalogue's for that showing.
struct RecoveryScreenLayout {
    RecoveryScreen which;
    int screen;           // template
    const char* showing;  // the catalogue's name of this showing
    RecoverySurface surface;
    bool reloadTextsFirst;  // 304c shows freshly loaded texts and pictures
};

inline const RecoveryScreenLayout kRecoveryScreens[] = {
    {RecoveryScreen::Step1, IDD_RECOVERY_STEP, "303a", RecoverySurface::NewShared, false},
    {RecoveryScreen::Step2, IDD_RECOVERY_STEP, "303b", RecoverySurface::Own, false},
    {RecoveryScreen::Retry1, IDD_RECOVERY_RESULT, "304a", RecoverySurface::Own, false},
    {RecoveryScreen::Retry2, IDD_RECOVERY_STEP, "303c", RecoverySurface::Own, false},
    {RecoveryScreen::GaveUp, IDD_RECOVERY_RESULT, "304b", RecoverySurface::Own, false},
    {RecoveryScreen::Reopened, IDD_RECOVERY_RESULT, "304c", RecoverySurface::Own, true},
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
