#pragma once

#include "contracts/ui_library.h"
#include "contracts/text_table_slots.h"

void FillEnglishTexts(TextTable* table);
void FillBoundaryTexts(TextTable* table);
