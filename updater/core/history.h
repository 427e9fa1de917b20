// The outcome history file: %LOCALAPPDATA%\Flashmend\history.jsonl, one
// record a line, never in the program's folder (which may be read-only).
// Off unless an administrator turns it on (HistoryEnabled).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

// Where the managed setting lives, under HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER: a REG_DWORD, non-zero for on. The machine's value,
// when there is one, wins over the user's.
inline constexpr wchar_t kHistoryPolicyKey[] = L"Software\\Policies\\Tarnwick\\Flashmend";
inline constexpr wchar_t kHistoryPolicyValue[] = L"OutcomeHistory";

// Read once, at the first call.
bool HistoryEnabled();

// Where a record stands in its run. The records of one run stay in one
// file: the run's first record rolls the history over unless the rest of
// the run has room after it too, and a later record of the run is not
// the reason for a rollover unless it alone would take the file past its
// bound.
enum class HistoryPlace { BeginsRun, WithinRun };

// Appends the line (which ends in a newline) with one write, so that it
// is there whole or not at all, and keeps the file within its bound. False
// when the history is off or the file could not be written; the run goes
// on as if nothing had been asked.
bool AppendHistoryLine(const std::string& line, HistoryPlace place);

// A text in the system's ANSI code page as UTF-8, through the platform's
// conversion.
std::string AnsiToUtf8(std::string_view text);

// The moment a record names: UTC as "2026-12-21T01:10:33.123Z", local time's
// offset from it as "+01:00", and a count for durations.
struct HistoryMoment {
    std::string utc;
    std::string utcOffset;
    std::string compact;  // "20261221T011033123Z", for run ids
    uint32_t ticks = 0;   // GetTickCount
};
HistoryMoment HistoryNow();

// The computer's name in UTF-8.
std::string MachineName();
