// uicheck: the check a maker of UI.dll runs before shipping it.
//
//   uicheck.exe [PATH_OF_UI.dll]      (default: UI.dll in the current folder)
//
// Loads the library, has it fill the text table and the picture set as the
// wizard does, and reports for every slot whether it is there and terminated
// within its field, for every control that shows it whether the text fits
// the control in the screen's own font, and for every picture whether it is
// there and fits where the screens paint it. The screens are made from the
// wizard's own templates (built into this program), hidden, so every size is
// the one the wizard's dialogs have on this display, and every text is
// measured in the system's ANSI code page, as the wizard shows it.
//
// Exit status: 0 every text fits and every picture is there; 1 a problem
// (each named on a "problem:" line); 2 the library cannot be used at all.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "updater/screenkit/painting.h"
#include "uses.h"

namespace {

using uicheck::Compose;
using uicheck::FontKind;

// A push button draws its caption inside its 3D frame (2 pixels) and its
// focus rectangle (1 pixel) on each side.
constexpr int kButtonInset = 3;
// A library that has not returned by then is taken for hung.
constexpr DWORD kCallLimitMs = 30000;
// Bytes after each record that the library must leave alone.
constexpr size_t kGuardBytes = 256;
constexpr unsigned char kGuard = 0xA5;

std::vector<std::string> problems;

void Problem(const std::string& text) {
    problems.push_back(text);
    std::printf("    PROBLEM: %s\n", text.c_str());
}

std::string Size(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

std::string ScreenName(const char* showings) { return std::string("screen ") + showings; }

std::string ControlName(int control) {
    if (control == IDOK) return "button 1 (proceed)";
    if (control == IDCANCEL) return "button 2 (cancel)";
    if (control == 65535) return "the static text without identifier";
    return "control " + std::to_string(control);
}

// --- The screens, made hidden from the wizard's templates ----------------

INT_PTR CALLBACK QuietScreen(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A copy of the template without WS_VISIBLE, so no screen flashes up.
HWND MakeHiddenScreen(int number) {
    HINSTANCE self = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(number), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(self, found);
    const DWORD size = SizeofResource(self, found);
    if (!loaded || size < sizeof(DLGTEMPLATE)) return nullptr;
    std::vector<unsigned char> copy(static_cast<const unsigned char*>(LockResource(loaded)),
                                    static_cast<const unsigned char*>(LockResource(loaded)) + size);
    copy.resize(size + 8);  // DWORD-aligned tail for the dialog manager
    auto* words = reinterpret_cast<WORD*>(copy.data());
    // DLGTEMPLATEEX starts with version 1 and 0xFFFF; its style sits after
    // the help identifier and the extended style.
    DWORD* style = (words[0] == 1 && words[1] == 0xFFFF) ? reinterpret_cast<DWORD*>(copy.data() + 12)
                                                         : reinterpret_cast<DWORD*>(copy.data());
    *style &= ~static_cast<DWORD>(WS_VISIBLE);
    return CreateDialogIndirectParamA(self, reinterpret_cast<DLGTEMPLATE*>(copy.data()), nullptr, QuietScreen, 0);
}

struct Screens {
    std::map<int, HWND> windows;
    std::map<int, HFONT> headingFonts, heavyFonts;

    Screens() {
        for (int number : uicheck::kTemplates) windows[number] = MakeHiddenScreen(number);
    }
    ~Screens() {
        for (auto& [number, font] : headingFonts) DeleteObject(font);
        for (auto& [number, font] : heavyFonts) DeleteObject(font);
        for (auto& [number, window] : windows) {
            if (window) DestroyWindow(window);
        }
    }
    HWND screen(int number) const { return windows.at(number); }

    HFONT font(int number, FontKind kind) {
        HWND window = screen(number);
        HFONT own = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
        if (kind == FontKind::Screen || kind == FontKind::Button || own == nullptr) return own;
        auto& cache = kind == FontKind::Heading ? headingFonts : heavyFonts;
        if (auto it = cache.find(number); it != cache.end()) return it->second;
        LOGFONTA description;
        if (GetObjectA(own, sizeof description, &description) != sizeof description) return own;
        description.lfWeight = kHeavyWeight;
        if (kind == FontKind::Heading) {
            description.lfHeight = kHeadingHeight;
            std::strcpy(description.lfFaceName, "Arial");
        }
        HFONT made = CreateFontIndirectA(&description);
        cache[number] = made;
        return made ? made : own;
    }
};

const char* FontName(FontKind kind) {
    switch (kind) {
    case FontKind::Heading: return "heading font";
    case FontKind::Heavy: return "the note's heavy font";
    case FontKind::Button: return "button caption";
    case FontKind::Screen:
    default: return "screen font";
    }
}

// --- Texts ----------------------------------------------------------------

// The slot's text as the wizard reads it: up to its terminator, never past
// its field.
std::string SlotText(const TextTable& table, const uicheck::Slot& slot) {
    const char* start = reinterpret_cast<const char*>(&table) + slot.offset;
    return std::string(start, strnlen(start, slot.size));
}

// True when the text ends in the first byte of a double-byte character of
// the system's code page (whose second byte the field did not hold).
bool EndsInHalfCharacter(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(text[i]))) {
            if (i + 1 == text.size()) return true;
            ++i;
        }
    }
    return false;
}

