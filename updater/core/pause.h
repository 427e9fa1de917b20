// The one place the updater waits a fixed time. FLASHMEND_PAUSE_SCALE (a
// decimal factor, 0 for no wait at all) scales every pause; without it the
// program waits exactly the designed time.
#pragma once
#include <cstdint>

void Pause(uint32_t milliseconds);
// The same pause, cut short when stopEvent (a Windows event handle) is
// signalled; 1 when it was.
int32_t PauseUnlessSignalled(uint32_t milliseconds, void* stopEvent);
