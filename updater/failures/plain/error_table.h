// Which screen reports which error code, and what each error screen shows.
// Plain data: the dialog code only follows these tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "contracts/ui_library.h"
#include "updater/resources/failure_ids.h"
#include "updater/resources/resource.h"
#include "updater/screenkit/plain/screen_catalogue.h"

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
    int screen;       // template number, or kRadioBootLoaderMessageBox
    int32_t* record;  // set to 1 before the screen opens; null for none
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

enum class ErrorScreenExtra {
    None,
    PauseAfterClose,    // 140: the program ends a second after the screen vanished
    NormalModeOnClose,  // 289: the device goes back to normal mode
    HeadingByRecord,    // 139: heading chosen by error514Flag .. error516Flag
    GeneralError,       // 114: heading from headingBuffer, new picture surface
};

// What the dispatch does beside the screen's texts, picture and close
// button, which come from the screen catalogue.
struct ErrorScreenLayout {
    int screen;
    ErrorScreenExtra extra;
};

inline constexpr int kPauseAfterError518Ms = 1000;

// The screens the dispatch shows itself; the identity mismatch screen has
// a table of its own (identity_code.h).
inline constexpr ErrorScreenLayout kErrorScreens[] = {
    {IDD_ERROR_256, ErrorScreenExtra::None},
    {IDD_ERROR_514_TO_516, ErrorScreenExtra::HeadingByRecord},
    {IDD_ERROR_517, ErrorScreenExtra::None},
    {IDD_ERROR_518, ErrorScreenExtra::PauseAfterClose},
    {IDD_ERROR_520, ErrorScreenExtra::None},
    {IDD_ERROR_769, ErrorScreenExtra::None},
    {IDD_ERROR_770, ErrorScreenExtra::NormalModeOnClose},
    {IDD_ERROR_1280, ErrorScreenExtra::None},
    {IDD_GENERAL_ERROR, ErrorScreenExtra::GeneralError},
};

// The layout of a template, or null when the dispatch does not own it.
const ErrorScreenLayout* LayoutForScreen(int screen);

// Heading of screen 139: the first record set among 514, 515, 516.
TextSlot Error514to516Heading(int32_t flag514, int32_t flag515, int32_t flag516);
