// The text and picture stand-in, linked at load time as the updater links it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "contracts/ui_library.h"
#include "standin_test_support.h"
#include "contracts/text_table_slots.h"

using namespace standin_test;

namespace {

// One text field of a TextTable. bytes points into the table itself, so a Slot is good only while
// that table lives, and it shows whatever a later GetString writes there. size is the capacity of
// the whole array, terminator included. A text may fill its slot without a terminator, so reads
// must be bounded by size until one has been found.
struct Slot {
    const char* name;
    const char* bytes;
    size_t size;
};

// Expands the slot list once per field, so the result has the same order for every table and index
// i means the same field in two tables. The translation test relies on this.
std::vector<Slot> Slots(const TextTable& t) {
    std::vector<Slot> out;
// The size has to be taken here, where t.slot is still an array. Once it is stored as a const
// char* the capacity can no longer be recovered.
#define LIST_SLOT(slot) out.push_back({#slot, t.slot, sizeof t.slot});
    TEXT_TABLE_SLOTS(LIST_SLOT)
#undef LIST_SLOT
    return out;
}

TEST(UiStandin, EveryEnglishTextIsPresentAndTerminatedInItsSlot) {
    // A null value removes UI_TEXTS for the length of the test, so a setting left in the tester's
    // shell cannot choose another text set. The destructor puts the old value back.
    EnvironmentVariable mode("UI_TEXTS", nullptr);
    // Canary after the table: nothing is written beyond it.
    struct {
        TextTable table;
        char canary[32];
    } block;
    // The fill is not zero, so a terminator found later must have been written by GetString and
    // was not simply left over from cleared memory.
    std::memset(&block, 0x5A, sizeof block);
    GetString(&block.table);
    for (char c : block.canary) ASSERT_EQ(c, 0x5A);
    auto slots = Slots(block.table);
    // The count is fixed on purpose: adding or removing a slot must be followed here and in kFits,
    // whose 76 entries plus 8 slots measured elsewhere make 84.
    ASSERT_EQ(slots.size(), 84u);
    for (const Slot& s : slots) {
        // The search stops at the slot's end. It must come before strlen, which would run on into
        // the next slot if this one had no terminator; ASSERT_NE leaves the test in that case.
        const void* end = std::memchr(s.bytes, 0, s.size);
        ASSERT_NE(end, nullptr) << s.name << " is not terminated";
        EXPECT_GT(std::strlen(s.bytes), 0u) << s.name << " is empty";
    }
    // The program appends versions and error codes to the titles.
    EXPECT_LE(std::strlen(block.table.titleText), 30u);
    EXPECT_LE(std::strlen(block.table.recoveryTitleText), 30u);
}

TEST(UiStandin, BoundaryModeFillsEverySlotToItsLastByte) {
    EnvironmentVariable mode("UI_TEXTS", "boundary");
    TextTable table;
    // Here the fill is zero, the opposite of the first test: a byte that GetString leaves
    // unwritten then shows up as a terminator, and the memchr below finds it.
    std::memset(&table, 0, sizeof table);
    GetString(&table);
    for (const Slot& s : Slots(table)) {
        EXPECT_EQ(std::memchr(s.bytes, 0, s.size), nullptr) << s.name << " has a terminator";
        std::string prefix = std::string(s.name) + ":";
        // A slot may be shorter than its own name and colon. The expected text is cut to the slot,
        // so for "waitLine1:" in a slot of 8 bytes only "waitLine" would be compared.
        prefix.resize(std::min(prefix.size(), s.size));
        EXPECT_EQ(std::string(s.bytes, prefix.size()), prefix);
    }
    // This second variable saves "boundary" as its old value and is destroyed first, so the two
    // unwind in order to the value from before the test. The table is deliberately not cleared:
    // the title had no terminator, and GetString must now write one.
    EnvironmentVariable normal("UI_TEXTS", "english");
    GetString(&table);
    EXPECT_STREQ(table.titleText, "Flashmend Firmware Update");
}

// The text sets' list (standins/ui/text_sets.txt) and the library agree:
// every set the list names gives texts of its own, not the English ones a
// name the library does not know falls back to.
TEST(UiStandin, EveryTextSetOfTheListIsOneOfTheLibrarys) {
    std::ifstream list(TEXT_SET_LIST);
    ASSERT_TRUE(list) << "cannot read " << TEXT_SET_LIST;
    TextTable english;
    {
        EnvironmentVariable mode("UI_TEXTS", nullptr);
        GetString(&english);
    }
    int sets = 0;
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        std::string name;
        // A blank line fails the extraction and is skipped, as is a line whose first word starts
        // with #. Only the first word names the set; the rest of the line is ignored.
        if (!(fields >> name) || name[0] == '#') continue;
        ++sets;
        EnvironmentVariable mode("UI_TEXTS", name.c_str());
        TextTable table;
        std::memset(&table, 0, sizeof table);
        GetString(&table);
        // Compared as raw memory because a set may fill the slot to its last byte, where strcmp
        // would find no end.
        EXPECT_NE(std::memcmp(table.welcomeHeading, english.welcomeHeading, sizeof table.welcomeHeading), 0)
            << name << " gives the English texts";
    }
    // Without this check a list that is empty or holds only comments would pass, as the loop would
    // have tested nothing.
    EXPECT_GT(sets, 0) << "no text set in " << TEXT_SET_LIST;
    // ... and a name it does not know gives the English ones.
    EnvironmentVariable unknown("UI_TEXTS", "no-such-set");
    TextTable table;
    GetString(&table);
    // The comparison covers the whole slot, so it holds only if GetString also gives the bytes
    // after the terminator the same values in both tables.
    EXPECT_EQ(std::memcmp(table.welcomeHeading, english.welcomeHeading, sizeof table.welcomeHeading), 0);
}

