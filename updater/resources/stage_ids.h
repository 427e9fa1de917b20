// Control identifiers of the update stages' screens (stages.rc): progress,
// wait indicator, power check and confirmation, grouped by template. Shared
// by the resource script and the code, so it holds nothing but numbers.
#pragma once

// 102 progress
#define IDC_PROGRESS_CAPTION 1227
#define IDC_PROGRESS_BAR 1020
#define IDC_PROGRESS_PERCENTAGE 1023
#define IDC_PROGRESS_BODY 1043
#define IDC_PROGRESS_NOTE 1131

// 122 wait indicator
#define IDC_WAIT_LINE1 1072
#define IDC_WAIT_LINE2 1230

// 105 power check
#define IDC_POWER_HEADING 1040
#define IDC_POWER_BODY 1144
#define IDC_POWER_NOTE 1089
#define IDC_POWER_SYMBOL 1229

// 124 confirmation: two headings, each over three lines of the device's
// info texts, and a note
#define IDC_CONFIRM_HEADING1 1048
#define IDC_CONFIRM_LINE1 1049
#define IDC_CONFIRM_LINE2 1050
#define IDC_CONFIRM_LINE3 1051
#define IDC_CONFIRM_HEADING2 1052
#define IDC_CONFIRM_LINE4 1027
#define IDC_CONFIRM_LINE5 1054
#define IDC_CONFIRM_LINE6 1028
#define IDC_CONFIRM_NOTE 1029
