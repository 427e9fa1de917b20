// UI.dll, the text and picture library: the text table and picture set it
// fills, and its two operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "contract_abi.h"

#if defined(_WIN32)
#include <windows.h>
using PictureHandle = HBITMAP;
#else
using PictureHandle = uint32_t;  // the native build only checks the layout
#endif

// Every screen text, each slot at its fixed offset. Slots hold
// zero-terminated text, but a library may fill one to its last byte, so
// readers bound every read by the slot's size. The comment names the
// screen (template number) and control that shows the slot.
struct TextTable {
    // Every member is a char array, so the compiler adds no padding and each offset is the sum of
    // the widths before it: this slot is 100 bytes, so confirmHeading1 starts at 100. The library
    // fills the table by these offsets, so adding, resizing or moving a slot would make the
    // updater read later texts from the wrong place.
    char cancelButtonText[100];           // 103, 124: cancel button (2)
    char confirmHeading1[64];             // 124: 1048
    // Labels 4 to 6 come before 1 to 3 in the layout, so sorting them by number would break it.
    // The infoTexts numbers count from 1: six entries have indexes 0 to 5, so infoTexts 4 is
    // infoTexts[3], at offset 320 + 3 * 32 = 416 of SessionRecord.
    char confirmLabel4[64];               // 124: 1027, as label, blank, infoTexts 4
    char confirmLabel5[64];               // 124: 1054, as label, blank, infoTexts 5
    char confirmLabel6[64];               // 124: 1028, as label, blank, infoTexts 6
    // Holds nine characters and a terminator, or ten bytes with none. It ends at 366, which is no
    // multiple of four; char slots need no alignment, so confirmLabel1 follows directly.
    char confirmHeading2[10];             // 124: 1052
    char confirmLabel1[64];               // 124: 1049, as label, blank, infoTexts 1
    char confirmLabel2[64];               // 124: 1050, as label, blank, infoTexts 2
    char confirmLabel3[64];               // 124: 1051, as label, blank, infoTexts 3
    char confirmNote[512];                // 124: 1029
    // The three failure texts run operating system, extended, radio, 72 bytes apart: 1070, 1142,
    // 1214. A copy of all 72 bytes takes along whatever follows the terminator and may bring no
    // terminator at all, so the receiving buffer needs 73 bytes to be sure of one.
    char recoveryCeFailedText[72];        // 121: 1046 after a failed operating-system stage; all 72 bytes copied
    char recoveryExtendedFailedText[72];  // 121: 1046 after a failed extended stage; all 72 bytes copied
    char recoveryRadioFailedText[72];     // 121: 1046 after a failed radio stage; all 72 bytes copied
    char generalErrorHeading[64];         // 114: 1039 for a code without a screen of its own; all 64 bytes copied
    char welcomeHeading[100];             // 103: 1038
    char welcomeSubheading[256];          // 103: the static text without an identifier (-1)
    char welcomeBody[1024];               // 103: 1073
    char welcomeNote[256];                // 103: 1074
    char recoveryStepNote[150];           // 303a, 303b: 1233
    char proceedButtonText[50];           // 103, 105: proceed button (1); 303a, 303b: 1240
    char waitLine1[150];                  // 122: 1072
    char waitLine2[250];                  // 122: 1230
    char finishHeading[650];              // 133: 1088
    char finishBody[1024];                // 133: 1125
    char finishNote[1024];                // 133: 1126
    char finishFooter[256];               // 133: 1133
    char finishButtonText[50];            // 133: proceed button (1)
    // Still takes up its 256 bytes although its text is replaced at once: without it stageNote
    // would move from 6846 to 6590.
    char stageNoteFirst[256];             // 102: 1131, at once replaced by stageNote
    char stageNote[256];                  // 102: 1131
    // The code picks one of two headings, 512 this one and 513 the next; mismatchBody is then the
    // same for both.
    char modelMismatchHeading[100];       // 123: 1055 for code 512
    char cidMismatchHeading[100];         // 123: 1055 for code 513
    char mismatchBody[300];               // 123: 1145
    // Control 1233 shows this slot on 304c but recoveryStepNote on 303a and 303b, so a control
    // number names a slot only together with its screen.
    char commonNote[300];                 // 105: 1089; 123: 1063; 304c: 1233
    // Thirteen screens share these 20 bytes, which leave room for 19 characters and a terminator.
    // The control differs: 2 on nine screens, 1175 on two and 1240 on two.
    char closeButtonText[20];  // cancel button (2) of 105, 114, 123, 138, 139, 140, 141, 144, 289; 1175 of 165, 269;
                               // 1240 of 304b, 304c
    char powerHeading[256];    // 105: 1040, first form
    // Goes with powerHeading only. The second form has its own pair, powerHeadingAlt and
    // powerBodyAlt, each 7152 bytes further on than its counterpart, so a switch of form must
    // change both slots.
    char powerBody[256];       // 105: 1144, first form
    // Eight error screens show this one text, each in a control with another number; screen 289
    // has no entry here.
    char errorFooter[100];     // 138: 1092; 139: 1094; 140: 1096; 141: 1098; 144: 1107; 165: 1174; 269: 1208; 114: 1103
    // The numbered error slots follow no numeric order (769, 514, 256, 520, 515, 516, 518, 517,
    // then 1280 and 770), so a slot is found by its name and not worked out from the code.
    char error769Heading[100];    // 138: 1091
    char error769Body[1024];      // 138: 1135
    // Screen 139 serves codes 514, 515 and 516: the code chooses the heading among three slots,
    // while the body is error514to516Body each time. For 515 that is offset 11386 for the heading
    // and 9914 for the body.
    char error514Heading[256];    // 139: 1093 for code 514
    char error514to516Body[256];  // 139: 1137
    char error256Heading[128];    // 144: 1106
    char error256Body[512];       // 144: 1142
    char error520Heading[64];     // 269: 1206
    char error520Body[512];       // 269: 1207
    char error515Heading[256];    // 139: 1093 for code 515
    char error516Heading[256];    // 139: 1093 for code 516
    char error518Heading[256];    // 140: 1095
    char error518Body[256];       // 140: 1136
    char error517Heading[256];    // 141: 1097
    char error517Body[256];       // 141: 1141
    char generalErrorNote[450];   // 114: 1102
    char generalErrorBody[512];   // 114: 1147
    char error1280Heading[50];    // 165: 1172
    char error1280Body[256];      // 165: 1173
    char confirmButtonText[16];   // 124: proceed button (1)
    // A buffer for the finished title needs more than these 100 bytes, because the version suffix
    // and the error suffix come after the text, in that order.
    char titleText[100];  // title of 103, 105, 114, 121, 123, 124, 133, 138, 139, 140, 141, 144, 165, 269, 289; the
                          // version suffix, then the error suffix, are appended
    char error770Heading[64];          // 289: 1236
    char error770Body[256];            // 289: 1237
    char stageBody[256];               // 102: 1043
    // Here the order is operating system, radio, extended, while the recovery failure texts and
    // the stage pictures have extended before radio. One stage index used for all three groups
    // would swap radio and extended.
    char ceStageCaption[64];           // 102 for the operating-system image: 1227
    char radioStageCaption[64];        // 102 for the radio image: 1227
    char extendedStageCaption[64];     // 102 for the extended image: 1227
    char powerHeadingAlt[256];         // 105: 1040, second form
    char powerBodyAlt[256];            // 105: 1144, second form
    char recoveryIntroBody[256];       // 121: 1044
    char recoveryIntroNote[256];       // 121: 1233
    // Each step takes 256 bytes of heading and 512 of body, so step 2 starts 768 bytes after step
    // 1: 16098 + 768 = 16866.
    char recoveryStep1Heading[256];    // 303a: 1046
    char recoveryStep1Body[512];       // 303a: 1044
    char recoveryStep2Heading[256];    // 303b: 1046
    char recoveryStep2Body[512];       // 303b: 1044
    char recoverySuccessHeading[256];  // 304c: 1046
    char recoverySuccessBody[256];     // 304c: 1044
    // One heading for the two retry screens and the failed screen; what tells them apart is the
    // body, from recoveryRetry1Body, recoveryRetry2Body or recoveryFailedBody.
    char recoveryRetryHeading[256];    // 304a, 303c, 304b: 1046
    char recoveryRetry1Body[256];      // 304a: 1044
    char recoveryRetry2Body[256];      // 303c: 1044
    char recoveryFailedBody[256];      // 304b: 1044
    // Screen 304b has this note of its own for control 1233; 304a and 303c use recoveryRetryNote
    // there, which has only 64 bytes and sits at the end of the table.
    char recoveryFailedNote[256];      // 304b: 1233
    char recoveryStartButtonText[32];  // 121: 1239
    char readmeButtonText[32];         // 103, 121: readme button 1209
    char retryButtonText[32];          // 304a, 303c: 1240
    // A buffer for the joined heading needs up to 32 bytes for this slot, 2 for the " -", the
    // length of defaultErrorText and 1 for the terminator.
    char defaultErrorHeading[32];      // 114: 1039 in the default-error report; all 32 bytes copied, then " -" and
                                       // defaultErrorText appended
    char recoveryTitleText[100];       // title of all 303 and 304 screens; the version suffix, then the recovery error
                                       // suffix, are appended
    char recoveryRetryNote[64];        // 304a, 303c: 1233
};

