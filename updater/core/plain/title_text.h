// The texts that make up the window titles' suffix. No Windows API here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "updater/core/plain/lead_bytes.h"

// "%d%d%d%d" of the four 16-bit parts, most significant first; at most 20
// characters.
inline constexpr size_t kVersionTextSize = 21;
void FormatVersionText(const uint16_t parts[4], char (&out)[kVersionTextSize]);

// The platform name: the (at most) six bytes after the first "[PLATFORM]="
// within the first 120 bytes of the configuration file, less a character
// that the sixth byte would cut in two. "0" when the file could not be read
// (bytes == nullptr) or holds no key.
inline constexpr size_t kPlatformTextSize = 7;
inline constexpr size_t kConfigurationReadLimit = 120;
void ReadPlatformText(const char* bytes, size_t count, char (&out)[kPlatformTextSize], const LeadBytes& leadBytes);

// The executable's own name must contain this, letter case and all.
bool NamesOwnExecutable(const char* fileName);

// ".\\" and the name, as the program's path relative to the working
// directory. False when it does not fit in exePath (31 characters), so the
// caller never works with a cut name.
inline constexpr size_t kExePathSize = 32;
bool FormatExePath(const char* fileName, char (&out)[kExePathSize]);

// Appends " -  R:<exe>  D:<kob>  U:<ui>  P:<platform>" to a title slot, as
// AppendText does: a slot that arrives unterminated keeps its first
// slotSize - 1 bytes, and what does not fit is cut off, on a character
// boundary.
void AppendTitleSuffix(char* slot, size_t slotSize, const char* exeVersion, const char* kobVersion,
                       const char* uiVersion, const char* platform, const LeadBytes& leadBytes);
