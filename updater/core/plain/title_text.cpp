#include "updater/core/plain/title_text.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "updater/core/plain/bounded_text.h"

namespace {
constexpr char kPlatformKey[] = "[PLATFORM]=";
constexpr char kOwnExecutableName[] = "Flashmend.exe";
constexpr char kExePathPrefix[] = ".\\\\";
}  // namespace

void FormatVersionText(const uint16_t parts[4], char (&out)[kVersionTextSize]) {
    std::snprintf(out, sizeof out, "%d%d%d%d", parts[0], parts[1], parts[2], parts[3]);
}

void ReadPlatformText(const char* bytes, size_t count, char (&out)[kPlatformTextSize], const LeadBytes& leadBytes) {
    std::memset(out, 0, sizeof out);
    out[0] = '0';
    if (bytes == nullptr) return;

    // Zero-filled beyond what was read, so the key search always stops.
    char buffer[128] = {};
    std::memcpy(buffer, bytes, count < kConfigurationReadLimit ? count : kConfigurationReadLimit);
    const char* key = std::strstr(buffer, kPlatformKey);
    if (key == nullptr) return;

    // The buffer holds zeros past what was read, so the name ends within
    // it, and the byte after a lead byte in sixth place can be looked at.
    const char* name = key + (sizeof(kPlatformKey) - 1);
    const std::string_view rest(name, std::strlen(name));
    const size_t length = leadBytes.WholeLength(rest, kPlatformTextSize - 1);
    std::memset(out, 0, sizeof out);
    std::memcpy(out, name, length);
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

void AppendTitleSuffix(char* slot, size_t slotSize, const char* exeVersion, const char* kobVersion,
                       const char* uiVersion, const char* platform, const LeadBytes& leadBytes) {
    // One text, cut once: pieces appended one by one could skip a piece
    // that did not fit whole and still append a shorter one after it.
    const char* pieces[] = {" -", "  ", "R:",      exeVersion, "  ", "D:",    kobVersion,
                            "  ", "U:", uiVersion, "  ",       "P:", platform};
    std::string suffix;
    for (const char* piece : pieces) suffix += piece;
    AppendText(slot, slotSize, suffix, leadBytes);
}
