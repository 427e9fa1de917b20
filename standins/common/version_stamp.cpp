#include "version_stamp.h"

#include "standin_text.h"

#include <windows.h>

#include <vector>

namespace versionstamp {
namespace {

BOOL CALLBACK FirstLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR found) {
    *reinterpret_cast<WORD*>(found) = language;
    return FALSE;
}

}  // namespace

std::string ProductVersionText(const std::string& path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data()) ||
        !VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) {
        return {};
    }
    return versionblock::VersionText({HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                                      HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS)});
}

bool StampProductVersion(const std::string& path, const versionblock::Version& version, std::string& problem) {
    HMODULE image = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!image) {
        problem = path + " cannot be read as a library (" + standin::SystemErrorText(GetLastError()) + ")";
        return false;
    }
    std::string block;
    WORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
    EnumResourceLanguagesA(image, MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1), FirstLanguage,
                           reinterpret_cast<LONG_PTR>(&language));
    if (HRSRC found = FindResourceExA(image, MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1), language)) {
        HGLOBAL loaded = LoadResource(image, found);
        const void* bytes = loaded ? LockResource(loaded) : nullptr;
        if (bytes) block.assign(static_cast<const char*>(bytes), SizeofResource(image, found));
    }
    FreeLibrary(image);
    if (block.empty()) {
        problem = path + " has no version resource";
        return false;
    }
    std::string reason;
    auto stamped = versionblock::WithProductVersion(block, version, reason);
    if (!stamped) {
        problem = path + ": " + reason;
        return false;
    }
    HANDLE update = BeginUpdateResourceA(path.c_str(), FALSE);
    if (!update) {
        problem = path + " cannot be changed (" + standin::SystemErrorText(GetLastError()) + ")";
        return false;
    }
    if (!UpdateResourceA(update, MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1), language, stamped->data(),
                         static_cast<DWORD>(stamped->size()))) {
        problem = path + ": the version resource cannot be replaced (" + standin::SystemErrorText(GetLastError()) + ")";
        EndUpdateResourceA(update, TRUE);
        return false;
    }
    if (!EndUpdateResourceA(update, FALSE)) {
        problem = path + " cannot be written (" + standin::SystemErrorText(GetLastError()) + ")";
        return false;
    }
    const std::string now = ProductVersionText(path);
    if (now != versionblock::VersionText(version)) {
        problem = path + " reads " + (now.empty() ? "no product version" : now) + " after the change, not " +
                  versionblock::VersionText(version);
        return false;
    }
    return true;
}

}  // namespace versionstamp
