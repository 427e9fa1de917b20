// uicheck's child process: the one that loads the maker's UI.dll and calls
// it (fieldkit/isolation). It sends back, as bytes, all that the library
// filled; the measuring is done by the parent, which runs none of the
// library's code.
#pragma once

#include <cstdint>

#include "fieldkit/isolation/child_side.h"

namespace uicheck {

inline constexpr char kChildSwitch[] = "--library-child";

// The child's records, by name.
using isolation::kLoadFailed;                                 // the DWORD LoadLibrary's error was
inline constexpr char kMissingExports[] = "missing-exports";  // "GetString", "GetPic" or both, as text
inline constexpr char kProductVersion[] = "product-version";  // four uint16_t, or nothing without one
inline constexpr char kTextTable[] = "text-table";            // the TextTable GetString filled
inline constexpr char kPictures[] = "pictures";               // kPictureCount PictureInfo
inline constexpr char kOverrun[] = "overrun";                 // the call that wrote past its record

// One picture set entry, as the child saw it.
struct PictureInfo {
    int32_t present;  // the handle is not 0
    int32_t bitmap;   // it is a bitmap's handle
    int32_t width, height;
};

int RunLibraryChild(const char* path);

}  // namespace uicheck
