// uicheck: the check a maker of UI.dll runs before shipping it.
//
//   uicheck.exe [--code-page N] [--time-limit SECONDS] [PATH_OF_UI.dll]
//       (default: UI.dll in the current folder, the system's code page, 30 s)
//
// A child process of this program loads the library and has it fill the
// text table and the picture set as the wizard does, and sends back what it
// filled (library_child.h); a crash, an exception, an exit or a hang in the
// library ends that child only, and is reported with the call it happened
// in. This process then reports for every slot whether it is there and
// terminated within its field, for every control that shows it whether the
// text fits the control, and for every picture whether it is there and fits
// where the screens paint it; and whether the window titles keep room for
// the suffixes the wizard appends. The screens are made from the wizard's
// own templates (built into this program), hidden, so every size is the one
// the wizard's dialogs have on this display. Every text is measured as a
// system of the code page measured shows it: turned into characters with
// that code page and drawn in a font of its script.
//
// Exit status: 0 every text fits and every picture is there; 1 a problem
// (each named on a "problem:" line); 2 the library cannot be used at all, or
// the check could not measure what it would show ("unusable:" lines).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fieldkit/isolation/child_host.h"
#include "fieldkit/isolation/child_side.h"
#include "library_child.h"
#include "updater/core/plain/bounded_text.h"
#include "updater/core/plain/lead_bytes.h"
#include "updater/core/plain/title_text.h"
#include "updater/failures/plain/error_text.h"
#include "updater/screenkit/painting.h"
#include "uses.h"

namespace {

using uicheck::Compose;
using uicheck::FontKind;
using uicheck::PictureInfo;

// A push button draws its caption inside its 3D frame (2 pixels) and its
// focus rectangle (1 pixel) on each side.
constexpr int kButtonInset = 3;
// A library call that has not returned by then is taken for hung.
constexpr DWORD kDefaultCallLimitMs = 30000;
// The child's own work between the calls (starting, sending) is given at
// least this long, whatever the call limit, on a machine however loaded.
constexpr DWORD kChildWorkLimitMs = 60000;

std::vector<std::string> problems;
// What makes the measurements mean nothing: texts that are not text in the
// code page measured, characters the font cannot show.
std::vector<std::string> unusable;

void Problem(const std::string& text) {
    problems.push_back(text);
    std::printf("    PROBLEM: %s\n", text.c_str());
}

void Unusable(const std::string& text) {
    unusable.push_back(text);
    std::printf("    UNUSABLE: %s\n", text.c_str());
}

std::string Size(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

std::string ScreenName(const char* showings) { return std::string("screen ") + showings; }

std::string ControlName(int control) {
    if (control == IDOK) return "button 1 (proceed)";
    if (control == IDCANCEL) return "button 2 (cancel)";
    if (control == 65535) return "the static text without identifier";
    return "control " + std::to_string(control);
}

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// --- The code page measured ----------------------------------------------

struct CodePage {
    UINT number = 0;
    BYTE charset = DEFAULT_CHARSET;  // the script of the fonts measured in
    LeadBytes leadBytes;
};

bool MakeCodePage(UINT number, CodePage& page) {
    // UTF-8 has no script of its own: the fonts are taken as the system
    // gives them, and a character's first byte tells its length.
    if (number == CP_UTF8) {
        page.number = number;
        page.charset = DEFAULT_CHARSET;
        page.leadBytes = LeadBytes::Utf8();
        return true;
    }
    CHARSETINFO info{};
    if (!IsValidCodePage(number) ||
        !TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<ULONG_PTR>(number)), &info, TCI_SRCCODEPAGE)) {
        return false;
    }
    page.number = number;
    page.charset = static_cast<BYTE>(info.ciCharset);
    page.leadBytes = LeadBytes::From([number](unsigned char byte) { return IsDBCSLeadByteEx(number, byte) != 0; });
    return true;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    }
    return out;
}

