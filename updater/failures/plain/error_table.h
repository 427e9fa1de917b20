// Which screen reports which error code, and what each error screen shows.
// Plain data: the dialog code only follows these tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "contracts/ui_library.h"
#include "updater/resources/failure_ids.h"
#include "updater/resources/resource.h"

// Records that the dispatch sets before the screen opens (1 = set). Only
// the identity mismatch screen clears one (modelMismatchFlag).
extern int32_t modelMismatchFlag;
extern int32_t customerIdMismatchFlag;
extern int32_t error514Flag, error515Flag, error516Flag;
extern int32_t generalErrorFlag;

// Code 1794 is answered by a message box, not by a template.
inline constexpr int kRadioBootLoaderMessageBox = 0;
inline constexpr const char* kRadioBootLoaderText = "Please contact Vender for helping";
inline constexpr const char* kRadioBootLoaderCaption = "Radio bootloader version error";

struct ErrorRoute {
    int32_t code;
    int screen;        // template number, or kRadioBootLoaderMessageBox
    int32_t* record;   // set to 1 before the screen opens; null for none
};

// In the order the dispatch tests them. Codes shown by the general error
// screen are named too, so the list reads as the full set of known codes.
inline constexpr ErrorRoute kErrorRoutes[] = {
    {256, IDD_ERROR_256, nullptr},
    {512, IDD_IDENTITY_MISMATCH, &modelMismatchFlag},
    {513, IDD_IDENTITY_MISMATCH, &customerIdMismatchFlag},
    {514, IDD_ERROR_514_TO_516, &error514Flag},
    {515, IDD_ERROR_514_TO_516, &error515Flag},
    {516, IDD_ERROR_514_TO_516, &error516Flag},
    {517, IDD_ERROR_517, nullptr},
    {518, IDD_ERROR_518, nullptr},
    {519, IDD_GENERAL_ERROR, &generalErrorFlag},
    {520, IDD_ERROR_520, nullptr},
    {769, IDD_ERROR_769, nullptr},
    {770, IDD_ERROR_770, nullptr},
    {1025, IDD_GENERAL_ERROR, &generalErrorFlag},
    {1026, IDD_GENERAL_ERROR, &generalErrorFlag},
    {1280, IDD_ERROR_1280, nullptr},
    {1537, IDD_GENERAL_ERROR, &generalErrorFlag},
    {1538, IDD_GENERAL_ERROR, &generalErrorFlag},
    {1539, IDD_GENERAL_ERROR, &generalErrorFlag},
    {1540, IDD_GENERAL_ERROR, &generalErrorFlag},
    {1541, IDD_GENERAL_ERROR, &generalErrorFlag},
    {1542, IDD_GENERAL_ERROR, &generalErrorFlag},
    {1543, IDD_GENERAL_ERROR, &generalErrorFlag},
    {1544, IDD_GENERAL_ERROR, &generalErrorFlag},
    {1545, IDD_GENERAL_ERROR, &generalErrorFlag},
    {1552, IDD_GENERAL_ERROR, &generalErrorFlag},
    {1553, IDD_GENERAL_ERROR, &generalErrorFlag},
    {1793, IDD_GENERAL_ERROR, &generalErrorFlag},
    {1794, kRadioBootLoaderMessageBox, nullptr},
    {1795, IDD_GENERAL_ERROR, &generalErrorFlag},
    {1796, IDD_GENERAL_ERROR, &generalErrorFlag},
    {1797, IDD_GENERAL_ERROR, &generalErrorFlag},
};

// The route of a code; a code the table does not name goes to the general
// error screen like the named ones that share it.
ErrorRoute RouteForCode(int32_t code);

// A slot of the text table, by offset and size, so tables can name slots.
struct TextSlot {
    uint16_t offset = 0;
    uint16_t size = 0;
    bool Present() const { return size != 0; }
    const char* In(const TextTable& table) const {
        return reinterpret_cast<const char*>(&table) + offset;
    }
};
#define TEXT_SLOT(name) \
    TextSlot { static_cast<uint16_t>(offsetof(TextTable, name)), static_cast<uint16_t>(sizeof(TextTable::name)) }

using PictureEntry = PictureHandle PictureSet::*;

enum class ErrorScreenExtra {
    None,
    PauseAfterClose,       // 140: the program ends a second after the screen vanished
    NormalModeOnClose,     // 289: the device goes back to normal mode
    HeadingByRecord,       // 139: heading chosen by error514Flag .. error516Flag
    GeneralError,          // 114: heading from headingBuffer, new picture surface
};

