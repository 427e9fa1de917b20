// A library put beside the program under the name of a system library, as
// anyone who can write to a download folder could. It does nothing but say,
// by a file "<its own name>.loaded" beside itself, that a process loaded it;
// its functions fail as the real ones do when they find nothing.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t marker[MAX_PATH + 16];
    const DWORD length = GetModuleFileNameW(instance, marker, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return TRUE;
    lstrcpyW(marker + length, L".loaded");
    HANDLE file = CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return TRUE;
    char loader[MAX_PATH] = {};
    DWORD written = 0;
    WriteFile(file, loader, GetModuleFileNameA(nullptr, loader, MAX_PATH), &written, nullptr);
    CloseHandle(file);
    return TRUE;
}

// version.dll's reading functions (the .def file gives them their names).
extern "C" DWORD WINAPI PlantedVersionInfoSize(const char*, DWORD* handle) {
    if (handle) *handle = 0;
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
}
extern "C" BOOL WINAPI PlantedVersionInfo(const char*, DWORD, DWORD, void*) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
}
extern "C" BOOL WINAPI PlantedQueryValue(const void*, const char*, void**, UINT*) { return FALSE; }

// comctl32.dll's initialisation.
extern "C" BOOL WINAPI PlantedInitCommonControlsEx(const void*) { return FALSE; }
extern "C" void WINAPI PlantedInitCommonControls() {}
