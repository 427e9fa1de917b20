// The texts the failure side builds into fixed slots; each stays within its
// slot and is cut on character boundaries, as
// updater/core/plain/bounded_text.h describes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "updater/core/plain/lead_bytes.h"

// " EC:<code> CB:<cbText>", the code in decimal with a minus sign when
// negative; cbText is read within its 32-byte field, and a lead byte that
// ends it without its trail byte is left out.
std::string ErrorTitleSuffix(int32_t code, std::string_view cbText, const LeadBytes& leadBytes);

// Appends the error suffix to a title slot. The suffix is what a support
// call needs, so it always stays whole: when the title and the suffix do
// not fit together, the title is cut at its end to make room, on a
// character boundary, so no half character runs into the suffix.
void AppendErrorTitleSuffix(char* title, size_t titleSize, int32_t code, std::string_view cbText,
                            const LeadBytes& leadBytes);

template <size_t N>
void AppendErrorTitleSuffix(char (&title)[N], int32_t code, std::string_view cbText, const LeadBytes& leadBytes) {
    AppendErrorTitleSuffix(title, N, code, cbText, leadBytes);
}

// The general error screen's heading in the default-error report: the
// heading slot's text, " -", then the caller's command-line text, cut at the
// buffer's end (the slot's text comes first, so it is never the part lost).
void BuildDefaultErrorHeading(char* heading, size_t headingSize, std::string_view slotText,
                              std::string_view commandLineText, const LeadBytes& leadBytes);
