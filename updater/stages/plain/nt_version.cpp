/*
 * Classifies a version text by substring, so a match anywhere counts: "5.4.0" gives 2, not 1.
 */
#include "updater/stages/plain/nt_version.h"

#include <cstring>
#include <string>

int32_t ClassifyNtVersion(const char* text, size_t size) {
    const std::string version(text, strnlen(text, size));
    if (version.find("4.") != std::string::npos || version.find("3.") != std::string::npos) return 2;
    if (version.find("5.") != std::string::npos) return 1;
    return 0;
}
