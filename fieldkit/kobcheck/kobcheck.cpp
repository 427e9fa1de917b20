// kobcheck: the check a maker of KOB.dll runs on it before shipping it.
//
//   kobcheck.exe [--write] [--time-limit SECONDS] [--write-time-limit SECONDS]
//                [--scenario FILE] [PATH_OF_KOB.dll]   (default: KOB.dll here)
//
// First from the file alone, running none of its code: a 32-bit library,
// every operation the program imports exported under its name, a version
// resource (and what the titles show of it), the system libraries it links.
// Then, in a child process of this program (fieldkit/isolation), the calls
// that do not change the device, as the program makes them, each watched
// for its time, the stack and registers it leaves, and what it answers or
// writes; with --write the whole update sequence besides, which WRITES THE
// DEVICE. What the calls answered is also written as a scenario that the
// device simulator replays.
//
// Exit status: 0 the library honours the contract; 1 a breach (each named
// on a "breach:" line); 2 the library cannot be checked (not a 32-bit
// library, or it crashed, hung or ended the process; the reason is given).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "checked_call.h"
#include "contracts/kob_library.h"
#include "fieldkit/isolation/child_host.h"
#include "fieldkit/isolation/child_side.h"
#include "fieldkit/pe/pe_file.h"
#include "library_child.h"
#include "scenario/scenario.h"
#include "scenario/writer.h"
#include "updater/core/plain/title_text.h"

