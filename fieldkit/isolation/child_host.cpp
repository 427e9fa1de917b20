#include "child_host.h"

#include <cstdio>
#include <cstring>

#include "child_side.h"

namespace isolation {
namespace {

std::string OwnPath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

bool ReadAll(HANDLE pipe, void* data, DWORD size, bool& nothingRead) {
    char* p = static_cast<char*>(data);
    nothingRead = true;
    while (size > 0) {
        DWORD got = 0;
        if (!ReadFile(pipe, p, size, &got, nullptr) || got == 0) return false;
        nothingRead = false;
        p += got;
        size -= got;
    }
    return true;
}

std::string Seconds(DWORD ms) {
    char text[32];
    if (ms % 1000 == 0) {
        std::snprintf(text, sizeof text, "%lu s", static_cast<unsigned long>(ms / 1000));
    } else {
        std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    }
    return text;
}

std::string ExitStatus(unsigned long code) {
    char text[48];
    if (code > 0xFFFF) {
        std::snprintf(text, sizeof text, "exit status 0x%08lX", code);
    } else {
        std::snprintf(text, sizeof text, "exit status %lu", code);
    }
    return text;
}

}  // namespace

ChildHost::~ChildHost() {
    Stop();
    if (reader_) {
        // The pipe ends with the job; should something outside it still
        // hold the pipe, the reader's wait is cut short.
        if (WaitForSingleObject(reader_, 2000) == WAIT_TIMEOUT) {
            CancelSynchronousIo(reader_);
            WaitForSingleObject(reader_, 5000);
        }
        CloseHandle(reader_);
    }
    if (readEnd_) CloseHandle(readEnd_);
    if (arrived_) CloseHandle(arrived_);
    if (process_) CloseHandle(process_);
    if (job_) CloseHandle(job_);
    if (lockMade_) DeleteCriticalSection(&lock_);
}

bool ChildHost::Start(const char* childSwitch, const std::vector<std::string>& arguments, std::string& error) {
    InitializeCriticalSection(&lock_);
    lockMade_ = true;
    // Under Wine the first process to need the desktop starts the process
    // that owns it; were that the child, it would be in the child's job and
    // end with it, taking the desktop from under this process's windows.
    GetDesktopWindow();
    arrived_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    if (!arrived_ || !CreatePipe(&readEnd_, &writeEnd, &inheritable, 0)) {
        error = "cannot make the pipe to the child process: " + SystemMessage(GetLastError());
        return false;
    }
    SetHandleInformation(readEnd_, HANDLE_FLAG_INHERIT, 0);

    const std::string self = OwnPath();
    char pipeText[32];
    std::snprintf(pipeText, sizeof pipeText, "%lX", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(writeEnd)));
    std::string commandLine = QuoteArgument(self) + " " + childSwitch + " " + pipeText;
    for (const std::string& argument : arguments) {
        commandLine += ' ';
        commandLine += QuoteArgument(argument);
    }

    // The child starts with this error mode, before any of its own code
    // runs, and it takes no input of ours.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    const BOOL made = CreateProcessA(self.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                     nullptr, &startup, &started);
    const DWORD startError = GetLastError();
    SetErrorMode(previousMode);
    CloseHandle(writeEnd);  // the child's copy alone holds the pipe open now
    if (!made) {
        error = "cannot start the child process ";
        error += self;
        error += ": ";
        error += SystemMessage(startError, self);
        return false;
    }
    process_ = started.hProcess;

    // The child and whatever it starts end with this process, and on
    // Windows an unhandled exception ends it without an error report.
    job_ = CreateJobObjectA(nullptr, nullptr);
    if (job_) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags =
            JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
        SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        AssignProcessToJobObject(job_, process_);
    }
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);

    reader_ = CreateThread(nullptr, 0, ReadLoop, this, 0, nullptr);
    if (!reader_) {
        error = "cannot read from the child process: " + SystemMessage(GetLastError());
        Stop();
        return false;
    }
    return true;
}