TEST(UiStandin, JapaneseBoundaryModeFillsEverySlotWithCharactersToItsLastByte) {
    EnvironmentVariable mode("UI_TEXTS", "boundary-japanese");
    TextTable table;
    std::memset(&table, 0, sizeof table);
    GetString(&table);
    // Counts the slots whose last byte is the first half of a character.
    int halves = 0;
    for (const Slot& s : Slots(table)) {
        EXPECT_EQ(std::memchr(s.bytes, 0, s.size), nullptr) << s.name << " has a terminator";
        const std::string prefix = std::string(s.name) + ":";
        // With no room for a byte after the name there is no character to look at, so such a slot
        // is only checked for having no terminator.
        if (prefix.size() >= s.size) continue;
        EXPECT_EQ(std::string(s.bytes, prefix.size()), prefix);
        // Double-byte characters after the name; the last may be half of one.
        size_t b = prefix.size();
        // Each step takes a lead byte and passes over its trail byte unseen. A single-byte
        // character anywhere would put a wrong byte in the lead position and stop the test.
        while (b < s.size) {
            ASSERT_TRUE(IsDBCSLeadByteEx(932, static_cast<BYTE>(s.bytes[b]))) << s.name << " byte " << b;
            b += 2;
        }
        // In a slot of 100 bytes, a prefix of 11 puts lead bytes at 11, 13 and so on to 99, and b
        // ends at 101, past the size: half a character. A prefix of 10 ends at exactly 100, a
        // whole one.
        halves += b > s.size;
    }
    // Together the two limits require that at least one slot ends in half a character and that not
    // every slot does.
    EXPECT_GT(halves, 0);
    EXPECT_LT(halves, static_cast<int>(Slots(table).size()));
}

