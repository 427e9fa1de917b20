// The run's records in the outcome history, gathered as the run goes: a
// "started" record as the update begins (so a run that is killed or hangs
// still leaves a trace), and the whole record as it ends. One pair per run,
// one per cycle of a stress test. Nothing is written while the history is
// off (history.h), but the run's record is kept all the same. What the
// record gathers on the way comes through history_notes.h.
#pragma once

#include <cstdint>

#include "updater/core/history_notes.h"

// A run (or the next stress cycle) begins now.
void StartRunRecord();
// The update begins: the first device call of the run or cycle is next.
// Writes the "started" record once per run or cycle.
void NoteUpdateBegins();
// Appends the record. An error that DispatchError reported is the outcome
// whatever is passed; detail is the cancelled screen, or why the run did
// not start or ended without an outcome (RunOutcome::Aborted).
void EndRunRecord(RunOutcome outcome, const char* detail = "");
// Ends the run's record as Aborted with reason when one is still open, as
// when an exception ended the wizard; does nothing otherwise.
void EndOpenRunRecord(const char* reason);