DWORD WINAPI ChildHost::ReadLoop(LPVOID argument) {
    auto* host = static_cast<ChildHost*>(argument);
    for (;;) {
        RecordHeader header{};
        bool nothing = true;
        Record record;
        bool whole = ReadAll(host->readEnd_, &header, sizeof header, nothing);
        const bool cleanEnd = !whole && nothing;
        if (whole && (header.nameSize > kMaxRecordPart || header.bytesSize > kMaxRecordPart)) whole = false;
        if (whole) {
            record.kind = static_cast<RecordKind>(header.kind);
            record.name.resize(header.nameSize);
            record.bytes.resize(header.bytesSize);
            bool ignored;
            whole = (header.nameSize == 0 || ReadAll(host->readEnd_, record.name.data(), header.nameSize, ignored)) &&
                    (header.bytesSize == 0 || ReadAll(host->readEnd_, record.bytes.data(), header.bytesSize, ignored));
        }
        EnterCriticalSection(&host->lock_);
        if (whole) {
            host->queue_.push_back(std::move(record));
        } else {
            host->streamEnded_ = true;
            host->streamBroken_ = !cleanEnd;
        }
        SetEvent(host->arrived_);
        LeaveCriticalSection(&host->lock_);
        if (!whole) return 0;
    }
}

void ChildHost::Fail(const std::string& why) {
    failure_ = why;
    Stop();
}

void ChildHost::WaitForExit() {
    if (!process_) return;
    // The pipe closes as the process ends; its exit status follows at once.
    if (WaitForSingleObject(process_, 10000) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 10000);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_, &code);
    exitCode_ = code;
}

ChildHost::Outcome ChildHost::Next(Record& record, DWORD limitMs) {
    if (!failure_.empty()) return Outcome::Failed;
    if (finished_) return Outcome::Finished;
    const ULONGLONG deadline = GetTickCount64() + limitMs;
    for (;;) {
        EnterCriticalSection(&lock_);
        bool have = !queue_.empty();
        if (have) {
            record = std::move(queue_.front());
            queue_.pop_front();
        }
        const bool ended = streamEnded_ && !have;
        const bool broken = streamBroken_;
        if (queue_.empty() && !streamEnded_) ResetEvent(arrived_);
        LeaveCriticalSection(&lock_);

        if (have) {
            switch (record.kind) {
            case RecordKind::Begin:
                call_ = record.name;
                break;
            case RecordKind::End:
                call_.clear();
                break;
            case RecordKind::Fault:
                WaitForExit();
                Fail((call_.empty() ? std::string("the child process") : call_) + " " + record.bytes);
                return Outcome::Failed;
            case RecordKind::Final:
                // Nothing more is needed of the child; whatever its exit
                // does (the library's DllMain once more), Stop ends it.
                finished_ = true;
                return Outcome::Finished;
            default:
                break;
            }
            return Outcome::Record;
        }
        if (ended) {
            WaitForExit();
            std::string why = call_.empty() ? "the child process ended without its report"
                                            : "the library ended the process during " + call_;
            if (broken) why += " (in the middle of a record)";
            Fail(why + " (" + ExitStatus(exitCode_) + ")");
            return Outcome::Failed;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            Fail((call_.empty() ? std::string("the child process") : call_) + " did not return within " +
                 Seconds(limitMs));
            return Outcome::Failed;
        }
        // A process the child started may hold the pipe open after the
        // child has ended: once the child is gone, so is its job, and the
        // pipe then ends with whatever the child wrote into it.
        HANDLE events[2] = {arrived_, process_};
        const DWORD seen =
            WaitForMultipleObjects(childEnded_ ? 1 : 2, events, FALSE, static_cast<DWORD>(deadline - now));
        if (seen == WAIT_OBJECT_0 + 1) {
            childEnded_ = true;
            if (job_) TerminateJobObject(job_, 1);
        }
    }
}

void ChildHost::Stop() {
    if (!process_) return;
    if (job_) TerminateJobObject(job_, 1);
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, 10000);
    }
    if (exitCode_ == STILL_ACTIVE) {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process_, &code);
        exitCode_ = code;
    }
}

std::string QuoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // Before the closing quote, too.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

std::string SystemMessage(unsigned long code, const std::string& insert) {
    const std::string filling = insert.empty() ? "the file" : insert;
    // Every insert a system message may have gets the same text.
    DWORD_PTR inserts[99];
    for (DWORD_PTR& one : inserts) one = reinterpret_cast<DWORD_PTR>(filling.c_str());
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr,
                   code, 0, reinterpret_cast<char*>(&text), 0, reinterpret_cast<va_list*>(inserts));
    std::string out = "error " + std::to_string(code);
    if (text) {
        std::string message = text;
        LocalFree(text);
        for (char& c : message) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        while (!message.empty() && (message.back() == ' ' || message.back() == '.')) message.pop_back();
        if (!message.empty()) out += ": " + message;
    }
    return out;
}

}  // namespace isolation