namespace {

using kobcheck::CallSeen;
using kobcheck::ProgressSeen;
using kobcheck::RecordSeen;
using kobsim::Operation;

// Milliseconds, whereas the command line takes seconds: main divides both defaults by 1000 to get
// its starting values of 30 and 900, and multiplies the chosen ones back before RunChild. Usage
// prints them the same way, so a changed default shows up in the help text by itself.
constexpr DWORD kDefaultCallLimitMs = 30000;
constexpr DWORD kDefaultWriteLimitMs = 900000;
// Between calls the child only reports; it may still take a while to start.
constexpr DWORD kChildWorkLimitMs = 60000;

// Filled by Breach from both the file check and the calls. main looks at it last: empty gives exit
// status 0, anything in it gives 1, unless the check could not be completed, which gives 2
// whatever is in here.
std::vector<std::string> breaches;

// Prints the breach where it is found, under the call or step it belongs to, and keeps it for the
// list repeated at the end of the run.
void Breach(const std::string& text) {
    breaches.push_back(text);
    std::printf("    BREACH: %s\n", text.c_str());
}

// The number may come straight out of a record sent by the child, so it is compared with the count
// of operations before it is used as one.
const char* Name(uint32_t op) {
    return op < static_cast<uint32_t>(kobsim::kOperationCount) ? kobsim::OperationName(static_cast<Operation>(op))
                                                               : "an unknown call";
}

// --- The scenario that the simulator replays -------------------------------

class ScenarioFile {
public:
    // A new file unless `replace`; false with the reason, or with `exists`
    // set when a new one was asked for and the name is taken.
    bool Open(const std::string& path, bool replace, std::string& error, bool& exists) {
        // Other programs may read the scenario while it is still being written. CREATE_NEW makes
        // the test for an existing file and the creation one step, so two runs started together
        // cannot both take the same name.
        file_ = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, replace ? CREATE_ALWAYS : CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        // The error code is read before any other system call can replace it. main tries another
        // name when this is set; other failures end the run.
        exists = file_ == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS;
        if (file_ == INVALID_HANDLE_VALUE) {
            error = isolation::SystemMessage(GetLastError(), path);
            return false;
        }
        // CreateFile also opens devices, such as NUL or a serial port, when given their names.
        // Those are refused, and the handle is reset so that the destructor does not close it a
        // second time.
        if (GetFileType(file_) != FILE_TYPE_DISK) {
            CloseHandle(file_);
            file_ = INVALID_HANDLE_VALUE;
            error = "it is not a file on a disk";
            return false;
        }
        return true;
    }
    ~ScenarioFile() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }
    // Each piece goes out at once, so whatever stops this program, what was
    // seen until then stays in the file.
    void Write(const std::string& text) {
        // After the first failure the later pieces are dropped, so the file has no gap in its
        // middle and error_ keeps the first reason. Callers need not test each write: main asks
        // Failed() once, after the child is done.
        if (file_ == INVALID_HANDLE_VALUE || failed_) return;
        DWORD written = 0;
        if (!WriteFile(file_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written != text.size()) {
            failed_ = true;
            error_ = isolation::SystemMessage(GetLastError());
        }
    }
    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool failed_ = false;
    std::string error_;
};

std::string VersionDots(const uint16_t parts[4]) {
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
           std::to_string(parts[3]);
}

std::string LocalTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

// Digits and one dash, because Windows allows no colon in a file name, which rules out the form
// LocalTime gives. The resolution is one second, so two runs within a second get the same text and
// main has to add a number to the name.
std::string CompactTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

// Builds the scenario's opening part, written before the child starts so that it is there even if
// the first call crashes. `path` is the library under check, while `name` is the scenario file's
// own base name.
std::string HeadText(const std::string& path, const std::string& name, const pe::File& file, bool write) {
    const std::string end = kobsim::kLineEnd;
    std::string out;
    out += "# Written by kobcheck from " + path + end;
    out += "# The device simulator replays it (KOBSIM_SCENARIO=<this file>): each call the check made, as it" + end;
    out += "# began (begun.) and as it returned (result., durationMs., record.); sent.<write>.<call>.<n> is one" + end;
    out += "# progress value: the value, the milliseconds after its call began, and its thread." + end;
    out +=
        kobsim::ValueLine("description", "kobcheck of " + path + (write ? " with --write" : "") + " at " + LocalTime());
    out += kobsim::ValueLine("recorded.file", name);
    out += kobsim::ValueLine("recorded.at", LocalTime());
    out += kobsim::ValueLine("recorded.library", path);
    out += kobsim::ValueLine("recorded.arguments", "");
    out += kobsim::ValueLine("recorded.mode", "interactive");
    // Three numbers of this program's own version with ".0" added, to give four parts like the
    // library's version below.
    out += kobsim::ValueLine("recorded.version.Flashmend", std::to_string(FLASHMEND_VERSION_MAJOR) + "." +
                                                               std::to_string(FLASHMEND_VERSION_MINOR) + "." +
                                                               std::to_string(FLASHMEND_VERSION_PATCH) + ".0");
    out += kobsim::ValueLine("recorded.version.UI", "");
    // Without a version resource the key is still written, with an empty value; productVersion is
    // not read then.
    out += kobsim::ValueLine("recorded.version.KOB", file.hasVersion ? VersionDots(file.productVersion) : "");
    out += end;
    return out;
}

// --- What the file says, without running it --------------------------------

// A name that is the operation's with a compiler's decoration: "_IsBL",
// "IsBL@4", "_IsBL@4" (a __stdcall name).
bool Decorated(const std::string& exported, const std::string& operation) {
    // Strips one leading underscore and then everything from the first '@' on: "_IsBL@4" becomes
    // "IsBL@4" and then "IsBL".
    std::string bare = exported;
    if (!bare.empty() && bare[0] == '_') bare.erase(0, 1);
    const size_t at = bare.find('@');
    if (at != std::string::npos) bare.erase(at);
    // The second condition keeps the plain name from counting as decorated: "IsBL" strips to
    // itself and gives false.
    return bare == operation && exported != operation;
}

// 0 to go on, else the exit status.
int CheckFile(const std::string& path, pe::File& file) {
    std::string error;
    // What makes the library impossible to check returns 2 here and ends the run. What merely
    // breaks the contract is noted through Breach further down, and the function goes on to report
    // the rest.
    if (!pe::ReadFile(path, file, error)) {
        std::printf("kobcheck: cannot check %s: %s\n", path.c_str(), error.c_str());
        return 2;
    }
    // Both marks have to agree, the machine number in the file's header and the 32-bit form of its
    // optional header.
    if (file.machine != pe::kMachineI386 || !file.pe32) {
        std::printf(
            "kobcheck: cannot check %s: it is built for %s, and Flashmend.exe is a 32-bit (i386) program "
            "that cannot load it\n",
            path.c_str(), pe::MachineName(file.machine).c_str());
        return 2;
    }
    if (!file.dll) {
        std::printf("kobcheck: cannot check %s: it is a program, not a library\n", path.c_str());
        return 2;
    }
    std::printf("file: a 32-bit (i386) library\n");

    // A missing export is not a reason to stop, so one run names every one that is absent,
    // together with the version and linked libraries. The child then makes no calls on such a
    // library.
    int missing = 0;
    for (int i = 0; i < kobsim::kOperationCount; ++i) {
        const std::string operation = kobsim::OperationName(static_cast<Operation>(i));
        if (file.Exports(operation)) continue;
        ++missing;
        std::string instead;
        // Looks for a near miss, so that the message can tell a library built with the wrong
        // calling convention or export list from one that lacks the function altogether. If
        // several decorated forms match, the last one is named.
        for (const pe::Export& e : file.exports) {
            if (Decorated(e.name, operation)) instead = e.name;
        }
        Breach("the library does not export " + operation +
               (instead.empty() ? "" : " (it exports " + instead + ", a decorated name)") +
               "; Flashmend.exe imports it under that name, undecorated, and Windows does not start the program "
               "without it");
    }
    if (missing == 0) {
        std::printf("exports: all %d operations Flashmend.exe imports, under the names it imports\n",
                    kobsim::kOperationCount);
    }

    if (file.hasVersion) {
        // Passed through FormatVersionText from the updater's own title code, so the text printed
        // is the one that code makes and not a second rendering kept here.
        char text[kVersionTextSize];
        FormatVersionText(file.productVersion, text);
        std::printf("version resource: product version %s; the window titles show \"D:%s\"\n",
                    VersionDots(file.productVersion).c_str(), text);
    } else {
        Breach(
            "the library has no version resource: the window titles show nothing after \"D:\", and no report "
            "from the field can tell which version of the library ran; the program shows the library's "
            "product version there");
    }

    std::string linked;
    // The separator goes before each name but the first, so there is none to trim at the end, and
    // an empty string afterwards means that nothing is linked.
    for (const pe::Import& import : file.imports) linked += (linked.empty() ? "" : ", ") + import.library;
    std::printf("libraries it links at load time: %s\n", linked.empty() ? "none" : linked.c_str());
    if (!linked.empty()) {
        std::printf(
            "  Windows finds these before Flashmend.exe restricts its search of libraries to the system "
            "folder, in the usual order (the program's folder first): a file of one of these names beside "
            "the program is loaded in place of the system's, unless it is one of the system's known "
            "libraries\n");
    }
    return 0;
}

// --- What the calls did ----------------------------------------------------

std::string FieldName(const char* member, int count, int index) {
    // A member that is not an array keeps its bare name; element 1 of an array `x` becomes "x[1]".
    return count == 1 ? std::string(member) : std::string(member) + "[" + std::to_string(index) + "]";
}

void CheckRecord(const RecordSeen& seen) {
    // lastChanged is an index from 0 into the guard bytes, so one is added to give a distance: if
    // the guard byte at index 3 is the last changed, the library wrote 4 bytes past the end.
    if (seen.guardBytesChanged > 0) {
        Breach("Initialization wrote past the 608 bytes of the session record (" +
               std::to_string(seen.guardBytesChanged) + " of the " + std::to_string(kobcheck::kGuardBytes) +
               " bytes after it changed, the last " + std::to_string(seen.lastChanged + 1) +
               " bytes past its end); the contract asks it to write nothing beyond them");
    }
    int unterminated = 0;
    // Checks one member, element by element. Element i starts at offset + i * width: with offset
    // 100 and width 20, the third one starts at 140.
    auto field = [&](const char* member, int count, size_t offset, size_t width) {
        for (int i = 0; i < count; ++i) {
            const size_t at = offset + i * width;
            const std::string name = FieldName(member, count, i);
            if (std::strcmp(member, "reserved") == 0) continue;  // never read
            // The search stops at the field's width, so a field without a terminator is not read
            // on into the next one. The first zero byte ends the text; what stands after it inside
            // the field is not looked at.
            const void* end = std::memchr(seen.bytes + at, 0, width);
            const size_t length = end ? static_cast<const unsigned char*>(end) - (seen.bytes + at) : width;
            if (!end) {
                ++unterminated;
                Breach("Initialization left " + name + " (offset " + std::to_string(at) + ", " + std::to_string(width) +
                       " bytes) full to its last byte with no terminator; the contract asks "
                       "every field to be terminated within its width");
            } else {
                std::printf("  %s (offset %zu, %zu bytes): %zu bytes, terminated\n", name.c_str(), at, width, length);
            }
        }
    };
// Expanded once for each member that SESSION_RECORD_FIELDS lists, so the names, offsets and widths
// follow the structure's definition. The member's size divided by its count gives the width of one
// element, which is why the count in that list must match the array.
#define KOBCHECK_FIELD(member, count) \
    field(#member, count, offsetof(SessionRecord, member), sizeof(SessionRecord::member) / (count));
    SESSION_RECORD_FIELDS(KOBCHECK_FIELD)
#undef KOBCHECK_FIELD
}

// Puts an answer into words for the printed line and changes nothing else. Its ranges have to
// agree with the tests in the child's WriteSequence, which acts on the same answers.
std::string Meaning(uint32_t op, int32_t result) {
    switch (static_cast<Operation>(op)) {
    case Operation::UpdateWhatImage: {
        // The range is tested before the bits, because a larger number can have them set too: 9
        // contains bit 1 and still selects nothing.
        if (result < 1 || result > 7)
            return "selects no image (the contract gives 1 to 7; any other value selects none)";
        std::string images;
        // One bit for each image, joined with commas: 5 is 1 + 4 and gives "selects radio,
        // operating system".
        if (result & 1) images += "radio";
        if (result & 2) images += std::string(images.empty() ? "" : ", ") + "extended";
        if (result & 4) images += std::string(images.empty() ? "" : ", ") + "operating system";
        return "selects " + images;
    }
    // 0 and 2 are also the two answers at which the child stops the write sequence; other values
    // let it continue.
    case Operation::CheckAC:
        if (result == 1) return "good power";
        if (result == 0) return "low power: the power screen waits with OK disabled";
        if (result == 2) return "an unusable supply: the power screen's second form, only cancel";
        return "not one of 0, 1, 2: the program goes on as for good power";
    case Operation::IsBL:
        // Any value other than 0 counts as yes, not just 1.
        return result ? "already in the boot loader" : "not in the boot loader";
    case Operation::Initialization:
    case Operation::EnterBL:
    case Operation::UpdateRadio:
    case Operation::UpdateExtended:
    case Operation::UpdateCE:
        return result == 0 ? "success" : "error code " + std::to_string(result) + ", which the program reports";
    default:
        return "ignored by the program";
    }
}

// Prints the answer of one call and notes what the call did to the caller's state. An error code
// as the answer is printed but is no breach: a library may fail and still keep the contract.
void CheckCall(const CallSeen& seen, const char* role) {
    const char* name = Name(seen.operation);
    std::printf("call %s%s: answered %ld (%s) in %lu ms%s\n", name, role, static_cast<long>(seen.result),
                Meaning(seen.operation, seen.result).c_str(), static_cast<unsigned long>(seen.durationMs),
                seen.overlapped ? ", while another call ran" : "");
    // The stack grows downwards, so a callee that removes its own arguments leaves the pointer
    // higher: 4 bytes for one 32-bit argument, 8 for two. The amount is printed without its sign,
    // and the words "higher" or "lower" carry the direction.
    if (seen.stackShift != 0) {
        Breach(std::string(name) + role + " returned with the stack pointer " +
               std::to_string(seen.stackShift > 0 ? seen.stackShift : -seen.stackShift) + " bytes " +
               (seen.stackShift > 0 ? "higher" : "lower") + " than at the call" +
               (seen.stackShift > 0 ? ": it removed its own arguments (__stdcall)" : "") +
               "; the contract's operations use the C convention (__cdecl): the caller removes the arguments");
    }
    // Bit r stands for the register at index r of kRegisterNames, in the order in which the child
    // compared them. A mask of 5 has bits 0 and 2 set and gives two breaches.
    for (int r = 0; r < 4; ++r) {
        if (seen.changedRegisters & (1u << r)) {
            Breach(std::string(name) + role + " did not keep " + kobcheck::kRegisterNames[r] +
                   "; the C convention asks the callee to keep EBX, ESI, EDI and EBP");
        }
    }
}

// One kind of fault in the progress of one write, gathered over its messages. A library that posts
// a hundred messages thus gives one breach listing a hundred numbers, not a hundred breaches.
struct ProgressBreach {
    uint32_t operation;
    std::string kind;
    std::string messages;
};

// What has to be remembered from one record of the child to the next. callNumbers counts the calls
// of each operation and sessionCalls counts them all together; both rise when a call begins, so
// that its progress and its return find the number already set. `scenario` is borrowed from main
// and has to outlive the run.
struct Run {
    std::vector<ProgressBreach> progressBreaches;
    ScenarioFile* scenario;
    uint32_t callNumbers[kobsim::kOperationCount] = {};
    uint32_t sessionCalls = 0;
    CallSeen pendingInit{};
    bool initPending = false;
    bool recordSeen = false;
    uint32_t lastValue[kobsim::kOperationCount] = {};
    uint32_t progressCount = 0;
    bool write = false;
};

// Handles one progress message: prints it, collects its faults until the write is over, and writes
// it to the scenario. One message can have several faults, for instance posted and out of range,
// and is then noted under each.
void OnProgress(Run& run, const ProgressSeen& p) {
    const char* name = Name(p.operation);
    const char* sender = p.sender == 0   ? "the thread that called the write"
                         : p.sender == 1 ? "another thread"
                                         : "a thread kobcheck could not see (not through SendMessage or PostMessage)";
    std::printf("  progress %lu of %s: %lu at %lu ms, %s, from %s%s\n", static_cast<unsigned long>(p.index), name,
                static_cast<unsigned long>(p.value), static_cast<unsigned long>(p.atMs), p.posted ? "posted" : "sent",
                sender, p.afterReturn ? ", after the write had returned" : "");
    ++run.progressCount;
    // One breach per write and kind, naming the messages (numbered from 1).
    auto note = [&](const std::string& kind, const std::string& what) {
        // Looks for an entry of the same write with the same text and appends to it: messages 3
        // and 7 with one fault end up as "3, 7". The text itself is the key, so anything that
        // differs between messages belongs in `what` and not in `kind`.
        for (ProgressBreach& b : run.progressBreaches) {
            if (b.operation == p.operation && b.kind == kind) {
                b.messages += ", " + what;
                return;
            }
        }
        run.progressBreaches.push_back({p.operation, kind, what});
    };
    const std::string index = std::to_string(p.index);
    // The value is unsigned, so one comparison catches negative numbers as well: -1 arrives as
    // 4294967295. Both readings go into the message because the signed one is often what the
    // library's code had in mind.
    if (p.value > 100) {
        note("carries a value outside 0 to 100 (the program ignores it); the contract asks for the percentage done",
             index + " (" + std::to_string(p.value) + ", " + std::to_string(static_cast<int32_t>(p.value)) +
                 " as a signed number)");
    }
    if (p.posted) {
        note(std::string("posted, not sent") + (p.window ? "" : ", to the thread rather than the window") +
                 "; the contract asks for SendMessage, so that each is handled before the write goes on",
             index);
    }
    // A sender that could not be seen is printed above but is no breach, since nothing shows which
    // thread it was.
    if (p.sender == 1) {
        note(std::string("sent from another thread than the one that called ") + name +
                 "; the contract asks for the thread that made the write call",
             index);
    }
    if (p.afterReturn) {
        note(std::string("came after ") + name +
                 " had returned; the progress screen closes then, and the contract "
                 "asks for no message after the write call has returned",
             index);
    }
    // Moving back is a note and not a breach. After 40 and 60, a 50 prints a note; a 0 prints
    // none.
    if (p.value <= 100 && p.value != 0 && p.value < run.lastValue[p.operation]) {
        std::printf("    note: the bar moves back from %lu to %lu\n",
                    static_cast<unsigned long>(run.lastValue[p.operation]), static_cast<unsigned long>(p.value));
    }
    // An out-of-range value is skipped here, as the program ignores it too: after 60 and 300, the
    // next value is still compared with 60.
    if (p.value <= 100) run.lastValue[p.operation] = p.value;
    // The number was raised when the call's begun record came in, so it names the write now
    // running. The last argument is false just for a message seen to come from another thread; an
    // unseen sender counts as the calling one.
    const uint32_t call = run.callNumbers[p.operation];
    run.scenario->Write(kobsim::SentText(static_cast<Operation>(p.operation), call, p.index,
                                         static_cast<int32_t>(p.value), p.atMs, p.sender != 1));
}

// The breaches of one write's progress, once the write and whatever came
// after its return have been seen.
void FlushProgressBreaches(Run& run, uint32_t operation) {
    // Called when the child reports the end of the write, which it does after draining its message
    // queue, so messages that came late are included.
    for (const ProgressBreach& b : run.progressBreaches) {
        if (b.operation != operation) continue;
        Breach(std::string(Name(b.operation)) + " progress " +
               (b.messages.find(',') == std::string::npos ? "message " : "messages ") + b.messages + ": " + b.kind);
    }
    // Taken out once reported, so that a later flush for the same operation does not repeat them.
    // Entries of other writes stay.
    std::erase_if(run.progressBreaches, [&](const ProgressBreach& b) { return b.operation == operation; });
}

// Handles the record of a finished call: checks and prints it, adds notes, and writes its result
// to the scenario. The result of Initialization is the exception and waits for the session record.
void OnCall(Run& run, const CallSeen& seen) {
    const char* role = seen.caller == static_cast<uint32_t>(kobcheck::Caller::Second)   ? " (from a second thread)"
                       : seen.caller == static_cast<uint32_t>(kobcheck::Caller::Worker) ? " (on a worker thread)"
                                                                                        : "";
    CheckCall(seen, role);
    // The child makes the two calls at once but cannot force them to overlap; a quick call may be
    // over before the other starts. The run then shows less about concurrent use, which is worth a
    // note but is no breach.
    if (seen.caller == static_cast<uint32_t>(kobcheck::Caller::Second) && !seen.overlapped) {
        std::printf(
            "    note: the two calls did not overlap in time in this run (one returned before the other "
            "began); each was borne from its own thread\n");
    }
    const Operation op = static_cast<Operation>(seen.operation);
    // progressCount was set to 0 when this write began, so 0 here means that this write had sent
    // nothing by now, whatever an earlier write sent.
    if (kobsim::IsImageWrite(op) && run.progressCount == 0) {
        std::printf("    note: %s sent no progress: the bar stays where it was\n", Name(seen.operation));
    }
    // The scenario's entry for Initialization also carries the fields of the session record, which
    // the child sends in a record of its own after this one. RunChild writes the entry when that
    // arrives.
    if (op == Operation::Initialization) {
        run.pendingInit = seen;
        run.initPending = true;
        return;
    }
    run.scenario->Write(
        kobsim::ReturnedText(op, run.callNumbers[seen.operation], seen.result, seen.durationMs, nullptr));
}

// Starts this program again as the child and handles its records in the order they arrive. Returns
// 0 when the report came to its end, even with breaches, and 2 when the check could not be
// completed; the breaches themselves are judged in main.
int RunChild(const std::string& path, bool write, DWORD callLimitMs, DWORD writeLimitMs, Run& run) {
    isolation::ChildHost host;
    std::string error;
    std::vector<std::string> arguments = {path};
    if (write) arguments.push_back(kobcheck::kWriteArgument);
    if (!host.Start(kobcheck::kChildSwitch, arguments, error)) {
        std::printf("kobcheck: %s\n", error.c_str());
        return 2;
    }
    bool missing = false;
    isolation::Record record;
    for (;;) {
        const std::string& call = host.CurrentCall();
        // These names have to equal the ones the child passes to ChildSide::Begin, which come from
        // OperationName. A name that did not match would put an image write under the shorter
        // limit.
        const bool image = call == "UpdateRadio" || call == "UpdateExtended" || call == "UpdateCE";
        // An empty name means that no call is running. The larger of the two limits applies then:
        // a call limit of 30 seconds still gives 60 here, and one of 120 gives 120.
        const DWORD limit = call.empty() ? (callLimitMs > kChildWorkLimitMs ? callLimitMs : kChildWorkLimitMs)
                            : image      ? writeLimitMs
                                         : callLimitMs;
        // The limit covers the wait for one record, not the whole call. Each progress message of a
        // write is a record, so a slow write that keeps reporting may take longer in total than
        // its limit.
        const auto outcome = host.Next(record, limit);
        if (outcome == isolation::ChildHost::Outcome::Failed) {
            // The scenario gets the reason as well, so a reader of the file can see why a call
            // that began has no result.
            run.scenario->Write(kobsim::NoteText("the check ended here: " + host.Failure()));
            std::printf("kobcheck: cannot complete the check of %s: %s\n", path.c_str(), host.Failure().c_str());
            if (!breaches.empty()) std::printf("kobcheck: and %zu breach(es) before that:\n", breaches.size());
            // main returns a nonzero status before it reaches its own list, so the breaches found
            // up to here have to be repeated now.
            for (const std::string& breach : breaches) std::printf("breach: %s\n", breach.c_str());
            return 2;
        }
        if (outcome == isolation::ChildHost::Outcome::Finished) break;
        // Labels that are not operation names, such as "UnInitialization with no session", are
        // printed as headings. A plain operation needs none, because CheckCall prints its name
        // with the answer.
        if (record.kind == isolation::RecordKind::Begin && !kobsim::OperationByName(record.name)) {
            std::printf("%s:\n", record.name.c_str());
            continue;
        }
        if (record.kind == isolation::RecordKind::End) {
            // The end of a write is the point after which no more of its progress is reported, so
            // its collected breaches can be printed whole.
            const auto op = kobsim::OperationByName(record.name);
            if (op && kobsim::IsImageWrite(*op)) FlushProgressBreaches(run, static_cast<uint32_t>(*op));
        }
        if (record.kind == isolation::RecordKind::End && record.name == "DllMain") {
            std::printf("  DllMain returned: the library is loaded\n");
            continue;
        }
        if (record.kind != isolation::RecordKind::Data) continue;
        const std::string& bytes = record.bytes;
        // A record with a fixed layout is accepted just at its exact size, here and in the
        // branches below, because its bytes are copied into a structure of that size. memcpy is
        // used since the bytes of a string need not be aligned for the type.
        if (record.name == kobcheck::kLoadFailed && bytes.size() == sizeof(DWORD)) {
            DWORD code;
            std::memcpy(&code, bytes.data(), sizeof code);
            std::printf(
                "kobcheck: cannot load %s%s: %s\n", path.c_str(),
                code == ERROR_DLL_INIT_FAILED || code == ERROR_NOACCESS ? " (its DllMain failed or faulted)" : "",
                isolation::SystemMessage(code, path).c_str());
            return 2;
        } else if (record.name == kobcheck::kMissing) {
            // Remembered and not acted on at once, so that the loop runs on to the child's proper
            // end and a failure before that is still noticed.
            missing = true;
        } else if (record.name == kobcheck::kBegun && bytes.size() == sizeof(uint32_t)) {
            uint32_t op;
            std::memcpy(&op, bytes.data(), sizeof op);
            if (op >= static_cast<uint32_t>(kobsim::kOperationCount)) continue;
            // Each image write starts counting from 0, which is what lets OnCall tell a silent
            // write from one that reported.
            if (kobsim::IsImageWrite(static_cast<Operation>(op))) run.progressCount = 0;
            run.scenario->Write(
                kobsim::BegunText(static_cast<Operation>(op), ++run.callNumbers[op], ++run.sessionCalls));
        } else if (record.name == kobcheck::kCall && bytes.size() == sizeof(CallSeen)) {
            CallSeen seen;
            std::memcpy(&seen, bytes.data(), sizeof seen);
            if (seen.operation < static_cast<uint32_t>(kobsim::kOperationCount)) OnCall(run, seen);
        } else if (record.name == kobcheck::kRecord && bytes.size() == sizeof(RecordSeen)) {
            RecordSeen seen;
            std::memcpy(&seen, bytes.data(), sizeof seen);
            // Set even when the record turns out to have breaches: it says that the record came,
            // not that it is good.
            run.recordSeen = true;
            std::printf("  the session record as Initialization left it:\n");
            CheckRecord(seen);
            // Completes the entry that OnCall held back, now that the fields are known. The flag
            // is cleared so that the result is written once.
            if (run.initPending) {
                SessionRecord fields;
                std::memcpy(&fields, seen.bytes, sizeof fields);
                run.scenario->Write(kobsim::ReturnedText(Operation::Initialization,
                                                         run.callNumbers[static_cast<int>(Operation::Initialization)],
                                                         run.pendingInit.result, run.pendingInit.durationMs, &fields));
                run.initPending = false;
            }
        } else if (record.name == kobcheck::kProgress && bytes.size() == sizeof(ProgressSeen)) {
            ProgressSeen seen;
            std::memcpy(&seen, bytes.data(), sizeof seen);
            if (seen.operation < static_cast<uint32_t>(kobsim::kOperationCount)) OnProgress(run, seen);
        } else if (record.name == kobcheck::kStopped) {
            std::printf("the write sequence stopped: %s\n", bytes.c_str());
            run.scenario->Write(kobsim::NoteText("the write sequence stopped: " + bytes));
        }
    }
    // Returns 0 because the check did what it could: CheckFile has already noted the missing
    // exports as breaches, and those lead main to exit status 1.
    if (missing) {
        std::printf("kobcheck: the calls were not made: the library lacks operations the program imports\n");
        return 0;
    }
    // The child sends this record on each run that makes the calls, so a report that ended without
    // it is incomplete and must not pass as a library without breaches.
    if (!run.recordSeen) {
        std::printf(
            "kobcheck: cannot complete the check of %s: the child process ended its report without the "
            "session record\n",
            path.c_str());
        return 2;
    }
    return 0;
}

// Hands back the status it is given, so main can write `return Usage(2)` for a wrong command line
// and `return Usage(0)` when help was asked for.
int Usage(int status) {
    std::printf(
        "usage: kobcheck [--write] [--time-limit SECONDS] [--write-time-limit SECONDS] [--scenario FILE]\n"
        "                [PATH_OF_KOB.dll]\n"
        "  --write                    also make the update sequence: THIS WRITES THE DEVICE\n"
        "  --time-limit SECONDS       how long one call may take (default: %lu)\n"
        "  --write-time-limit SECONDS how long an image write may go without a progress message\n"
        "                             (default: %lu)\n"
        "  --scenario FILE            where the scenario of the calls goes, replacing the file (default: a new\n"
        "                             kobcheck_<library>_<date>-<time>.ini in the current folder)\n",
        static_cast<unsigned long>(kDefaultCallLimitMs / 1000),
        static_cast<unsigned long>(kDefaultWriteLimitMs / 1000));
    return status;
}

// Accepts a whole decimal number and nothing after it: "30" passes, "30s" fails because `end`
// stops at the s, and "" fails because nothing was read. The minus sign is refused because strtoul
// would turn "-5" into a huge positive number. Too large a number comes back as the largest
// unsigned long, which main's upper bound refuses.
bool Number(const char* text, unsigned long& value) {
    char* end = nullptr;
    value = std::strtoul(text, &end, 10);
    return end != text && *end == '\0' && text[0] != '-';
}

// Returns an empty string on failure. When the buffer is too small, GetFullPathName returns the
// size it needs instead of the length written, so a length of MAX_PATH or more means that `full`
// does not hold the path.
std::string FullPath(const std::string& path) {
    char full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return length == 0 || length >= MAX_PATH ? std::string() : std::string(full);
}

std::string BaseName(const std::string& path) {
    // With no separator in the path, find_last_of gives npos and adding 1 wraps to 0, so the whole
    // string is taken. "C:\x\KOB.dll" gives "KOB", and "a.b.dll" gives "a.b" because the last dot
    // counts.
    std::string name = path.substr(path.find_last_of("\\/") + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

int main(int argc, char** argv) {
    int first = 0;
    // One executable plays both roles, so this has to come before the ordinary parsing, which
    // would refuse or misread the child's arguments. `first` is where the arguments passed by
    // RunChild start: the library's path and, for a writing run, kWriteArgument.
    if (isolation::ChildSide::Open(argc, argv, kobcheck::kChildSwitch, first)) {
        if (first >= argc) return 1;
        const bool write = first + 1 < argc && std::strcmp(argv[first + 1], kobcheck::kWriteArgument) == 0;
        return kobcheck::RunLibraryChild(argv[first], write);
    }

    bool write = false;
    unsigned long limitSeconds = kDefaultCallLimitMs / 1000, writeLimitSeconds = kDefaultWriteLimitMs / 1000;
    std::string path = "KOB.dll", scenarioPath;
    bool pathGiven = false, scenarioGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") return Usage(0);
        if (argument == "--write") {
            write = true;
            continue;
        }
        if (argument == "--time-limit" || argument == "--write-time-limit") {
            unsigned long value = 0;
            // The upper bound is one day and also keeps the later change to milliseconds within 32
            // bits: 86400 * 1000 is 86,400,000. Zero is refused, since every wait would end at
            // once.
            if (i + 1 >= argc || !Number(argv[i + 1], value) || value == 0 || value > 86400) return Usage(2);
            (argument == "--time-limit" ? limitSeconds : writeLimitSeconds) = value;
            ++i;
            continue;
        }
        if (argument == "--scenario") {
            if (i + 1 >= argc) return Usage(2);
            scenarioPath = argv[++i];
            scenarioGiven = true;
            continue;
        }
        // A second path and an unknown option beginning with two dashes are both refused. One dash
        // is not enough to make an option: "-x" is taken as the path.
        if (pathGiven || (argument.size() > 1 && argument[0] == '-' && argument[1] == '-')) return Usage(2);
        path = argument;
        pathGiven = true;
    }
    // Made absolute once, so the file check, the child and the scenario all name the same file.
    const std::string full = FullPath(path);
    if (full.empty()) {
        std::printf("kobcheck: %s: the path is too long\n", path.c_str());
        return 2;
    }
    std::printf("kobcheck: %s%s\n", full.c_str(), write ? ", with --write: the device is written" : "");

    pe::File file;
    // Comes before the scenario is opened, so a file that cannot be checked leaves no scenario
    // behind and does not replace one named on the command line.
    if (const int status = CheckFile(full, file)) return status;

    // A scenario named on the command line is replaced; otherwise each run
    // writes a new one, so an earlier run's is never lost.
    ScenarioFile scenario;
    std::string error, fullScenario;
    const std::string stem = "kobcheck_" + BaseName(full) + "_" + CompactTime();
    // Tries stem.ini, then stem-2.ini, stem-3.ini and so on, up to attempt 1000. A name given by
    // the user is tried once: it is opened for replacing, so it does not come back as already
    // taken.
    for (int attempt = 1;; ++attempt) {
        const std::string name = scenarioGiven  ? scenarioPath
                                 : attempt == 1 ? stem + ".ini"
                                                : stem + "-" + std::to_string(attempt) + ".ini";
        fullScenario = FullPath(name);
        bool exists = false;
        if (!fullScenario.empty() && scenario.Open(fullScenario, scenarioGiven, error, exists)) break;
        if (exists && attempt < 1000) continue;
        std::printf("kobcheck: cannot write the scenario %s: %s\n",
                    fullScenario.empty() ? name.c_str() : fullScenario.c_str(),
                    fullScenario.empty() ? "the path is too long" : error.c_str());
        return 2;
    }
    // `name` is taken from the path that was actually opened, so a number added in the loop above
    // shows in the head too.
    scenario.Write(HeadText(full, BaseName(fullScenario), file, write));
    Run run;
    run.scenario = &scenario;
    run.write = write;
    const int status = RunChild(full, write, limitSeconds * 1000, writeLimitSeconds * 1000, run);
    // Tested before the child's status and the breaches: an incomplete scenario gives 2 even if
    // the library did well, since the file is one of the results of the run.
    if (scenario.Failed()) {
        std::printf("kobcheck: the scenario %s could not be written whole: %s\n", fullScenario.c_str(),
                    scenario.Error().c_str());
        return 2;
    }
    std::printf("scenario: %s\n", fullScenario.c_str());
    // The scenario's path is printed before this, because a check that broke off still leaves a
    // file with the calls made until then.
    if (status) return status;
    if (breaches.empty()) {
        std::printf("kobcheck: the library honours the contract in every call made%s\n",
                    write ? "" : " (the calls that write the device were not made: --write makes them)");
        return 0;
    }
    std::printf("kobcheck: %zu breach(es):\n", breaches.size());
    for (const std::string& breach : breaches) std::printf("breach: %s\n", breach.c_str());
    return 1;
}