struct ErrorScreenLayout {
    int screen;
    int headingControl;
    TextSlot heading;      // absent where the extra chooses it
    int bodyControl;
    TextSlot body;
    int noteControl;       // 0 for none
    TextSlot note;
    int closeButton;
    PictureEntry pictureForSize;
    ErrorScreenExtra extra;
};

inline constexpr int kPauseAfterError518Ms = 1000;

// The screens the dispatch shows itself; the identity mismatch screen has
// a table of its own (identity_code.h).
inline const ErrorScreenLayout kErrorScreens[] = {
    {IDD_ERROR_256, IDC_ERROR256_HEADING, TEXT_SLOT(error256Heading), IDC_ERROR256_BODY, TEXT_SLOT(error256Body),
     IDC_ERROR256_NOTE, TEXT_SLOT(errorFooter), IDC_CANCEL_BUTTON, &PictureSet::pictureSecondary, ErrorScreenExtra::None},
    {IDD_ERROR_514_TO_516, IDC_ERROR514_HEADING, TextSlot{}, IDC_ERROR514_BODY, TEXT_SLOT(error514to516Body),
     IDC_ERROR514_NOTE, TEXT_SLOT(errorFooter), IDC_CANCEL_BUTTON, &PictureSet::pictureSecondary,
     ErrorScreenExtra::HeadingByRecord},
    {IDD_ERROR_517, IDC_ERROR517_HEADING, TEXT_SLOT(error517Heading), IDC_ERROR517_BODY, TEXT_SLOT(error517Body),
     IDC_ERROR517_NOTE, TEXT_SLOT(errorFooter), IDC_CANCEL_BUTTON, &PictureSet::pictureSecondary, ErrorScreenExtra::None},
    {IDD_ERROR_518, IDC_ERROR518_HEADING, TEXT_SLOT(error518Heading), IDC_ERROR518_BODY, TEXT_SLOT(error518Body),
     IDC_ERROR518_NOTE, TEXT_SLOT(errorFooter), IDC_CANCEL_BUTTON, &PictureSet::pictureSecondary,
     ErrorScreenExtra::PauseAfterClose},
    {IDD_ERROR_520, IDC_ERROR520_HEADING, TEXT_SLOT(error520Heading), IDC_ERROR520_BODY, TEXT_SLOT(error520Body),
     IDC_ERROR520_NOTE, TEXT_SLOT(errorFooter), IDC_ERROR_CLOSE_1175, &PictureSet::pictureSecondary,
     ErrorScreenExtra::None},
    {IDD_ERROR_769, IDC_ERROR769_HEADING, TEXT_SLOT(error769Heading), IDC_ERROR769_BODY, TEXT_SLOT(error769Body),
     IDC_ERROR769_NOTE, TEXT_SLOT(errorFooter), IDC_CANCEL_BUTTON, &PictureSet::pictureSecondary, ErrorScreenExtra::None},
    {IDD_ERROR_770, IDC_ERROR770_HEADING, TEXT_SLOT(error770Heading), IDC_ERROR770_BODY, TEXT_SLOT(error770Body), 0,
     TextSlot{}, IDC_CANCEL_BUTTON, &PictureSet::pictureMain, ErrorScreenExtra::NormalModeOnClose},
    {IDD_ERROR_1280, IDC_ERROR1280_HEADING, TEXT_SLOT(error1280Heading), IDC_ERROR1280_BODY, TEXT_SLOT(error1280Body),
     IDC_ERROR1280_NOTE, TEXT_SLOT(errorFooter), IDC_ERROR_CLOSE_1175, &PictureSet::pictureSecondary,
     ErrorScreenExtra::None},
    {IDD_GENERAL_ERROR, IDC_GENERAL_HEADING, TextSlot{}, IDC_GENERAL_BODY, TEXT_SLOT(generalErrorBody),
     IDC_GENERAL_NOTE, TEXT_SLOT(generalErrorNote), IDC_CANCEL_BUTTON, &PictureSet::pictureSecondary,
     ErrorScreenExtra::GeneralError},
};

// The layout of a template, or null when the dispatch does not own it.
const ErrorScreenLayout* LayoutForScreen(int screen);

// Heading of screen 139: the first record set among 514, 515, 516.
TextSlot Error514to516Heading(int32_t flag514, int32_t flag515, int32_t flag516);
