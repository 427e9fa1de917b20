// The run's outcome in the registry (updater/core/plain/outcome_key.h).
#pragma once

#include <windows.h>

#include "updater/core/plain/outcome_key.h"

// Sets "UseKOB" to value, making the key when it is missing; a registry that
// refuses leaves the outcome unwritten, as a cancelled run leaves it.
void WriteOutcome(DWORD value);
// Deletes the outcome key, so the run starts with no outcome.
void ClearOutcome();
