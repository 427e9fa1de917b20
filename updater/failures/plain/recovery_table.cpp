/*
 * Decides what recovery shows and does next, from tables and plain values alone.
 */
#include "updater/failures/plain/recovery_table.h"

const RecoveryScreenLayout& LayoutFor(RecoveryScreen which) {
    for (const RecoveryScreenLayout& layout : kRecoveryScreens) {
        if (layout.which == which) return layout;
    }
    // The function returns a reference, so an unlisted screen falls back to the first layout.
    return kRecoveryScreens[0];
}

TextSlot RecoveryStartHeading(int32_t ceFailed, int32_t extendedFailed, int32_t radioFailed) {
    if (ceFailed == 1) return TEXT_SLOT(recoveryCeFailedText);
    if (extendedFailed == 1) return TEXT_SLOT(recoveryExtendedFailedText);
    if (radioFailed == 1) return TEXT_SLOT(recoveryRadioFailedText);
    return {};
}

// Only kDeviceNotReady earns another try; on attempt kMaxRecoveryAttempts it gives up instead.
AttemptOutcome AfterAttempt(int attempt, int32_t result) {
    if (result == 0) return AttemptOutcome::Reopened;
    if (result != kDeviceNotReady) return AttemptOutcome::ReportError;
    return attempt < kMaxRecoveryAttempts ? AttemptOutcome::TryAgain : AttemptOutcome::GiveUp;
}
