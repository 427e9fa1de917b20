#pragma once
#include <cstdint>

// Reports one error code: title suffix, "UseKOB" = 0, the code's screen.
void DispatchError(int32_t code);
// The guided recovery after a failed image; 1 when the session is open again.
int32_t RunRecovery(int32_t failedStageResult);
int32_t Reinitialize();
