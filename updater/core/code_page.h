// The system's ANSI code page, the one every text of the program, of
// UI.dll and of KOB.dll is written in.
#pragma once

#include "updater/core/plain/lead_bytes.h"

// Its lead bytes, read once from the system (IsDBCSLeadByteEx with GetACP):
// none in a single-byte code page such as 1252 or 1251, the first bytes of
// the double-byte characters in 932, 936, 949 or 950.
const LeadBytes& SystemLeadBytes();
