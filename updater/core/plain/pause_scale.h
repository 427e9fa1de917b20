#pragma once
#include <cstdint>

// The time a designed pause lasts under a scale text (FLASHMEND_PAUSE_SCALE):
// a non-negative decimal factor such as "0", "0.5" or "2". No text, or one
// that is not such a number, keeps the designed time. A scaled time never
// exceeds kLongestPause, so no scale turns a pause into a wait forever.
inline constexpr uint32_t kLongestPause = 24u * 60u * 60u * 1000u;  // a day
uint32_t ScalePause(uint32_t milliseconds, const char* scaleText);
