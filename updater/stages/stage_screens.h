#pragma once
#include <windows.h>

#include <cstdint>

enum class StageKind { Radio, Extended, OperatingSystem };

// Handle of the progress screen shown last; never cleared.
extern HWND progressScreenWindow;
extern HWND progressBar;

// Shows template 102 while the kind's worker writes the image.
void ShowProgressScreen(StageKind kind);
// Releases the drawing surfaces the progress screens made.
void ReleaseProgressSurfaces();
// Applies one progress value (0 to 100) to the progress screen shown last.
void ApplyProgress(uint32_t value);
void ShowPowerCheckScreen();
void ShowConfirmationScreen();
