// The window titles' suffix: the product versions of the program and the two
// outside libraries, and the platform named in KOB.conf.
#include "updater/core/titles.h"

#include <windows.h>

#include <vector>

#include "updater/core/code_page.h"
#include "updater/core/plain/title_text.h"
#include "updater/core/state.h"
#include "updater/core/system_libraries.h"

// Stays empty until FindOwnExecutable finds a match. The prefix takes 3 of the 31 characters, so a
// name of up to 28 fits.
char exePath[32] = {};

namespace {

constexpr DWORD kDirectoryOnly = FILE_ATTRIBUTE_DIRECTORY;

// An empty text when the file has no version resource.
void ReadProductVersion(const char* path, char (&text)[kVersionTextSize]) {
    // Set before the lookup, because a failed one writes nothing and the title suffix needs a
    // terminated string.
    text[0] = '\0';
    uint16_t parts[4];
    if (ReadProductVersionParts(path, parts)) FormatVersionText(parts, text);
}

}  // namespace

// Gets the size of the version block, then the block, then its fixed part. On failure parts is
// left as it was, so the caller must check the result before using it.
bool ReadProductVersionParts(const char* path, uint16_t (&parts)[4]) {
    DWORD ignored = 0;
    const DWORD size = SystemGetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return false;
    std::vector<char> buffer(size);
    if (!SystemGetFileVersionInfoA(path, 0, size, buffer.data())) return false;
    // Will point into buffer, so the numbers have to be copied out before buffer goes away.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!SystemVerQueryValueA(buffer.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize) || fixed == nullptr ||
        fixedSize < sizeof(VS_FIXEDFILEINFO)) {
        return false;
    }
    // Each 32-bit half carries two parts, the high word first: 0x00010002 and 0x00030004 give 1,
    // 2, 3, 4, which the title shows as "1234".
    parts[0] = HIWORD(fixed->dwProductVersionMS);
    parts[1] = LOWORD(fixed->dwProductVersionMS);
    parts[2] = HIWORD(fixed->dwProductVersionLS);
    parts[3] = LOWORD(fixed->dwProductVersionLS);
    return true;
}

void ReadPlatform(char (&platform)[kPlatformTextSize]) {
    HANDLE file = CreateFileA(".\\KOB.conf", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ReadPlatformText(nullptr, 0, platform, SystemLeadBytes());
        return;
    }
    char bytes[kConfigurationReadLimit];
    DWORD read = 0;
    // After a failed read bytes is still uninitialised; a count of 0 keeps it from being looked
    // at, and the platform becomes "0".
    if (!ReadFile(file, bytes, sizeof bytes, &read, nullptr)) read = 0;
    CloseHandle(file);
    ReadPlatformText(bytes, read, platform, SystemLeadBytes());
}

int32_t FindOwnExecutable() {
    WIN32_FIND_DATAA entry;
    HANDLE listing = FindFirstFileA(".\\*.exe", &entry);
    if (listing == INVALID_HANDLE_VALUE) return 0;
    int32_t found = 0;
    do {
        if (entry.dwFileAttributes == kDirectoryOnly) continue;
        // A name too long for exePath is passed over rather than cut, so a
        // cut path never names some other file.
        if (NamesOwnExecutable(entry.cFileName) && FormatExePath(entry.cFileName, exePath)) {
            // The first match in listing order wins, and break rather than return lets the listing
            // be closed below.
            found = 1;
            break;
        }
    } while (FindNextFileA(listing, &entry));
    FindClose(listing);
    return found;
}

// Appends to whatever the two title slots already hold, so they must be filled before this runs,
// and a second call would add the suffix again. When it returns 0 both titles are unchanged.
int32_t BuildTitles() {
    if (!FindOwnExecutable()) {
        MessageBoxA(nullptr, "Error: Can't find Flashmend.exe", "Error", MB_OK);
        return 0;
    }
    char exeVersion[kVersionTextSize];
    char kobVersion[kVersionTextSize];
    char uiVersion[kVersionTextSize];
    // Needs the exePath that FindOwnExecutable has just filled.
    ReadProductVersion(exePath, exeVersion);
    ReadProductVersion(".\\KOB.dll", kobVersion);
    ReadProductVersion(".\\UI.dll", uiVersion);
    char platform[kPlatformTextSize];
    ReadPlatform(platform);

    AppendTitleSuffix(textTable.titleText, sizeof textTable.titleText, exeVersion, kobVersion, uiVersion, platform,
                      SystemLeadBytes());
    AppendTitleSuffix(textTable.recoveryTitleText, sizeof textTable.recoveryTitleText, exeVersion, kobVersion,
                      uiVersion, platform, SystemLeadBytes());
    return 1;
}
