// Every operation of KOB.dll (contracts/kob_library.h), in the library's
// order, for code that makes something of each: the declarations, the
// simulator's operation names, the recorder's forwarders, the tests' stub
// library.
//
//   X(name, shape, parameters, arguments)
//
// parameters is the parenthesised parameter list, arguments the same names
// in parentheses, for a forwarder to pass on. Every result is a 32-bit
// signed number. The shape says what the call does besides answering, so
// that code which stands in for the library knows how to handle it:
//   plain   nothing: every argument is a number, the result is all
//   image   writes an image, sending progress to the registered window
//   own     hands over a record or a window: handled one by one
//
// Results: 0 success, otherwise an error code, except UpdateWhatImage (a
// bit set: 1 radio, 2 extended, 4 operating system), CheckAC (1 good, 0 low,
// 2 unusable supply) and IsBL (non-zero: already in the boot loader).
// Initialization fills the record; EnterBL is handed it again. SendHandle's
// window is an HWND, kept as void* so the header needs no windows.h.
#pragma once

// A table, one operation a line, as a reader scans it.
// clang-format off
#define KOB_OPERATIONS(X) \
    X(Initialization, own, (SessionRecord* record, int32_t deviceIndex), (record, deviceIndex)) \
    X(UnInitialization, plain, (int32_t deviceIndex), (deviceIndex)) \
    X(UpdateWhatImage, plain, (int32_t deviceIndex), (deviceIndex)) \
    X(CheckAC, plain, (int32_t deviceIndex, int32_t fixedValue), (deviceIndex, fixedValue)) \
    X(IsBL, plain, (int32_t deviceIndex), (deviceIndex)) \
    X(EnterBL, own, (SessionRecord* record, int32_t deviceIndex), (record, deviceIndex)) \
    X(SendHandle, own, (void* window, uint32_t message, int32_t deviceIndex), (window, message, deviceIndex)) \
    X(UpdateRadio, image, (int32_t deviceIndex), (deviceIndex)) \
    X(UpdateExtended, image, (int32_t deviceIndex), (deviceIndex)) \
    X(UpdateCE, image, (int32_t deviceIndex), (deviceIndex)) \
    X(FormatExtended, plain, (int32_t deviceIndex), (deviceIndex)) \
    X(BackCEMode, plain, (int32_t deviceIndex), (deviceIndex))
// clang-format on

// The arguments of an X entry without their parentheses: KOB_UNPACK arguments.
#define KOB_UNPACK(...) __VA_ARGS__
