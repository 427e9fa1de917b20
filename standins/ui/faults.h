// Faults a maker's UI.dll might have, for the check of UI.dll to find
// (UI_FAULTS, below); applied over whatever texts and pictures were filled.
#pragma once

#include "contracts/ui_library.h"

// UI_FAULTS names the faults, separated by commas:
//   long-text        welcomeHeading too long for its heading line
//   missing-picture  pictureRecoveryStep2 left empty (0)
//   half-character   readmeButtonText ends in byte 0x82, the first half of a
//                    double-byte character in code page 932 (a whole one,
//                    a low quotation mark, in 1252)
//   long-title       titleText 99 bytes long, its slot full to the
//                    terminator: no room for the title's version suffix
void ApplyTextFaults(TextTable* table);
void ApplyPictureFaults(PictureSet* pictures);