// The text as a system of the code page reads it, character by character;
// false, with the reason, at the first byte or pair of bytes that is no
// character of that code page, or reads as a control character, which no
// screen shows as text (tab and line ends excepted).
bool ToCharacters(const std::string& bytes, const CodePage& page, std::wstring& out, std::string& why) {
    out.clear();
    for (size_t i = 0; i < bytes.size();) {
        // Half a character at the end is measured as the byte it is, and
        // named as no character.
        const size_t length = std::max<size_t>(page.leadBytes.CharacterLength(bytes, i), 1);
        wchar_t characters[4];
        const int n = MultiByteToWideChar(page.number, MB_ERR_INVALID_CHARS, bytes.data() + i, static_cast<int>(length),
                                          characters, 4);
        bool control = false;
        for (int c = 0; c < n; ++c) {
            const wchar_t w = characters[c];
            if ((w < 0x20 && w != L'\t' && w != L'\n' && w != L'\r') || (w >= 0x7F && w <= 0x9F)) control = true;
        }
        if (n <= 0 || control) {
            std::string shown = "0x" + Hex(static_cast<unsigned char>(bytes[i]), 2);
            for (size_t b = 1; b < length; ++b) shown += " 0x" + Hex(static_cast<unsigned char>(bytes[i + b]), 2);
            const char* what = n > 0        ? " read as a control character"
                               : length > 1 ? " are no character"
                                            : " is no character";
            why = std::string(length > 1 ? "bytes " : "byte ") + shown + " at offset " + std::to_string(i) + what +
                  " of code page " + std::to_string(page.number);
            return false;
        }
        out.append(characters, n);
        i += length;
    }
    return true;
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
    const CodePage& page;
    std::map<int, HWND> windows;
    std::map<std::pair<int, FontKind>, HFONT> fonts;

    explicit Screens(const CodePage& codePage) : page(codePage) {
        for (int number : uicheck::kTemplates) windows[number] = MakeHiddenScreen(number);
    }
    ~Screens() {
        for (auto& [key, font] : fonts) {
            if (font) DeleteObject(font);
        }
        for (auto& [number, window] : windows) {
            if (window) DestroyWindow(window);
        }
    }
    HWND screen(int number) const { return windows.at(number); }

    // The screen's font, or the heading's or the note's made from it, in
    // the script of the code page measured: the face the template names,
    // or the one the system puts in its place for that script.
    HFONT font(int number, FontKind kind) {
        const auto key = std::make_pair(number, kind);
        if (auto it = fonts.find(key); it != fonts.end()) return it->second;
        HWND window = screen(number);
        HFONT own = window ? reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)) : nullptr;
        LOGFONTW description{};
        if (!own || GetObjectW(own, sizeof description, &description) != sizeof description) {
            fonts[key] = nullptr;
            return nullptr;
        }
        description.lfCharSet = page.charset;
        if (kind == FontKind::Heavy || kind == FontKind::Heading) description.lfWeight = kHeavyWeight;
        if (kind == FontKind::Heading) {
            description.lfHeight = kHeadingHeight;
            lstrcpyW(description.lfFaceName, L"Arial");
        }
        HFONT made = CreateFontIndirectW(&description);
        fonts[key] = made;
        return made;
    }

    std::wstring Face(HFONT font) {
        wchar_t face[LF_FACESIZE] = {};
        HDC dc = GetDC(nullptr);
        HGDIOBJ previous = SelectObject(dc, font);
        GetTextFaceW(dc, LF_FACESIZE, face);
        SelectObject(dc, previous);
        ReleaseDC(nullptr, dc);
        return face;
    }
};

const char* FontName(FontKind kind) {
    switch (kind) {
    case FontKind::Heading:
        return "heading font";
    case FontKind::Heavy:
        return "the note's heavy font";
    case FontKind::Button:
        return "button caption";
    case FontKind::Screen:
    default:
        return "screen font";
    }
}

