// What all screens share: centring, the heading font, painting the picture,
// the read-me, the dialog procedures' guard, and the shared drawing
// resources, each owned by one object that releases it.
#pragma once
#include <windows.h>

#include <cstdint>
#include <exception>

#include "contracts/ui_library.h"
#include "updater/screenkit/contrast.h"
#include "updater/screenkit/painting.h"

// A memory drawing surface compatible with the display, holding one picture.
// Owns both drawing contexts; Release (or the destructor) puts the original
// bitmap back and deletes them. Selecting another picture never deletes
// the previous one: pictures belong to the picture set.
class PictureSurface {
public:
    PictureSurface() = default;
    ~PictureSurface() { Release(); }
    PictureSurface(const PictureSurface&) = delete;
    PictureSurface& operator=(const PictureSurface&) = delete;

    // Releases what it held, makes a new display and memory context and
    // selects the picture (which may be null).
    bool Create(HBITMAP picture);
    void Select(HBITMAP picture);
    void Release();
    HDC Dc() const { return memoryDc_; }

private:
    HDC displayDc_ = nullptr;
    HDC memoryDc_ = nullptr;
    HGDIOBJ originalBitmap_ = nullptr;
};

// A GDI object (font, brush) with one owner.
class OwnedGdiObject {
public:
    OwnedGdiObject() = default;
    ~OwnedGdiObject() { Reset(); }
    OwnedGdiObject(const OwnedGdiObject&) = delete;
    OwnedGdiObject& operator=(const OwnedGdiObject&) = delete;
    void Reset(HGDIOBJ object = nullptr);
    HGDIOBJ Get() const { return object_; }

private:
    HGDIOBJ object_ = nullptr;
};

// A heading font as CreateHeadingFont gives it: a new font the owner deletes,
// or the screen's own font, which is never deleted.
class HeadingFont {
public:
    ~HeadingFont() { Release(); }
    void MakeFor(HWND screen);         // CreateHeadingFont, kept here
    void ApplyTo(HWND control) const;  // WM_SETFONT with redraw
    void Release();
    HFONT Get() const { return font_; }

private:
    HFONT font_ = nullptr;
    bool owned_ = false;
};

extern PictureSurface sharedPictureSurface;
// The brush of emphasised texts; replacing it releases the previous one.
extern OwnedGdiObject sharedBackgroundBrush;

void CenterOnScreen(HWND window);
// Returns a new heading font, or the screen's own font when its
// description cannot be read; *owned tells which.
HFONT CreateHeadingFont(HWND screen, bool* owned);
// Copies a picture's size of the surface onto the screen at origin.
void PaintScreenPicture(HWND screen, HBITMAP pictureForSize, HDC surface, POINT origin = kPictureOrigin);

// Sets a control's text from a text-table slot, reading at most slotSize
// bytes, so a slot filled to its last byte never reads past its end.
void SetSlotText(HWND screen, int control, const char* slot, size_t slotSize);
#define SET_SLOT_TEXT(screen, control, slot) SetSlotText((screen), (control), (slot), sizeof(slot))
// Sets the texts the screen catalogue gives template `number` on its only
// showing, each from its slot as it is; the texts that depend on the showing
// (a heading chosen by a record, a label with the device's text) are left
// to the screen.
void SetScreenTexts(HWND screen, int number, const TextTable& table);
// The same for one showing of a template that has several ("303b"): the
// texts whose showings name it.
void SetShowingTexts(HWND screen, int number, const char* showing, const TextTable& table);
// Sets the window title from a title slot: at most slotSize - 1 characters,
// what the slot holds besides its terminator, so a title never shows more
// than 99 characters.
void SetSlotTitle(HWND screen, const char* slot, size_t slotSize);
#define SET_SLOT_TITLE(screen, slot) SetSlotTitle((screen), (slot), sizeof(slot))

// Opens readme.doc in WordPad, maximised, in `directory`. The screen never
// waits for it nor reads its outcome; the process handle is closed at once.
void OpenReadme(const char* directory);

// The keyboard where the user expects it: the focus on the screen's default
// button, which is then also the button Enter presses (the dialog manager
// makes a focused push button the default one). Called at the end of
// WM_INITDIALOG, which then returns FALSE: the focus is set.
void FocusDefaultButton(HWND screen, int button);

// Where a screen's failure is told besides the debugger's output (nullptr:
// nowhere else); the outcome history points it at its note of a problem.
extern void (*screenProblemNote)(const char* text);

// kKeepOpen as a screen's cancel result: a screen that someone else ends
// (the progress screen, by its worker once the image write has returned).
inline constexpr INT_PTR kKeepOpen = -1;

// A message whose handling threw: the failure is told (debugger output and
// screenProblemNote) and the screen ends with cancelResult, setting
// *cancelFlag to 1 when given, as its cancel button would, so the run goes
// the way it goes after a cancel instead of on as if the message had been
// handled. Allocates nothing: the failure may be the lack of memory.
void AbandonScreen(HWND screen, int screenNumber, UINT message, const char* what, INT_PTR cancelResult,
                   int32_t* cancelFlag) noexcept;

// The dialog procedure of a wizard screen or the wait indicator. Nothing
// unwinds through the dialog manager: a throw abandons the screen.
template <INT_PTR (*Handle)(HWND, UINT, WPARAM, LPARAM), int kScreenNumber, INT_PTR kCancelResult,
          int32_t* kCancelFlag = nullptr>
INT_PTR CALLBACK GuardedDialogProc(HWND screen, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        return Handle(screen, message, wParam, lParam);
    } catch (const std::exception& failure) {
        AbandonScreen(screen, kScreenNumber, message, failure.what(), kCancelResult, kCancelFlag);
    } catch (...) {
        AbandonScreen(screen, kScreenNumber, message, nullptr, kCancelResult, kCancelFlag);
    }
    return TRUE;
}
