// The system's ANSI code page, the one every text of the program, of
// UI.dll and of KOB.dll is written in.
#pragma once

#include "updater/core/plain/lead_bytes.h"

// How its characters are made of bytes, asked once (GetACP): UTF-8 where
// the ANSI code page is 65001 (a setting of Windows, or the program's
// manifest); otherwise the lead bytes IsDBCSLeadByteEx reports: none in a
// single-byte code page such as 1252 or 1251, the first bytes of the
// double-byte characters in 932, 936, 949 or 950.
const LeadBytes& SystemLeadBytes();