// "measured in code page 932 (charset 128), in IPAGothic (screen font,
// button caption), ...": every face the measuring fonts came out in.
void ReportFaces(Screens& screens) {
    std::map<std::string, std::set<std::string>> faces;  // face -> the fonts in it
    for (int number : uicheck::kTemplates) {
        for (FontKind kind : {FontKind::Screen, FontKind::Button, FontKind::Heading, FontKind::Heavy}) {
            if (HFONT font = screens.font(number, kind)) faces[Narrow(screens.Face(font))].insert(FontName(kind));
        }
    }
    std::string line;
    for (const auto& [face, kinds] : faces) {
        std::string which;
        for (const std::string& kind : kinds) which += (which.empty() ? "" : ", ") + kind;
        line += (line.empty() ? "" : "; ") + face + " (" + which + ")";
    }
    std::printf("uicheck: measured as a system of code page %u shows the texts (character set %u), in %s\n",
                screens.page.number, screens.page.charset, line.empty() ? "no font" : line.c_str());
}

// --- Texts ----------------------------------------------------------------

// The slot's text as the wizard reads it: up to its terminator, never past
// its field.
std::string SlotText(const TextTable& table, const uicheck::Slot& slot) {
    const char* start = reinterpret_cast<const char*>(&table) + slot.offset;
    return std::string(start, strnlen(start, slot.size));
}

// True when the text ends in the first byte of a double-byte character of
// the code page measured (whose second byte the field did not hold).
bool EndsInHalfCharacter(const std::string& text, const CodePage& page) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (page.leadBytes.IsLead(text[i])) {
            if (i + 1 == text.size()) return true;
            ++i;
        }
    }
    return false;
}

struct Measure {
    int width = 0, height = 0;  // what the text needs
    int lines = 0;
    size_t missingGlyphs = 0;  // characters the font has no glyph for
    wchar_t firstMissing = 0;
};

Measure MeasureText(HWND control, HFONT font, const std::wstring& text, bool button) {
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
        if (GetWindowLongW(control, GWL_STYLE) & SS_NOPREFIX) flags |= DT_NOPREFIX;
    }
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, flags);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    std::vector<WORD> glyphs(text.size());
    if (!text.empty() && GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                                          GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] >= 0x20 && glyphs[i] == 0xFFFF) {
                if (result.missingGlyphs++ == 0) result.firstMissing = text[i];
            }
        }
    }
    if (previous) SelectObject(dc, previous);
    ReleaseDC(control, dc);
    result.width = needed.right - needed.left;
    result.height = needed.bottom - needed.top;
    result.lines = metrics.tmHeight > 0 ? (result.height + metrics.tmHeight - 1) / metrics.tmHeight : 0;
    return result;
}

