// Reading the argument text into the run's modes. No Windows API here.
#pragma once
#include <cstdint>

#include "updater/core/plain/lead_bytes.h"

struct CommandLineFlags {
    int32_t silentMode = 0;
    int32_t defaultErrorRequested = 0;
    // Points into the argument text, right after "DefaultError"; null when
    // the keyword is absent. Reads upper case once ReadCommandLine returns.
    const char* defaultErrorText = nullptr;
    int32_t stressTest = 0;
    int32_t stressCount = 0;
};

// Reads the modes from the argument text and upper-cases it in place
// (letters a to z only; in a double-byte code page the trail byte of a
// double-byte character is part of that character, not a letter, and
// stays as it is). A null text counts as empty.
CommandLineFlags ReadCommandLine(char* arguments, const LeadBytes& leadBytes);

// Upper-cases the letters a to z of a terminated text in place, passing
// over every character of more than one byte whole.
void UpperCaseLetters(char* text, const LeadBytes& leadBytes);

// "Ready stress test %d time." cut to the buffer.
void FormatStressMessage(int32_t count, char* out, unsigned outSize);
