// What every end-to-end test program shares besides the robot: the running
// test's name and the package's texts.
#pragma once

#include <windows.h>

#include <string>

#include "contracts/ui_library.h"

namespace e2e {

// The running test's name, for its work folder.
std::string TestName();

// The text table the package's UI.dll fills with text set `set` (UI_TEXTS;
// nullptr: its own English one), read through it as the program reads it.
// Throws std::runtime_error when the library or its GetString is missing.
TextTable PackageTexts(const char* set);

}  // namespace e2e
