/*
 * Measures what a window looks like, in two ways. Pixels are copied from the display into a
 * Capture, which can then be searched, counted, saved or sampled for text colours. Fonts and
 * dialog units are asked for through Probe, which hooks the window's thread, passes a
 * LookProbeBlock through shared memory and sends a message that makes the hook answer. The probe
 * module is loaded once and shared by Probe and ScreensWithoutFont.
 */
#include "look.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "look_probe.h"

namespace robot::look {
namespace {

// A COLORREF keeps red in the low byte, so shift 0 gives red, 8 green and 16 blue.
int Channel(COLORREF colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

// The largest difference in a single channel, not a sum. #102030 against #142838 differs by 4, 8
// and 8, so the distance is 8.
int Distance(COLORREF a, COLORREF b) {
    int most = 0;
    for (int shift : {0, 8, 16}) most = std::max(most, std::abs(Channel(a, shift) - Channel(b, shift)));
    return most;
}

// look_probe.dll beside the running test program.
std::string ProbePath() {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string text(path, n);
    size_t slash = text.find_last_of("\\/");
    // The slash is kept, so C:\t\run.exe gives C:\t\look_probe.dll. Without a slash the bare file
    // name is left to the system's search order.
    return (slash == std::string::npos ? std::string() : text.substr(0, slash + 1)) + "look_probe.dll";
}

HMODULE ProbeModule() {
    // Loaded at the first call and kept for the life of the process. A failed load is remembered
    // too and is not tried again.
    static HMODULE probe = LoadLibraryA(ProbePath().c_str());
    return probe;
}

// Runs one query inside the window's process; false when it could not be
// asked (no probe, no hook, no answer).
bool Probe(HWND window, LookProbeBlock& block, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    HMODULE probe = ProbeModule();
    if (!probe) return fail("cannot load " + ProbePath());
    auto hook = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(probe, kLookProbeHook)));
    if (!hook) return fail("look_probe.dll exports no hook");
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    if (thread == 0) return fail("the window is gone");

    // Answer in the DLL builds the same name from the process id it receives as wParam. The id
    // keeps two robot processes apart, but two probes at once within one process would share the
    // block.
    const std::string name = kLookProbeBlock + std::to_string(GetCurrentProcessId());
    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LookProbeBlock), name.c_str());
    if (!mapping) return fail("cannot make the shared block");
    auto* shared = static_cast<LookProbeBlock*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof block));
    bool answered = false;
    if (shared) {
        // Cleared before the block is shared, so a non-zero answer afterwards can only have come
        // from the hook.
        block.answer = 0;
        *shared = block;
        // A WH_CALLWNDPROC hook sees messages that are sent, not posted, so the request must go
        // out with a send. Naming the thread limits the hook to the one that owns the window.
        if (HHOOK installed = SetWindowsHookExA(WH_CALLWNDPROC, hook, probe, thread)) {
            DWORD_PTR ignored = 0;
            // The send's own result is not used: block.answer decides. After a time-out it is
            // still 0 unless the hook wrote it in the meantime.
            SendWithin(window, RegisterWindowMessageA(kLookProbeMessage), GetCurrentProcessId(), 0, &ignored, 5000);
            UnhookWindowsHookEx(installed);
            // Copied back while the view is still mapped; this brings the caller the rectangle or
            // font as well as the answer.
            block = *shared;
            // Codes 2 and -1 count as answered here too, so callers must still look at
            // block.answer before they use the data.
            answered = block.answer != 0;
            if (!answered && error) *error = "the probe did not answer";
        } else if (error) {
            *error = "cannot hook the window's thread";
        }
        UnmapViewOfFile(shared);
    }
    CloseHandle(mapping);
    return answered;
}

}  // namespace

std::string ColourName(COLORREF colour) {
    // Tested first, because CLR_INVALID has all its bits set and would otherwise print as white,
    // #FFFFFF.
    if (colour == CLR_INVALID) return "none";
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", Channel(colour, 0), Channel(colour, 8), Channel(colour, 16));
    return text;
}

// Each channel is held to the tolerance by itself: with 24, colours 24 apart in all three channels
// are near, but 25 apart in one are not.
bool Near(COLORREF a, COLORREF b, int tolerance) { return Distance(a, b) <= tolerance; }

COLORREF Capture::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
    // Widened before the multiplication, so a large image cannot overflow int. In an image 100
    // wide, (5, 2) is element 205.
    return pixels_[static_cast<size_t>(y) * width_ + x];
}

