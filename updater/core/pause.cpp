#include "updater/core/pause.h"

#include <windows.h>

#include <cstdlib>

#include "updater/core/plain/pause_scale.h"

namespace {
uint32_t ScaledTime(uint32_t milliseconds) {
    // Read each time: the scale is part of the environment the program was
    // started with, and reading it costs nothing next to the pause itself.
    return ScalePause(milliseconds, std::getenv("FLASHMEND_PAUSE_SCALE"));
}
}  // namespace

void Pause(uint32_t milliseconds) {
    const uint32_t scaled = ScaledTime(milliseconds);
    if (scaled > 0) Sleep(scaled);
}

int32_t PauseUnlessSignalled(uint32_t milliseconds, void* stopEvent) {
    const DWORD waited = WaitForSingleObject(static_cast<HANDLE>(stopEvent), ScaledTime(milliseconds));
    return waited == WAIT_OBJECT_0 ? 1 : 0;
}
