// recorder-setup.exe: puts the session recorder in a program folder and
// takes it out again, and prepares the rehearsal kit to replay a recording,
// so that the window titles read as the user saw them (the product version
// of KOB.dll is in every title).
//
//   recorder-setup install [FOLDER]    KOB.dll becomes KOB.real.dll; the
//       recorder beside this tool is copied in as KOB.dll, carrying the
//       real library's product version
//   recorder-setup remove [FOLDER]     the recorder goes, KOB.real.dll is
//       KOB.dll again; recordings stay
//   recorder-setup replay RECORDING [FOLDER]   the simulator KOB.dll in the
//       kit folder gets the recorded library's version, KOB.conf the
//       recorded bytes, and the recording is copied in as kob_scenario.ini
//   recorder-setup stamp LIBRARY VERSION   gives LIBRARY that product version
//       ("none": no version resource at all)
//
// FOLDER defaults to the current folder. Exit status 0 when done, 1 when
// it could not be done (nothing is left half done), 2 for a wrong command.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scenario/scenario.h"
#include "standin_text.h"
#include "version_stamp.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "recorder-setup: %s\n", message.c_str());
    return 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: recorder-setup install [FOLDER]\n"
                 "       recorder-setup remove [FOLDER]\n"
                 "       recorder-setup replay RECORDING [FOLDER]\n"
                 "       recorder-setup stamp LIBRARY VERSION|none\n");
    return 2;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Folder(const std::string& given) {
    std::string folder = given.empty() ? "." : given;
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder;
}

std::string OwnFolder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

// The product name of a file's version resource, "" when it has none.
std::string ProductName(const std::string& path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return {};
    struct Translation {
        WORD language, codePage;
    }* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length) ||
        length < sizeof(Translation)) {
        return {};
    }
    char query[64];
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\ProductName", translations[0].language,
                  translations[0].codePage);
    char* name = nullptr;
    if (!VerQueryValueA(data.data(), query, reinterpret_cast<void**>(&name), &length) || !name) return {};
    return name;
}

// Known by the resource of the kit's own, which stays when the version
// resource is taken away; earlier recorders by their product name.
bool IsRecorder(const std::string& path) {
    return versionstamp::KitRole(path) == "KOB session recorder" ||
           ProductName(path).find("KOB session recorder") != std::string::npos;
}

bool IsSimulator(const std::string& path) {
    return versionstamp::KitRole(path) == "device simulator" ||
           ProductName(path).find("device simulator") != std::string::npos;
}

std::string SystemText() { return standin::SystemErrorText(GetLastError()); }

int Install(const std::string& folder) {
    const std::string library = folder + "KOB.dll", real = folder + "KOB.real.dll";
    const std::string recorder = OwnFolder() + "KOB.dll";
    if (!Exists(recorder)) return Fail("the recorder " + recorder + " is not beside this tool");
    if (!Exists(library)) return Fail("there is no KOB.dll in " + folder);
    if (IsRecorder(library)) {
        if (!Exists(real)) return Fail(library + " is the recorder, but the real library KOB.real.dll is missing");
        std::printf("the recorder is in place already in %s\n", folder.c_str());
        return 0;
    }
    if (Exists(real)) return Fail(real + " exists already: a second real library would be lost, so nothing is done");
    const std::string version = versionstamp::ProductVersionText(library);
    // The copy is made and given its version beside the real library first;
    // only a complete copy takes KOB.dll's place.
    const std::string staged = folder + "KOB.recorder.partial";
    if (!CopyFileA(recorder.c_str(), staged.c_str(), FALSE))
        return Fail("cannot copy the recorder into " + folder + " (" + SystemText() + ")");
    // A library without a version gives a recorder without one: the titles
    // then show "D:" with nothing after it, as they did without the recorder.
    std::string problem;
    if (!versionstamp::StampProductVersionText(staged, version, problem)) {
        DeleteFileA(staged.c_str());
        return Fail(problem);
    }
    if (!MoveFileA(library.c_str(), real.c_str())) {
        DeleteFileA(staged.c_str());
        return Fail("cannot rename " + library + " to KOB.real.dll (" + SystemText() + ")");
    }
    if (!MoveFileA(staged.c_str(), library.c_str())) {
        const std::string reason = SystemText();
        MoveFileA(real.c_str(), library.c_str());
        DeleteFileA(staged.c_str());
        return Fail("cannot put the recorder in place as " + library + " (" + reason + ")");
    }
    std::printf(
        "the recorder is in place in %s: the real library is KOB.real.dll (product version %s, shown in the "
        "titles as before)\n",
        folder.c_str(), version.empty() ? "none" : version.c_str());
    return 0;
}

