#include "updater/core/plain/title_text.h"

#include <cstdio>
#include <cstring>

#include "updater/core/plain/bounded_text.h"

namespace {
constexpr char kPlatformKey[] = "[PLATFORM]=";
constexpr char kOwnExecutableName[] = "Flashmend.exe";
constexpr char kExePathPrefix[] = ".\\\\";
}  // namespace

void FormatVersionText(const uint16_t parts[4], char (&out)[kVersionTextSize]) {
    std::snprintf(out, sizeof out, "%d%d%d%d", parts[0], parts[1], parts[2], parts[3]);
}

void ReadPlatformText(const char* bytes, size_t count, char (&out)[kPlatformTextSize]) {
    std::memset(out, 0, sizeof out);
    out[0] = '0';
    if (bytes == nullptr) return;

    // Zero-filled beyond what was read, so the key search always stops.
    char buffer[128] = {};
    std::memcpy(buffer, bytes, count < kConfigurationReadLimit ? count : kConfigurationReadLimit);
    const char* key = std::strstr(buffer, kPlatformKey);
    if (key == nullptr) return;

    const char* name = key + (sizeof(kPlatformKey) - 1);
    std::memset(out, 0, sizeof out);
    for (size_t i = 0; i < kPlatformTextSize - 1 && name[i] != '\0'; ++i) out[i] = name[i];
}

bool NamesOwnExecutable(const char* fileName) {
    return fileName != nullptr && std::strstr(fileName, kOwnExecutableName) != nullptr;
}

bool FormatExePath(const char* fileName, char (&out)[kExePathSize]) {
    const size_t prefixLength = sizeof(kExePathPrefix) - 1;
    const size_t nameLength = std::strlen(fileName);
    if (prefixLength + nameLength >= kExePathSize) return false;
    std::memcpy(out, kExePathPrefix, prefixLength);
    std::memcpy(out + prefixLength, fileName, nameLength + 1);
    return true;
}

void AppendTitleSuffix(char* slot, size_t slotSize, const char* exeVersion,
                       const char* kobVersion, const char* uiVersion, const char* platform) {
    const char* pieces[] = {" -", "  ", "R:", exeVersion, "  ", "D:", kobVersion,
                            "  ", "U:", uiVersion,  "  ", "P:", platform};
    for (const char* piece : pieces) AppendText(slot, slotSize, piece);
}
