/*
 * Reads, replaces and removes the version resource of a library file through the Windows resource
 * functions. A change runs in a fixed order: map the file as data, copy out what is needed, unmap
 * it, write, then read the version back from the file to decide the result. Removal leaves a copy
 * of the version under another type and name, and stamping falls back on that copy, so the two can
 * alternate on one file. Failures come back as false with a text in problem.
 */
#include "version_stamp.h"

#include "standin_text.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace versionstamp {
namespace {

// Returning FALSE stops the enumeration, so the first language listed is the one taken. Without a
// matching resource this is not called and the caller's preset language stands.
BOOL CALLBACK FirstLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR found) {
    *reinterpret_cast<WORD*>(found) = language;
    return FALSE;
}

// A resource's type or name: a number, or a text.
class ResourceName {
public:
    // Windows passes a number in the pointer's own value, which must not be read as a string. A
    // text is copied, since RemoveVersionResource uses its list after the image is freed.
    explicit ResourceName(LPCSTR given) {
        if (IS_INTRESOURCE(given)) {
            id_ = static_cast<WORD>(reinterpret_cast<uintptr_t>(given));
        } else {
            text_ = given;
        }
    }
    // An id_ of 0 marks a text. The pointer returned for a text leads into this object and lasts
    // only as long as it does.
    LPCSTR Pointer() const { return id_ ? MAKEINTRESOURCEA(id_) : text_.c_str(); }
    bool Is(LPCSTR other) const {
        if (IS_INTRESOURCE(other)) return id_ == static_cast<WORD>(reinterpret_cast<uintptr_t>(other));
        // Texts are compared without regard to case; a text never equals a numbered name.
        return id_ == 0 && lstrcmpiA(text_.c_str(), other) == 0;
    }

private:
    WORD id_ = 0;
    std::string text_;
};

struct Resource {
    ResourceName type;
    ResourceName name;
    WORD language;
    std::string bytes;
};

// Last of three nested enumerations: EveryType calls EveryName, which calls this, and found
// carries the same vector through them. The bytes stay empty here and are filled in by
// RemoveVersionResource.
BOOL CALLBACK EveryLanguage(HMODULE, LPCSTR type, LPCSTR name, WORD language, LONG_PTR found) {
    reinterpret_cast<std::vector<Resource>*>(found)->push_back({ResourceName(type), ResourceName(name), language, {}});
    return TRUE;
}

BOOL CALLBACK EveryName(HMODULE image, LPCSTR type, LPSTR name, LONG_PTR found) {
    EnumResourceLanguagesA(image, type, name, EveryLanguage, found);
    return TRUE;
}

BOOL CALLBACK EveryType(HMODULE image, LPSTR type, LONG_PTR found) {
    EnumResourceNamesA(image, type, EveryName, found);
    return TRUE;
}

// Writes the resources into the library at path, in place of all it had
// (replaceAll) or of those of the same type, name and language.
bool WriteResources(const std::string& path, bool replaceAll, const std::vector<Resource>& resources,
                    const char* failing, std::string& problem) {
    // With replaceAll, whatever the list leaves out is gone from the file afterwards, so the
    // caller must pass everything that is to stay.
    HANDLE update = BeginUpdateResourceA(path.c_str(), replaceAll);
    if (!update) {
        problem = path + " cannot be changed (" + standin::SystemErrorText(GetLastError()) + ")";
        return false;
    }
    for (const Resource& resource : resources) {
        if (!UpdateResourceA(update, resource.type.Pointer(), resource.name.Pointer(), resource.language,
                             const_cast<char*>(resource.bytes.data()), static_cast<DWORD>(resource.bytes.size()))) {
            problem = path + ": " + failing + " (" + standin::SystemErrorText(GetLastError()) + ")";
            // TRUE discards the updates queued so far, leaving the file as it was. The error text
            // is built first because this call can change the last error.
            EndUpdateResourceA(update, TRUE);
            return false;
        }
    }
    // The queued updates reach the file only here, so a failure at this point counts as much as
    // one above.
    if (!EndUpdateResourceA(update, FALSE)) {
        problem = path + " cannot be written (" + standin::SystemErrorText(GetLastError()) + ")";
        return false;
    }
    return true;
}

// A version resource taken away is kept aside under this name, so that the
// library can be given a version again later (the kit's simulator replays
// a recording of a library without a version, then one with).
constexpr char kKeptVersion[] = "KITVERSION";
// Not constexpr, because MAKEINTRESOURCEA casts an integer to a pointer, which a constant
// expression does not allow.
const LPCSTR kRawData = MAKEINTRESOURCEA(10);  // RT_RCDATA

