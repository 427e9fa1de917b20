// The robot's look layer: what a screen shows rather than what it says.
// Pixels are read from the display after the window has repainted, so they
// are what a person would see; fonts and dialog units are read inside the
// program's own process through look_probe.dll (see look_probe.h).
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "robot.h"

namespace robot::look {

// 0x00BBGGRR, as COLORREF; "#RRGGBB" for people.
std::string ColourName(COLORREF colour);
// Every channel within tolerance.
bool Near(COLORREF a, COLORREF b, int tolerance = 24);

// The pixels of a window's client area as the display shows them.
class Capture {
public:
    Capture(int width, int height, std::vector<COLORREF> pixels)
        : width_(width), height_(height), pixels_(std::move(pixels)) {}
    bool operator==(const Capture&) const = default;
    int width() const { return width_; }
    int height() const { return height_; }
    COLORREF at(int x, int y) const;  // client coordinates; CLR_INVALID outside
    // The smallest rectangle holding every pixel of exactly this colour;
    // none when there is no such pixel.
    std::optional<RECT> boundsOf(COLORREF colour) const;
    int count(COLORREF colour, const RECT& area) const;
    bool save(const std::string& path) const;  // a 24-bit BMP, for a look by eye

private:
    int width_ = 0, height_ = 0;
    std::vector<COLORREF> pixels_;  // rows top-down
};

// Brings the window to the front, lets it repaint, and copies its client
// area from the display; none when the window is gone or does not answer.
std::optional<Capture> CaptureClient(const Window& window);
// The client area as the display shows it now, without asking the window
// to repaint first: what it drew by itself.
std::optional<Capture> CaptureAsShown(const Window& window);

// The colours of a text in area (client coordinates): the background is the
// commonest colour, the text colour the ink pixel farthest from it (smoothed
// edges blend between the two). No text colour when nothing is drawn.
struct TextColours {
    COLORREF background = CLR_INVALID;
    std::optional<COLORREF> text;
    int inkPixels = 0;
};
TextColours SampleText(const Capture& capture, const RECT& area);

// A font as LOGFONT describes it.
struct FontInfo {
    std::string face;
    LONG height = 0;
    LONG weight = 0;
    std::string describe() const;  // "Arial 17/900"
};
// The font of control id of window, or of the window itself for id 0; none
// when the control has no font (the system font) or cannot be asked.
// `error` says which, when given.
std::optional<FontInfo> ControlFont(const Window& window, int id, std::string* error = nullptr);

// A rectangle in the window's dialog units turned into pixels by the
// dialog's own MapDialogRect, as the dialog manager places a control; x, y,
// width, height as a template gives them.
std::optional<RECT> DialogRect(const Window& window, int x, int y, int width, int height);

// "" when the window is where centring on the primary display puts it
// ((display - size) / 2 in each direction), else what differs.
std::string CentreMismatch(const Window& window);

// While it lives, every dialog that thread (a suspended start's main thread)
// creates has no font of its own to give (WM_GETFONT answers none); what a
// screen makes from its font then takes its fall-back. Hook it before the
// program is resumed.
class ScreensWithoutFont {
public:
    explicit ScreensWithoutFont(DWORD threadId);
    ~ScreensWithoutFont();
    ScreensWithoutFont(const ScreensWithoutFont&) = delete;
    ScreensWithoutFont& operator=(const ScreensWithoutFont&) = delete;
    bool hooked() const { return hook_ != nullptr; }

private:
    HHOOK hook_ = nullptr;
};

}  // namespace robot::look