// The total is the last offset plus the last width, 19654 + 64 = 19718. It cannot notice two
// equally wide slots changing places, which is why each slot is checked for itself below.
static_assert(sizeof(TextTable) == 19718);
// Each check pins a start and a width, so a failing build names the slot that moved. After one
// wrong width the checks of the later slots fail as well: the first failing line is the one to
// look at.
static_assert(offsetof(TextTable, cancelButtonText) == 0 && sizeof(TextTable::cancelButtonText) == 100);
static_assert(offsetof(TextTable, confirmHeading1) == 100 && sizeof(TextTable::confirmHeading1) == 64);
static_assert(offsetof(TextTable, confirmLabel4) == 164 && sizeof(TextTable::confirmLabel4) == 64);
static_assert(offsetof(TextTable, confirmLabel5) == 228 && sizeof(TextTable::confirmLabel5) == 64);
static_assert(offsetof(TextTable, confirmLabel6) == 292 && sizeof(TextTable::confirmLabel6) == 64);
static_assert(offsetof(TextTable, confirmHeading2) == 356 && sizeof(TextTable::confirmHeading2) == 10);
static_assert(offsetof(TextTable, confirmLabel1) == 366 && sizeof(TextTable::confirmLabel1) == 64);
static_assert(offsetof(TextTable, confirmLabel2) == 430 && sizeof(TextTable::confirmLabel2) == 64);
static_assert(offsetof(TextTable, confirmLabel3) == 494 && sizeof(TextTable::confirmLabel3) == 64);
static_assert(offsetof(TextTable, confirmNote) == 558 && sizeof(TextTable::confirmNote) == 512);
static_assert(offsetof(TextTable, recoveryCeFailedText) == 1070 && sizeof(TextTable::recoveryCeFailedText) == 72);
static_assert(offsetof(TextTable, recoveryExtendedFailedText) == 1142 &&
              sizeof(TextTable::recoveryExtendedFailedText) == 72);
