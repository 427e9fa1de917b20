// High contrast: when the user has turned it on, the screens draw what they
// would draw in fixed colours (emphasis red, the finish screen's beige, the
// scroll-bar colour behind texts) in the colours of the user's scheme
// instead, and redraw when the setting or the scheme changes. With it off
// every colour is the fixed one.
#pragma once
#include <windows.h>

// Whether high contrast is on (SPI_GETHIGHCONTRAST, HCF_HIGHCONTRASTON): the
// one place the program asks. Asked each time a screen picks its colours,
// so a change shows at the next repaint.
//
// For the tests only: when FLASHMEND_HIGH_CONTRAST_FILE names a file, the
// answer is that file's first byte being '1' instead (Wine neither sets nor
// reports the setting).
bool HighContrastOn();

// The colours a screen gives a static text control: text, the background
// behind its characters and the brush that fills the rest.
struct StaticColours {
    COLORREF text;
    COLORREF background;
    HBRUSH brush;
};

// An emphasised text drawn in red on `background` filled with `brush`; under
// high contrast the scheme's highlight colour on its window colour, which
// every scheme keeps apart, with the system's own window brush.
StaticColours EmphasisColours(COLORREF background, HGDIOBJ brush);
// A plain text on a fixed background: under high contrast the scheme's
// window text on its window colour. Only asked under high contrast.
StaticColours PlainHighContrastColours();

// Sets the colours on the control's drawing context and gives the brush as
// the dialog's answer to WM_CTLCOLORSTATIC.
INT_PTR AnswerStaticColours(HDC dc, const StaticColours& colours);

// WM_SYSCOLORCHANGE and WM_SETTINGCHANGE (high contrast turned on or off,
// another scheme chosen): the screen and its controls redraw with the
// colours asked afresh, and the common controls among them hear of the new
// colours. Returns true for those two messages.
bool RedrawOnColourChange(HWND screen, UINT message, WPARAM wParam, LPARAM lParam);
