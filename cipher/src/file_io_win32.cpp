#include "file_io.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>

namespace kobenc {

namespace {

// ReadFile and WriteFile count in 32 bits; stay well below that per call.
constexpr size_t maxTransfer = size_t{1} << 30;

HANDLE AsHandle(void* handle)
{
    return static_cast<HANDLE>(handle);
}

}  // namespace

bool CSharedFile::Open(const char* path, Mode mode, Audience /*the temporary directory is per user*/)
{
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
    // Only files on a disk are read or written: a pipe or a character device
    // ("NUL", "CON", "COM1") could keep a read or a write waiting forever, or
    // swallow the bytes. A directory never opens here, as CreateFileA opens
    // one only when asked to.
    if (::GetFileType(opened) != FILE_TYPE_DISK) {
        ::CloseHandle(opened);
        return false;
    }
    handle = opened;
    if (mode == Mode::createTruncated && !Truncate()) {
        Close();
        return false;
    }
    return true;
}

bool CSharedFile::Truncate()
{
    LARGE_INTEGER size;
    if (!IsOpen() || !::GetFileSizeEx(AsHandle(handle), &size)) {
        return false;
    }
    return size.QuadPart == 0 || (SeekToStart() && ::SetEndOfFile(AsHandle(handle)));
}

bool CSharedFile::IsSameFileAs(const char* path) const
{
    if (!IsOpen() || path == nullptr) {
        return false;
    }
    // Opened for its identity only: no access asked, every sharing allowed,
    // so that it conflicts with nothing (a directory opens too).
    HANDLE other = ::CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION mine;
    BY_HANDLE_FILE_INFORMATION theirs;
    const bool same = ::GetFileInformationByHandle(AsHandle(handle), &mine)
                      && ::GetFileInformationByHandle(other, &theirs)
                      && mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber
                      && mine.nFileIndexHigh == theirs.nFileIndexHigh && mine.nFileIndexLow == theirs.nFileIndexLow;
    ::CloseHandle(other);
    return same;
}

bool CSharedFile::ExistsAsOtherThanFile(const char* path)
{
    if (path == nullptr || path[0] == '\0') {
        return false;
    }
    HANDLE other = ::CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    const bool regular = ::GetFileType(other) == FILE_TYPE_DISK && ::GetFileInformationByHandle(other, &information)
                         && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    ::CloseHandle(other);
    return !regular;
}

void CSharedFile::Close()
{
    if (IsOpen()) {
        ::CloseHandle(AsHandle(handle));
        handle = INVALID_HANDLE_VALUE;
    }
}

bool CSharedFile::IsOpen() const
{
    return AsHandle(handle) != INVALID_HANDLE_VALUE;
}

bool CSharedFile::QuerySize(uint64_t* size) const
{
    LARGE_INTEGER value;
    if (!IsOpen() || !::GetFileSizeEx(AsHandle(handle), &value) || value.QuadPart < 0) {
        return false;
    }
    *size = static_cast<uint64_t>(value.QuadPart);
    return true;
}

bool CSharedFile::SeekToStart()
{
    LARGE_INTEGER zero{};
    return IsOpen() && ::SetFilePointerEx(AsHandle(handle), zero, nullptr, FILE_BEGIN);
}

bool CSharedFile::SeekToEnd()
{
    LARGE_INTEGER zero{};
    return IsOpen() && ::SetFilePointerEx(AsHandle(handle), zero, nullptr, FILE_END);
}

bool CSharedFile::Read(void* buffer, size_t count, size_t* got)
{
    *got = 0;
    if (!IsOpen()) {
        return false;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (*got < count) {
        DWORD n = 0;
        const DWORD ask = static_cast<DWORD>(std::min(count - *got, maxTransfer));
        if (!::ReadFile(AsHandle(handle), bytes + *got, ask, &n, nullptr)) {
            return false;
        }
        if (n == 0) {
            break;
        }
        *got += n;
    }
    return true;
}

bool CSharedFile::Write(const void* buffer, size_t count)
{
    if (!IsOpen()) {
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        DWORD n = 0;
        const DWORD ask = static_cast<DWORD>(std::min(count - done, maxTransfer));
        if (!::WriteFile(AsHandle(handle), bytes + done, ask, &n, nullptr) || n == 0) {
            return false;
        }
        done += n;
    }
    return true;
}

}  // namespace kobenc
