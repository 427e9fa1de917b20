// Where a run leaves its outcome for the caller: HKCU "Software\Tarnwick",
// REG_DWORD "UseKOB", 1 when it finished, 0 when it ended on an error code;
// the key is deleted as the run starts, so a cancelled run leaves no value.
// The program writes it; the robot and the run command read it.
#pragma once

inline constexpr char kOutcomeKey[] = "Software\\Tarnwick";
inline constexpr char kOutcomeValue[] = "UseKOB";
inline constexpr unsigned long kOutcomeFinished = 1;
inline constexpr unsigned long kOutcomeError = 0;
