// Every screen template of the program as plain data: which text slot each
// control shows on which showing of the screen, in which font and how the
// text is made; which picture each showing paints and which entry gives its
// size; the button that goes along with the run and the one that stops it.
// The screens, the check of a maker's UI.dll, the run command's driver and
// the tests all read this one list; a new screen is a new entry here.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "contracts/ui_library.h"
#include "updater/resources/failure_ids.h"
#include "updater/resources/resource.h"
#include "updater/resources/screen_ids.h"
#include "updater/resources/stage_ids.h"

// The dialog manager's proceed and cancel buttons, for the native build of
// the plain code, which has no <windows.h>; the same values as its own.
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif

// A slot of the text table, by offset and size, so tables can name slots.
struct TextSlot {
    uint16_t offset = 0;
    uint16_t size = 0;
    constexpr bool Present() const { return size != 0; }
    const char* In(const TextTable& table) const { return reinterpret_cast<const char*>(&table) + offset; }
    constexpr bool operator==(const TextSlot&) const = default;
};
#define TEXT_SLOT(name) \
    TextSlot { static_cast<uint16_t>(offsetof(TextTable, name)), static_cast<uint16_t>(sizeof(TextTable::name)) }

using PictureEntry = PictureHandle PictureSet::*;

namespace catalogue {

// The font a control shows its text in.
enum class Font {
    Screen,   // the template's 8-point "Arial"
    Heading,  // the heading font: the screen's font at 17 pixels, weight 900, "Arial"
    Heavy,    // the progress note's first showing: the screen's font at weight 900
    Button,   // a push button's caption, in the screen's font, on one line
};

// How the control's text is made from the slot.
enum class Compose {
    Slot,                // the slot's text as it is
    LabelAndValue,       // the slot, a blank and a text of the device library
    HeadingAndArgument,  // the slot, " -" and the command line's text
};

// How much of the slot is read: up to its terminator within the slot, or
// every byte of it copied into a heading, terminated or not.
enum class Read { Bounded, Whole };

// One text a control shows: on the showings named (the screen's number
// alone when it has one showing; "303a, 303b" when it covers two).
struct Text {
    int control;
    TextSlot slot;
    const char* showings;
    Font font = Font::Screen;
    Compose compose = Compose::Slot;
    Read read = Read::Bounded;
    bool inTemplate = true;  // false: the text table names the control, the template has none
};

// Where in the client area a picture goes (updater/screenkit/painting.h).
enum class Origin { Screen, Stage };

// A showing that paints a picture: the entry copied from the drawing
// surface and the entry whose width and height the copy takes.
struct Painting {
    const char* showing;
    PictureEntry painted;
    PictureEntry sized;
    Origin origin = Origin::Screen;
};

struct Screen {
    int number;        // the template
    const char* role;  // what a person sees it as, for reports
    int proceed;       // the button a person who goes along presses; 0: the screen closes by itself
    int cancel;        // the button that stops the run; 0: none
    TextSlot title;    // the slot the window title starts from; absent: no title of its own
    std::span<const Text> texts;
    std::span<const Painting> paintings;
    std::span<const int> others = {};  // the controls that show no text of the table
};

namespace detail {

constexpr Font H = Font::Heading;
constexpr Font B = Font::Button;
constexpr Font V = Font::Heavy;
constexpr Compose L = Compose::LabelAndValue;
constexpr Compose A = Compose::HeadingAndArgument;
constexpr Compose C = Compose::Slot;
constexpr Read W = Read::Whole;
constexpr Font S = Font::Screen;

constexpr PictureEntry kMain = &PictureSet::pictureMain;
constexpr PictureEntry kSecondary = &PictureSet::pictureSecondary;

inline constexpr Text kProgressTexts[] = {
    {IDC_PROGRESS_CAPTION, TEXT_SLOT(ceStageCaption), "102 for the operating-system image"},
    {IDC_PROGRESS_CAPTION, TEXT_SLOT(radioStageCaption), "102 for the radio image"},
    {IDC_PROGRESS_CAPTION, TEXT_SLOT(extendedStageCaption), "102 for the extended image"},
    {IDC_PROGRESS_BODY, TEXT_SLOT(stageBody), "102"},
    {IDC_PROGRESS_NOTE, TEXT_SLOT(stageNoteFirst), "102", V},
    {IDC_PROGRESS_NOTE, TEXT_SLOT(stageNote), "102", V},
};
inline constexpr Painting kProgressPaintings[] = {
    {"102 for the radio image", &PictureSet::pictureRadioStage, &PictureSet::pictureRadioStage, Origin::Stage},
    {"102 for the extended image", &PictureSet::pictureExtendedStage, &PictureSet::pictureExtendedStage, Origin::Stage},
    {"102 for the operating-system image", &PictureSet::pictureCeStage, &PictureSet::pictureCeStage, Origin::Stage},
};

inline constexpr Text kWelcomeTexts[] = {
    {IDC_WELCOME_HEADING, TEXT_SLOT(welcomeHeading), "103", H},
    {IDC_UNNAMED, TEXT_SLOT(welcomeSubheading), "103"},
    {IDC_WELCOME_BODY, TEXT_SLOT(welcomeBody), "103"},
    {IDC_WELCOME_NOTE, TEXT_SLOT(welcomeNote), "103"},
    {IDOK, TEXT_SLOT(proceedButtonText), "103", B},
    {IDCANCEL, TEXT_SLOT(cancelButtonText), "103", B},
    {IDC_WELCOME_README, TEXT_SLOT(readmeButtonText), "103", B},
};
inline constexpr Painting kWelcomePaintings[] = {{"103", kMain, kMain}};

inline constexpr Text kPowerTexts[] = {
    {IDC_POWER_HEADING, TEXT_SLOT(powerHeading), "105", H},
    {IDC_POWER_BODY, TEXT_SLOT(powerBody), "105"},
    {IDC_POWER_HEADING, TEXT_SLOT(powerHeadingAlt), "105, second form", H},
    {IDC_POWER_BODY, TEXT_SLOT(powerBodyAlt), "105, second form"},
    {IDC_POWER_NOTE, TEXT_SLOT(commonNote), "105"},
    {IDOK, TEXT_SLOT(proceedButtonText), "105", B},
    {IDCANCEL, TEXT_SLOT(closeButtonText), "105", B},
};
inline constexpr Painting kPowerPaintings[] = {{"105", kMain, kMain}};

inline constexpr Text kGeneralErrorTexts[] = {
    {IDC_GENERAL_HEADING, TEXT_SLOT(generalErrorHeading), "114", H, C, W},
    {IDC_GENERAL_HEADING, TEXT_SLOT(defaultErrorHeading), "114 in the default-error report", H, A, W},
    {IDC_GENERAL_BODY, TEXT_SLOT(generalErrorBody), "114"},
    {IDC_GENERAL_NOTE, TEXT_SLOT(generalErrorNote), "114"},
    {IDC_GENERAL_FOOTER, TEXT_SLOT(errorFooter), "114", S, C, Read::Bounded, false},
    {IDCANCEL, TEXT_SLOT(closeButtonText), "114", B},
};
inline constexpr Painting kGeneralErrorPaintings[] = {{"114", kSecondary, kSecondary}};

inline constexpr Text kRecoveryStartTexts[] = {
    {IDC_RECOVERY_HEADING, TEXT_SLOT(recoveryCeFailedText), "121 after the operating-system image", H, C, W},
    {IDC_RECOVERY_HEADING, TEXT_SLOT(recoveryExtendedFailedText), "121 after the extended image", H, C, W},
    {IDC_RECOVERY_HEADING, TEXT_SLOT(recoveryRadioFailedText), "121 after the radio image", H, C, W},
    {IDC_RECOVERY_BODY, TEXT_SLOT(recoveryIntroBody), "121"},
    {IDC_RECOVERY_NOTE, TEXT_SLOT(recoveryIntroNote), "121"},
    {IDC_RECOVERY_START, TEXT_SLOT(recoveryStartButtonText), "121", B},
    {IDC_RECOVERY_README, TEXT_SLOT(readmeButtonText), "121", B},
};
inline constexpr Painting kRecoveryStartPaintings[] = {{"121", kMain, kSecondary}};

inline constexpr int kProgressOthers[] = {IDC_PROGRESS_BAR, IDC_PROGRESS_PERCENTAGE};
inline constexpr int kPowerOthers[] = {IDC_POWER_SYMBOL};
inline constexpr int kMismatchOthers[] = {IDC_MISMATCH_CODE};

inline constexpr Text kWaitTexts[] = {
    {IDC_WAIT_LINE1, TEXT_SLOT(waitLine1), "122"},
    {IDC_WAIT_LINE2, TEXT_SLOT(waitLine2), "122"},
};

inline constexpr Text kMismatchTexts[] = {
    {IDC_MISMATCH_HEADING, TEXT_SLOT(modelMismatchHeading), "123 for code 512", H},
    {IDC_MISMATCH_HEADING, TEXT_SLOT(cidMismatchHeading), "123 for code 513", H},
    {IDC_MISMATCH_BODY, TEXT_SLOT(mismatchBody), "123"},
    {IDC_MISMATCH_NOTE, TEXT_SLOT(commonNote), "123"},
    {IDCANCEL, TEXT_SLOT(closeButtonText), "123", B},
};
inline constexpr Painting kMismatchPaintings[] = {{"123", kMain, kSecondary}};

inline constexpr Text kConfirmationTexts[] = {
    {IDC_CONFIRM_HEADING1, TEXT_SLOT(confirmHeading1), "124"},
    {IDC_CONFIRM_LINE1, TEXT_SLOT(confirmLabel1), "124", S, L},
    {IDC_CONFIRM_LINE2, TEXT_SLOT(confirmLabel2), "124", S, L},
    {IDC_CONFIRM_LINE3, TEXT_SLOT(confirmLabel3), "124", S, L},
    {IDC_CONFIRM_HEADING2, TEXT_SLOT(confirmHeading2), "124"},
    {IDC_CONFIRM_LINE4, TEXT_SLOT(confirmLabel4), "124", S, L},
    {IDC_CONFIRM_LINE5, TEXT_SLOT(confirmLabel5), "124", S, L},
    {IDC_CONFIRM_LINE6, TEXT_SLOT(confirmLabel6), "124", S, L},
    {IDC_CONFIRM_NOTE, TEXT_SLOT(confirmNote), "124"},
    {IDOK, TEXT_SLOT(confirmButtonText), "124", B},
    {IDCANCEL, TEXT_SLOT(cancelButtonText), "124", B},
};
inline constexpr Painting kConfirmationPaintings[] = {{"124", kMain, kMain}};

inline constexpr Text kFinishTexts[] = {
    {IDC_FINISH_HEADING, TEXT_SLOT(finishHeading), "133", H},
    {IDC_FINISH_BODY, TEXT_SLOT(finishBody), "133"},
    {IDC_FINISH_NOTE, TEXT_SLOT(finishNote), "133"},
    {IDC_FINISH_FOOTER, TEXT_SLOT(finishFooter), "133"},
    {IDOK, TEXT_SLOT(finishButtonText), "133", B},
};
inline constexpr Painting kFinishPaintings[] = {{"133", kSecondary, kSecondary}};

// The error screens the dispatch shows itself: a heading, a body, the shared
// footer on most, and one close button.
inline constexpr Text kError769Texts[] = {
    {IDC_ERROR769_HEADING, TEXT_SLOT(error769Heading), "138", H},
    {IDC_ERROR769_BODY, TEXT_SLOT(error769Body), "138"},
    {IDC_ERROR769_NOTE, TEXT_SLOT(errorFooter), "138"},
    {IDCANCEL, TEXT_SLOT(closeButtonText), "138", B},
};
inline constexpr Painting kError769Paintings[] = {{"138", kMain, kSecondary}};

inline constexpr Text kError514Texts[] = {
    {IDC_ERROR514_HEADING, TEXT_SLOT(error514Heading), "139 for code 514", H},
    {IDC_ERROR514_HEADING, TEXT_SLOT(error515Heading), "139 for code 515", H},
    {IDC_ERROR514_HEADING, TEXT_SLOT(error516Heading), "139 for code 516", H},
    {IDC_ERROR514_BODY, TEXT_SLOT(error514to516Body), "139"},
    {IDC_ERROR514_NOTE, TEXT_SLOT(errorFooter), "139"},
    {IDCANCEL, TEXT_SLOT(closeButtonText), "139", B},
};
inline constexpr Painting kError514Paintings[] = {{"139", kMain, kSecondary}};

inline constexpr Text kError518Texts[] = {
    {IDC_ERROR518_HEADING, TEXT_SLOT(error518Heading), "140", H},
    {IDC_ERROR518_BODY, TEXT_SLOT(error518Body), "140"},
    {IDC_ERROR518_NOTE, TEXT_SLOT(errorFooter), "140"},
    {IDCANCEL, TEXT_SLOT(closeButtonText), "140", B},
};
inline constexpr Painting kError518Paintings[] = {{"140", kMain, kSecondary}};

inline constexpr Text kError517Texts[] = {
    {IDC_ERROR517_HEADING, TEXT_SLOT(error517Heading), "141", H},
    {IDC_ERROR517_BODY, TEXT_SLOT(error517Body), "141"},
    {IDC_ERROR517_NOTE, TEXT_SLOT(errorFooter), "141"},
    {IDCANCEL, TEXT_SLOT(closeButtonText), "141", B},
};
inline constexpr Painting kError517Paintings[] = {{"141", kMain, kSecondary}};

inline constexpr Text kError256Texts[] = {
    {IDC_ERROR256_HEADING, TEXT_SLOT(error256Heading), "144", H},
    {IDC_ERROR256_BODY, TEXT_SLOT(error256Body), "144"},
    {IDC_ERROR256_NOTE, TEXT_SLOT(errorFooter), "144"},
    {IDCANCEL, TEXT_SLOT(closeButtonText), "144", B},
};
inline constexpr Painting kError256Paintings[] = {{"144", kMain, kSecondary}};

inline constexpr Text kError1280Texts[] = {
    {IDC_ERROR1280_HEADING, TEXT_SLOT(error1280Heading), "165", H},
    {IDC_ERROR1280_BODY, TEXT_SLOT(error1280Body), "165"},
    {IDC_ERROR1280_NOTE, TEXT_SLOT(errorFooter), "165"},
    {IDC_ERROR_CLOSE_1175, TEXT_SLOT(closeButtonText), "165", B},
};
inline constexpr Painting kError1280Paintings[] = {{"165", kMain, kSecondary}};

inline constexpr Text kError520Texts[] = {
    {IDC_ERROR520_HEADING, TEXT_SLOT(error520Heading), "269", H},
    {IDC_ERROR520_BODY, TEXT_SLOT(error520Body), "269"},
    {IDC_ERROR520_NOTE, TEXT_SLOT(errorFooter), "269"},
    {IDC_ERROR_CLOSE_1175, TEXT_SLOT(closeButtonText), "269", B},
};
inline constexpr Painting kError520Paintings[] = {{"269", kMain, kSecondary}};

inline constexpr Text kError770Texts[] = {
    {IDC_ERROR770_HEADING, TEXT_SLOT(error770Heading), "289", H},
    {IDC_ERROR770_BODY, TEXT_SLOT(error770Body), "289"},
    {IDCANCEL, TEXT_SLOT(closeButtonText), "289", B},
};
inline constexpr Painting kError770Paintings[] = {{"289", kMain, kMain}};

// 303: the recovery's two steps (a, b) and its second retry (c); 304: the
// first retry (a), recovery given up (b) and recovered (c).
inline constexpr Text kRecoveryStepTexts[] = {
    {IDC_RECOVERY_HEADING, TEXT_SLOT(recoveryStep1Heading), "303a", H},
    {IDC_RECOVERY_BODY, TEXT_SLOT(recoveryStep1Body), "303a"},
    {IDC_RECOVERY_HEADING, TEXT_SLOT(recoveryStep2Heading), "303b", H},
    {IDC_RECOVERY_BODY, TEXT_SLOT(recoveryStep2Body), "303b"},
    {IDC_RECOVERY_NOTE, TEXT_SLOT(recoveryStepNote), "303a, 303b"},
    {IDC_RECOVERY_PROCEED, TEXT_SLOT(proceedButtonText), "303a, 303b", B},
    {IDC_RECOVERY_HEADING, TEXT_SLOT(recoveryRetryHeading), "303c", H},
    {IDC_RECOVERY_BODY, TEXT_SLOT(recoveryRetry2Body), "303c"},
    {IDC_RECOVERY_NOTE, TEXT_SLOT(recoveryRetryNote), "303c"},
    {IDC_RECOVERY_PROCEED, TEXT_SLOT(retryButtonText), "303c", B},
};
inline constexpr Painting kRecoveryStepPaintings[] = {
    {"303a", kSecondary, kSecondary},
    {"303b", &PictureSet::pictureRecoveryStep2, &PictureSet::pictureRecoveryStep2},
    {"303c", &PictureSet::pictureRecoveryRetry2, kSecondary},
};

inline constexpr Text kRecoveryResultTexts[] = {
    {IDC_RECOVERY_HEADING, TEXT_SLOT(recoveryRetryHeading), "304a, 304b", H},
    {IDC_RECOVERY_BODY, TEXT_SLOT(recoveryRetry1Body), "304a"},
    {IDC_RECOVERY_NOTE, TEXT_SLOT(recoveryRetryNote), "304a"},
    {IDC_RECOVERY_PROCEED, TEXT_SLOT(retryButtonText), "304a", B},
    {IDC_RECOVERY_BODY, TEXT_SLOT(recoveryFailedBody), "304b"},
    {IDC_RECOVERY_NOTE, TEXT_SLOT(recoveryFailedNote), "304b"},
    {IDC_RECOVERY_HEADING, TEXT_SLOT(recoverySuccessHeading), "304c", H},
    {IDC_RECOVERY_BODY, TEXT_SLOT(recoverySuccessBody), "304c"},
    {IDC_RECOVERY_NOTE, TEXT_SLOT(commonNote), "304c"},
    {IDC_RECOVERY_PROCEED, TEXT_SLOT(closeButtonText), "304b, 304c", B},
};
inline constexpr Painting kRecoveryResultPaintings[] = {
    {"304a", &PictureSet::pictureRecoveryRetry1, kSecondary},
    {"304b", &PictureSet::pictureRecoveryFailed, kSecondary},
    {"304c", kMain, &PictureSet::pictureRecoveryRetry1},
};

constexpr TextSlot kTitle = TEXT_SLOT(titleText);
constexpr TextSlot kRecoveryTitle = TEXT_SLOT(recoveryTitleText);

}  // namespace detail

// Every template, each once, in number order.
inline constexpr Screen kScreens[] = {
    {IDD_PROGRESS, "progress", 0, 0, {}, detail::kProgressTexts, detail::kProgressPaintings, detail::kProgressOthers},
    {IDD_WELCOME, "welcome", IDOK, IDCANCEL, detail::kTitle, detail::kWelcomeTexts, detail::kWelcomePaintings},
    {IDD_POWER_CHECK, "power check", IDOK, IDCANCEL, detail::kTitle, detail::kPowerTexts, detail::kPowerPaintings,
     detail::kPowerOthers},
    {IDD_GENERAL_ERROR, "general error", IDCANCEL, IDCANCEL, detail::kTitle, detail::kGeneralErrorTexts,
     detail::kGeneralErrorPaintings},
    {IDD_RECOVERY_START, "recovery start", IDC_RECOVERY_START, 0, detail::kTitle, detail::kRecoveryStartTexts,
     detail::kRecoveryStartPaintings},
    {IDD_WAIT_INDICATOR, "wait indicator", 0, 0, {}, detail::kWaitTexts, {}},
    {IDD_IDENTITY_MISMATCH, "identity mismatch", IDCANCEL, IDCANCEL, detail::kTitle, detail::kMismatchTexts,
     detail::kMismatchPaintings, detail::kMismatchOthers},
    {IDD_CONFIRMATION, "confirmation", IDOK, IDCANCEL, detail::kTitle, detail::kConfirmationTexts,
     detail::kConfirmationPaintings},
    {IDD_FINISH, "finish", IDOK, 0, detail::kTitle, detail::kFinishTexts, detail::kFinishPaintings},
    {IDD_ERROR_769, "error", IDCANCEL, IDCANCEL, detail::kTitle, detail::kError769Texts, detail::kError769Paintings},
    {IDD_ERROR_514_TO_516, "error", IDCANCEL, IDCANCEL, detail::kTitle, detail::kError514Texts,
     detail::kError514Paintings},
    {IDD_ERROR_518, "error", IDCANCEL, IDCANCEL, detail::kTitle, detail::kError518Texts, detail::kError518Paintings},
    {IDD_ERROR_517, "error", IDCANCEL, IDCANCEL, detail::kTitle, detail::kError517Texts, detail::kError517Paintings},
    {IDD_ERROR_256, "error", IDCANCEL, IDCANCEL, detail::kTitle, detail::kError256Texts, detail::kError256Paintings},
    {IDD_ERROR_1280, "error", IDC_ERROR_CLOSE_1175, IDC_ERROR_CLOSE_1175, detail::kTitle, detail::kError1280Texts,
     detail::kError1280Paintings},
    {IDD_ERROR_520, "error", IDC_ERROR_CLOSE_1175, IDC_ERROR_CLOSE_1175, detail::kTitle, detail::kError520Texts,
     detail::kError520Paintings},
    {IDD_ERROR_770, "error", IDCANCEL, IDCANCEL, detail::kTitle, detail::kError770Texts, detail::kError770Paintings},
    {IDD_RECOVERY_STEP, "recovery step", IDC_RECOVERY_PROCEED, 0, detail::kRecoveryTitle, detail::kRecoveryStepTexts,
     detail::kRecoveryStepPaintings},
    {IDD_RECOVERY_RESULT, "recovery result", IDC_RECOVERY_PROCEED, 0, detail::kRecoveryTitle,
     detail::kRecoveryResultTexts, detail::kRecoveryResultPaintings},
};

inline constexpr size_t kScreenCount = std::size(kScreens);

// The screen of a template; null for a number the catalogue does not hold.
constexpr const Screen* ScreenOf(int number) {
    for (const Screen& screen : kScreens) {
        if (screen.number == number) return &screen;
    }
    return nullptr;
}

// The template numbers, in catalogue order.
constexpr std::array<int, kScreenCount> TemplateNumbers() {
    std::array<int, kScreenCount> numbers{};
    for (size_t i = 0; i < kScreenCount; ++i) numbers[i] = kScreens[i].number;
    return numbers;
}

// Whether a list of lettered showings ("303a, 303b") names showing.
constexpr bool NamesShowing(const char* showings, const char* showing) {
    const char* at = showings;
    while (*at != '\0') {
        size_t i = 0;
        while (showing[i] != '\0' && at[i] == showing[i]) ++i;
        if (showing[i] == '\0' && (at[i] == '\0' || at[i] == ',')) return true;
        while (*at != '\0' && *at != ',') ++at;
        while (*at == ',' || *at == ' ') ++at;
    }
    return false;
}

// The painting of a screen's showing; null when that showing paints none.
constexpr const Painting* PaintingOf(int number, const char* showing) {
    const Screen* screen = ScreenOf(number);
    if (screen == nullptr) return nullptr;
    for (const Painting& painting : screen->paintings) {
        if (NamesShowing(painting.showing, showing)) return &painting;
    }
    return nullptr;
}

// Every painting of every showing.
constexpr size_t PaintingCount() {
    size_t count = 0;
    for (const Screen& screen : kScreens) count += screen.paintings.size();
    return count;
}

// Every control of the screen with an identifier of its own: those that
// show a text, its buttons and the others, each once, in catalogue order.
inline std::vector<int> ControlsOf(const Screen& screen) {
    std::vector<int> ids;
    auto add = [&ids](int id) {
        if (id != 0 && id != IDC_UNNAMED && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    };
    for (const Text& text : screen.texts) {
        if (text.inTemplate) add(text.control);
    }
    add(screen.proceed);
    add(screen.cancel);
    for (int id : screen.others) add(id);
    return ids;
}

// The control that shows the screen's heading; 0 when it has none.
constexpr int HeadingControlOf(int number) {
    const Screen* screen = ScreenOf(number);
    if (screen == nullptr) return 0;
    for (const Text& text : screen->texts) {
        if (text.font == Font::Heading) return text.control;
    }
    return 0;
}

// The text the screen shows in control on its only showing; absent when the
// control has no text of its own there or shows one of several.
constexpr TextSlot SlotOf(int number, int control) {
    const Screen* screen = ScreenOf(number);
    if (screen == nullptr) return {};
    TextSlot found{};
    int matches = 0;
    for (const Text& text : screen->texts) {
        if (text.control == control) {
            found = text.slot;
            ++matches;
        }
    }
    return matches == 1 ? found : TextSlot{};
}

}  // namespace catalogue

namespace catalogue {
// Each name carries the number the screens are documented with: outside
// callers find and press the controls by these numbers, so a control
// renumbered in its header fails to build here rather than every reader
// following along.
namespace detail {
inline constexpr int kDocumentedNumbers[][2] = {
    {IDC_PROGRESS_BAR, 1020},     {IDC_PROGRESS_PERCENTAGE, 1023}, {IDC_PROGRESS_CAPTION, 1227},
    {IDC_PROGRESS_BODY, 1043},    {IDC_PROGRESS_NOTE, 1131},       {IDC_WAIT_LINE1, 1072},
    {IDC_WAIT_LINE2, 1230},       {IDC_POWER_SYMBOL, 1229},        {IDC_POWER_HEADING, 1040},
    {IDC_POWER_BODY, 1144},       {IDC_POWER_NOTE, 1089},          {IDC_CONFIRM_HEADING1, 1048},
    {IDC_CONFIRM_LINE1, 1049},    {IDC_CONFIRM_LINE2, 1050},       {IDC_CONFIRM_LINE3, 1051},
    {IDC_CONFIRM_HEADING2, 1052}, {IDC_CONFIRM_LINE4, 1027},       {IDC_CONFIRM_LINE5, 1054},
    {IDC_CONFIRM_LINE6, 1028},    {IDC_CONFIRM_NOTE, 1029},        {IDC_WELCOME_HEADING, 1038},
    {IDC_WELCOME_BODY, 1073},     {IDC_WELCOME_NOTE, 1074},        {IDC_WELCOME_README, 1209},
    {IDC_FINISH_HEADING, 1088},   {IDC_FINISH_BODY, 1125},         {IDC_FINISH_NOTE, 1126},
    {IDC_FINISH_FOOTER, 1133},    {IDC_GENERAL_HEADING, 1039},     {IDC_GENERAL_BODY, 1147},
    {IDC_GENERAL_NOTE, 1102},     {IDC_ERROR769_HEADING, 1091},    {IDC_ERROR769_BODY, 1135},
    {IDC_ERROR769_NOTE, 1092},    {IDC_ERROR514_HEADING, 1093},    {IDC_ERROR514_BODY, 1137},
    {IDC_ERROR514_NOTE, 1094},    {IDC_ERROR518_HEADING, 1095},    {IDC_ERROR518_BODY, 1136},
    {IDC_ERROR518_NOTE, 1096},    {IDC_ERROR517_HEADING, 1097},    {IDC_ERROR517_BODY, 1141},
    {IDC_ERROR517_NOTE, 1098},    {IDC_ERROR256_HEADING, 1106},    {IDC_ERROR256_BODY, 1142},
    {IDC_ERROR256_NOTE, 1107},    {IDC_ERROR_CLOSE_1175, 1175},    {IDC_ERROR1280_HEADING, 1172},
    {IDC_ERROR1280_BODY, 1173},   {IDC_ERROR1280_NOTE, 1174},      {IDC_ERROR520_HEADING, 1206},
    {IDC_ERROR520_BODY, 1207},    {IDC_ERROR520_NOTE, 1208},       {IDC_ERROR770_HEADING, 1236},
    {IDC_ERROR770_BODY, 1237},    {IDC_MISMATCH_HEADING, 1055},    {IDC_MISMATCH_CODE, 1238},
    {IDC_MISMATCH_BODY, 1145},    {IDC_MISMATCH_NOTE, 1063},       {IDC_RECOVERY_HEADING, 1046},
    {IDC_RECOVERY_BODY, 1044},    {IDC_RECOVERY_NOTE, 1233},       {IDC_RECOVERY_README, 1209},
    {IDC_RECOVERY_START, 1239},   {IDC_RECOVERY_PROCEED, 1240},
};
constexpr bool NamesKeepTheirNumbers() {
    for (const auto& pair : kDocumentedNumbers) {
        if (pair[0] != pair[1]) return false;
    }
    return true;
}
static_assert(NamesKeepTheirNumbers(), "a control identifier header renumbered a control");
}  // namespace detail

}  // namespace catalogue
