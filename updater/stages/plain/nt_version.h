// The Windows NT version class the welcome screen keeps. No Windows API here.
#pragma once
#include <cstddef>
#include <cstdint>

// 2 when the "CurrentVersion" text contains "4." or "3.", else 1 when it
// contains "5.", else 0. Reads at most size bytes (the value may come
// unterminated from the registry).
int32_t ClassifyNtVersion(const char* text, size_t size);