// The translations: every slot present and terminated, translated, and
// made of whole characters of its language's code page, whatever the code
// page of the system that runs the test.
TEST(UiStandin, TranslationsAreWholeTextsInTheirCodePages) {
    struct Set {
        const char* name;
        UINT codePage;
        const wchar_t* title;
    } sets[] = {
        {"german", 1252, L"Flashmend – Firmware-Aktualisierung"},
        {"russian", 1251, L"Flashmend – обновление микропрограммы"},
        {"japanese", 932,
         L"Flashmend ハンドヘルド端末用ファームウェア更新ウィザード（無線・拡張・ＯＳの各イメージ対応ソフト）"},
    };
    TextTable english;
    {
        EnvironmentVariable mode("UI_TEXTS", nullptr);
        GetString(&english);
    }
    // These slots point into english, which must therefore outlive the loop over the sets.
    const auto englishSlots = Slots(english);
    for (const Set& set : sets) {
        EnvironmentVariable mode("UI_TEXTS", set.name);
        TextTable table;
        // As in the first test, a non-zero fill means that a terminator found below came from
        // GetString.
        std::memset(&table, 0x5A, sizeof table);
        GetString(&table);
        auto slots = Slots(table);
        size_t translated = 0;
        for (size_t i = 0; i < slots.size(); ++i) {
            const Slot& s = slots[i];
            ASSERT_NE(std::memchr(s.bytes, 0, s.size), nullptr) << set.name << ": " << s.name << " is not terminated";
            const int length = static_cast<int>(std::strlen(s.bytes));
            EXPECT_GT(length, 0) << set.name << ": " << s.name << " is empty";
            // Every byte sequence a character of the code page, none cut.
            wchar_t wide[1100];
            // MB_ERR_INVALID_CHARS makes the call return 0 at an invalid sequence; without it such
            // bytes would be replaced or dropped unnoticed. The length leaves out the terminator,
            // so an empty text gives 0 as well. A character takes at least one byte, so 1100 units
            // are enough for texts of up to 1100 bytes.
            const int chars = MultiByteToWideChar(set.codePage, MB_ERR_INVALID_CHARS, s.bytes, length, wide, 1100);
            EXPECT_GT(chars, 0) << set.name << ": " << s.name << " is not text of code page " << set.codePage;
            if (set.codePage == 932) {
                for (int b = 0; b < length; ++b) {
                    // Steps over the trail byte, which could itself look like a lead byte. If a
                    // lead byte is the last one, say at index 4 of 5, b becomes 5 and the
                    // assertion below fails.
                    if (IsDBCSLeadByteEx(932, static_cast<BYTE>(s.bytes[b]))) ++b;
                    ASSERT_LT(b, length) << s.name << " ends in half a character";
                }
            }
            // Slots gives both tables the same order, so index i is the same field in each. Since
            // the total must equal the slot count, a translation that happens to be spelled like
            // the English text fails too.
            if (std::strcmp(s.bytes, englishSlots[i].bytes) != 0) ++translated;
        }
        EXPECT_EQ(translated, slots.size()) << set.name << ": some slots keep the English text";
        wchar_t title[100];
        // The length of -1 converts the terminator as well, which the std::wstring built from
        // title needs in order to find its end.
        const int titleChars = MultiByteToWideChar(set.codePage, 0, table.titleText, -1, title, 100);
        EXPECT_GT(titleChars, 0);
        EXPECT_EQ(std::wstring(title), std::wstring(set.title)) << set.name;
    }

    // The Japanese title is 98 bytes of which the error code's suffix
    // (" EC:1025 CB:CB2417", 18 bytes) leaves 81: a cut inside a character.
    EnvironmentVariable mode("UI_TEXTS", "japanese");
    TextTable japanese;
    GetString(&japanese);
    ASSERT_EQ(std::strlen(japanese.titleText), 98u);
    // 81 bytes are the indexes 0 to 80. A lead byte at index 80 has its trail byte at 81, just
    // behind the cut.
    EXPECT_TRUE(IsDBCSLeadByteEx(932, static_cast<BYTE>(japanese.titleText[80])));
    // Characters whose trail byte is a backslash or a small letter.
    const std::string all = std::string(japanese.titleText) + japanese.powerBody + japanese.generalErrorBody;
    EXPECT_NE(all.find("\x83\x5C"), std::string::npos);  // SO
    EXPECT_NE(all.find("\x95\x5C"), std::string::npos);  // HYO
    EXPECT_NE(all.find("\x94\x5C"), std::string::npos);  // NOU
}

