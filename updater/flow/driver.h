#pragma once
#include <cstdint>

// The main window's creation handler: the whole wizard.
void RunDriver();
// One pass from opening the session to normal mode; 1 when it completed.
int32_t RunUpdateSequence();
