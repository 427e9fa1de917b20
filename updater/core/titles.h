#pragma once
#include <cstdint>

extern char exePath[32];
int32_t FindOwnExecutable();
int32_t BuildTitles();
