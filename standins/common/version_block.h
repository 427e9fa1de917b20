// A version resource (VS_VERSIONINFO) taken apart and put together again,
// so that a copy of a library can carry another library's product version:
// the session recorder in place of the device maker's library, and the
// simulator replaying a recording, show the window titles the user saw.
// Plain C++ over the resource's bytes; the Windows side is version_stamp.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace versionblock {

using Version = std::array<uint16_t, 4>;  // most significant part first

// "1.2.30.4" (four numbers of 0 to 65535 separated by dots).
std::optional<Version> ParseVersion(std::string_view text);
std::string VersionText(const Version& version);  // "1.2.30.4"

// The product version of the block's fixed information.
std::optional<Version> ProductVersion(const std::string& block);

// The block with its product version replaced: the fixed information and
// every "ProductVersion" string of its string tables (added where a table
// lacks one). Everything else (names, file version, languages) stays as it
// was. nullopt, with the reason, for a block that is not a version resource.
std::optional<std::string> WithProductVersion(const std::string& block, const Version& version, std::string& problem);

}  // namespace versionblock
