#include "updater/core/system_libraries.h"

#include <string>

namespace {

// Defined by newer headers; kept here so the program builds against older ones.
constexpr DWORD kSearchSystemFolder = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
using SetDllDirectoryFunction = BOOL(WINAPI*)(const wchar_t*);

// The function of a system library, found once; nullptr when it cannot be.
template <typename Function>
Function SystemFunction(const wchar_t* library, const char* name) {
    HMODULE module = LoadSystemLibrary(library);
    if (module == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

void RestrictLibrarySearchToSystemFolder() {
    // Through GetProcAddress: a Windows 7 without its loader update lacks it.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return;
    auto restrict = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (restrict != nullptr&& restrict(kSearchSystemFolder)) return;
    auto setDirectory =
        reinterpret_cast<SetDllDirectoryFunction>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryW")));
    if (setDirectory != nullptr) setDirectory(L"");
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
    HMODULE module = LoadLibraryExW(name, nullptr, kSearchSystemFolder);
    if (module != nullptr || GetLastError() != ERROR_INVALID_PARAMETER) return module;
    // A loader without the search flags: the same file, named by its full path.
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const std::wstring path = std::wstring(folder, length) + L"\\" + name;
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

DWORD SystemGetFileVersionInfoSizeA(const char* path, DWORD* handle) {
    using Function = DWORD(WINAPI*)(const char*, DWORD*);
    static const Function function = SystemFunction<Function>(L"version.dll", "GetFileVersionInfoSizeA");
    return function != nullptr ? function(path, handle) : 0;
}

BOOL SystemGetFileVersionInfoA(const char* path, DWORD handle, DWORD size, void* data) {
    using Function = BOOL(WINAPI*)(const char*, DWORD, DWORD, void*);
    static const Function function = SystemFunction<Function>(L"version.dll", "GetFileVersionInfoA");
    return function != nullptr ? function(path, handle, size, data) : FALSE;
}

BOOL SystemVerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* length) {
    using Function = BOOL(WINAPI*)(const void*, const char*, void**, UINT*);
    static const Function function = SystemFunction<Function>(L"version.dll", "VerQueryValueA");
    return function != nullptr ? function(block, subBlock, buffer, length) : FALSE;
}

BOOL SystemInitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
    using Function = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    // Under the program's manifest the name resolves to the side-by-side
    // common controls 6, which the system keeps with its own files.
    static const Function function = SystemFunction<Function>(L"comctl32.dll", "InitCommonControlsEx");
    return function != nullptr ? function(controls) : FALSE;
}
