#include "updater/core/plain/pause_scale.h"

#include <cmath>
#include <cstdlib>

uint32_t ScalePause(uint32_t milliseconds, const char* scaleText) {
    if (scaleText == nullptr || *scaleText == '\0') return milliseconds;
    char* end = nullptr;
    const double scale = std::strtod(scaleText, &end);
    if (end == scaleText || *end != '\0' || !(scale >= 0.0) || !std::isfinite(scale)) {
        return milliseconds;
    }
    const double scaled = static_cast<double>(milliseconds) * scale;
    // The platform reads a wait of 0xFFFFFFFF as "forever"; a day is the
    // longest a scaled pause may last.
    if (scaled >= static_cast<double>(kLongestPause)) return kLongestPause;
    return static_cast<uint32_t>(scaled);
}
