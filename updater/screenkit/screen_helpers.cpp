/*
 * Gives the dialog screens their pictures, fonts, texts, position and closing steps. A picture is
 * first selected into a PictureSurface, and PaintScreenPicture then copies from such a memory
 * context while the screen handles its paint message. Texts travel from the catalogue's entries,
 * through slots in the text table, to the dialog's controls. GDI objects created here are released
 * by the wrapper that owns them, while fonts and pictures that are only borrowed are left alone.
 */
#include "updater/screenkit/screen_helpers.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "updater/core/code_page.h"
#include "updater/core/plain/bounded_text.h"
#include "updater/screenkit/plain/screen_catalogue.h"

PictureSurface sharedPictureSurface;
OwnedGdiObject sharedBackgroundBrush;

namespace {
// The wait indicator's thread and the main thread both replace the shared
// brush; one lock keeps each replacement whole.
std::mutex gdiOwnerMutex;

}  // namespace

// Starts afresh on each call, so a surface can be created again without leaking its contexts. True
// means that both contexts exist, not that a picture is in place: Select ignores a null picture.
bool PictureSurface::Create(HBITMAP picture) {
    Release();
    displayDc_ = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (displayDc_ == nullptr) return false;
    memoryDc_ = CreateCompatibleDC(displayDc_);
    if (memoryDc_ == nullptr) {
        DeleteDC(displayDc_);
        displayDc_ = nullptr;
        return false;
    }
    Select(picture);
    return true;
}

void PictureSurface::Select(HBITMAP picture) {
    if (memoryDc_ == nullptr || picture == nullptr) return;
    HGDIOBJ previous = SelectObject(memoryDc_, picture);
    // Only the first displaced bitmap is kept, the one the context was born with. With pictures A
    // then B selected, the second call displaces A, and storing that would make Release put A back
    // instead of freeing both.
    if (previous != nullptr && originalBitmap_ == nullptr) originalBitmap_ = previous;
}

void PictureSurface::Release() {
    if (memoryDc_ != nullptr) {
        // Hands the picture back to the picture set before the context goes.
        if (originalBitmap_ != nullptr) SelectObject(memoryDc_, originalBitmap_);
        DeleteDC(memoryDc_);
    }
    if (displayDc_ != nullptr) DeleteDC(displayDc_);
    memoryDc_ = nullptr;
    displayDc_ = nullptr;
    originalBitmap_ = nullptr;
}

void OwnedGdiObject::Reset(HGDIOBJ object) {
    HGDIOBJ previous;
    {
        std::lock_guard<std::mutex> lock(gdiOwnerMutex);
        previous = object_;
        object_ = object;
    }
    // Deleting happens after the swap, once the lock is released. Setting the handle already held
    // must not delete it, as it stays in use; passing null just frees the old object.
    if (previous != nullptr && previous != object) DeleteObject(previous);
}

void HeadingFont::MakeFor(HWND screen) {
    Release();
    font_ = CreateHeadingFont(screen, &owned_);
}

void HeadingFont::ApplyTo(HWND control) const {
    if (control != nullptr) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
}

// The font may be the screen's own, handed back when no heading font could be made; the flag keeps
// that one from being deleted.
void HeadingFont::Release() {
    if (owned_ && font_ != nullptr) DeleteObject(font_);
    font_ = nullptr;
    owned_ = false;
}

void CenterOnScreen(HWND window) {
    const int displayWidth = GetSystemMetrics(SM_CXSCREEN);
    const int displayHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT outer;
    if (!GetWindowRect(window, &outer)) return;
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    // Half the spare space goes on each side: a 400 by 300 window on a 1024 by 768 display lands
    // at 312, 234. A window larger than the display gets a negative position. The size is passed
    // back unchanged.
    MoveWindow(window, (displayWidth - width) / 2, (displayHeight - height) / 2, width, height, FALSE);
}

// Copies the screen's font description and changes height, weight and face, so the character set
// and other traits carry over. When this fails the result is the screen's font, possibly null,
// with owned left false.
HFONT CreateHeadingFont(HWND screen, bool* owned) {
    *owned = false;
    HFONT screenFont = reinterpret_cast<HFONT>(SendMessageA(screen, WM_GETFONT, 0, 0));
    LOGFONTA description = {};
    if (screenFont != nullptr) {
        if (GetObjectA(screenFont, sizeof description, &description) != sizeof description) {
            return screenFont;
        }
        description.lfHeight = kHeadingHeight;
        description.lfWeight = kHeavyWeight;
        std::strcpy(description.lfFaceName, "Arial");
    } else {
        // Without a font to copy, no face is named, and Windows picks one by the pitch and family
        // given here.
        description.lfHeight = 13;
        description.lfWeight = 200;
        description.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    }
    HFONT font = CreateFontIndirectA(&description);
    if (font == nullptr) return screenFont;
    *owned = true;
    return font;
}

