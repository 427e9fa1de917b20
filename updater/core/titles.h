#pragma once
#include <cstdint>

#include "updater/core/plain/title_text.h"

extern char exePath[32];
int32_t FindOwnExecutable();
int32_t BuildTitles();

// The four parts of a file's product version; false without version information.
bool ReadProductVersionParts(const char* path, uint16_t (&parts)[4]);
// The platform named in .\KOB.conf, "0" when there is none.
void ReadPlatform(char (&platform)[kPlatformTextSize]);
