// The child's half of isolation/child_host.h: the process that loads and
// calls foreign code. It opens the pipe the parent handed it, sets the
// process up so that nothing the foreign code does can open a dialog or a
// debugger (error mode, a vectored handler, an unhandled-exception filter,
// an abort handler), and reports each call as it begins and ends, so that
// when the process ends early the parent knows where.
//
// A fault ends the process at once: the faulting thread stops, a reporter
// thread of our own (with a whole stack, and taking no loader lock, so a
// fault inside DllMain is reported too) writes the code and the module and
// offset where it happened, and terminates the process with kFaultExitCode.
#pragma once

#include <cstddef>
#include <string>

namespace isolation {

// The exit status of a child that ended because of a fault it reported.
inline constexpr unsigned kFaultExitCode = 0xFA17;

// The record LoadWatched sends when the library cannot be loaded: the
// DWORD LoadLibrary's error was.
inline constexpr char kLoadFailed[] = "load-failed";

class ChildSide {
public:
    // True when argv is the child's command line made by ChildHost::Start
    // with this switch ("PROGRAM SWITCH PIPE ARGUMENTS..."): the channel is
    // then open, the process set up, and the child's own arguments (after
    // the pipe) start at argv[firstArgument].
    static bool Open(int argc, char** argv, const char* childSwitch, int& firstArgument);

    // A call into foreign code begins, and returns.
    static void Begin(const char* call);
    static void End(const char* call);
    // Something found, for the parent to read by its name.
    static void Data(const char* name, const void* bytes, size_t size);
    static void Data(const char* name, const std::string& bytes) { Data(name, bytes.data(), bytes.size()); }
    // The report is complete; the child should return from main next.
    static void Final();

    // Loads the foreign library by its full path (so that the libraries it
    // links are found beside it), its DllMain reported as a call. When it
    // cannot be loaded: kLoadFailed and Final are sent, and null returned.
    static void* LoadWatched(const char* path);

    // Puts the unhandled-exception filter back, should the foreign code
    // have put its own in its place. Begin does it before every call.
    static void Rearm();
};

}  // namespace isolation
