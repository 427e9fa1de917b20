/*
 * Holds the one definition of each process-wide variable, with the value it has until the program
 * sets it.
 */
#include "updater/core/state.h"

int32_t silentMode = 0;
int32_t stressTest = 0;
int32_t defaultErrorRequested = 0;
// Empty rather than null, so it can be read as a string before a text is set.
const char* defaultErrorText = "";
int32_t stressCount = 0;
int32_t stressCycle = 0;

int32_t userCancelled = 0;
int32_t radioStageDue = 0, extendedStageDue = 0, ceStageDue = 0;
std::atomic<int32_t> radioStageFailed{0}, extendedStageFailed{0}, ceStageFailed{0};
std::atomic<int32_t> lastStageResult{0};
std::atomic<int32_t> powerCheckAlt{0};
std::atomic<int32_t> powerCheckDone{0};
int32_t sessionReopened = 0;
int32_t defaultErrorMode = 0;

int32_t errorReported = 0;
int32_t reportedErrorCode = 0;
char reportedCbText[32] = {};
int32_t recoveryAttempts = 0;

HINSTANCE programInstance = nullptr;
HWND mainWindow = nullptr;
int32_t deviceIndex = kDeviceIndexValue;

SessionRecord sessionRecord{};
TextTable textTable{};
PictureSet pictureSet{};

char headingBuffer[100] = {};
