// Control identifiers of the error, identity mismatch and recovery screens,
// grouped by template. Shared by the resource script and the code, so it
// holds nothing but numbers.
#pragma once

// The cancel button (IDCANCEL); the Escape key sends the same command.
#define IDC_CANCEL_BUTTON 2
// The close button of 165 and 269; Escape does not reach it.
#define IDC_ERROR_CLOSE_1175 1175

// 114 general error
#define IDC_GENERAL_HEADING 1039
#define IDC_GENERAL_BODY 1147
#define IDC_GENERAL_NOTE 1102
// The text table names a footer of 114 here; the template has no such control.
#define IDC_GENERAL_FOOTER 1103

// 138 code 769
#define IDC_ERROR769_HEADING 1091
#define IDC_ERROR769_BODY 1135
#define IDC_ERROR769_NOTE 1092

// 139 codes 514 to 516
#define IDC_ERROR514_HEADING 1093
#define IDC_ERROR514_BODY 1137
#define IDC_ERROR514_NOTE 1094

// 140 code 518
#define IDC_ERROR518_HEADING 1095
#define IDC_ERROR518_BODY 1136
#define IDC_ERROR518_NOTE 1096

// 141 code 517
#define IDC_ERROR517_HEADING 1097
#define IDC_ERROR517_BODY 1141
#define IDC_ERROR517_NOTE 1098

// 144 code 256
#define IDC_ERROR256_HEADING 1106
#define IDC_ERROR256_BODY 1142
#define IDC_ERROR256_NOTE 1107

// 165 code 1280
#define IDC_ERROR1280_HEADING 1172
#define IDC_ERROR1280_BODY 1173
#define IDC_ERROR1280_NOTE 1174

// 269 code 520
#define IDC_ERROR520_HEADING 1206
#define IDC_ERROR520_BODY 1207
#define IDC_ERROR520_NOTE 1208

// 289 code 770
#define IDC_ERROR770_HEADING 1236
#define IDC_ERROR770_BODY 1237

// 123 identity mismatch
#define IDC_MISMATCH_HEADING 1055
#define IDC_MISMATCH_CODE 1238
#define IDC_MISMATCH_BODY 1145
#define IDC_MISMATCH_NOTE 1063

// 121 recovery start, 303 and 304 recovery steps and results
#define IDC_RECOVERY_HEADING 1046
#define IDC_RECOVERY_BODY 1044
#define IDC_RECOVERY_NOTE 1233
#define IDC_RECOVERY_README 1209
#define IDC_RECOVERY_START 1239
#define IDC_RECOVERY_PROCEED 1240
