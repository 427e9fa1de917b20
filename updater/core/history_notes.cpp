#include "updater/core/history_notes.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace {

RunRecord current;

// Problems may come from any thread (a library's own, a stage worker), and
// a library may tell one while it is loaded, before this file's objects
// are made: a lock that needs no making, and a list made at first use.
SRWLOCK problemsLock = SRWLOCK_INIT;
std::vector<std::string>& PendingProblems() {
    static std::vector<std::string> pending;
    return pending;
}

}  // namespace

RunRecord& CurrentRunRecord() { return current; }

void TakePendingProblems() {
    std::vector<std::string> taken;
    AcquireSRWLockExclusive(&problemsLock);
    taken.swap(PendingProblems());
    ReleaseSRWLockExclusive(&problemsLock);
    for (std::string& text : taken) current.failures.Add({RunFailure::Kind::Note, 0, 0, 0, std::move(text)});
}

void NoteImageWritten(int32_t bit) { current.imagesWritten.push_back(bit); }

void NoteImageFailed(int32_t bit, int32_t code) {
    TakePendingProblems();
    current.failures.Add({RunFailure::Kind::Image, bit, 0, code, ""});
}

void NoteRecoveryAnswer(int32_t attempt, int32_t code) {
    TakePendingProblems();
    current.failures.Add({RunFailure::Kind::RecoveryAttempt, 0, attempt, code, ""});
}

void NoteErrorReported(int32_t code) {
    TakePendingProblems();
    current.failures.Add({RunFailure::Kind::ErrorReport, 0, 0, code, ""});
}

void NoteIdentityCode(const char* code) { current.identityCode = code != nullptr ? code : ""; }

void NoteRunProblem(const char* text) {
    AcquireSRWLockExclusive(&problemsLock);
    try {
        PendingProblems().emplace_back(text != nullptr ? text : "");
    } catch (...) {
        // Out of memory: the note is lost, the run goes on.
    }
    ReleaseSRWLockExclusive(&problemsLock);
}

extern "C" void FlashmendNoteRunProblem(const char* text) { NoteRunProblem(text); }
