// The run's record in the outcome history, gathered as the run goes and
// appended as it ends: one record per run, one per cycle of a stress test.
#pragma once

#include <cstdint>

#include "updater/core/plain/history_record.h"

// A run (or the next stress cycle) begins now.
void StartRunRecord();
// An image write returned 0; bit 1 radio, 2 extended, 4 operating system.
void NoteImageWritten(int32_t bit);
// Appends the record. An error that DispatchError reported is the outcome
// whatever is passed; detail is the cancelled screen or why the run did
// not start.
void EndRunRecord(RunOutcome outcome, const char* detail = "");
