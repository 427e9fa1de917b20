// Holds every device library the build makes to what the program imports,
// read from the files themselves: Wine starts a program whose import a
// library lacks (the call fails only when made), Windows refuses to, so a
// test library that lags behind the program would otherwise pass unseen.
//
//   kob_exports_check PROGRAM.exe LIBRARY.dll[=NAME,NAME...]...
//
// For each library: every operation the program imports from KOB.dll is
// exported under the name imported, except the names given after "=", which
// it must lack (a library made to lack them). The program's imports from
// KOB.dll must all be operations of the contract's list. Exit 0 when all
// holds, 1 naming each library and operation that does not, 2 for a file
// that cannot be read.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "contracts/kob_operations.h"
#include "fieldkit/pe/pe_file.h"

namespace {

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::printf("usage: kob_exports_check PROGRAM.exe LIBRARY.dll[=NAME,NAME...]...\n");
        return 2;
    }
    const std::string programPath = argv[1];
    const std::string program = BaseName(programPath);
    pe::File exe;
    std::string error;
    if (!pe::ReadFile(programPath, exe, error)) {
        std::printf("kob_exports_check: cannot read %s: %s\n", programPath.c_str(), error.c_str());
        return 2;
    }
    const std::vector<std::string> imported = exe.ImportsFrom("KOB.dll");
    int failures = 0;
    if (imported.empty()) {
        std::printf("FAILED: %s imports nothing from KOB.dll\n", program.c_str());
        ++failures;
    }
    const std::set<std::string> listed = {
#define KOB_LISTED(name, shape, parameters, arguments) #name,
        KOB_OPERATIONS(KOB_LISTED)
#undef KOB_LISTED
    };
    for (const std::string& name : imported) {
        if (!listed.count(name)) {
            std::printf(
                "FAILED: %s imports %s from KOB.dll, which the operation list (contracts/kob_operations.h) lacks\n",
                program.c_str(), name.c_str());
            ++failures;
        }
    }
    std::printf("%s imports %zu operations from KOB.dll\n", program.c_str(), imported.size());

    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        const size_t equals = argument.find('=');
        const std::string path = argument.substr(0, equals);
        const std::vector<std::string> expectedLack =
            equals == std::string::npos ? std::vector<std::string>{} : Split(argument.substr(equals + 1));
        pe::File library;
        if (!pe::ReadFile(path, library, error)) {
            std::printf("kob_exports_check: cannot read %s: %s\n", path.c_str(), error.c_str());
            return 2;
        }
        const std::string name = BaseName(path);
        std::vector<std::string> lacking;
        for (const std::string& operation : imported) {
            if (!library.Exports(operation)) lacking.push_back(operation);
        }
        for (const std::string& operation : lacking) {
            if (std::find(expectedLack.begin(), expectedLack.end(), operation) != expectedLack.end()) continue;
            std::printf("FAILED: %s lacks %s, which %s imports (%s)\n", name.c_str(), operation.c_str(),
                        program.c_str(), path.c_str());
            ++failures;
        }
        for (const std::string& operation : expectedLack) {
            if (std::find(lacking.begin(), lacking.end(), operation) == lacking.end()) {
                std::printf("FAILED: %s was made to lack %s, and does not (%s)\n", name.c_str(), operation.c_str(),
                            path.c_str());
                ++failures;
            }
        }
        if (lacking.empty()) {
            std::printf("%s exports every operation %s imports (%s)\n", name.c_str(), program.c_str(), path.c_str());
        } else if (lacking == expectedLack) {
            std::printf("%s lacks only what it was made to lack\n", name.c_str());
        }
    }
    return failures ? 1 : 0;
}