std::optional<RECT> Capture::boundsOf(COLORREF colour) const {
    // Starts inside out, so the first match sets all four edges. A right edge still at -1 after
    // the loops means that nothing matched.
    RECT bounds{width_, height_, -1, -1};
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (pixels_[static_cast<size_t>(y) * width_ + x] != colour) continue;
            bounds.left = std::min<LONG>(bounds.left, x);
            bounds.top = std::min<LONG>(bounds.top, y);
            // Right and bottom lie one past the last pixel, as is usual for a RECT: matches at (3,
            // 4) and (7, 4) give {3, 4, 8, 5}.
            bounds.right = std::max<LONG>(bounds.right, x + 1);
            bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
        }
    }
    if (bounds.right < 0) return std::nullopt;
    return bounds;
}

// The area is clipped to the image, and its right and bottom edges are exclusive. An empty area or
// one wholly outside counts 0.
int Capture::count(COLORREF colour, const RECT& area) const {
    int n = 0;
    for (int y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, height_); ++y) {
        for (int x = std::max<LONG>(area.left, 0); x < std::min<LONG>(area.right, width_); ++x) {
            n += pixels_[static_cast<size_t>(y) * width_ + x] == colour ? 1 : 0;
        }
    }
    return n;
}

bool Capture::save(const std::string& path) const {
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16.
    const DWORD stride = (static_cast<DWORD>(width_) * 3 + 3) & ~3u;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width_;
    header.biHeight = -height_;  // top-down
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = stride * static_cast<DWORD>(height_);
    BITMAPFILEHEADER file{};
    // The letters "BM" as a little-endian word, the mark of a BMP file.
    file.bfType = 0x4D42;
    // The Windows headers pack the file header to 14 bytes. With the 40 of the info header, the
    // pixels start at byte 54.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + header.biSizeImage;
    std::string data(reinterpret_cast<const char*>(&file), sizeof file);
    data.append(reinterpret_cast<const char*>(&header), sizeof header);
    // Reused for each row. The loop writes only the first width * 3 bytes, so the padding stays
    // zero.
    std::string row(stride, '\0');
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            COLORREF c = at(x, y);
            // A BMP pixel is stored as blue, green, red, the reverse of COLORREF's byte order.
            row[x * 3] = static_cast<char>(Channel(c, 16));
            row[x * 3 + 1] = static_cast<char>(Channel(c, 8));
            row[x * 3 + 2] = static_cast<char>(Channel(c, 0));
        }
        data += row;
    }
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // A short write counts as a failure, but the partly written file is left in place.
    bool ok = WriteFile(out, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) && written == data.size();
    CloseHandle(out);
    return ok;
}

namespace {

// One copy of the client area from the display.
std::optional<Capture> CopyOnce(HWND window) {
    RECT client{};
    // A client rectangle starts at 0, 0, so right and bottom are its size. A minimised window has
    // an empty one and gives no capture.
    if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return std::nullopt;
    POINT origin{0, 0};
    // The copy is taken from the whole screen's device context, so it needs screen coordinates,
    // and anything covering the window is copied with it.
    ClientToScreen(window, &origin);
    const int width = client.right, height = client.bottom;

    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = -height;  // top-down
    header.biPlanes = 1;
    // Rows of 32-bit pixels need no padding, so the bits can be read below as one run of width *
    // height values.
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    std::optional<Capture> result;
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        // CAPTUREBLT includes layered windows that lie over the area.
        if (BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY | CAPTUREBLT)) {
            // GDI may still hold the copy in its batch; it must be finished before the bits are
            // read directly.
            GdiFlush();
            std::vector<COLORREF> pixels(static_cast<size_t>(width) * height);
            const auto* source = static_cast<const DWORD*>(bits);
            for (size_t i = 0; i < pixels.size(); ++i) {
                const DWORD bgrx = source[i];  // blue in the low byte
                // Swaps red and blue: the value 0x00102030 has red 0x10 and blue 0x30, and becomes
                // the COLORREF 0x00302010.
                pixels[i] = RGB((bgrx >> 16) & 0xFF, (bgrx >> 8) & 0xFF, bgrx & 0xFF);
            }
            result.emplace(width, height, std::move(pixels));
        }
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(memory, old);
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return result;
}

}  // namespace

std::optional<Capture> CaptureClient(const Window& window) {
    if (!window.exists()) return std::nullopt;
    // Brought forward because CopyOnce reads the screen, where a window in front would hide this
    // one.
    SetForegroundWindow(window.handle());
    if (!window.settle()) return std::nullopt;
    // What was painted reaches the display a moment later: two equal copies
    // in a row are what the display shows.
    std::optional<Capture> previous;
    std::optional<Capture> current;
    // The first pass has no previous copy to compare with, so success takes at least two. If the
    // picture keeps changing for three seconds, the last copy is returned all the same.
    WaitUntil(
        [&] {
            previous = std::move(current);
            current = CopyOnce(window.handle());
            return current && previous && *current == *previous;
        },
        Ms(3000));
    return current;
}

