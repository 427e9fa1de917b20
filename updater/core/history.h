// The outcome history file: %LOCALAPPDATA%\Flashmend\history.jsonl, one
// record a line, never in the program's folder (which may be read-only).
#pragma once

#include <string>

// Appends the line (which ends in a newline) with one write, so that it
// is there whole or not at all. False when the file could not be written;
// the run goes on as if nothing had been asked.
bool AppendHistoryLine(const std::string& line);

// The local time as "2026-12-21T02:10:33.123".
std::string HistoryTimestamp();