// The pixels come from surface but the extent comes from pictureForSize, because the two can
// differ: screen 121 paints the main picture at the secondary one's size. BeginPaint and EndPaint
// run even when there is nothing to copy, since otherwise the area would stay invalid and paint
// messages would keep coming.
void PaintScreenPicture(HWND screen, HBITMAP pictureForSize, HDC surface, POINT origin) {
    PAINTSTRUCT paint;
    HDC target = BeginPaint(screen, &paint);
    BITMAP size = {};
    if (target != nullptr && surface != nullptr && pictureForSize != nullptr &&
        GetObjectA(pictureForSize, sizeof size, &size) != 0) {
        BitBlt(target, origin.x, origin.y, size.bmWidth, size.bmHeight, surface, 0, 0, SRCCOPY);
    }
    EndPaint(screen, &paint);
}

void SetSlotText(HWND screen, int control, const char* slot, size_t slotSize) {
    // Whole characters only: a slot full to its last byte may end in a lead
    // byte whose trail byte lies beyond it.
    const std::string text(SystemLeadBytes().Whole(FieldText(slot, slotSize)));
    SetDlgItemTextA(screen, control, text.c_str());
}

void SetShowingTexts(HWND screen, int number, const char* showing, const TextTable& table) {
    const catalogue::Screen* entry = catalogue::ScreenOf(number);
    if (entry == nullptr) return;
    for (const catalogue::Text& text : entry->texts) {
        // Showing 303b takes entries marked "303b" and "303a, 303b". Composed texts, whole reads
        // and controls the template lacks are passed over, leaving those controls as they are.
        if (!catalogue::NamesShowing(text.showings, showing) || text.compose != catalogue::Compose::Slot ||
            text.read != catalogue::Read::Bounded || !text.inTemplate) {
            continue;
        }
        SetSlotText(screen, text.control, text.slot.In(table), text.slot.size);
    }
}

void SetScreenTexts(HWND screen, int number, const TextTable& table) {
    const catalogue::Screen* entry = catalogue::ScreenOf(number);
    if (entry == nullptr) return;
    const std::string only = std::to_string(number);
    for (const catalogue::Text& text : entry->texts) {
        // The whole string must equal the number, unlike the list match in SetShowingTexts. For
        // 105 this skips "105, second form", and for 303, whose entries are all lettered, it sets
        // nothing.
        if (text.showings != only || text.compose != catalogue::Compose::Slot ||
            text.read != catalogue::Read::Bounded || !text.inTemplate) {
            continue;
        }
        SetSlotText(screen, text.control, text.slot.In(table), text.slot.size);
    }
}

void SetSlotTitle(HWND screen, const char* slot, size_t slotSize) {
    // A title slot holds its text and the terminator; one that arrives full
    // shows what a terminated slot could hold, like every title, less a
    // character that its last byte would cut in two.
    const size_t limit = slotSize > 0 ? slotSize - 1 : 0;
    const std::string text(SystemLeadBytes().Whole(FieldText(slot, slotSize), limit));
    SetWindowTextA(screen, text.c_str());
}

void OpenReadme(const char* directory) {
    SHELLEXECUTEINFOA launch = {};
    launch.cbSize = sizeof launch;
    launch.fMask = SEE_MASK_NOCLOSEPROCESS;
    launch.lpFile = "wordpad.exe";
    launch.lpParameters = "readme.doc";
    launch.lpDirectory = directory;
    launch.nShow = SW_SHOWMAXIMIZED;
    ShellExecuteExA(&launch);
    // The mask asks for a process handle, which the caller must close. Closing it does not end the
    // program, and nobody waits for it; a failed launch leaves the handle null.
    if (launch.hProcess != nullptr) CloseHandle(launch.hProcess);
}

void FocusDefaultButton(HWND screen, int button) {
    HWND control = GetDlgItem(screen, button);
    if (control == nullptr) return;
    // This makes Enter press the button; the message after it moves the focus through the dialog
    // manager, which also keeps the button borders in step.
    SendMessageA(screen, DM_SETDEFID, static_cast<WPARAM>(button), 0);
    // Sent, not posted: nothing else moves the focus while the screen opens.
    SendMessageA(screen, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

// Optional receiver for the problem line; while null, the line goes to the debugger output alone.
void (*screenProblemNote)(const char* text) = nullptr;

// Being noexcept, it must let nothing escape, so exceptions from the note are swallowed. A number
// of zero or less selects the general wording.
void AbandonScreen(HWND screen, int screenNumber, UINT message, const char* what, INT_PTR cancelResult,
                   int32_t* cancelFlag) noexcept {
    char text[256];
    char which[32];
    if (screenNumber > 0) {
        std::snprintf(which, sizeof which, "screen %d", screenNumber);
    } else {
        std::snprintf(which, sizeof which, "an error or recovery screen");
    }
    std::snprintf(
        text, sizeof text, "Flashmend: %s failed handling message 0x%04X (%s); %s", which,
        static_cast<unsigned>(message), what != nullptr ? what : "unknown exception",
        cancelResult == kKeepOpen ? "the screen stays until its work ends" : "the screen ends as if cancelled");
    OutputDebugStringA(text);
    OutputDebugStringA("\n");
    if (screenProblemNote != nullptr) {
        try {
            screenProblemNote(text);
        } catch (...) {
        }
    }
    // A screen kept open leaves before the flag is touched, so its run is not marked as cancelled.
    // Otherwise the flag is set before the dialog ends, ready for the code that resumes
    // afterwards.
    if (cancelResult == kKeepOpen) return;
    if (cancelFlag != nullptr) *cancelFlag = 1;
    EndDialog(screen, cancelResult);
}
