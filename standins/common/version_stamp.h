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

}  // namespace versionstamp
