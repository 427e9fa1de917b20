/*
 * Chooses colours for static texts and makes screens repaint when the system's colours change. A
 * chosen StaticColours goes through AnswerStaticColours onto the control's drawing context, and a
 * later redraw makes the controls ask again. No brush is created here: each belongs to the system
 * or the caller.
 */
#include "updater/screenkit/contrast.h"

#include <cstdio>
#include <cstdlib>

#include "updater/screenkit/painting.h"

namespace {

// Returns whether a test file is named at all. A named file that is empty or cannot be opened
// means off, and the system is not asked.
bool TestAnswer(const char* file, bool* on) {
    if (file == nullptr || *file == '\0') return false;
    *on = false;
    if (FILE* f = std::fopen(file, "rb")) {
        *on = std::fgetc(f) == '1';
        std::fclose(f);
    }
    return true;
}

BOOL CALLBACK ForwardColourChange(HWND child, LPARAM message) {
    SendMessageA(child, static_cast<UINT>(message), 0, 0);
    return TRUE;
}

}  // namespace

bool HighContrastOn() {
    bool on = false;
    if (TestAnswer(std::getenv("FLASHMEND_HIGH_CONTRAST_FILE"), &on)) return on;
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    if (!SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0)) return false;
    return (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

StaticColours EmphasisColours(COLORREF background, HGDIOBJ brush) {
    if (!HighContrastOn()) return {kEmphasisText, background, static_cast<HBRUSH>(brush)};
    return {GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_WINDOW), GetSysColorBrush(COLOR_WINDOW)};
}

StaticColours PlainHighContrastColours() {
    return {GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW), GetSysColorBrush(COLOR_WINDOW)};
}

INT_PTR AnswerStaticColours(HDC dc, const StaticColours& colours) {
    SetTextColor(dc, colours.text);
    SetBkColor(dc, colours.background);
    return reinterpret_cast<INT_PTR>(colours.brush);
}

bool RedrawOnColourChange(HWND screen, UINT message, WPARAM, LPARAM) {
    if (message != WM_SYSCOLORCHANGE && message != WM_SETTINGCHANGE) return false;
    // A top-level window passes WM_SYSCOLORCHANGE on to its common controls
    // (the progress bar), which hear of it from nobody else.
    if (message == WM_SYSCOLORCHANGE) EnumChildWindows(screen, ForwardColourChange, WM_SYSCOLORCHANGE);
    // Comes after the forwarding, so the common controls know of the change before they repaint.
    RedrawWindow(screen, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return true;
}
