// What the run's record in the outcome history gathers as the run goes,
// told by whichever part of the program sees it. The record itself is
// begun and written by the driver (flow/run_history.h).
#pragma once

#include <cstdint>

#include "updater/core/plain/history_record.h"

// The record being gathered: the main thread's alone.
RunRecord& CurrentRunRecord();

// An image write returned 0; bit 1 radio, 2 extended, 4 operating system.
void NoteImageWritten(int32_t bit);
// An image write failed with code.
void NoteImageFailed(int32_t bit, int32_t code);
// The recovery's attempt (the first is 1) to open the session answered code.
void NoteRecoveryAnswer(int32_t attempt, int32_t code);
// DispatchError reports code.
void NoteErrorReported(int32_t code);
// The identity mismatch screen shows code to the user.
void NoteIdentityCode(const char* code);

// Something went wrong that the record must tell: the text (in the
// system's code page, any length) is added to the run's failures, in order
// with the others. Safe from any thread and at any time, also before the
// run's record begins (it then goes into the first record).
void NoteRunProblem(const char* text);

// Moves the problems told so far (from any thread) into the record.
void TakePendingProblems();

// For a library loaded into the program (the session recorder): the same as
// NoteRunProblem, found with
//   GetProcAddress(GetModuleHandleA(nullptr), "FlashmendNoteRunProblem")
// and called as void (__cdecl*)(const char* text).
extern "C" __declspec(dllexport) void FlashmendNoteRunProblem(const char* text);
