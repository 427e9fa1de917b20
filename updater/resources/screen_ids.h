// Control identifiers of the welcome and finish screens (screens.rc),
// grouped by template. Shared by the resource script and the code, so it
// holds nothing but numbers.
#pragma once

// 103 welcome
#define IDC_WELCOME_HEADING 1038
#define IDC_WELCOME_BODY 1073
#define IDC_WELCOME_NOTE 1074
#define IDC_WELCOME_README 1209

// 133 finish
#define IDC_FINISH_HEADING 1088
#define IDC_FINISH_BODY 1125
#define IDC_FINISH_NOTE 1126
#define IDC_FINISH_FOOTER 1133
