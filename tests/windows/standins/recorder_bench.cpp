// What the session recorder adds to a call: the same calls made on the
// device simulator directly and through the recorder over it, in one run.
//   recorder_bench.exe [calls] [rounds]     (default 300 calls, about one long
//                                           session; 7 rounds)
// The rounds alternate the two; the fastest round of each counts, as the
// machine's own load only ever adds to a round.
// Run from the folder of the stand-in tests (recorder\KOB.dll and KOB.dll).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "contracts/kob_library.h"

namespace {

using IndexCall = int32_t(CONTRACT_CALL*)(int32_t);
using PowerCall = int32_t(CONTRACT_CALL*)(int32_t, int32_t);

std::string Folder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

double Now() {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

// Microseconds per call of a session made of calls that alternate the
// operations a power poll and an image selection make.
double PerCall(const std::string& library, int calls) {
    HMODULE module = LoadLibraryA(library.c_str());
    if (!module) {
        std::fprintf(stderr, "cannot load %s\n", library.c_str());
        std::exit(1);
    }
    auto check = reinterpret_cast<PowerCall>(reinterpret_cast<void*>(GetProcAddress(module, "CheckAC")));
    auto what = reinterpret_cast<IndexCall>(reinterpret_cast<void*>(GetProcAddress(module, "UpdateWhatImage")));
    check(0, 50);  // the first call reads the settings and loads what is needed
    double start = Now();
    for (int i = 0; i < calls; ++i) (i % 2 ? check(0, 50) : what(0));
    double took = Now() - start;
    FreeLibrary(module);
    if (HMODULE real = GetModuleHandleA((Folder() + "recorder\\KOB.real.dll").c_str())) FreeLibrary(real);
    return took * 1e6 / calls;
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 300;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string dir = std::string(temp) + "recorder_bench_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    SetEnvironmentVariableA("KOBSIM_LOG_DIR", dir.c_str());
    SetEnvironmentVariableA("KOBSIM_SCENARIO", nullptr);
    double direct = 1e30, recorded = 1e30;
    SetEnvironmentVariableA("KOBREC_JOURNAL", (dir + "\\recorder.log").c_str());
    SetEnvironmentVariableA("KOBREC_FOLDER", dir.c_str());
    for (int round = 0; round < rounds; ++round) {
        SetEnvironmentVariableA("KOBSIM_JOURNAL", (dir + "\\direct.log").c_str());
        direct = std::min(direct, PerCall(Folder() + "KOB.dll", calls));
        SetEnvironmentVariableA("KOBSIM_JOURNAL", (dir + "\\beneath.log").c_str());
        recorded = std::min(recorded, PerCall(Folder() + "recorder\\KOB.dll", calls));
    }
    std::printf("%d calls, best of %d rounds: direct %.0f us a call, through the recorder %.0f us (+%.0f us, %.2fx)\n",
                calls, rounds, direct, recorded, recorded - direct, recorded / direct);
    return 0;
}
