// rapi.dll, the desktop synchronisation service's remote API: the two calls
// the updater makes once, as it exits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "contract_abi.h"

struct RapiInit {
    uint32_t cbSize;     // 12
    void* heRapiInit;    // event handle the service signals; nobody waits on it
    int32_t hrRapiInit;  // result the service leaves
};
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(RapiInit) == 12);
#endif

// The remote API is a Windows API: these two use the system convention.
#if defined(_WIN32)
#define RAPI_CALL __stdcall
#else
#define RAPI_CALL
#endif
CONTRACT_EXPORT int32_t RAPI_CALL CeRapiInitEx(RapiInit* init);
CONTRACT_EXPORT int32_t RAPI_CALL CeRapiUninit();
