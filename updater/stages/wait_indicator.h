/*
 * Declares the calls that open and close a wait indicator.
 */
#pragma once
#include <windows.h>

inline constexpr UINT closeWaitMessage = 1074;  // WM_USER + 50

void ShowWaitIndicator();
void CloseWaitIndicator();
