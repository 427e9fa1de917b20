// A text library for a program that runs with UTF-8 as its ANSI code page:
// the package's UI.dll, copied beside it as UI.standin.dll, fills the table
// and the pictures, and this library puts UTF-8 texts over some of its
// slots, where the program has to cut and join them: a title so long that
// the error suffix cuts into four-byte characters, and a button text that
// fills its slot to the last byte and ends in part of a four-byte
// character. It also leaves the code page the program runs in, as GetACP
// gives it, in "acp.txt" of the working directory.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "contracts/ui_library.h"

namespace {

// Beside this library, by its full path: the program allows no relative one.
HMODULE LoadStandIn() {
    char path[MAX_PATH];
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<const char*>(&LoadStandIn), &self);
    const DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    std::string standIn(path, n);
    standIn = standIn.substr(0, standIn.find_last_of('\\') + 1) + "UI.standin.dll";
    return LoadLibraryA(standIn.c_str());
}

template <typename Call>
Call StandIn(const char* name) {
    static HMODULE library = LoadStandIn();
    FARPROC address = library ? GetProcAddress(library, name) : nullptr;
    Call call = nullptr;
    std::memcpy(&call, &address, sizeof call);
    return call;
}

void NoteCodePage() {
    if (FILE* file = std::fopen("acp.txt", "w")) {
        std::fprintf(file, "%u", GetACP());
        std::fclose(file);
    }
}

template <size_t N>
void Put(char (&slot)[N], const std::string& text) {
    std::memset(slot, 0, N);
    std::memcpy(slot, text.data(), text.size() < N ? text.size() : N);
}

}  // namespace

CONTRACT_EXPORT int32_t CONTRACT_CALL GetString(TextTable* table) {
    NoteCodePage();
    auto getString = StandIn<int32_t(CONTRACT_CALL*)(TextTable*)>("GetString");
    if (getString == nullptr) return 1;
    const int32_t result = getString(table);
    const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600
    std::string title = "TT";
    for (int i = 0; i < 24; ++i) title += grin;  // 98 bytes
    Put(table->titleText, title);
    Put(table->recoveryTitleText, title);
    // 5 + 24 + 3 bytes: the slot's 32, no terminator, the last character cut.
    Put(table->readmeButtonText, "Read " + grin + grin + grin + grin + grin + grin + grin.substr(0, 3));
    Put(table->welcomeHeading, "Willkommen \xC3\xA9 \xE4\xB8\xAD " + grin);
    return result;
}

CONTRACT_EXPORT int32_t CONTRACT_CALL GetPic(PictureSet* pictures) {
    auto getPic = StandIn<int32_t(CONTRACT_CALL*)(PictureSet*)>("GetPic");
    return getPic ? getPic(pictures) : 1;
}
