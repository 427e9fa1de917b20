// Bitmap resource numbers of the UI.dll stand-in, one per picture set entry.
#pragma once

#define IDB_RECOVERY_RETRY1 201
#define IDB_MAIN 202
#define IDB_SECONDARY 203
#define IDB_CE_STAGE 204
#define IDB_EXTENDED_STAGE 205
#define IDB_RADIO_STAGE 206
#define IDB_RECOVERY_STEP2 207
#define IDB_RECOVERY_RETRY2 208
#define IDB_RECOVERY_FAILED 209