static_assert(offsetof(TextTable, recoveryRadioFailedText) == 1214 && sizeof(TextTable::recoveryRadioFailedText) == 72);
static_assert(offsetof(TextTable, generalErrorHeading) == 1286 && sizeof(TextTable::generalErrorHeading) == 64);
static_assert(offsetof(TextTable, welcomeHeading) == 1350 && sizeof(TextTable::welcomeHeading) == 100);
static_assert(offsetof(TextTable, welcomeSubheading) == 1450 && sizeof(TextTable::welcomeSubheading) == 256);
static_assert(offsetof(TextTable, welcomeBody) == 1706 && sizeof(TextTable::welcomeBody) == 1024);
static_assert(offsetof(TextTable, welcomeNote) == 2730 && sizeof(TextTable::welcomeNote) == 256);
static_assert(offsetof(TextTable, recoveryStepNote) == 2986 && sizeof(TextTable::recoveryStepNote) == 150);
static_assert(offsetof(TextTable, proceedButtonText) == 3136 && sizeof(TextTable::proceedButtonText) == 50);
static_assert(offsetof(TextTable, waitLine1) == 3186 && sizeof(TextTable::waitLine1) == 150);
static_assert(offsetof(TextTable, waitLine2) == 3336 && sizeof(TextTable::waitLine2) == 250);
static_assert(offsetof(TextTable, finishHeading) == 3586 && sizeof(TextTable::finishHeading) == 650);
static_assert(offsetof(TextTable, finishBody) == 4236 && sizeof(TextTable::finishBody) == 1024);
static_assert(offsetof(TextTable, finishNote) == 5260 && sizeof(TextTable::finishNote) == 1024);
static_assert(offsetof(TextTable, finishFooter) == 6284 && sizeof(TextTable::finishFooter) == 256);
static_assert(offsetof(TextTable, finishButtonText) == 6540 && sizeof(TextTable::finishButtonText) == 50);
static_assert(offsetof(TextTable, stageNoteFirst) == 6590 && sizeof(TextTable::stageNoteFirst) == 256);
static_assert(offsetof(TextTable, stageNote) == 6846 && sizeof(TextTable::stageNote) == 256);
static_assert(offsetof(TextTable, modelMismatchHeading) == 7102 && sizeof(TextTable::modelMismatchHeading) == 100);
static_assert(offsetof(TextTable, cidMismatchHeading) == 7202 && sizeof(TextTable::cidMismatchHeading) == 100);
static_assert(offsetof(TextTable, mismatchBody) == 7302 && sizeof(TextTable::mismatchBody) == 300);
static_assert(offsetof(TextTable, commonNote) == 7602 && sizeof(TextTable::commonNote) == 300);
static_assert(offsetof(TextTable, closeButtonText) == 7902 && sizeof(TextTable::closeButtonText) == 20);
static_assert(offsetof(TextTable, powerHeading) == 7922 && sizeof(TextTable::powerHeading) == 256);
static_assert(offsetof(TextTable, powerBody) == 8178 && sizeof(TextTable::powerBody) == 256);
static_assert(offsetof(TextTable, errorFooter) == 8434 && sizeof(TextTable::errorFooter) == 100);
static_assert(offsetof(TextTable, error769Heading) == 8534 && sizeof(TextTable::error769Heading) == 100);
static_assert(offsetof(TextTable, error769Body) == 8634 && sizeof(TextTable::error769Body) == 1024);
static_assert(offsetof(TextTable, error514Heading) == 9658 && sizeof(TextTable::error514Heading) == 256);
static_assert(offsetof(TextTable, error514to516Body) == 9914 && sizeof(TextTable::error514to516Body) == 256);
static_assert(offsetof(TextTable, error256Heading) == 10170 && sizeof(TextTable::error256Heading) == 128);
static_assert(offsetof(TextTable, error256Body) == 10298 && sizeof(TextTable::error256Body) == 512);
static_assert(offsetof(TextTable, error520Heading) == 10810 && sizeof(TextTable::error520Heading) == 64);
static_assert(offsetof(TextTable, error520Body) == 10874 && sizeof(TextTable::error520Body) == 512);
static_assert(offsetof(TextTable, error515Heading) == 11386 && sizeof(TextTable::error515Heading) == 256);
static_assert(offsetof(TextTable, error516Heading) == 11642 && sizeof(TextTable::error516Heading) == 256);
static_assert(offsetof(TextTable, error518Heading) == 11898 && sizeof(TextTable::error518Heading) == 256);
static_assert(offsetof(TextTable, error518Body) == 12154 && sizeof(TextTable::error518Body) == 256);
static_assert(offsetof(TextTable, error517Heading) == 12410 && sizeof(TextTable::error517Heading) == 256);
static_assert(offsetof(TextTable, error517Body) == 12666 && sizeof(TextTable::error517Body) == 256);
static_assert(offsetof(TextTable, generalErrorNote) == 12922 && sizeof(TextTable::generalErrorNote) == 450);
static_assert(offsetof(TextTable, generalErrorBody) == 13372 && sizeof(TextTable::generalErrorBody) == 512);
static_assert(offsetof(TextTable, error1280Heading) == 13884 && sizeof(TextTable::error1280Heading) == 50);
static_assert(offsetof(TextTable, error1280Body) == 13934 && sizeof(TextTable::error1280Body) == 256);
static_assert(offsetof(TextTable, confirmButtonText) == 14190 && sizeof(TextTable::confirmButtonText) == 16);
static_assert(offsetof(TextTable, titleText) == 14206 && sizeof(TextTable::titleText) == 100);
static_assert(offsetof(TextTable, error770Heading) == 14306 && sizeof(TextTable::error770Heading) == 64);
static_assert(offsetof(TextTable, error770Body) == 14370 && sizeof(TextTable::error770Body) == 256);
static_assert(offsetof(TextTable, stageBody) == 14626 && sizeof(TextTable::stageBody) == 256);
static_assert(offsetof(TextTable, ceStageCaption) == 14882 && sizeof(TextTable::ceStageCaption) == 64);
static_assert(offsetof(TextTable, radioStageCaption) == 14946 && sizeof(TextTable::radioStageCaption) == 64);
static_assert(offsetof(TextTable, extendedStageCaption) == 15010 && sizeof(TextTable::extendedStageCaption) == 64);
static_assert(offsetof(TextTable, powerHeadingAlt) == 15074 && sizeof(TextTable::powerHeadingAlt) == 256);
static_assert(offsetof(TextTable, powerBodyAlt) == 15330 && sizeof(TextTable::powerBodyAlt) == 256);
static_assert(offsetof(TextTable, recoveryIntroBody) == 15586 && sizeof(TextTable::recoveryIntroBody) == 256);
static_assert(offsetof(TextTable, recoveryIntroNote) == 15842 && sizeof(TextTable::recoveryIntroNote) == 256);
static_assert(offsetof(TextTable, recoveryStep1Heading) == 16098 && sizeof(TextTable::recoveryStep1Heading) == 256);
static_assert(offsetof(TextTable, recoveryStep1Body) == 16354 && sizeof(TextTable::recoveryStep1Body) == 512);
static_assert(offsetof(TextTable, recoveryStep2Heading) == 16866 && sizeof(TextTable::recoveryStep2Heading) == 256);
static_assert(offsetof(TextTable, recoveryStep2Body) == 17122 && sizeof(TextTable::recoveryStep2Body) == 512);
static_assert(offsetof(TextTable, recoverySuccessHeading) == 17634 && sizeof(TextTable::recoverySuccessHeading) == 256);
static_assert(offsetof(TextTable, recoverySuccessBody) == 17890 && sizeof(TextTable::recoverySuccessBody) == 256);
static_assert(offsetof(TextTable, recoveryRetryHeading) == 18146 && sizeof(TextTable::recoveryRetryHeading) == 256);
static_assert(offsetof(TextTable, recoveryRetry1Body) == 18402 && sizeof(TextTable::recoveryRetry1Body) == 256);
static_assert(offsetof(TextTable, recoveryRetry2Body) == 18658 && sizeof(TextTable::recoveryRetry2Body) == 256);
static_assert(offsetof(TextTable, recoveryFailedBody) == 18914 && sizeof(TextTable::recoveryFailedBody) == 256);
static_assert(offsetof(TextTable, recoveryFailedNote) == 19170 && sizeof(TextTable::recoveryFailedNote) == 256);
static_assert(offsetof(TextTable, recoveryStartButtonText) == 19426 &&
              sizeof(TextTable::recoveryStartButtonText) == 32);
