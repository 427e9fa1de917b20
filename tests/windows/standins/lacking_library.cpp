// A device library that lacks one operation (BackCEMode), for the
// recorder's test of an incomplete real library. Every other operation of
// the contract's list is here and answers 0; the lacking one is made under
// another name, so the library has no export of its name.
#include <cstdint>

#define BackCEMode BackCEModeLeftOut
#include "contracts/kob_library.h"

#define LACKING_STUB(name, shape, parameters, arguments) \
    CONTRACT_EXPORT int32_t CONTRACT_CALL name parameters { return 0; }
KOB_OPERATIONS(LACKING_STUB)
