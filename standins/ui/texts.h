#pragma once

#include "contracts/ui_library.h"
#include "contracts/text_table_slots.h"

#include <cstring>

// Puts a text into its slot, terminator included; a text too long for its
// slot does not compile. The source files of the translations are built with
// their code page as the execution character set, so the sizes checked are
// those of the bytes the table receives.
#define PUT(slot, text)                                                            \
    do {                                                                           \
        static_assert(sizeof(text) <= sizeof(TextTable::slot), #slot " too long"); \
        std::memcpy(table->slot, text, sizeof(text));                              \
    } while (0)

void FillEnglishTexts(TextTable* table);
void FillBoundaryTexts(TextTable* table);
// Every slot full to its last byte, no terminator: the slot's name and a
// colon, then `pattern` (bytes, not terminated by the table) over and over.
void FillSlotsWithPattern(TextTable* table, const char* pattern, size_t patternSize);
// The same texts in German (code page 1252), Russian (1251) and Japanese
// (932), for rehearsing on a system of that language.
void FillGermanTexts(TextTable* table);
void FillRussianTexts(TextTable* table);
void FillJapaneseTexts(TextTable* table);
// Every slot full to its last byte with Japanese characters, the last one
// cut in half where the slot's size makes it so.
void FillJapaneseBoundaryTexts(TextTable* table);
