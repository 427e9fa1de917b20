// The Windows side of version_block.h: read a file's product version, and
// give a library file another product version with UpdateResource.
#pragma once

#include <string>

#include "version_block.h"

namespace versionstamp {

// The product version of a file's version resource; "" when it has none.
std::string ProductVersionText(const std::string& path);

// Gives the library at path the product version given, in its own version
// resource (names and file version stay its own). Reads the file back
// afterwards: true only when the new version is there to be read.
bool StampProductVersion(const std::string& path, const versionblock::Version& version, std::string& problem);

// Takes the library's version resource away, so that it reads as a library
// without one (titles show "D:" with nothing after it). Reads the file
// back afterwards: true only when no product version is left to be read.
bool RemoveVersionResource(const std::string& path, std::string& problem);

// Gives the library the product version text as a file of the device
// maker's gave it: its version, or, for "", none at all.
bool StampProductVersionText(const std::string& path, const std::string& version, std::string& problem);

// What the kit's libraries say they are, in a resource of their own that
// stays when their version resource is changed or taken away ("KOB session
// recorder", "device simulator"); "" for any other file.
std::string KitRole(const std::string& path);

}  // namespace versionstamp