// Takes name before type, the other way round from FindResourceExA. The result is a copy that
// outlives FreeLibrary; an empty string stands for a resource that is absent or cannot be loaded.
std::string ResourceBytes(HMODULE image, LPCSTR name, LPCSTR type, WORD language) {
    HRSRC found = FindResourceExA(image, type, name, language);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(image, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    return bytes ? std::string(static_cast<const char*>(bytes), SizeofResource(image, found)) : std::string();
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
    // Mapped as data, the library is read without its DllMain being run.
    HMODULE image = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!image) {
        problem = path + " cannot be read as a library (" + standin::SystemErrorText(GetLastError()) + ")";
        return false;
    }
    std::string block;
    // This neutral default remains when the file has no version resource, so a version restored
    // from the kept copy is written as neutral.
    WORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
    EnumResourceLanguagesA(image, MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1), FirstLanguage,
                           reinterpret_cast<LONG_PTR>(&language));
    block = ResourceBytes(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16), language);
    if (block.empty()) block = ResourceBytes(image, kKeptVersion, kRawData, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    // The image must be unmapped before WriteResources, as Windows does not let a mapped file be
    // rewritten.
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
    const Resource replaced{ResourceName(MAKEINTRESOURCEA(16)), ResourceName(MAKEINTRESOURCEA(1)), language, *stamped};
    if (!WriteResources(path, false, {replaced}, "the version resource cannot be replaced", problem)) return false;
    // The check goes through the system's version functions rather than this program's own parser,
    // so it shows what other readers of the file will see.
    const std::string now = ProductVersionText(path);
    if (now != versionblock::VersionText(version)) {
        problem = path + " reads " + (now.empty() ? "no product version" : now) + " after the change, not " +
                  versionblock::VersionText(version);
        return false;
    }
    return true;
}

bool RemoveVersionResource(const std::string& path, std::string& problem) {
    HMODULE image = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!image) {
        problem = path + " cannot be read as a library (" + standin::SystemErrorText(GetLastError()) + ")";
        return false;
    }
    // Every resource but the version is written anew (taking one resource
    // away alone is not done by every UpdateResource), the version kept
    // aside unless it is already.
    std::vector<Resource> all;
    EnumResourceTypesA(image, EveryType, reinterpret_cast<LONG_PTR>(&all));
    // A second pass reads the bytes while the image is still mapped; after FreeLibrary they could
    // no longer be found.
    for (Resource& resource : all) {
        resource.bytes = ResourceBytes(image, resource.name.Pointer(), resource.type.Pointer(), resource.language);
    }
    FreeLibrary(image);
    auto isVersion = [](const Resource& r) {
        return r.type.Is(MAKEINTRESOURCEA(16)) && r.name.Is(MAKEINTRESOURCEA(1));
    };
    auto isKept = [](const Resource& r) { return r.type.Is(kRawData) && r.name.Is(kKeptVersion); };
    const auto version = std::find_if(all.begin(), all.end(), isVersion);
    if (version != all.end()) {
        // A copy kept by an earlier removal wins: after remove, stamp, remove, the file still
        // holds the version from the first removal. Of several languages, the first one listed is
        // kept.
        if (std::none_of(all.begin(), all.end(), isKept)) {
            Resource kept = *version;
            kept.type = ResourceName(kRawData);
            kept.name = ResourceName(kKeptVersion);
            // StampProductVersion looks for the kept copy under the neutral language, so the
            // original language is given up here.
            kept.language = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
            all.push_back(kept);
        }
        // This drops the version in every language; the other resources, the one KitRole reads
        // among them, are written back.
        all.erase(std::remove_if(all.begin(), all.end(), isVersion), all.end());
        if (!WriteResources(path, true, all, "its resources cannot be written again", problem)) return false;
    }
    const std::string now = ProductVersionText(path);
    // Also reached when there was no version resource to begin with; nothing has been written
    // then, and the removal counts as done.
    if (!now.empty()) {
        problem = path + " still reads product version " + now + " after its version resource was taken away";
        return false;
    }
    return true;
}

// The text is parsed before the file is touched, so a malformed version leaves the library
// unchanged.
bool StampProductVersionText(const std::string& path, const std::string& version, std::string& problem) {
    if (version.empty()) return RemoveVersionResource(path, problem);
    auto parsed = versionblock::ParseVersion(version);
    if (!parsed) {
        problem = "'" + version + "' is not a version of four numbers (1.2.30.4)";
        return false;
    }
    return StampProductVersion(path, *parsed, problem);
}

std::string KitRole(const std::string& path) {
    HMODULE image = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!image) return {};
    std::string role;
    if (HRSRC found = FindResourceA(image, "KITROLE", kRawData)) {
        HGLOBAL loaded = LoadResource(image, found);
        const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
        if (bytes) role.assign(bytes, SizeofResource(image, found));
    }
    FreeLibrary(image);
    // The text ends at its first NUL, so a stored terminator does not become part of the role;
    // without one, find gives npos and the whole text is returned.
    return role.substr(0, role.find('\0'));
}

}  // namespace versionstamp