void CheckUse(Screens& screens, const uicheck::Slot& slot, const uicheck::Use& use, const std::wstring& text) {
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
    std::wstring shown = text;
    if (use.compose == Compose::LabelAndValue) shown += L" ";
    if (use.compose == Compose::HeadingAndArgument) shown += L" -";
    const bool button = use.font == FontKind::Button;
    RECT client;
    GetClientRect(control, &client);
    const int roomWidth = client.right - (button ? 2 * kButtonInset : 0);
    const int roomHeight = client.bottom - (button ? 2 * kButtonInset : 0);
    HFONT font = screens.font(use.templateNumber, use.font);
    const Measure needed = MeasureText(control, font, shown, button);
    // Once for each slot and face: the same characters lack the same glyphs.
    static std::set<std::pair<std::string, std::wstring>> toldMissing;
    if (needed.missingGlyphs > 0 && toldMissing.insert({slot.name, screens.Face(font)}).second) {
        Unusable(std::string(slot.name) + " on " + where + ": " + Narrow(screens.Face(font)) + " has no glyph for " +
                 std::to_string(needed.missingGlyphs) + " of its characters (the first U+" +
                 Hex(needed.firstMissing, 4) + "): the measurement is unreliable, of placeholder boxes");
    }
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

// --- Titles -----------------------------------------------------------------

// The version texts the title suffix is made of. The program's own comes
// with this check (they are built together), the text library's is the
// checked file's; the device library and the platform name are another
// maker's, so they are taken at their longest.
struct TitleParts {
    char exeVersion[kVersionTextSize] = {};
    char kobVersion[kVersionTextSize] = {};
    char uiVersion[kVersionTextSize] = {};
    char platform[kPlatformTextSize] = {};
};

// The error suffix at its longest: a code of eleven characters and a cbText
// filling its field to the terminator.
constexpr int32_t kLongestErrorCode = INT32_MIN;
constexpr size_t kCbTextWidth = 32;

void CheckTitle(const TextTable& table, const uicheck::Slot& slot, const TitleParts& parts, const CodePage& page) {
    const std::string own(
        page.leadBytes.Whole(FieldText(reinterpret_cast<const char*>(&table) + slot.offset, slot.size), slot.size - 1));
    // The suffix alone, as the program makes it, in a slot it fits in.
    char alone[256] = {};
    AppendTitleSuffix(alone, sizeof alone, parts.exeVersion, parts.kobVersion, parts.uiVersion, parts.platform,
                      page.leadBytes);
    const std::string suffix = alone;

    // The title as the wizard builds it from the slot.
    std::vector<char> title(reinterpret_cast<const char*>(&table) + slot.offset,
                            reinterpret_cast<const char*>(&table) + slot.offset + slot.size);
    AppendTitleSuffix(title.data(), title.size(), parts.exeVersion, parts.kobVersion, parts.uiVersion, parts.platform,
                      page.leadBytes);
    const std::string built(FieldText(title.data(), title.size()));
    const size_t suffixKept = built.size() > own.size() ? built.size() - own.size() : 0;
    std::printf(
        "  window titles: %zu bytes of the title's own, then the version suffix of up to %zu bytes "
        "(\"%s\": the device library's version and the platform at their longest): %s\n",
        own.size(), suffix.size(), suffix.c_str(), built == own + suffix ? "fits" : "DOES NOT FIT");
    if (built != own + suffix) {
        Problem(std::string(slot.name) + " (" + std::to_string(own.size()) + " bytes) loses its version suffix: the " +
                "title holds " + std::to_string(slot.size - 1) + " bytes, which keep " + std::to_string(suffixKept) +
                " of the suffix's " + std::to_string(suffix.size()) + "; a title of at most " +
                std::to_string(slot.size - 1 - suffix.size()) + " bytes keeps it whole");
    }

    // After an error the program appends its code and cbText, keeping them
    // whole and cutting the title's end to make room.
    std::string longestCb(kCbTextWidth - 1, 'W');
    AppendErrorTitleSuffix(title.data(), title.size(), kLongestErrorCode, longestCb, page.leadBytes);
    const std::string failed(FieldText(title.data(), title.size()));
    const size_t errorSize = ErrorTitleSuffix(kLongestErrorCode, longestCb, page.leadBytes).size();
    const size_t before = failed.size() - errorSize;
    if (failed.compare(0, own.size(), own) != 0 || before < own.size()) {
        std::printf(
            "  after an error with the longest code and cbText (%zu bytes): the title's own text is cut "
            "to %zu bytes\n",
            errorSize, before);
        Problem(std::string(slot.name) + " is cut to " + std::to_string(before) +
                " bytes after an error: the error suffix with the longest code and cbText takes " +
                std::to_string(errorSize) + " of the title's " + std::to_string(slot.size - 1) + " bytes");
    } else {
        std::printf(
            "  after an error with the longest code and cbText (%zu bytes): the title's own text stays "
            "whole, %zu of the version suffix's %zu bytes remain\n",
            errorSize, before - own.size(), suffix.size());
    }
}

void CheckSlots(const TextTable& table, Screens& screens, const TitleParts& titleParts) {
    const CodePage& page = screens.page;
    size_t count = 0;
    const uicheck::Slot* slots = uicheck::Slots(count);
    for (size_t i = 0; i < count; ++i) {
        const uicheck::Slot& slot = slots[i];
        std::string text = SlotText(table, slot);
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
            std::printf(
                "present, full to its last byte without a terminator%s\n",
                slot.copiedWhole ? " (its heading shows all of it)" : " (shown whole, nothing of the next slot)");
        }
        if (EndsInHalfCharacter(text, page)) {
            Problem(std::string(slot.name) +
                    " ends in the first byte of a double-byte character: the screen shows half a character");
            text.pop_back();  // measured without it: it is named already
        }
        std::wstring characters;
        std::string why;
        if (!ToCharacters(text, page, characters, why)) {
            std::printf("  NOT TEXT in code page %u\n", page.number);
            Unusable(std::string(slot.name) + " is not text in code page " + std::to_string(page.number) + ": " + why +
                     " (texts written for another code page are measured with --code-page N)");
            continue;
        }
        if (slot.title) CheckTitle(table, slot, titleParts, page);
        for (size_t u = 0; u < slot.useCount; ++u) CheckUse(screens, slot, slot.uses[u], characters);
    }
}