struct Measure {
    int width = 0, height = 0;  // what the text needs
    int lines = 0;
};

Measure MeasureText(HWND control, HFONT font, const std::string& text, bool button) {
    Measure result;
    HDC dc = GetDC(control);
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    RECT client;
    GetClientRect(control, &client);
    RECT needed = {0, 0, client.right - (button ? 2 * kButtonInset : 0), 0};
    UINT flags = DT_CALCRECT | DT_EXPANDTABS;
    if (button) {
        flags |= DT_SINGLELINE;
    } else {
        flags |= DT_WORDBREAK;
        if (GetWindowLongA(control, GWL_STYLE) & SS_NOPREFIX) flags |= DT_NOPREFIX;
    }
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &needed, flags);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    if (previous) SelectObject(dc, previous);
    ReleaseDC(control, dc);
    result.width = needed.right - needed.left;
    result.height = needed.bottom - needed.top;
    result.lines = metrics.tmHeight > 0 ? (result.height + metrics.tmHeight - 1) / metrics.tmHeight : 0;
    return result;
}

void CheckUse(Screens& screens, const uicheck::Slot& slot, const uicheck::Use& use, const std::string& text) {
    const std::string where = ScreenName(use.showings) + ", " + ControlName(use.control);
    HWND screen = screens.screen(use.templateNumber);
    HWND control = screen ? GetDlgItem(screen, use.control) : nullptr;
    if (!screen) {
        Problem(std::string(slot.name) + " on " + where + ": the screen's template could not be made");
        return;
    }
    if (!control) {
        std::printf("  %s: not in the screen's template, so not shown\n", where.c_str());
        return;
    }
    std::string shown = text;
    if (use.compose == Compose::LabelAndValue) shown += " ";
    if (use.compose == Compose::HeadingAndArgument) shown += " -";
    const bool button = use.font == FontKind::Button;
    RECT client;
    GetClientRect(control, &client);
    const int roomWidth = client.right - (button ? 2 * kButtonInset : 0);
    const int roomHeight = client.bottom - (button ? 2 * kButtonInset : 0);
    const Measure needed = MeasureText(control, screens.font(use.templateNumber, use.font), shown, button);
    const std::string sizes = "needs " + Size(needed.width, needed.height) + " pixels" +
                              (button ? " on one line" : " in " + std::to_string(needed.lines) + " line(s)") +
                              ", the control has " + Size(roomWidth, roomHeight);
    if (needed.width <= roomWidth && needed.height <= roomHeight) {
        std::string extra;
        if (use.compose == Compose::LabelAndValue) {
            extra = "; " + std::to_string(roomWidth - needed.width) + " pixels left for the device's text";
        } else if (use.compose == Compose::HeadingAndArgument) {
            extra = "; " + std::to_string(roomWidth - needed.width) + " pixels left for the command line's text";
        }
        std::printf("  %s (%s): fits, %s%s\n", where.c_str(), FontName(use.font), sizes.c_str(), extra.c_str());
        return;
    }
    std::printf("  %s (%s): TOO LONG\n", where.c_str(), FontName(use.font));
    const char* why = needed.width > roomWidth ? (button ? "too wide" : "a word wider than the control")
                                               : "more lines than the control holds";
    Problem(std::string(slot.name) + " on " + where + " does not fit (" + why + "): " + sizes);
}