// How each slot is shown: the smallest control that shows it, in dialog
// units, and the font (normal 8-point Arial, the heading font, or the
// heavy emphasis font of the progress screen).
enum class Font { Normal, Heading, Heavy, Button };
// The control for one slot. ExpectTextsFit converts width and height to pixels through the
// measuring dialog before it compares them with the text.
struct Fit {
    const char* slot;
    int width, height;
    Font font;
};
// Each name must be spelled exactly like the TextTable field, or the lookup in ExpectTextsFit
// fails. A forgotten or repeated slot is caught at the end there, because the names go into a set
// whose size must be the slot count less 8.
const Fit kFits[] = {
    {"cancelButtonText", 60, 15, Font::Button},
    {"confirmHeading1", 260, 10, Font::Normal},
    {"confirmHeading2", 260, 10, Font::Normal},
    {"confirmNote", 300, 51, Font::Normal},
    {"recoveryCeFailedText", 290, 13, Font::Heading},
    {"recoveryExtendedFailedText", 290, 13, Font::Heading},
    {"recoveryRadioFailedText", 290, 13, Font::Heading},
    {"generalErrorHeading", 299, 26, Font::Heading},
    {"welcomeHeading", 331, 15, Font::Heading},
    {"welcomeSubheading", 322, 30, Font::Normal},
    {"welcomeBody", 323, 79, Font::Normal},
    {"welcomeNote", 272, 18, Font::Normal},
    {"recoveryStepNote", 291, 29, Font::Normal},
    {"proceedButtonText", 60, 14, Font::Button},
    {"waitLine1", 236, 12, Font::Normal},
    {"waitLine2", 236, 22, Font::Normal},
    {"finishHeading", 268, 15, Font::Heading},
    {"finishBody", 278, 127, Font::Normal},
    {"finishNote", 277, 33, Font::Normal},
    {"finishFooter", 278, 8, Font::Normal},
    {"finishButtonText", 60, 14, Font::Button},
    {"stageNoteFirst", 307, 29, Font::Heavy},
    {"stageNote", 307, 29, Font::Heavy},
    {"modelMismatchHeading", 196, 14, Font::Heading},
    {"cidMismatchHeading", 196, 14, Font::Heading},
    {"mismatchBody", 300, 90, Font::Normal},
    {"commonNote", 290, 16, Font::Normal},
    {"closeButtonText", 60, 14, Font::Button},
    {"powerHeading", 296, 28, Font::Heading},
    {"powerBody", 301, 56, Font::Normal},
    {"errorFooter", 240, 12, Font::Normal},
    {"error769Heading", 296, 17, Font::Heading},
    {"error769Body", 297, 132, Font::Normal},
    {"error514Heading", 300, 25, Font::Heading},
    {"error514to516Body", 300, 81, Font::Normal},
    {"error256Heading", 300, 26, Font::Heading},
    {"error256Body", 300, 92, Font::Normal},
    {"error520Heading", 300, 28, Font::Heading},
    {"error520Body", 300, 88, Font::Normal},
    {"error515Heading", 300, 25, Font::Heading},
    {"error516Heading", 300, 25, Font::Heading},
    {"error518Heading", 300, 26, Font::Heading},
    {"error518Body", 300, 67, Font::Normal},
    {"error517Heading", 300, 26, Font::Heading},
    {"error517Body", 300, 90, Font::Normal},
    {"generalErrorNote", 300, 23, Font::Normal},
    {"generalErrorBody", 300, 105, Font::Normal},
    {"error1280Heading", 301, 28, Font::Heading},
    {"error1280Body", 300, 90, Font::Normal},
    {"confirmButtonText", 60, 15, Font::Button},
    {"error770Heading", 300, 20, Font::Heading},
    {"error770Body", 300, 100, Font::Normal},
    {"stageBody", 331, 45, Font::Normal},
    {"ceStageCaption", 290, 11, Font::Normal},
    {"radioStageCaption", 290, 11, Font::Normal},
    {"extendedStageCaption", 290, 11, Font::Normal},
    {"powerHeadingAlt", 296, 28, Font::Heading},
    {"powerBodyAlt", 301, 56, Font::Normal},
    {"recoveryIntroBody", 290, 88, Font::Normal},
    {"recoveryIntroNote", 291, 37, Font::Normal},
    {"recoveryStep1Heading", 290, 13, Font::Heading},
    {"recoveryStep1Body", 290, 88, Font::Normal},
    {"recoveryStep2Heading", 290, 13, Font::Heading},
    {"recoveryStep2Body", 290, 88, Font::Normal},
    {"recoverySuccessHeading", 290, 13, Font::Heading},
    {"recoverySuccessBody", 290, 89, Font::Normal},
    {"recoveryRetryHeading", 290, 13, Font::Heading},
    {"recoveryRetry1Body", 290, 88, Font::Normal},
    {"recoveryRetry2Body", 290, 88, Font::Normal},
    {"recoveryFailedBody", 290, 88, Font::Normal},
    {"recoveryFailedNote", 290, 29, Font::Normal},
    {"recoveryStartButtonText", 75, 15, Font::Button},
    {"readmeButtonText", 73, 15, Font::Button},
    {"retryButtonText", 60, 15, Font::Button},
    {"defaultErrorHeading", 299, 26, Font::Heading},
    {"recoveryRetryNote", 290, 29, Font::Normal},
};

