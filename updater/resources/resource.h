// Resource identifiers. Screens are known by their template numbers and
// their controls by the numbers below; 1 and 2 are the proceed and cancel
// buttons (IDOK, IDCANCEL).
#pragma once

#define IDI_PROGRAM 150

// Templates
#define IDD_PROGRESS 102
#define IDD_WELCOME 103
#define IDD_POWER_CHECK 105
#define IDD_GENERAL_ERROR 114
#define IDD_RECOVERY_START 121
#define IDD_WAIT_INDICATOR 122
#define IDD_IDENTITY_MISMATCH 123
#define IDD_CONFIRMATION 124
#define IDD_FINISH 133
#define IDD_ERROR_769 138
#define IDD_ERROR_514_TO_516 139
#define IDD_ERROR_518 140
#define IDD_ERROR_517 141
#define IDD_ERROR_256 144
#define IDD_ERROR_1280 165
#define IDD_ERROR_520 269
#define IDD_ERROR_770 289
#define IDD_RECOVERY_STEP 303
#define IDD_RECOVERY_RESULT 304

// A static text without an identifier of its own.
#define IDC_UNNAMED 65535
