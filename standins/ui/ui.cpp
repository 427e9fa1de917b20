// UI.dll stand-in: the screen texts and the nine pictures.
#include <windows.h>

#include <cstring>

#include "faults.h"
#include "markers.h"
#include "pictures.h"
#include "texts.h"

namespace {

// Fills the caller's text table and picture set through two exports, GetString and GetPic, which
// return 0, or 1 for a null pointer. Environment variables choose the contents and are read on
// every call, so a change made within the process counts from the next call. Both apply their
// faults last, on top of the finished contents. DllMain stores this handle at process attach,
// before Load needs it to find the bitmaps in this DLL.
HINSTANCE module = nullptr;

// UI_TEXTS names the text set: boundary, german, russian, japanese,
// boundary-japanese; the English one otherwise.
using FillTexts = void (*)(TextTable*);
FillTexts RequestedTexts() {
    static const struct {
        const char* name;
        FillTexts fill;
    } kSets[] = {
        {"boundary", FillBoundaryTexts},
        {"german", FillGermanTexts},
        {"russian", FillRussianTexts},
        {"japanese", FillJapaneseTexts},
        {"boundary-japanese", FillJapaneseBoundaryTexts},
    };
    char value[32];
    DWORD n = GetEnvironmentVariableA("UI_TEXTS", value, sizeof value);
    // Zero means unset or empty. A value too long for the buffer gives the size needed, at least
    // 32, and leaves nothing usable in it; "boundary-japanese" gives 17 and passes.
    if (n == 0 || n >= sizeof value) return FillEnglishTexts;
    for (const auto& set : kSets) {
        if (lstrcmpiA(value, set.name) == 0) return set.fill;
    }
    return FillEnglishTexts;
}

bool MarkerPicturesRequested() {
    char value[16];
    DWORD n = GetEnvironmentVariableA("UI_PICTURES", value, sizeof value);
    return n > 0 && n < sizeof value && lstrcmpiA(value, "marker") == 0;
}

// A bitmap compatible with the display, as LoadImageA gives one, filled
// with one colour.
HBITMAP Marker(const MarkerPicture& marker) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, marker.width, marker.height);
    HDC memory = CreateCompatibleDC(screen);
    if (bitmap != nullptr && memory != nullptr) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        HBRUSH brush = CreateSolidBrush(marker.colour);
        RECT all = {0, 0, marker.width, marker.height};
        FillRect(memory, &all, brush);
        DeleteObject(brush);
        // A bitmap can be selected into only one device context at a time, so it is taken out
        // before the caller gets it.
        SelectObject(memory, previous);
    }
    if (memory != nullptr) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

HBITMAP Load(int id) {
    // A fresh handle every call: the program deletes some of them.
    return static_cast<HBITMAP>(LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

}  // namespace

CONTRACT_EXPORT int32_t CONTRACT_CALL GetString(TextTable* table) {
    if (!table) return 1;
    // Must come before the fill, which writes no further than each text's terminator.
    std::memset(table, 0, sizeof *table);
    RequestedTexts()(table);
    ApplyTextFaults(table);
    return 0;
}

CONTRACT_EXPORT int32_t CONTRACT_CALL GetPic(PictureSet* pictures) {
    if (!pictures) return 1;
    if (MarkerPicturesRequested()) {
        // Entry i receives kMarkerPictures[i], so this order must follow that table's; a swap
        // would compile and only show the wrong colours.
        static constexpr HBITMAP PictureSet::*kEntries[9] = {
            &PictureSet::pictureRecoveryRetry1, &PictureSet::pictureMain,           &PictureSet::pictureSecondary,
            &PictureSet::pictureCeStage,        &PictureSet::pictureExtendedStage,  &PictureSet::pictureRadioStage,
            &PictureSet::pictureRecoveryStep2,  &PictureSet::pictureRecoveryRetry2, &PictureSet::pictureRecoveryFailed,
        };
        for (int i = 0; i < 9; ++i) pictures->*kEntries[i] = Marker(kMarkerPictures[i]);
        ApplyPictureFaults(pictures);
        return 0;
    }
    pictures->pictureRecoveryRetry1 = Load(IDB_RECOVERY_RETRY1);
    pictures->pictureMain = Load(IDB_MAIN);
    pictures->pictureSecondary = Load(IDB_SECONDARY);
    pictures->pictureCeStage = Load(IDB_CE_STAGE);
    pictures->pictureExtendedStage = Load(IDB_EXTENDED_STAGE);
    pictures->pictureRadioStage = Load(IDB_RADIO_STAGE);
    pictures->pictureRecoveryStep2 = Load(IDB_RECOVERY_STEP2);
    pictures->pictureRecoveryRetry2 = Load(IDB_RECOVERY_RETRY2);
    pictures->pictureRecoveryFailed = Load(IDB_RECOVERY_FAILED);
    ApplyPictureFaults(pictures);
    return 0;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        module = instance;
    }
    return TRUE;
}