static_assert(offsetof(TextTable, readmeButtonText) == 19458 && sizeof(TextTable::readmeButtonText) == 32);
static_assert(offsetof(TextTable, retryButtonText) == 19490 && sizeof(TextTable::retryButtonText) == 32);
static_assert(offsetof(TextTable, defaultErrorHeading) == 19522 && sizeof(TextTable::defaultErrorHeading) == 32);
static_assert(offsetof(TextTable, recoveryTitleText) == 19554 && sizeof(TextTable::recoveryTitleText) == 100);
static_assert(offsetof(TextTable, recoveryRetryNote) == 19654 && sizeof(TextTable::recoveryRetryNote) == 64);
// Nine bitmap handles. A screen paints from a surface holding one entry and
// may take the copy's size from another (see the screens).
struct PictureSet {
    // The number beside an entry is its index, and its offset is that index times the handle size:
    // pictureCeStage, 3, is at byte 12 with 4-byte handles and 24 with 8-byte ones. The first
    // retry picture leads the set, apart from the second at 7.
    PictureHandle pictureRecoveryRetry1;  // 0
    PictureHandle pictureMain;            // 1
    PictureHandle pictureSecondary;       // 2
    PictureHandle pictureCeStage;         // 3
    PictureHandle pictureExtendedStage;   // 4
    PictureHandle pictureRadioStage;      // 5
    PictureHandle pictureRecoveryStep2;   // 6
    PictureHandle pictureRecoveryRetry2;  // 7
    PictureHandle pictureRecoveryFailed;  // 8
};

#if defined(_WIN32) && !defined(_WIN64)
// Nine handles of 4 bytes; a 64-bit Windows build has 8-byte handles and 72 bytes, so this check
// is limited to 32-bit.
static_assert(sizeof(PictureSet) == 36);
#endif
static_assert(sizeof(PictureSet) == 9 * sizeof(PictureHandle));
// Pins the last entry to index 8. All entries have one type, so the order of the first eight rests
// on the numbers beside them.
static_assert(offsetof(PictureSet, pictureRecoveryFailed) == 8 * sizeof(PictureHandle));

// Both fill their record anew; results are ignored by the updater.
CONTRACT_EXPORT int32_t CONTRACT_CALL GetString(TextTable* table);
// No size is passed, so caller and library must agree on the layout beforehand: the caller hands
// over the address of a complete PictureSet, 36 bytes in a 32-bit Windows build.
CONTRACT_EXPORT int32_t CONTRACT_CALL GetPic(PictureSet* pictures);