// --- Pictures ---------------------------------------------------------------

void CheckPictures(const PictureInfo (&info)[uicheck::kPictureCount], Screens& screens) {
    for (int i = 0; i < uicheck::kPictureCount; ++i) {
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

// --- The library, in the child process ------------------------------------

// What the child found, or why it could not be had.
struct Findings {
    std::vector<unsigned char> table;
    PictureInfo pictures[uicheck::kPictureCount] = {};
    bool picturesCame = false;
    std::vector<std::string> overruns;
    bool versionKnown = false;
    uint16_t version[4] = {};
};

// 0 when the findings came; otherwise the exit status, the reason printed.
int RunChild(const std::string& path, DWORD callLimitMs, Findings& found) {
    isolation::ChildHost host;
    std::string error;
    if (!host.Start(uicheck::kChildSwitch, {path}, error)) {
        std::printf("uicheck: %s\n", error.c_str());
        return 2;
    }
    isolation::Record record;
    for (;;) {
        const DWORD limit = host.CurrentCall().empty()
                                ? (callLimitMs > kChildWorkLimitMs ? callLimitMs : kChildWorkLimitMs)
                                : callLimitMs;
        const auto outcome = host.Next(record, limit);
        if (outcome == isolation::ChildHost::Outcome::Failed) {
            std::printf("uicheck: cannot check %s: %s\n", path.c_str(), host.Failure().c_str());
            return 2;
        }
        if (outcome == isolation::ChildHost::Outcome::Finished) break;
        if (record.kind != isolation::RecordKind::Data) continue;
        if (record.name == uicheck::kLoadFailed && record.bytes.size() == sizeof(DWORD)) {
            DWORD code;
            std::memcpy(&code, record.bytes.data(), sizeof code);
            // The loader itself may catch a fault in DllMain, or DllMain
            // may say no: the load then fails with one of these.
            const bool initialisation = code == ERROR_NOACCESS || code == ERROR_DLL_INIT_FAILED;
            std::printf("uicheck: cannot load %s: %s%s\n", path.c_str(), isolation::SystemMessage(code, path).c_str(),
                        initialisation ? " (its DllMain failed or faulted)" : "");
            return 2;
        }
        if (record.name == uicheck::kMissingExports) {
            std::printf("uicheck: %s does not export %s: the wizard would not start with it\n", path.c_str(),
                        record.bytes.c_str());
            return 2;
        }
        if (record.name == uicheck::kProductVersion && record.bytes.size() == sizeof found.version) {
            std::memcpy(found.version, record.bytes.data(), sizeof found.version);
            found.versionKnown = true;
        } else if (record.name == uicheck::kTextTable && record.bytes.size() == sizeof(TextTable)) {
            found.table.assign(record.bytes.begin(), record.bytes.end());
        } else if (record.name == uicheck::kPictures && record.bytes.size() == sizeof found.pictures) {
            std::memcpy(found.pictures, record.bytes.data(), sizeof found.pictures);
            found.picturesCame = true;
        } else if (record.name == uicheck::kOverrun) {
            found.overruns.push_back(record.bytes);
        }
    }
    if (found.table.empty() || !found.picturesCame) {
        std::printf(
            "uicheck: cannot check %s: the child process ended its report without the text table or the "
            "pictures\n",
            path.c_str());
        return 2;
    }
    return 0;
}

int Usage(int status) {
    std::printf(
        "usage: uicheck [--code-page N] [--time-limit SECONDS] [PATH_OF_UI.dll]\n"
        "  --code-page N        measure as a system of ANSI code page N shows the texts\n"
        "                       (default: this system's, %u)\n"
        "  --time-limit SECONDS how long the library may take in one call (default: %lu)\n",
        GetACP(), static_cast<unsigned long>(kDefaultCallLimitMs / 1000));
    return status;
}

bool Number(const char* text, unsigned long& value) {
    char* end = nullptr;
    value = std::strtoul(text, &end, 10);
    return end != text && *end == '\0' && text[0] != '-';
}

}  // namespace

int main(int argc, char** argv) {
    int first = 0;
    if (isolation::ChildSide::Open(argc, argv, uicheck::kChildSwitch, first)) {
        return first < argc ? uicheck::RunLibraryChild(argv[first]) : 1;
    }

    unsigned long codePage = GetACP();
    unsigned long limitSeconds = kDefaultCallLimitMs / 1000;
    std::string path = "UI.dll";
    bool pathGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") return Usage(0);
        if (argument == "--code-page" || argument == "--time-limit") {
            unsigned long value = 0;
            if (i + 1 >= argc || !Number(argv[i + 1], value) || value == 0 || value > 65535) return Usage(2);
            (argument == "--code-page" ? codePage : limitSeconds) = value;
            ++i;
            continue;
        }
        if (pathGiven || (argument.size() > 1 && argument[0] == '-' && argument[1] == '-')) return Usage(2);
        path = argument;
        pathGiven = true;
    }
    CodePage page;
    if (!MakeCodePage(codePage, page)) {
        std::printf("uicheck: code page %lu is not an ANSI code page this system can measure in\n", codePage);
        return 2;
    }
    char full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        std::printf("uicheck: %s: the path is too long\n", path.c_str());
        return 2;
    }

    Findings found;
    if (const int status = RunChild(full, limitSeconds * 1000, found)) return status;
    std::printf("uicheck: %s, system code page %u, measured in code page %u\n", full, GetACP(), page.number);

    TitleParts titleParts;
    const uint16_t ownVersion[4] = {FLASHMEND_VERSION_MAJOR, FLASHMEND_VERSION_MINOR, FLASHMEND_VERSION_PATCH, 0};
    FormatVersionText(ownVersion, titleParts.exeVersion);
    const uint16_t longest[4] = {65535, 65535, 65535, 65535};
    FormatVersionText(longest, titleParts.kobVersion);
    if (found.versionKnown) FormatVersionText(found.version, titleParts.uiVersion);
    std::memset(titleParts.platform, 'W', kPlatformTextSize - 1);

    Screens screens(page);
    ReportFaces(screens);
    CheckSlots(*reinterpret_cast<const TextTable*>(found.table.data()), screens, titleParts);
    CheckPictures(found.pictures, screens);
    for (const std::string& call : found.overruns) {
        Problem(call + " wrote past the end of the " + (call == "GetString" ? "text table" : "picture set"));
    }

    if (!unusable.empty()) {
        std::printf("uicheck: the measurements cannot be trusted, %zu reason(s):\n", unusable.size());
        for (const std::string& reason : unusable) std::printf("unusable: %s\n", reason.c_str());
        if (!problems.empty()) std::printf("uicheck: and %zu problem(s) besides:\n", problems.size());
        for (const std::string& problem : problems) std::printf("problem: %s\n", problem.c_str());
        return 2;
    }
    if (problems.empty()) {
        std::printf("uicheck: every text fits its controls and every picture is there\n");
        return 0;
    }
    std::printf("uicheck: %zu problem(s):\n", problems.size());
    for (const std::string& problem : problems) std::printf("problem: %s\n", problem.c_str());
    return 1;
}
