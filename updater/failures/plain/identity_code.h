// The coded identity string of the identity mismatch screen: identifiers a
// table knows become small numbers, others a shifted form of their first
// characters, joined by "-".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "contracts/kob_library.h"

inline constexpr size_t kCustomerIdCount = 73;
inline constexpr size_t kCustomerIdLength = 8;
inline constexpr size_t kModelIdCount = 13;
inline constexpr size_t kShiftedCustomerChars = 8;
inline constexpr size_t kShiftedModelChars = 16;
inline constexpr size_t kShiftPatternLength = 16;
// identityCode's buffer: at most 127 characters (the rules give at most 76).
inline constexpr size_t kIdentityCodeSize = 128;

struct ModelIdEntry {
    const char* id;    // 4 to 6 characters
    const char* code;  // two decimal digits
};

// The entry at index k - 1 stands for the number k.
extern const char* const kCustomerIds[kCustomerIdCount];
extern const ModelIdEntry kModelIds[kModelIdCount];
// Added to the character at position i, modulo 256.
extern const uint8_t kShiftPattern[kShiftPatternLength];
// Shown for a shifted byte that came out as a terminator or "-". Every
// amount of the pattern is 17 or more, so printable characters (32 to 126)
// shift to 49 and above, never to this.
inline constexpr char kShiftedStandIn = '*';

// Shifts the first `length` characters of `text` in place.
void ShiftText(char* text, size_t length);

// One segment; every segment but the last ends with "-".
std::string CodeCustomerId(std::string_view customerId, bool last);
std::string CodeModelId(std::string_view modelId, bool last);

enum class IdentityVariant { ModelId, CustomerId, Neither };
// The model-identifier variant wins when both records are set.
IdentityVariant VariantFor(int32_t modelMismatch, int32_t customerIdMismatch);

// Five segments from the record; every field is read within its width.
std::string IdentityCode(const SessionRecord& record, IdentityVariant variant);
