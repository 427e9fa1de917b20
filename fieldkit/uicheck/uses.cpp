// The tables of uses.h, taken from the text and picture library's contract
// (contracts/README.md) and the screens' templates.
#include "uses.h"

#include "contracts/text_table_slots.h"
#include "updater/screenkit/painting.h"

namespace uicheck {

namespace {

constexpr FontKind S = FontKind::Screen;
constexpr FontKind H = FontKind::Heading;
constexpr FontKind V = FontKind::Heavy;
constexpr FontKind B = FontKind::Button;
constexpr Compose L = Compose::LabelAndValue;
constexpr Compose A = Compose::HeadingAndArgument;

constexpr Use k_cancelButtonText[] = {{103, 2, "103", B}, {124, 2, "124", B}};
constexpr Use k_confirmHeading1[] = {{124, 1048, "124", S}};
constexpr Use k_confirmLabel4[] = {{124, 1027, "124", S, L}};
constexpr Use k_confirmLabel5[] = {{124, 1054, "124", S, L}};
constexpr Use k_confirmLabel6[] = {{124, 1028, "124", S, L}};
constexpr Use k_confirmHeading2[] = {{124, 1052, "124", S}};
constexpr Use k_confirmLabel1[] = {{124, 1049, "124", S, L}};
constexpr Use k_confirmLabel2[] = {{124, 1050, "124", S, L}};
constexpr Use k_confirmLabel3[] = {{124, 1051, "124", S, L}};
constexpr Use k_confirmNote[] = {{124, 1029, "124", S}};
constexpr Use k_recoveryCeFailedText[] = {{121, 1046, "121 after the operating-system image", H}};
constexpr Use k_recoveryExtendedFailedText[] = {{121, 1046, "121 after the extended image", H}};
constexpr Use k_recoveryRadioFailedText[] = {{121, 1046, "121 after the radio image", H}};
constexpr Use k_generalErrorHeading[] = {{114, 1039, "114", H}};
constexpr Use k_welcomeHeading[] = {{103, 1038, "103", H}};
constexpr Use k_welcomeSubheading[] = {{103, 65535, "103", S}};
constexpr Use k_welcomeBody[] = {{103, 1073, "103", S}};
constexpr Use k_welcomeNote[] = {{103, 1074, "103", S}};
constexpr Use k_recoveryStepNote[] = {{303, 1233, "303a, 303b", S}};
constexpr Use k_proceedButtonText[] = {{103, 1, "103", B}, {105, 1, "105", B}, {303, 1240, "303a, 303b", B}};
constexpr Use k_waitLine1[] = {{122, 1072, "122", S}};
constexpr Use k_waitLine2[] = {{122, 1230, "122", S}};
constexpr Use k_finishHeading[] = {{133, 1088, "133", H}};
constexpr Use k_finishBody[] = {{133, 1125, "133", S}};
constexpr Use k_finishNote[] = {{133, 1126, "133", S}};
constexpr Use k_finishFooter[] = {{133, 1133, "133", S}};
constexpr Use k_finishButtonText[] = {{133, 1, "133", B}};
constexpr Use k_stageNoteFirst[] = {{102, 1131, "102", V}};
constexpr Use k_stageNote[] = {{102, 1131, "102", V}};
constexpr Use k_modelMismatchHeading[] = {{123, 1055, "123 for code 512", H}};
constexpr Use k_cidMismatchHeading[] = {{123, 1055, "123 for code 513", H}};
constexpr Use k_mismatchBody[] = {{123, 1145, "123", S}};
constexpr Use k_commonNote[] = {{105, 1089, "105", S}, {123, 1063, "123", S}, {304, 1233, "304c", S}};
constexpr Use k_closeButtonText[] = {{105, 2, "105", B}, {114, 2, "114", B}, {123, 2, "123", B}, {138, 2, "138", B}, {139, 2, "139", B}, {140, 2, "140", B}, {141, 2, "141", B}, {144, 2, "144", B}, {289, 2, "289", B}, {165, 1175, "165", B}, {269, 1175, "269", B}, {304, 1240, "304b, 304c", B}};
constexpr Use k_powerHeading[] = {{105, 1040, "105", H}};
constexpr Use k_powerBody[] = {{105, 1144, "105", S}};
constexpr Use k_errorFooter[] = {{138, 1092, "138", S}, {139, 1094, "139", S}, {140, 1096, "140", S}, {141, 1098, "141", S}, {144, 1107, "144", S}, {165, 1174, "165", S}, {269, 1208, "269", S}, {114, 1103, "114", S}};
constexpr Use k_error769Heading[] = {{138, 1091, "138", H}};
constexpr Use k_error769Body[] = {{138, 1135, "138", S}};
constexpr Use k_error514Heading[] = {{139, 1093, "139 for code 514", H}};
constexpr Use k_error514to516Body[] = {{139, 1137, "139", S}};
constexpr Use k_error256Heading[] = {{144, 1106, "144", H}};
constexpr Use k_error256Body[] = {{144, 1142, "144", S}};
constexpr Use k_error520Heading[] = {{269, 1206, "269", H}};
constexpr Use k_error520Body[] = {{269, 1207, "269", S}};
constexpr Use k_error515Heading[] = {{139, 1093, "139 for code 515", H}};
constexpr Use k_error516Heading[] = {{139, 1093, "139 for code 516", H}};
constexpr Use k_error518Heading[] = {{140, 1095, "140", H}};
constexpr Use k_error518Body[] = {{140, 1136, "140", S}};
constexpr Use k_error517Heading[] = {{141, 1097, "141", H}};
constexpr Use k_error517Body[] = {{141, 1141, "141", S}};
constexpr Use k_generalErrorNote[] = {{114, 1102, "114", S}};
constexpr Use k_generalErrorBody[] = {{114, 1147, "114", S}};
constexpr Use k_error1280Heading[] = {{165, 1172, "165", H}};
constexpr Use k_error1280Body[] = {{165, 1173, "165", S}};
constexpr Use k_confirmButtonText[] = {{124, 1, "124", B}};
constexpr Use k_error770Heading[] = {{289, 1236, "289", H}};
constexpr Use k_error770Body[] = {{289, 1237, "289", S}};
constexpr Use k_stageBody[] = {{102, 1043, "102", S}};
constexpr Use k_ceStageCaption[] = {{102, 1227, "102 for the operating-system image", S}};
constexpr Use k_radioStageCaption[] = {{102, 1227, "102 for the radio image", S}};
constexpr Use k_extendedStageCaption[] = {{102, 1227, "102 for the extended image", S}};
constexpr Use k_powerHeadingAlt[] = {{105, 1040, "105, second form", H}};
constexpr Use k_powerBodyAlt[] = {{105, 1144, "105, second form", S}};
constexpr Use k_recoveryIntroBody[] = {{121, 1044, "121", S}};
constexpr Use k_recoveryIntroNote[] = {{121, 1233, "121", S}};
constexpr Use k_recoveryStep1Heading[] = {{303, 1046, "303a", H}};
constexpr Use k_recoveryStep1Body[] = {{303, 1044, "303a", S}};
constexpr Use k_recoveryStep2Heading[] = {{303, 1046, "303b", H}};
constexpr Use k_recoveryStep2Body[] = {{303, 1044, "303b", S}};
constexpr Use k_recoverySuccessHeading[] = {{304, 1046, "304c", H}};
constexpr Use k_recoverySuccessBody[] = {{304, 1044, "304c", S}};
constexpr Use k_recoveryRetryHeading[] = {{304, 1046, "304a, 304b", H}, {303, 1046, "303c", H}};
constexpr Use k_recoveryRetry1Body[] = {{304, 1044, "304a", S}};
constexpr Use k_recoveryRetry2Body[] = {{303, 1044, "303c", S}};
constexpr Use k_recoveryFailedBody[] = {{304, 1044, "304b", S}};
constexpr Use k_recoveryFailedNote[] = {{304, 1233, "304b", S}};
constexpr Use k_recoveryStartButtonText[] = {{121, 1239, "121", B}};
constexpr Use k_readmeButtonText[] = {{103, 1209, "103", B}, {121, 1209, "121", B}};
constexpr Use k_retryButtonText[] = {{304, 1240, "304a", B}, {303, 1240, "303c", B}};
constexpr Use k_defaultErrorHeading[] = {{114, 1039, "114 in the default-error report", H, A}};
constexpr Use k_recoveryRetryNote[] = {{304, 1233, "304a", S}, {303, 1233, "303c", S}};

#define SLOT(name, whole, title, uses, count) \
    {#name, offsetof(TextTable, name), sizeof(TextTable::name), whole, title, uses, count}
#define SHOWN(name) SLOT(name, false, false, k_##name, sizeof k_##name / sizeof(Use))
#define WHOLE(name) SLOT(name, true, false, k_##name, sizeof k_##name / sizeof(Use))
#define TITLE(name) SLOT(name, false, true, nullptr, 0)

constexpr Slot kSlots[] = {
    SHOWN(cancelButtonText),
    SHOWN(confirmHeading1),
    SHOWN(confirmLabel4),
    SHOWN(confirmLabel5),
    SHOWN(confirmLabel6),
    SHOWN(confirmHeading2),
    SHOWN(confirmLabel1),
    SHOWN(confirmLabel2),
    SHOWN(confirmLabel3),
    SHOWN(confirmNote),
    WHOLE(recoveryCeFailedText),
    WHOLE(recoveryExtendedFailedText),
    WHOLE(recoveryRadioFailedText),
    WHOLE(generalErrorHeading),
    SHOWN(welcomeHeading),
    SHOWN(welcomeSubheading),
    SHOWN(welcomeBody),
    SHOWN(welcomeNote),
    SHOWN(recoveryStepNote),
    SHOWN(proceedButtonText),
    SHOWN(waitLine1),
    SHOWN(waitLine2),
    SHOWN(finishHeading),
    SHOWN(finishBody),
    SHOWN(finishNote),
    SHOWN(finishFooter),
    SHOWN(finishButtonText),
    SHOWN(stageNoteFirst),
    SHOWN(stageNote),
    SHOWN(modelMismatchHeading),
    SHOWN(cidMismatchHeading),
    SHOWN(mismatchBody),
    SHOWN(commonNote),
    SHOWN(closeButtonText),
    SHOWN(powerHeading),
    SHOWN(powerBody),
    SHOWN(errorFooter),
    SHOWN(error769Heading),
    SHOWN(error769Body),
    SHOWN(error514Heading),
    SHOWN(error514to516Body),
    SHOWN(error256Heading),
    SHOWN(error256Body),
    SHOWN(error520Heading),
    SHOWN(error520Body),
    SHOWN(error515Heading),
    SHOWN(error516Heading),
    SHOWN(error518Heading),
    SHOWN(error518Body),
    SHOWN(error517Heading),
    SHOWN(error517Body),
    SHOWN(generalErrorNote),
    SHOWN(generalErrorBody),
    SHOWN(error1280Heading),
    SHOWN(error1280Body),
    SHOWN(confirmButtonText),
    TITLE(titleText),
    SHOWN(error770Heading),
    SHOWN(error770Body),
    SHOWN(stageBody),
    SHOWN(ceStageCaption),
    SHOWN(radioStageCaption),
    SHOWN(extendedStageCaption),
    SHOWN(powerHeadingAlt),
    SHOWN(powerBodyAlt),
    SHOWN(recoveryIntroBody),
    SHOWN(recoveryIntroNote),
    SHOWN(recoveryStep1Heading),
    SHOWN(recoveryStep1Body),
    SHOWN(recoveryStep2Heading),
    SHOWN(recoveryStep2Body),
    SHOWN(recoverySuccessHeading),
    SHOWN(recoverySuccessBody),
    SHOWN(recoveryRetryHeading),
    SHOWN(recoveryRetry1Body),
    SHOWN(recoveryRetry2Body),
    SHOWN(recoveryFailedBody),
    SHOWN(recoveryFailedNote),
    SHOWN(recoveryStartButtonText),
    SHOWN(readmeButtonText),
    SHOWN(retryButtonText),
    WHOLE(defaultErrorHeading),
    TITLE(recoveryTitleText),
    SHOWN(recoveryRetryNote),
};

// Every slot of the table is here, once.
#define COUNT_SLOT(name) +1
static_assert(sizeof kSlots / sizeof kSlots[0] == 0 TEXT_TABLE_SLOTS(COUNT_SLOT));

constexpr const char* kPictureNames[kPictureCount] = {
    "pictureRecoveryRetry1", "pictureMain",          "pictureSecondary",
    "pictureCeStage",        "pictureExtendedStage", "pictureRadioStage",
    "pictureRecoveryStep2",  "pictureRecoveryRetry2", "pictureRecoveryFailed",
};

enum { Retry1, Main, Secondary, CeStage, ExtendedStage, RadioStage, Step2, Retry2, Failed };

// The shared surface holds pictureMain from start-up until the general error
// screen or the first recovery step selects pictureSecondary, so the screens
// that paint from it without selecting a picture of their own show
// pictureMain at the size of the entry they name.
constexpr Painting kPaintings[] = {
    {"103", 103, Main, Main, kPictureOrigin.x, kPictureOrigin.y},
    {"124", 124, Main, Main, kPictureOrigin.x, kPictureOrigin.y},
    {"105", 105, Main, Main, kPictureOrigin.x, kPictureOrigin.y},
    {"102 for the radio image", 102, RadioStage, RadioStage, kStagePictureOrigin.x, kStagePictureOrigin.y},
    {"102 for the extended image", 102, ExtendedStage, ExtendedStage, kStagePictureOrigin.x, kStagePictureOrigin.y},
    {"102 for the operating-system image", 102, CeStage, CeStage, kStagePictureOrigin.x, kStagePictureOrigin.y},
    {"133", 133, Secondary, Secondary, kPictureOrigin.x, kPictureOrigin.y},
    {"114", 114, Secondary, Secondary, kPictureOrigin.x, kPictureOrigin.y},
    {"121", 121, Main, Secondary, kPictureOrigin.x, kPictureOrigin.y},
    {"303a", 303, Secondary, Secondary, kPictureOrigin.x, kPictureOrigin.y},
    {"303b", 303, Step2, Step2, kPictureOrigin.x, kPictureOrigin.y},
    {"304a", 304, Retry1, Secondary, kPictureOrigin.x, kPictureOrigin.y},
    {"303c", 303, Retry2, Secondary, kPictureOrigin.x, kPictureOrigin.y},
    {"304b", 304, Failed, Secondary, kPictureOrigin.x, kPictureOrigin.y},
    {"304c", 304, Main, Retry1, kPictureOrigin.x, kPictureOrigin.y},
    {"138", 138, Main, Secondary, kPictureOrigin.x, kPictureOrigin.y},
    {"139", 139, Main, Secondary, kPictureOrigin.x, kPictureOrigin.y},
    {"140", 140, Main, Secondary, kPictureOrigin.x, kPictureOrigin.y},
    {"141", 141, Main, Secondary, kPictureOrigin.x, kPictureOrigin.y},
    {"144", 144, Main, Secondary, kPictureOrigin.x, kPictureOrigin.y},
    {"165", 165, Main, Secondary, kPictureOrigin.x, kPictureOrigin.y},
    {"269", 269, Main, Secondary, kPictureOrigin.x, kPictureOrigin.y},
    {"289", 289, Main, Main, kPictureOrigin.x, kPictureOrigin.y},
    {"123", 123, Main, Secondary, kPictureOrigin.x, kPictureOrigin.y},
};

}  // namespace

const Slot* Slots(size_t& count) {
    count = sizeof kSlots / sizeof kSlots[0];
    return kSlots;
}

const Painting* Paintings(size_t& count) {
    count = sizeof kPaintings / sizeof kPaintings[0];
    return kPaintings;
}

const char* PictureName(int index) { return index >= 0 && index < kPictureCount ? kPictureNames[index] : "none"; }

}  // namespace uicheck
