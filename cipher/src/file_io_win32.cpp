#include "file_io.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>

namespace kobenc {

namespace {

// ReadFile and WriteFile count in 32 bits; stay well below that per call.
constexpr size_t maxTransfer = size_t{1} << 30;

HANDLE AsHandle(void* handle) { return static_cast<HANDLE>(handle); }

// Opened for its identity only: no access asked, every sharing allowed, so
// that it conflicts with nothing (a folder opens too).
HANDLE OpenForIdentity(const char* path) {
    return ::CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What a path leads to: an existing file, or a name in a folder where
// nothing is yet, the name in UTF-16 for a comparison without letter case.
struct Destination {
    bool exists = false;
    DWORD volume = 0;  // of the file, or of the folder
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    wchar_t name[MAX_PATH] = {};
    int nameLength = 0;
};

bool IdentityOf(HANDLE opened, Destination& destination) {
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = ::GetFileInformationByHandle(opened, &information) != 0;
    ::CloseHandle(opened);
    if (known) {
        destination.volume = information.dwVolumeSerialNumber;
        destination.indexHigh = information.nFileIndexHigh;
        destination.indexLow = information.nFileIndexLow;
    }
    return known;
}

bool FindDestination(const char* path, Destination& destination) {
    HANDLE opened = OpenForIdentity(path);
    if (opened != INVALID_HANDLE_VALUE) {
        destination.exists = true;
        return IdentityOf(opened, destination);
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
        return false;
    }
    // The full path, as the system would create the file: "." and ".."
    // resolved, trailing dots and spaces of the name dropped.
    char full[MAX_PATH];
    char* name = nullptr;
    const DWORD length = ::GetFullPathNameA(path, sizeof full, full, &name);
    if (length == 0 || length >= sizeof full || name == nullptr || *name == '\0') {
        return false;
    }
    destination.nameLength = ::MultiByteToWideChar(CP_ACP, 0, name, -1, destination.name, MAX_PATH) - 1;
    if (destination.nameLength <= 0) {
        return false;
    }
    name[0] = '\0';  // full now holds the folder, with its last "\"
    opened = OpenForIdentity(full);
    if (opened == INVALID_HANDLE_VALUE) {
        return false;
    }
    destination.exists = false;
    return IdentityOf(opened, destination);
}

}  // namespace

bool CSharedFile::NameOneFile(const char* first, const char* second) {
    Destination a;
    Destination b;
    if (first == nullptr || second == nullptr || first[0] == '\0' || second[0] == '\0' || !FindDestination(first, a) ||
        !FindDestination(second, b)) {
        return false;
    }
    if (a.exists != b.exists || a.volume != b.volume || a.indexHigh != b.indexHigh || a.indexLow != b.indexLow) {
        return false;
    }
    return a.exists || ::CompareStringOrdinal(a.name, a.nameLength, b.name, b.nameLength, TRUE) == CSTR_EQUAL;
}

bool CSharedFile::Open(const char* path, Mode mode, Audience /*the temporary directory is per user*/) {
    Close();
    if (path == nullptr || path[0] == '\0') {
        return false;
    }
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if (mode != Mode::readExisting) {
        // An existing file is emptied only once it is known to be a disk
        // file (CREATE_ALWAYS would empty it at once).
        access |= GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
    }
    // A file to read is read once or twice from start to end.
    const DWORD flags = mode == Mode::readExisting ? FILE_FLAG_SEQUENTIAL_SCAN : FILE_ATTRIBUTE_NORMAL;
    HANDLE opened = ::CreateFileA(path, access, FILE_SHARE_READ, nullptr, disposition, flags, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return false;
    }
    // OPEN_ALWAYS tells an existing file by this error value.
    created = mode != Mode::readExisting && ::GetLastError() != ERROR_ALREADY_EXISTS;
    handle = opened;
    // Only files on a disk are read or written: a pipe or a character device
    // ("NUL", "CON", "COM1") could keep a read or a write waiting forever, or
    // swallow the bytes. A directory never opens here, as CreateFileA opens
    // one only when asked to.
    if (::GetFileType(opened) != FILE_TYPE_DISK) {
        created = false;
        Close();
        return false;
    }
    if (mode == Mode::createTruncated && !Truncate()) {
        Close();
        return false;
    }
    return true;
}

bool CSharedFile::Truncate() {
    LARGE_INTEGER size;
    if (!IsOpen() || !::GetFileSizeEx(AsHandle(handle), &size)) {
        return false;
    }
    return size.QuadPart == 0 || (SeekToStart() && ::SetEndOfFile(AsHandle(handle)));
}

bool CSharedFile::IsSameFileAs(const char* path) const {
    if (!IsOpen() || path == nullptr) {
        return false;
    }
    HANDLE other = OpenForIdentity(path);
    if (other == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION mine;
    BY_HANDLE_FILE_INFORMATION theirs;
    const bool same = ::GetFileInformationByHandle(AsHandle(handle), &mine) &&
                      ::GetFileInformationByHandle(other, &theirs) &&
                      mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
                      mine.nFileIndexHigh == theirs.nFileIndexHigh && mine.nFileIndexLow == theirs.nFileIndexLow;
    ::CloseHandle(other);
    return same;
}

void CSharedFile::CloseAndRemoveIfCreated(const char* path) {
    const bool remove = created && IsOpen() && path != nullptr;
    Close();
    // No other open can hold the new file while it was open here (it was
    // shared for reading only), so the name still holds the file this open
    // made, unless a reader opened it meanwhile, in which case it stays.
    if (remove) {
        ::DeleteFileA(path);
    }
}

void CSharedFile::Close() {
    if (IsOpen()) {
        ::CloseHandle(AsHandle(handle));
        handle = INVALID_HANDLE_VALUE;
    }
    created = false;
}

bool CSharedFile::IsOpen() const { return AsHandle(handle) != INVALID_HANDLE_VALUE; }

bool CSharedFile::QuerySize(uint64_t* size) const {
    LARGE_INTEGER value;
    if (!IsOpen() || !::GetFileSizeEx(AsHandle(handle), &value) || value.QuadPart < 0) {
        return false;
    }
    *size = static_cast<uint64_t>(value.QuadPart);
    return true;
}

bool CSharedFile::SeekToStart() {
    LARGE_INTEGER zero{};
    return IsOpen() && ::SetFilePointerEx(AsHandle(handle), zero, nullptr, FILE_BEGIN);
}

bool CSharedFile::SeekToEnd() {
    LARGE_INTEGER zero{};
    return IsOpen() && ::SetFilePointerEx(AsHandle(handle), zero, nullptr, FILE_END);
}

bool CSharedFile::Read(void* buffer, size_t count, size_t* got) {
    *got = 0;
    if (!IsOpen()) {
        return false;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (*got < count) {
        DWORD n = 0;
        const DWORD ask = static_cast<DWORD>(std::min(count - *got, maxTransfer));
        if (!::ReadFile(AsHandle(handle), bytes + *got, ask, &n, nullptr)) {
            lastError = static_cast<int>(::GetLastError());
            return false;
        }
        if (n == 0) {
            break;
        }
        *got += n;
    }
    return true;
}

bool CSharedFile::Write(const void* buffer, size_t count) {
    if (!IsOpen()) {
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        DWORD n = 0;
        const DWORD ask = static_cast<DWORD>(std::min(count - done, maxTransfer));
        if (!::WriteFile(AsHandle(handle), bytes + done, ask, &n, nullptr)) {
            lastError = static_cast<int>(::GetLastError());
            return false;
        }
        // A write that takes nothing and reports no error: the disk is full.
        if (n == 0) {
            lastError = ERROR_DISK_FULL;
            return false;
        }
        done += n;
    }
    return true;
}

}  // namespace kobenc