void CheckSlots(const TextTable& table, Screens& screens) {
    size_t count = 0;
    const uicheck::Slot* slots = uicheck::Slots(count);
    for (size_t i = 0; i < count; ++i) {
        const uicheck::Slot& slot = slots[i];
        const std::string text = SlotText(table, slot);
        std::printf("slot %s (offset %zu, %zu bytes): ", slot.name, slot.offset, slot.size);
        if (text.empty()) {
            std::printf("EMPTY\n");
            Problem(std::string(slot.name) + " is empty: " +
                    (slot.title ? std::string("the window titles show no text of their own")
                                : "its controls show nothing"));
            continue;
        }
        if (text.size() < slot.size) {
            std::printf("present, %zu bytes, terminated\n", text.size());
        } else {
            std::printf("present, full to its last byte without a terminator%s\n",
                        slot.copiedWhole ? " (its heading shows all of it)" : " (shown whole, nothing of the next slot)");
        }
        if (EndsInHalfCharacter(text)) {
            Problem(std::string(slot.name) + " ends in the first byte of a double-byte character: the screen shows half a character");
        }
        if (slot.title) std::printf("  window titles: the wizard appends its suffixes and shows at most 99 characters\n");
        for (size_t u = 0; u < slot.useCount; ++u) CheckUse(screens, slot, slot.uses[u], text);
    }
}

// --- Pictures ---------------------------------------------------------------

struct PictureInfo {
    bool present = false;
    bool bitmap = false;
    int width = 0, height = 0;
};

PictureInfo Describe(HBITMAP handle) {
    PictureInfo info;
    info.present = handle != nullptr;
    BITMAP description{};
    if (info.present && GetObjectA(handle, sizeof description, &description) == sizeof description) {
        info.bitmap = true;
        info.width = description.bmWidth;
        info.height = description.bmHeight;
    }
    return info;
}

void CheckPictures(const PictureSet& set, Screens& screens) {
    const HBITMAP* entries = reinterpret_cast<const HBITMAP*>(&set);
    PictureInfo info[uicheck::kPictureCount];
    for (int i = 0; i < uicheck::kPictureCount; ++i) {
        info[i] = Describe(entries[i]);
        std::printf("picture %d %s: ", i, uicheck::PictureName(i));
        if (!info[i].present) {
            std::printf("MISSING\n");
        } else if (!info[i].bitmap) {
            std::printf("NOT A BITMAP\n");
            Problem(std::string(uicheck::PictureName(i)) + " is not a bitmap handle");
        } else {
            std::printf("present, %s pixels\n", Size(info[i].width, info[i].height).c_str());
        }
    }
    size_t count = 0;
    const uicheck::Painting* paintings = uicheck::Paintings(count);
    for (size_t i = 0; i < count; ++i) {
        const uicheck::Painting& p = paintings[i];
        const PictureInfo& painted = info[p.painted];
        const PictureInfo& sized = info[p.sized];
        const std::string where = ScreenName(p.showing);
        const std::string paintedName = uicheck::PictureName(p.painted);
        const std::string sizedName = uicheck::PictureName(p.sized);
        if (!painted.present) {
            std::printf("painting of %s: %s MISSING\n", where.c_str(), paintedName.c_str());
            Problem(paintedName + " is missing: " + where + " shows no picture");
            continue;
        }
        if (!sized.bitmap) {
            std::printf("painting of %s: %s MISSING\n", where.c_str(), sizedName.c_str());
            Problem(where + " takes its picture's size from " + sizedName + ", which is missing: it shows no picture");
            continue;
        }
        std::string line = "painting of " + where + ": " + paintedName + " at (" + std::to_string(p.x) + ", " +
                           std::to_string(p.y) + "), " + Size(sized.width, sized.height) + " pixels" +
                           (p.sized != p.painted ? " (the size of " + sizedName + ")" : "");
        bool fits = true;
        if (painted.bitmap && (painted.width < sized.width || painted.height < sized.height)) {
            fits = false;
            Problem(where + " copies " + Size(sized.width, sized.height) + " pixels (the size of " + sizedName +
                    ") from " + paintedName + ", which has only " + Size(painted.width, painted.height) +
                    ": the rest of the copy is not the picture");
        }
        HWND screen = screens.screen(p.templateNumber);
        if (screen) {
            RECT client, picture = {p.x, p.y, p.x + sized.width, p.y + sized.height};
            GetClientRect(screen, &client);
            if (picture.right > client.right || picture.bottom > client.bottom) {
                fits = false;
                Problem(where + ": " + paintedName + " at (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                        ") with " + Size(sized.width, sized.height) + " pixels reaches past the screen's " +
                        Size(client.right, client.bottom));
            }
            for (HWND child = GetWindow(screen, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
                RECT area, overlap;
                GetWindowRect(child, &area);
                MapWindowPoints(nullptr, screen, reinterpret_cast<POINT*>(&area), 2);
                if (IntersectRect(&overlap, &area, &picture)) {
                    fits = false;
                    Problem(where + ": " + paintedName + " with " + Size(sized.width, sized.height) +
                            " pixels covers " + ControlName(GetDlgCtrlID(child)));
                }
            }
        }
        std::printf("%s: %s\n", line.c_str(), fits ? "fits" : "DOES NOT FIT");
    }
}

