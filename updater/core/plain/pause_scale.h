#pragma once
#include <cstdint>

// The time a designed pause lasts under a scale text (FLASHMEND_PAUSE_SCALE):
// a non-negative decimal factor such as "0", "0.5" or "2". No text, or one
// that is not such a number, keeps the designed time.
uint32_t ScalePause(uint32_t milliseconds, const char* scaleText);