// Returning true for WM_INITDIALOG lets the system set the default focus; false for all else
// leaves the message to the dialog manager.
INT_PTR CALLBACK MeasuringDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// An empty dialog in 8-point Arial, as every screen is: its font and its
// dialog-unit scale.
HWND MakeMeasuringDialog() {
    // A dialog template must start on a four-byte boundary, which an array of WORD does not
    // promise. Static storage starts at zero, so the control count, position and extended style
    // need no assignment.
    alignas(4) static WORD tmpl[64] = {};
    WORD* p = tmpl;
    auto* dt = reinterpret_cast<DLGTEMPLATE*>(p);
    // DS_SETFONT makes the system read the point size and face name at the end of the template;
    // without it they would be ignored. WS_VISIBLE is left out, so the dialog never appears on
    // screen.
    dt->style = DS_SETFONT | WS_POPUP;
    dt->cx = 460;
    dt->cy = 205;
    // The variable part follows the 18-byte header directly, as a run of words whose order is
    // fixed: menu, class, title, point size, face name.
    p = reinterpret_cast<WORD*>(dt + 1);
    *p++ = 0;  // no menu
    *p++ = 0;  // default class
    *p++ = 0;  // no title
    *p++ = 8;  // point size
    // Template strings are UTF-16 even for the A function, so each letter is widened to a word.
    // The exit test comes after the store, so the terminator is copied too.
    for (const char* f = "Arial";; ++f) {
        *p++ = static_cast<WORD>(*f);
        if (!*f) break;
    }
    // The caller owns the window and must destroy it. The result is null if creation fails.
    return CreateDialogIndirectA(GetModuleHandleA(nullptr), dt, nullptr, MeasuringDialogProc);
}

// Measures a text as a control of the screen would draw it. A text set in
// a code page other than the system's is measured by its characters, so a
// Japanese set is measured as Japanese on any system.
struct Measure {
    UINT codePage;  // 0: the system's, as the screens draw the English set
    // Callers pass DT_CALCRECT, so nothing is drawn: rect is resized to what the text needs in the
    // font selected into dc. bytes must be terminated.
    void operator()(HDC dc, const char* bytes, RECT* rect, UINT flags) const {
        if (codePage == 0) {
            DrawTextA(dc, bytes, -1, rect, flags);
            return;
        }
        wchar_t wide[1100];
        // The count includes the terminator, which must not be measured, hence n - 1. A failed
        // conversion gives 0 and is measured as an empty text.
        const int n = MultiByteToWideChar(codePage, 0, bytes, -1, wide, 1100);
        DrawTextW(dc, wide, n > 0 ? n - 1 : 0, rect, flags);
    }
};

