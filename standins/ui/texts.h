#pragma once

#include "contracts/ui_library.h"
#include "text_slots.h"

void FillEnglishTexts(TextTable* table);
void FillBoundaryTexts(TextTable* table);