std::optional<Capture> CaptureAsShown(const Window& window) {
    if (!window.exists()) return std::nullopt;
    // Neither raised nor repainted, so other windows in front of it show up in the copy.
    return CopyOnce(window.handle());
}

// Counts the colours first, then picks the background and finally the text. With 900 white, 60
// #808080 and 40 black pixels, the background is white, inkPixels is 100 and the text is black, at
// distance 255 against 127.
TextColours SampleText(const Capture& capture, const RECT& area) {
    TextColours colours;
    std::map<COLORREF, int> histogram;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            COLORREF c = capture.at(x, y);
            if (c != CLR_INVALID) ++histogram[c];
        }
    }
    // No pixel of the area lies inside the capture: the background stays CLR_INVALID and there is
    // no text colour.
    if (histogram.empty()) return colours;
    int most = 0;
    for (const auto& [colour, n] : histogram) {
        // The map is ordered by value, so of two equally common colours the lower COLORREF becomes
        // the background.
        if (n > most) {
            most = n;
            colours.background = colour;
        }
    }
    // Below any real distance, so the first ink colour is taken however close it is to the
    // background.
    int farthest = -1;
    for (const auto& [colour, n] : histogram) {
        if (colour == colours.background) continue;
        colours.inkPixels += n;
        const int distance = Distance(colour, colours.background);
        if (distance > farthest) {
            farthest = distance;
            colours.text = colour;
        }
    }
    return colours;
}

std::string FontInfo::describe() const { return face + " " + std::to_string(height) + "/" + std::to_string(weight); }

std::optional<FontInfo> ControlFont(const Window& window, int id, std::string* error) {
    HWND target = id == 0 ? window.handle() : window.control(id);
    if (!target) {
        if (error) *error = "no control " + std::to_string(id);
        return std::nullopt;
    }
    LookProbeBlock block{};
    block.query = LookProbeQuery::Font;
    block.window = target;
    if (!Probe(target, block, error)) return std::nullopt;
    // Probe has made sure of an answer; this separates a font that was read from 2, no font, and
    // -1, a failed call.
    if (block.answer != 1) {
        if (error) *error = block.answer == 2 ? "no font (the system font)" : "the font cannot be read";
        return std::nullopt;
    }
    // The length is bounded by the array, so a face name that fills it without a terminator is
    // still read correctly.
    return FontInfo{std::string(block.font.lfFaceName, strnlen(block.font.lfFaceName, LF_FACESIZE)),
                    block.font.lfHeight, block.font.lfWeight};
}

std::optional<RECT> DialogRect(const Window& window, int x, int y, int width, int height) {
    LookProbeBlock block{};
    block.query = LookProbeQuery::DialogRect;
    block.window = window.handle();
    // The dialog manager maps a control's position and its size each on its
    // own, so the far edge is not the mapped far corner (rounding).
    block.rect = RECT{x, y, width, height};
    if (!Probe(window.handle(), block, nullptr) || block.answer != 1) return std::nullopt;
    const RECT& r = block.rect;
    // Right and bottom still hold the mapped width and height. If 4 units are 6 pixels wide, x 7
    // and width 7 each map to 11 and the right edge is 22, whereas mapping 14 would give 21.
    return RECT{r.left, r.top, r.left + r.right, r.top + r.bottom};
}

ScreensWithoutFont::ScreensWithoutFont(DWORD threadId) {
    HMODULE probe = ProbeModule();
    auto hook = probe ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(probe, kLookProbeNoFontHook)))
                      : nullptr;
    // Thread id 0 would ask for a hook on every thread of the desktop, so it is refused. If any
    // step fails hook_ stays null, which hooked() reports.
    if (hook && threadId != 0) hook_ = SetWindowsHookExA(WH_CBT, hook, probe, threadId);
}

ScreensWithoutFont::~ScreensWithoutFont() {
    // Ends the effect for dialogs created later; those already made keep answering without a font.
    if (hook_) UnhookWindowsHookEx(hook_);
}

std::string CentreMismatch(const Window& window) {
    const RECT r = window.rect();
    const int width = r.right - r.left, height = r.bottom - r.top;
    // The division drops the odd pixel, and the comparison below has no tolerance: a window 401
    // wide on a display of 1024 must start at exactly 311.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    if (r.left == x && r.top == y) return {};
    return "at (" + std::to_string(r.left) + ", " + std::to_string(r.top) + "), centred would be (" +
           std::to_string(x) + ", " + std::to_string(y) + ") for " + std::to_string(width) + " x " +
           std::to_string(height);
}

}  // namespace robot::look
