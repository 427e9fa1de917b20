// A device library that lacks one of the twelve operations (BackCEMode),
// for the recorder's test of an incomplete real library.
#include <cstdint>

#include "contracts/kob_library.h"

CONTRACT_EXPORT int32_t CONTRACT_CALL Initialization(SessionRecord*, int32_t) { return 0; }
CONTRACT_EXPORT int32_t CONTRACT_CALL UnInitialization(int32_t) { return 0; }
CONTRACT_EXPORT int32_t CONTRACT_CALL UpdateWhatImage(int32_t) { return 7; }
CONTRACT_EXPORT int32_t CONTRACT_CALL CheckAC(int32_t, int32_t) { return 1; }
CONTRACT_EXPORT int32_t CONTRACT_CALL IsBL(int32_t) { return 0; }
CONTRACT_EXPORT int32_t CONTRACT_CALL EnterBL(SessionRecord*, int32_t) { return 0; }
CONTRACT_EXPORT int32_t CONTRACT_CALL SendHandle(void*, uint32_t, int32_t) { return 0; }
CONTRACT_EXPORT int32_t CONTRACT_CALL UpdateRadio(int32_t) { return 0; }
CONTRACT_EXPORT int32_t CONTRACT_CALL UpdateExtended(int32_t) { return 0; }
CONTRACT_EXPORT int32_t CONTRACT_CALL UpdateCE(int32_t) { return 0; }
CONTRACT_EXPORT int32_t CONTRACT_CALL FormatExtended(int32_t) { return 0; }
