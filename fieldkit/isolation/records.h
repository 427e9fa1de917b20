// What a child process reports to its parent over the pipe: a stream of
// records, each a header and two byte strings (a name and a payload). The
// child writes every record whole before it goes on, so a record that is
// cut short means the child ended while writing it.
#pragma once

#include <cstdint>
#include <string>

namespace isolation {

enum class RecordKind : uint32_t {
    Begin = 1,  // a call into foreign code starts; name: the call
    End = 2,    // that call returned; name: the call
    Data = 3,   // something the child found; name: what it is, bytes: its content
    Fault = 4,  // the child is ending because of a fault; bytes: what happened
    Final = 5,  // the child's report is complete
};

struct Record {
    RecordKind kind = RecordKind::Data;
    std::string name;
    std::string bytes;
};

struct RecordHeader {
    uint32_t kind;
    uint32_t nameSize;
    uint32_t bytesSize;
};

// No honest child sends more in one record; a header asking for more is
// taken for a broken stream.
inline constexpr uint32_t kMaxRecordPart = 64u << 20;

}  // namespace isolation
