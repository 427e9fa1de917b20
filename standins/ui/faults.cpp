#include "faults.h"

#include <windows.h>

#include <cstring>

namespace {

bool FaultRequested(const char* name) {
    char value[128];
    const DWORD n = GetEnvironmentVariableA("UI_FAULTS", value, sizeof value);
    if (n == 0 || n >= sizeof value) return false;
    const size_t length = std::strlen(name);
    for (const char* item = value; *item;) {
        const char* end = std::strchr(item, ',');
        const size_t size = end ? static_cast<size_t>(end - item) : std::strlen(item);
        if (size == length && std::strncmp(item, name, length) == 0) return true;
        if (!end) break;
        item = end + 1;
    }
    return false;
}

}  // namespace

void ApplyTextFaults(TextTable* table) {
    if (FaultRequested("half-character")) {
        constexpr char kCut[] = "Read me \x82";
        static_assert(sizeof kCut <= sizeof table->readmeButtonText);
        std::memcpy(table->readmeButtonText, kCut, sizeof kCut);
    }
    if (FaultRequested("no-character")) {
        // A lead byte of code page 932 and a byte after it that make no
        // character there; in 1252 the same bytes are an ellipsis and "@".
        constexpr char kNone[] = "Read me \x85\x40";
        static_assert(sizeof kNone <= sizeof table->readmeButtonText);
        std::memcpy(table->readmeButtonText, kNone, sizeof kNone);
    }
    if (FaultRequested("long-title")) {
        // 99 bytes and the terminator: the slot holds it, the title's suffix finds no room.
        constexpr char kTitle[] =
            "Flashmend Firmware Update Wizard for handheld terminals: radio, extended and operating-system image";
        static_assert(sizeof kTitle == sizeof table->titleText);
        std::memcpy(table->titleText, kTitle, sizeof kTitle);
    }
    if (!FaultRequested("long-text")) return;
    // Fits its 100-byte slot, but not the one heading line of the welcome screen.
    constexpr char kLong[] = "Welcome to the firmware update of your handheld device and all of its images";
    static_assert(sizeof kLong <= sizeof table->welcomeHeading);
    std::memcpy(table->welcomeHeading, kLong, sizeof kLong);
}

void ApplyPictureFaults(PictureSet* pictures) {
    if (!FaultRequested("missing-picture")) return;
    if (pictures->pictureRecoveryStep2) DeleteObject(pictures->pictureRecoveryStep2);
    pictures->pictureRecoveryStep2 = nullptr;
}
