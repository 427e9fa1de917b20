// Process-wide state of the updater. The flags hold 0 or 1 and start at 0.
//
// Values that more than one thread touches are std::atomic: the progress
// workers, the wait indicator thread and the power poller read or write them
// while the main thread runs a screen. Same values, no data race.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "contracts/kob_library.h"
#include "contracts/ui_library.h"

// Command-line modes (set once at start, before any thread exists).
extern int32_t silentMode;
extern int32_t stressTest;
extern int32_t defaultErrorRequested;
extern const char* defaultErrorText;  // points into the (upper-cased) command line
extern int32_t stressCount;
extern int32_t stressCycle;

// Driver <-> screens.
extern int32_t userCancelled;
extern int32_t radioStageDue, extendedStageDue, ceStageDue;
extern std::atomic<int32_t> radioStageFailed, extendedStageFailed, ceStageFailed;
extern std::atomic<int32_t> lastStageResult;
extern std::atomic<int32_t> powerCheckAlt;
extern std::atomic<int32_t> powerCheckDone;
extern int32_t sessionReopened;
extern int32_t defaultErrorMode;

// For the outcome history: the code DispatchError reported and the cbText
// its title showed, and how many times the recovery opened a session again.
extern int32_t errorReported;
extern int32_t reportedErrorCode;
extern char reportedCbText[32];
extern int32_t recoveryAttempts;

extern HINSTANCE programInstance;
extern HWND mainWindow;
extern int32_t deviceIndex;  // always 0

extern SessionRecord sessionRecord;
extern TextTable textTable;
extern PictureSet pictureSet;

// Heading of the general error screen and the recovery start screen.
extern char headingBuffer[100];
