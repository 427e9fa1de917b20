#pragma once
#include <windows.h>

enum class StageKind { Radio, Extended, OperatingSystem };

// Handle of the progress screen shown last; never cleared.
extern HWND progressScreenWindow;
extern HWND progressBar;

// Shows template 102 while the kind's worker writes the image.
void ShowProgressScreen(StageKind kind);
// Releases the drawing surfaces the progress screens made.
void ReleaseProgressSurfaces();
void ShowPowerCheckScreen();
void ShowConfirmationScreen();
