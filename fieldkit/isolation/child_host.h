// Runs the part of a program that calls foreign code (a maker's library) in
// a child process of its own: the same executable, started again with a
// switch that its main hands to isolation::ChildSide (child_side.h). The
// child reports over a pipe: each call as it begins and ends, what it
// found, and a final record. Whatever the foreign code does - crash, throw,
// overflow its stack, end the process, never return - the parent learns it
// in bounded time and says so in words, naming the call:
//
//   "GetString raised 0xC0000005 (an access violation) at UI.dll+0x1234, writing address 0x00000000"
//   "the library ended the process during GetString (exit status 0)"
//   "DllMain did not return within 30 s"
//
// The child, and anything it starts, is in a job that ends with the parent,
// with Stop, and once the child itself has ended.
// One child at a time per process: the child inherits the inheritable
// handles, and another child's pipe among them would hold that pipe open.
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "records.h"

namespace isolation {

class ChildHost {
public:
    ChildHost() = default;
    ChildHost(const ChildHost&) = delete;
    ChildHost& operator=(const ChildHost&) = delete;
    ~ChildHost();

    // Starts "THIS_EXE childSwitch PIPE arguments...". False, with the
    // reason in `error`, when the child could not be started.
    bool Start(const char* childSwitch, const std::vector<std::string>& arguments, std::string& error);

    enum class Outcome {
        Record,    // `record` holds the next record (never Fault: that is Failed)
        Finished,  // the Final record came and the child ended
        Failed,    // the child faulted, ended early or hung: Failure() says which
    };
    // Waits at most limitMs for the next record. A child that sends nothing
    // in that time is ended and taken for hung in its current call.
    Outcome Next(Record& record, DWORD limitMs);

    // Why Next returned Failed, as a sentence without its full stop.
    const std::string& Failure() const { return failure_; }
    // The call the child was in when it last reported ("" between calls).
    const std::string& CurrentCall() const { return call_; }
    unsigned long ExitCode() const { return exitCode_; }

    // Ends the child, if it still runs, and waits for it.
    void Stop();

private:
    static DWORD WINAPI ReadLoop(LPVOID self);
    void Fail(const std::string& why);
    void WaitForExit();

    HANDLE process_ = nullptr;
    HANDLE job_ = nullptr;
    HANDLE readEnd_ = nullptr;
    HANDLE reader_ = nullptr;
    HANDLE arrived_ = nullptr;  // set while records wait or the stream ended
    CRITICAL_SECTION lock_;
    bool lockMade_ = false;
    std::deque<Record> queue_;
    bool streamEnded_ = false;
    bool streamBroken_ = false;  // ended inside a record
    bool finished_ = false;
    bool childEnded_ = false;
    std::string call_;
    std::string failure_;
    unsigned long exitCode_ = STILL_ACTIVE;
};

// Quotes one argument so that the C runtime of the child reads it back as
// it was (blanks, tabs, quotes, trailing backslashes).
std::string QuoteArgument(const std::string& argument);

// The system's message for an error code, its inserts (%1...) filled with
// `insert` (a path, say) or, without one, left out of the text. "error N:
// message", without the line end and full stop.
std::string SystemMessage(unsigned long code, const std::string& insert = "");

}  // namespace isolation
