/*
 * Runs in the child process: loads the library, lets it fill a text table and a picture set, and
 * sends the results to the parent as named records. Work that depends on the library is bracketed
 * by Begin and End, so that the parent can name the call that crashed or hung and apply the call
 * limit to it. Both calls write into a GuardedRecord, whose guard bytes are checked before Final
 * closes the report.
 */
#include "library_child.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "contracts/ui_library.h"
#include "fieldkit/isolation/child_side.h"
#include "updater/core/system_libraries.h"
#include "uses.h"

namespace uicheck {
namespace {

using isolation::ChildSide;
using Fill = int32_t(__cdecl*)(void*);

// Bytes after each record that the library must leave alone, then memory
// no one may touch, so a write far past the record faults at once rather
// than corrupting what the check reads.
constexpr size_t kGuardBytes = 256;
// Not zero, so that stray zeros, such as a terminator written too far, show up in the guard.
constexpr unsigned char kGuard = 0xA5;
constexpr size_t kNoAccessBytes = 1u << 20;

class GuardedRecord {
public:
    explicit GuardedRecord(size_t size) : size_(size) {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        const size_t page = system.dwPageSize;
        // The record starts 16-byte aligned, as a static one would.
        guard_ = kGuardBytes + (16 - (size + kGuardBytes) % 16) % 16;
        const size_t used = (size + guard_ + page - 1) / page * page;
        // Everything is reserved without access and only the front part committed; the last 1 MiB
        // costs address space, not memory, and faults when touched.
        base_ = static_cast<unsigned char*>(VirtualAlloc(nullptr, used + kNoAccessBytes, MEM_RESERVE, PAGE_NOACCESS));
        if (base_ && VirtualAlloc(base_, used, MEM_COMMIT, PAGE_READWRITE)) {
            // Pushed to the end of the committed pages, so the guard ends right where access ends.
            // With size 1000 and 4096-byte pages, guard_ is 264, used is 4096 and the record
            // starts at 2832, a multiple of 16.
            record_ = base_ + used - size - guard_;
            // What the library leaves unfilled stays zero, and the parent reports it as an empty
            // slot or a missing picture.
            std::memset(record_, 0, size);
            std::memset(record_ + size, kGuard, guard_);
        }
    }
    ~GuardedRecord() {
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
    }
    unsigned char* record() const { return record_; }
    // Call it only after record() has proved not null: when the memory could not be had, there is
    // nothing to read.
    bool GuardIntact() const {
        for (size_t i = 0; i < guard_; ++i) {
            if (record_[size_ + i] != kGuard) return false;
        }
        return true;
    }

private:
    size_t size_;
    size_t guard_ = 0;
    unsigned char* base_ = nullptr;
    unsigned char* record_ = nullptr;
};

void SendProductVersion(const char* path) {
    DWORD ignored = 0;
    const DWORD size = SystemGetFileVersionInfoSizeA(path, &ignored);
    std::vector<char> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (size == 0 || !SystemGetFileVersionInfoA(path, 0, size, block.data()) ||
        !SystemVerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
        fixedSize < sizeof(VS_FIXEDFILEINFO)) {
        // An empty record says "no version": the parent takes a version only at its full size of
        // four numbers.
        ChildSide::Data(kProductVersion, nullptr, 0);
        return;
    }
    // High word first: 0x00010002 and 0x001E0004 give 1.2.30.4.
    const uint16_t parts[4] = {HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                               HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS)};
    ChildSide::Data(kProductVersion, parts, sizeof parts);
}

PictureInfo Describe(HBITMAP handle) {
    PictureInfo info{};
    info.present = handle != nullptr;
    BITMAP description{};
    // A handle for which GetObjectA does not fill a whole BITMAP goes out as present but no
    // bitmap, with size 0 x 0.
    if (info.present && GetObjectA(handle, sizeof description, &description) == sizeof description) {
        info.bitmap = 1;
        info.width = description.bmWidth;
        info.height = description.bmHeight;
    }
    return info;
}

}  // namespace

int RunLibraryChild(const char* path) {
    // The system's code reads the library's resources, but they are the
    // maker's bytes.
    ChildSide::Begin("GetFileVersionInfo");
    SendProductVersion(path);
    ChildSide::End("GetFileVersionInfo");

    HMODULE library = static_cast<HMODULE>(ChildSide::LoadWatched(path));
    if (!library) return 0;

    ChildSide::Begin("the export lookup (GetProcAddress)");
    auto getString = reinterpret_cast<Fill>(reinterpret_cast<void*>(GetProcAddress(library, "GetString")));
    auto getPic = reinterpret_cast<Fill>(reinterpret_cast<void*>(GetProcAddress(library, "GetPic")));
    ChildSide::End("the export lookup (GetProcAddress)");
    if (!getString || !getPic) {
        ChildSide::Data(kMissingExports, !getString && !getPic ? "GetString and GetPic"
                                         : !getString          ? "GetString"
                                                               : "GetPic");
        ChildSide::Final();
        return 0;
    }

    // Both records are made before the first Begin, so a lack of memory is not put down to a
    // library call.
    GuardedRecord table(sizeof(TextTable));
    GuardedRecord pictures(sizeof(PictureSet));
    if (!table.record() || !pictures.record()) return 1;  // the parent says the child ended without its report
    ChildSide::Begin("GetString");
    getString(table.record());
    ChildSide::End("GetString");
    ChildSide::Begin("GetPic");
    getPic(pictures.record());
    ChildSide::End("GetPic");

    ChildSide::Data(kTextTable, table.record(), sizeof(TextTable));
    // An overrun does not stop the report: the parent still measures what came and adds the
    // overrun as a problem.
    if (!table.GuardIntact()) ChildSide::Data(kOverrun, "GetString");
    if (!pictures.GuardIntact()) ChildSide::Data(kOverrun, "GetPic");
    // The handles mean nothing outside this process: what they are goes.
    const HBITMAP* entries = reinterpret_cast<const HBITMAP*>(pictures.record());
    // The parent accepts this record only at exactly kPictureCount entries, so both sides must
    // share PictureInfo's layout.
    PictureInfo info[kPictureCount];
    for (int i = 0; i < kPictureCount; ++i) info[i] = Describe(entries[i]);
    ChildSide::Data(kPictures, info, sizeof info);
    ChildSide::Final();
    return 0;
}

}  // namespace uicheck
