// KOB.dll, the device update library: the operations the updater calls and
// the session record it exchanges with them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "contract_abi.h"
#include "kob_operations.h"

// Passed last to every operation. The updater has one copy, always 0.
inline constexpr int32_t kDeviceIndexValue = 0;

// The library sends this window message (WM_USER + 100) to the window given
// to SendHandle while it writes an image; wParam is the percentage done.
inline constexpr uint32_t progressMessage = 1124;

// The fixed second argument of every CheckAC call.
inline constexpr int32_t kPowerCheckArgument = 50;

// Filled by Initialization, handed again to EnterBL. Every field is a
// single-byte text that should be terminated within its width, but a
// library may fill a field to its last byte: readers never assume the
// terminator.
struct SessionRecord {
    char modelIds[4][16];     // offsets 0, 16, 32, 48
    char customerIds[4][64];  // offsets 64, 128, 192, 256
    char infoTexts[6][32];    // offsets 320 .. 480
    char reserved[64];        // offset 512, never read
    char cbText[32];          // offset 576, shown after "CB:" in titles
};

// Every field of the session record, in order, for code that walks them
// all: X(member, count), count the number of fields of that member (1 for
// a single one). The reserved bytes are never read.
#define SESSION_RECORD_FIELDS(X) \
    X(modelIds, 4)               \
    X(customerIds, 4)            \
    X(infoTexts, 6)              \
    X(reserved, 1)               \
    X(cbText, 1)

static_assert(sizeof(SessionRecord) == 608);
static_assert(offsetof(SessionRecord, modelIds) == 0 && sizeof(SessionRecord::modelIds[0]) == 16);
static_assert(offsetof(SessionRecord, customerIds) == 64 && sizeof(SessionRecord::customerIds[0]) == 64);
static_assert(offsetof(SessionRecord, infoTexts) == 320 && sizeof(SessionRecord::infoTexts[0]) == 32);
static_assert(offsetof(SessionRecord, reserved) == 512);
static_assert(offsetof(SessionRecord, cbText) == 576 && sizeof(SessionRecord::cbText) == 32);

// The operations, declared from their one list (kob_operations.h, which says
// what each answers).
#define KOB_DECLARE_OPERATION(name, shape, parameters, arguments) CONTRACT_EXPORT int32_t CONTRACT_CALL name parameters;
KOB_OPERATIONS(KOB_DECLARE_OPERATION)
#undef KOB_DECLARE_OPERATION
