// Every painting of the screen catalogue, made in this process from the
// wizard's own templates: the screen's dialog is created, painted through
// the shared painting call with marker pictures (each entry its own colour
// and size) and read back. The copy lands at the catalogue's origin with the
// size of the entry that names it, the pixels of the one painted, and
// nothing of it outside. No program is started, so every showing takes
// milliseconds.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "updater/screenkit/painting.h"
#include "updater/screenkit/plain/screen_catalogue.h"
#include "updater/screenkit/screen_helpers.h"

namespace {

constexpr int kEntries = sizeof(PictureSet) / sizeof(HBITMAP);

struct Marker {
    COLORREF colour;
    int width, height;
};

// Distinct colours and sizes, small enough for every screen's client area.
Marker MarkerOf(int entry) {
    return {RGB(40 + 20 * entry, 200 - 15 * entry, 60 + 10 * entry), 60 + 7 * entry, 50 + 5 * entry};
}

int IndexOf(PictureEntry entry) {
    PictureSet set{};
    return static_cast<int>((reinterpret_cast<const char*>(&(set.*entry)) - reinterpret_cast<const char*>(&set)) /
                            sizeof(HBITMAP));
}

HBITMAP MakeMarker(const Marker& marker) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, marker.width, marker.height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(marker.colour);
    RECT all = {0, 0, marker.width, marker.height};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

struct Showing {
    HBITMAP sized;
    HDC surface;
    POINT origin;
};

INT_PTR CALLBACK Paints(HWND screen, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(screen, DWLP_USER, lParam);
        return TRUE;
    }
    if (message == WM_PAINT) {
        const auto* showing = reinterpret_cast<const Showing*>(GetWindowLongPtrA(screen, DWLP_USER));
        if (showing == nullptr) return FALSE;
        PaintScreenPicture(screen, showing->sized, showing->surface, showing->origin);
        return TRUE;
    }
    return FALSE;
}

class Painting : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < kEntries; ++i) pictures[i] = MakeMarker(MarkerOf(i));
    }
    void TearDown() override {
        for (HBITMAP picture : pictures) DeleteObject(picture);
    }
    HBITMAP pictures[kEntries] = {};
};

TEST_F(Painting, EveryShowingPaintsItsPictureAtItsOriginAndSize) {
    size_t checked = 0;
    for (const catalogue::Screen& screen : catalogue::kScreens) {
        for (const catalogue::Painting& painting : screen.paintings) {
            const std::string where = painting.showing;
            const int painted = IndexOf(painting.painted), sized = IndexOf(painting.sized);
            PictureSurface surface;
            ASSERT_TRUE(surface.Create(pictures[painted])) << where;
            Showing showing{pictures[sized], surface.Dc(),
                            painting.origin == catalogue::Origin::Stage ? kStagePictureOrigin : kPictureOrigin};
            HWND window = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(screen.number), nullptr,
                                             Paints, reinterpret_cast<LPARAM>(&showing));
            ASSERT_NE(window, nullptr) << where << ": the template could not be made (" << GetLastError() << ")";
            ShowWindow(window, SW_SHOWNOACTIVATE);
            RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);

            const Marker colour = MarkerOf(painted);
            const int width = std::min(colour.width, MarkerOf(sized).width);
            const int height = std::min(colour.height, MarkerOf(sized).height);
            const POINT o = showing.origin;
            HDC dc = GetDC(window);
            auto at = [dc](int x, int y) { return GetPixel(dc, x, y); };
            EXPECT_EQ(at(o.x, o.y), colour.colour) << where << ": top left corner";
            EXPECT_EQ(at(o.x + width - 1, o.y + height - 1), colour.colour) << where << ": bottom right corner";
            EXPECT_NE(at(o.x - 1, o.y), colour.colour) << where << ": left of the picture";
            EXPECT_NE(at(o.x, o.y - 1), colour.colour) << where << ": above the picture";
            EXPECT_NE(at(o.x + width, o.y), colour.colour) << where << ": right of the picture";
            EXPECT_NE(at(o.x, o.y + height), colour.colour) << where << ": below the picture";
            ReleaseDC(window, dc);
            DestroyWindow(window);
            ++checked;
        }
    }
    EXPECT_EQ(checked, catalogue::PaintingCount());
}

}  // namespace