// --- The library ------------------------------------------------------------

using Fill = int32_t(__cdecl*)(void*);

DWORD WINAPI Watchdog(LPVOID done) {
    if (WaitForSingleObject(static_cast<HANDLE>(done), kCallLimitMs) == WAIT_TIMEOUT) {
        std::printf("uicheck: the library did not return from GetString or GetPic within %lu s\n",
                    static_cast<unsigned long>(kCallLimitMs / 1000));
        std::fflush(stdout);
        ExitProcess(2);
    }
    return 0;
}

bool GuardIntact(const std::vector<unsigned char>& buffer, size_t recordSize) {
    for (size_t i = recordSize; i < buffer.size(); ++i) {
        if (buffer[i] != kGuard) return false;
    }
    return true;
}

std::string SystemReason(DWORD code) {
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    std::string reason(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
    return reason.empty() ? "error " + std::to_string(code) : reason;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
        std::printf("usage: uicheck [PATH_OF_UI.dll]\n");
        return argc > 2 ? 2 : 0;
    }
    const std::string path = argc == 2 ? argv[1] : "UI.dll";
    char full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        std::printf("uicheck: %s: the path is too long\n", path.c_str());
        return 2;
    }
    // By its full path, so that the libraries it links are found beside it.
    HMODULE library = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
        std::printf("uicheck: cannot load %s: %s\n", full, SystemReason(GetLastError()).c_str());
        return 2;
    }
    auto getString = reinterpret_cast<Fill>(reinterpret_cast<void*>(GetProcAddress(library, "GetString")));
    auto getPic = reinterpret_cast<Fill>(reinterpret_cast<void*>(GetProcAddress(library, "GetPic")));
    if (!getString || !getPic) {
        std::printf("uicheck: %s does not export %s: the wizard would not start with it\n", full,
                    !getString && !getPic ? "GetString and GetPic" : !getString ? "GetString" : "GetPic");
        return 2;
    }
    std::printf("uicheck: %s, system code page %u\n", full, GetACP());

    std::vector<unsigned char> table(sizeof(TextTable) + kGuardBytes, kGuard);
    std::vector<unsigned char> pictures(sizeof(PictureSet) + kGuardBytes, kGuard);
    std::memset(table.data(), 0, sizeof(TextTable));
    std::memset(pictures.data(), 0, sizeof(PictureSet));
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (HANDLE watchdog = CreateThread(nullptr, 0, Watchdog, done, 0, nullptr)) CloseHandle(watchdog);
    getString(table.data());
    getPic(pictures.data());
    SetEvent(done);

    Screens screens;
    CheckSlots(*reinterpret_cast<const TextTable*>(table.data()), screens);
    CheckPictures(*reinterpret_cast<const PictureSet*>(pictures.data()), screens);
    if (!GuardIntact(table, sizeof(TextTable))) Problem("GetString wrote past the end of the text table");
    if (!GuardIntact(pictures, sizeof(PictureSet))) Problem("GetPic wrote past the end of the picture set");

    if (problems.empty()) {
        std::printf("uicheck: every text fits its controls and every picture is there\n");
        return 0;
    }
    std::printf("uicheck: %zu problem(s):\n", problems.size());
    for (const std::string& problem : problems) std::printf("problem: %s\n", problem.c_str());
    return 1;
}
