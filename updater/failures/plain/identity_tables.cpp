// The identifier tables and the shift pattern of the identity code. Support
// staff decode the screen's code with these same tables, so an entry never
// moves: new identifiers would go into a new table, not between these.
#include "updater/failures/plain/identity_code.h"

const char* const kCustomerIds[kCustomerIdCount] = {
    "TWKEU101", "TWKUS102", "TWKAS103", "TWKLA104", "TWKME105", "TWKAF106", "TWKOC107", "TWKNO108", "TWKUK109",
    "TWKCN110", "TWKEU108", "TWKUS109", "TWKAS110", "TWKLA111", "TWKME112", "TWKAF113", "TWKOC114", "TWKNO115",
    "TWKUK116", "TWKCN117", "TWKEU115", "TWKUS116", "TWKAS117", "TWKLA118", "TWKME119", "TWKAF120", "TWKOC121",
    "TWKNO122", "TWKUK123", "TWKCN124", "TWKEU122", "TWKUS123", "TWKAS124", "TWKLA125", "TWKME126", "TWKAF127",
    "TWKOC128", "TWKNO129", "TWKUK130", "TWKCN131", "TWKEU129", "TWKUS130", "TWKAS131", "TWKLA132", "TWKME133",
    "TWKAF134", "TWKOC135", "TWKNO136", "TWKUK137", "TWKCN138", "TWKEU136", "TWKUS137", "TWKAS138", "TWKLA139",
    "TWKME140", "TWKAF141", "TWKOC142", "TWKNO143", "TWKUK144", "TWKCN145", "TWKEU143", "TWKUS144", "TWKAS145",
    "TWKLA146", "TWKME147", "TWKAF148", "TWKOC149", "TWKNO150", "TWKUK151", "TWKCN152", "TWKEU150", "TWKUS151",
    "TWKAS152",
};

const ModelIdEntry kModelIds[kModelIdCount] = {
    {"TW200", "05"}, {"TW210", "12"}, {"TW220A", "18"}, {"TW300", "23"}, {"TW310", "31"},
    {"TW350", "37"}, {"TW400", "42"}, {"TW410X", "48"}, {"TW500", "54"}, {"TW550", "61"},
    {"TW600", "69"}, {"TW610", "77"}, {"TW700", "83"},
};

// Every amount lies between 17 and 79: a printable character (0x20 to 0x7E)
// then never becomes a terminator, a control character or the "-" that
// separates segments.
const uint8_t kShiftPattern[kShiftPatternLength] = {
    17, 29, 23, 41, 19, 37, 31, 43, 47, 53, 59, 61, 67, 71, 73, 79,
};