int Remove(const std::string& folder) {
    const std::string library = folder + "KOB.dll", real = folder + "KOB.real.dll";
    if (!IsRecorder(library)) return Fail(library + " is not the recorder; nothing is done");
    if (!Exists(real)) return Fail("there is no KOB.real.dll in " + folder + " to put back; nothing is done");
    const std::string aside = folder + "KOB.recorder.removed";
    DeleteFileA(aside.c_str());
    if (!MoveFileA(library.c_str(), aside.c_str())) return Fail("cannot move the recorder away (" + SystemText() + ")");
    if (!MoveFileA(real.c_str(), library.c_str())) {
        const std::string reason = SystemText();
        MoveFileA(aside.c_str(), library.c_str());
        return Fail("cannot rename KOB.real.dll to KOB.dll (" + reason + ")");
    }
    DeleteFileA(aside.c_str());
    std::printf("the real library is KOB.dll again in %s; the recordings stay where they are\n", folder.c_str());
    return 0;
}

std::string Read(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string HexBytes(const std::string& value) {
    std::string out, digits;
    for (char c : value) {
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

int Replay(const std::string& recording, const std::string& folder) {
    // Judged as the run command and the simulator judge it: a replay never
    // plays anything but the file it was given.
    if (kobsim::NamesDevice(recording)) return Fail(recording + " names a device, not a recording");
    bool ok = false;
    const std::string text = Read(recording, ok);
    if (!ok) return Fail("cannot read " + recording);
    if (auto problem = kobsim::GivenFileProblem(text)) return Fail(recording + ": " + *problem);
    auto parsed = kobsim::ParseScenario(text);
    if (parsed.error) {
        return Fail(recording + ":" + std::to_string(parsed.error->line) + ": " + parsed.error->message);
    }
    auto& recorded = parsed.scenario.recorded;
    if (!parsed.scenario.IsRecording()) return Fail(recording + " is not a recording of the session recorder");
    const std::string library = folder + "KOB.dll";
    if (!IsSimulator(library)) {
        return Fail(library + " is not the kit's device simulator; nothing is done");
    }
    std::string problem;
    // The recorded library's version, or none when it had none; a version
    // that is not one (a recording edited by hand) leaves the simulator's.
    if (recorded.count("version.kob") &&
        (recorded["version.kob"].empty() || versionblock::ParseVersion(recorded["version.kob"]))) {
        if (!versionstamp::StampProductVersionText(library, recorded["version.kob"], problem)) return Fail(problem);
    }
    if (recorded.count("conf.hex")) {
        std::ofstream conf(folder + "KOB.conf", std::ios::binary);
        conf << HexBytes(recorded["conf.hex"]);
        if (!conf) return Fail("cannot write " + folder + "KOB.conf");
    }
    if (!CopyFileA(recording.c_str(), (folder + "kob_scenario.ini").c_str(), FALSE)) {
        return Fail("cannot copy the recording to " + folder + "kob_scenario.ini (" + SystemText() + ")");
    }
    std::string arguments = recorded["arguments"];
    if (arguments.size() >= 2 && arguments.front() == '"' && arguments.back() == '"') {
        arguments = arguments.substr(1, arguments.size() - 2);
    }
    std::printf("ready to replay in %s (the library's version %s); start it as it was recorded:\n  Flashmend.exe %s\n",
                folder.c_str(), recorded["version.kob"].empty() ? "none" : recorded["version.kob"].c_str(),
                arguments.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty()) return Usage();
    if (a[0] == "install" && a.size() <= 2) return Install(Folder(a.size() == 2 ? a[1] : ""));
    if (a[0] == "remove" && a.size() <= 2) return Remove(Folder(a.size() == 2 ? a[1] : ""));
    if (a[0] == "replay" && (a.size() == 2 || a.size() == 3)) return Replay(a[1], Folder(a.size() == 3 ? a[2] : ""));
    if (a[0] == "stamp" && a.size() == 3) {
        // "none": the library is to read as one without a version.
        const std::string version = a[2] == "none" ? "" : a[2];
        if (!version.empty() && !versionblock::ParseVersion(version)) {
            return Fail("'" + a[2] + "' is not a version of four numbers (1.2.30.4) or none");
        }
        std::string problem;
        if (!versionstamp::StampProductVersionText(a[1], version, problem)) return Fail(problem);
        std::printf("%s: product version %s\n", a[1].c_str(), a[2].c_str());
        return 0;
    }
    return Usage();
}