// Selects each control's font, lets measure compute the space its text needs and compares that
// with the control in pixels. A failed ASSERT leaves only this function, so a caller looping over
// sets goes on with the next one.
void ExpectTextsFit(const TextTable& table, const Measure& measure, const char* set) {
    HWND dialog = MakeMeasuringDialog();
    ASSERT_NE(dialog, nullptr);
    // This font belongs to the dialog and goes with it, so unlike the two fonts created below it
    // is not deleted here.
    HFONT normal = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    ASSERT_NE(normal, nullptr);
    LOGFONTA description;
    ASSERT_GT(GetObjectA(normal, sizeof description, &description), 0);
    LOGFONTA headingDescription = description;
    // A positive height asks for the height of the whole character cell; a negative one would mean
    // the letters without internal leading and give a larger font.
    headingDescription.lfHeight = 17;
    headingDescription.lfWeight = 900;
    std::strcpy(headingDescription.lfFaceName, "Arial");
    HFONT heading = CreateFontIndirectA(&headingDescription);
    // Differs from the normal font in weight only, so the heavy texts keep the 8-point size but
    // run wider.
    LOGFONTA heavyDescription = description;
    heavyDescription.lfWeight = 900;
    HFONT heavy = CreateFontIndirectA(&heavyDescription);

    std::set<std::string> measured;
    HDC dc = GetDC(dialog);
    for (const Fit& fit : kFits) {
        const Slot* slot = nullptr;
        // Kept in a variable because slot points at one of its elements and is used until the end
        // of the loop body.
        auto slots = Slots(table);
        for (const Slot& s : slots) {
            if (fit.slot == std::string(s.name)) slot = &s;
        }
        ASSERT_NE(slot, nullptr) << fit.slot;
        measured.insert(fit.slot);
        RECT box{0, 0, fit.width, fit.height};
        // Dialog units follow the dialog's font: a quarter of its average width across and an
        // eighth of its height down. With base units of 6 by 13, a control of 60 by 15 becomes 90
        // by 24 pixels.
        MapDialogRect(dialog, &box);
        HFONT font = fit.font == Font::Heading ? heading : fit.font == Font::Heavy ? heavy : normal;
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICA metrics;
        GetTextMetricsA(dc, &metrics);
        // Taken after the font is selected, since the heading font has lines of another height.
        int lineHeight = metrics.tmHeight;
        // The right edge is the width at which DT_WORDBREAK wraps; the bottom is filled in by the
        // measurement.
        RECT need{0, 0, box.right, 0};
        if (fit.font == Font::Button) {
            need.right = 0;
            // A button's text is one line and may not wrap, so the width starts at 0 and grows to
            // fit. DT_NOPREFIX is absent, so an ampersand counts as a shortcut mark with no width.
            // The text must leave 8 pixels of the button free.
            measure(dc, slot->bytes, &need, DT_CALCRECT | DT_SINGLELINE);
            EXPECT_LE(need.right, box.right - 8) << set << ": " << fit.slot << ": \"" << slot->bytes << "\"";
        } else {
            measure(dc, slot->bytes, &need, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
            // Text lines are rounded up and the control's lines down, so a line shown in part does
            // not count as room. With lines of 14 pixels, a need of 42 gives 3 and a control of 47
            // gives 3. A control of 12 would give 0, so one line is the least allowed.
            int lines = (need.bottom + lineHeight - 1) / lineHeight;
            int room = std::max<int>(1, box.bottom / lineHeight);
            EXPECT_LE(lines, room) << set << ": " << fit.slot << " needs " << need.bottom << " px, the control has "
                                   << box.bottom << ": \"" << slot->bytes << "\"";
            // Wrapping cannot break a single long word: DrawText then widens the rectangle beyond
            // the given width, which the line count alone would not reveal.
            EXPECT_LE(need.right, box.right) << set << ": " << fit.slot;
        }
        // A measurement that failed and left no width would pass the limits above, so it is caught
        // here.
        EXPECT_GT(need.right, 0) << set << ": " << fit.slot << " measured as nothing";
        // The created fonts must not be selected in the device context when they are deleted, so
        // the old one goes back after each text.
        SelectObject(dc, old);
    }
    // Each confirmation line: label, blank, and an info text of the device.
    HGDIOBJ old = SelectObject(dc, normal);
    RECT line{0, 0, 200, 10};
    MapDialogRect(dialog, &line);
    for (const char* label : {table.confirmLabel1, table.confirmLabel2, table.confirmLabel3, table.confirmLabel4,
                              table.confirmLabel5, table.confirmLabel6}) {
        std::string text = std::string(label) + " 5.0.1712 (build 2417)";
        RECT need{0, 0, 0, 0};
        measure(dc, text.c_str(), &need, DT_CALCRECT | DT_SINGLELINE);
        EXPECT_LE(need.right, line.right) << set << ": " << text;
    }
    // The order matters: deselect the font, release the context, delete the created fonts, and
    // destroy the dialog last, since the context and the normal font come from it.
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    DeleteObject(heading);
    DeleteObject(heavy);
    DestroyWindow(dialog);
    // Every slot but the two titles and the six confirmation labels was measured above.
    EXPECT_EQ(measured.size() + 8, Slots(table).size());
}

TEST(UiStandin, EnglishTextsFitTheControlsThatShowThem) {
    EnvironmentVariable mode("UI_TEXTS", nullptr);
    TextTable table;
    GetString(&table);
    ExpectTextsFit(table, Measure{0}, "english");
}

TEST(UiStandin, TranslationsFitTheControlsThatShowThem) {
    // The first pair fixes the element type that the plain braces after it take. Each pass
    // restores UI_TEXTS before the next sets it.
    for (const auto& [set, codePage] : {std::pair{"german", 1252u}, {"russian", 1251u}, {"japanese", 932u}}) {
        EnvironmentVariable mode("UI_TEXTS", set);
        TextTable table;
        GetString(&table);
        ExpectTextsFit(table, Measure{codePage}, set);
    }
}

TEST(UiStandin, PicturesAreNineFreshBitmapsSizedForTheirScreens) {
    PictureSet first, second;
    // An entry that GetPic does not fill stays null and is reported by name below.
    std::memset(&first, 0, sizeof first);
    std::memset(&second, 0, sizeof second);
    GetPic(&first);
    GetPic(&second);
    struct Expect {
        // A pointer to member lets one table of expectations serve both picture sets.
        HBITMAP PictureSet::*entry;
        const char* name;
        int width, height;
    };
    const Expect expected[] = {
        {&PictureSet::pictureRecoveryRetry1, "pictureRecoveryRetry1", 200, 260},
        {&PictureSet::pictureMain, "pictureMain", 200, 260},
        {&PictureSet::pictureSecondary, "pictureSecondary", 200, 260},
        {&PictureSet::pictureCeStage, "pictureCeStage", 150, 200},
        {&PictureSet::pictureExtendedStage, "pictureExtendedStage", 150, 200},
        {&PictureSet::pictureRadioStage, "pictureRadioStage", 150, 200},
        {&PictureSet::pictureRecoveryStep2, "pictureRecoveryStep2", 200, 260},
        {&PictureSet::pictureRecoveryRetry2, "pictureRecoveryRetry2", 200, 260},
        {&PictureSet::pictureRecoveryFailed, "pictureRecoveryFailed", 200, 260},
    };
    std::set<HBITMAP> handles;
    for (const Expect& e : expected) {
        for (const PictureSet* set : {&first, &second}) {
            HBITMAP picture = set->*e.entry;
            ASSERT_NE(picture, nullptr) << e.name;
            BITMAP info;
            // GetObjectA returns the number of bytes it stored, and 0 for a handle that is not a
            // live object, so this also proves that the bitmap exists.
            ASSERT_EQ(GetObjectA(picture, sizeof info, &info), static_cast<int>(sizeof info)) << e.name;
            EXPECT_EQ(info.bmWidth, e.width) << e.name;
            EXPECT_EQ(info.bmHeight, e.height) << e.name;
            handles.insert(picture);
        }
    }
    // Nine entries from two calls make 18 handles. Any sharing would shrink the set, and deleting
    // one picture would then destroy another user's.
    EXPECT_EQ(handles.size(), 18u) << "handles are shared between entries or calls";

    // The program deletes pictureMain of one load; a later load is unaffected.
    DeleteObject(first.pictureMain);
    BITMAP info;
    EXPECT_EQ(GetObjectA(second.pictureMain, sizeof info, &info), static_cast<int>(sizeof info));
}

TEST(StandinPackage, EachLibraryCarriesItsOwnProductVersion) {
    struct Case {
        const char* file;
        const char* version;
    };
    const Case cases[] = {{"KOB.dll", "2.3.0.7"}, {"UI.dll", "1.5.2.0"}, {"rapi.dll", "1.0.0.1"}};
    for (const Case& c : cases) {
        // The full path makes sure the library beside the test program is read, not one of the
        // same name elsewhere on the search path.
        std::string path = ExeDirectory() + c.file;
        DWORD ignored = 0;
        // The size is 0 if the file is missing or has no version resource, so this must be checked
        // before the buffer is used.
        DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << c.file;
        std::vector<char> data(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, data.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // The result points into data rather than being a copy, so it is valid only while the
        // vector lives.
        ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
        char text[32];
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(HIWORD(fixed->dwProductVersionMS)),
                      static_cast<unsigned>(LOWORD(fixed->dwProductVersionMS)),
                      static_cast<unsigned>(HIWORD(fixed->dwProductVersionLS)),
                      static_cast<unsigned>(LOWORD(fixed->dwProductVersionLS)));
        EXPECT_STREQ(text, c.version) << c.file;
        char* product = nullptr;
        // The resource stores the version a second time as a string, independent of the numbers,
        // so both are compared. The query finds it only if the string block has exactly this
        // language and character set key.
        ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904B0\\ProductVersion",
                                   reinterpret_cast<void**>(&product), &length));
        EXPECT_STREQ(product, c.version) << c.file;
    }
}

}  // namespace
