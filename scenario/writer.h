// Writing the scenario format: the lines of a scenario as the reader in
// scenario.h takes them back, byte for byte, and the pieces a recording
// made call by call is built of, each ready to be appended with one write.
// Lines end in CR LF: recordings are read in Notepad too. Plain C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "contracts/kob_library.h"
#include "scenario/scenario.h"

namespace kobsim {

inline constexpr char kLineEnd[] = "\r\n";

// Bytes as pairs of hexadecimal digits: "41 42 43".
std::string HexBytes(const std::string& bytes);

// "key = text" with its line end, or "key.hex = 41 42 ..." when a line
// cannot hold the text; blanks at either end and a leading quote are kept
// by quoting the value.
std::string ValueLine(const std::string& key, const std::string& text);

// One field of the session record, without a line end: "key = text",
// "key.fill = text" for a field full to its last byte with no terminator,
// "key.hex = 41 42 ..." for bytes that a line cannot hold. Bytes after a
// terminator are not kept: no reader of the field ever sees them.
std::string FieldLine(const std::string& key, const char* field, size_t width);

// The pieces of a recording made call by call.
// begun.<op>.<n> = <call of the session>: the call began.
std::string BegunText(Operation op, uint32_t callNumber, uint32_t sessionCall);
// result.<op>.<n>, durationMs.<op>.<n> and, with a record, record.<op>.<n>.<field>.
std::string ReturnedText(Operation op, uint32_t callNumber, int32_t result, uint32_t durationMs,
                         const SessionRecord* record);
// sent.<write>.<n>.<index> = <value> <ms after the call began> caller|other.
std::string SentText(Operation op, uint32_t callNumber, uint32_t index, int32_t value, uint32_t atMs, bool fromCaller);
// crashed.<op>.<n> = 0xC0000005 at KOB.real.dll+0x1234: an exception left
// the library inside the call; where: a module and an offset, or an address.
std::string CrashedText(Operation op, uint32_t callNumber, uint32_t code, const std::string& where);
// A comment line; line breaks in the note become blanks.
std::string NoteText(const std::string& note);

}  // namespace kobsim
