#include "robot.h"

#include "screen_table.h"
#include "updater/core/plain/outcome_key.h"
#include "updater/screenkit/plain/screen_catalogue.h"
#include "updater/resources/stage_ids.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace robot {
namespace {

// One message on its way, with what it carries: WM_GETTEXT's buffer is the
// errand's own, since a messenger left behind may still write into it.
struct Errand {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT timeoutMs;
    std::vector<char> text;
    DWORD_PTR result = 0;
    bool answered = false;
};

// A thread that sends the robot's messages one at a time. On a loaded
// machine Wine's SendMessageTimeout to another process can miss its reply
// and wait past its time-out for good: a robot sat for minutes in one
// WM_GETTEXT while the program idled in its dialog loop. A messenger that is
// not back in time is left behind, never freed, and the next message gets a
// new one.
class Messenger {
public:
    Messenger()
        : request_(CreateEventA(nullptr, FALSE, FALSE, nullptr)), reply_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
        std::thread([this] { Serve(); }).detach();
    }
    // False when the messenger did not come back in time; it is then the
    // caller's to leave behind, with the errand.
    bool Run(Errand* errand, DWORD waitMs) {
        errand_ = errand;
        SetEvent(request_);
        return WaitForSingleObject(reply_, waitMs) == WAIT_OBJECT_0;
    }

private:
    void Serve() {
        for (;;) {
            WaitForSingleObject(request_, INFINITE);
            Errand* e = errand_;
            e->answered = SendMessageTimeoutA(e->window, e->message, e->wParam, e->lParam, SMTO_ABORTIFHUNG,
                                              e->timeoutMs, &e->result) != 0;
            SetEvent(reply_);
        }
    }
    HANDLE request_, reply_;
    Errand* errand_ = nullptr;
};

std::mutex messengerMutex;
Messenger* messenger = nullptr;

}  // namespace

bool SendWithin(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result, UINT timeoutMs) {
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
        // A window of this very thread: sent to directly (a messenger would
        // wait for this thread, which waits for the messenger).
        return SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, timeoutMs, result) != 0;
    }
    std::lock_guard<std::mutex> lock(messengerMutex);
    if (!messenger) messenger = new Messenger;
    auto* errand = new Errand{window, message, wParam, lParam, timeoutMs, {}};
    if (message == WM_GETTEXT) {
        errand->text.assign(wParam, '\0');
        errand->lParam = reinterpret_cast<LPARAM>(errand->text.data());
    }
    // A second beyond the message's own time-out: the messenger's hand-over.
    if (!messenger->Run(errand, timeoutMs + 1000)) {
        std::fprintf(stderr, "robot: message 0x%04X to window %p not back after %u ms; sending on without it\n",
                     message, static_cast<void*>(window), timeoutMs + 1000);
        std::fflush(stderr);
        messenger = nullptr;  // left behind, with the errand
        return false;
    }
    if (message == WM_GETTEXT && errand->answered && wParam > 0) {
        std::memcpy(reinterpret_cast<char*>(lParam), errand->text.data(), wParam);
    }
    if (result) *result = errand->result;
    const bool answered = errand->answered;
    delete errand;
    return answered;
}

namespace {

namespace fs = std::filesystem;

std::string packageDir;
std::string workRoot;

// What a run needs of the package; tests and tools that the build also puts
// into the package folder stay out of the working directory.
const char* const kPackageFiles[] = {"Flashmend.exe", "KOB.dll", "UI.dll", "rapi.dll", "KOB.conf", "readme.doc"};

// A window that takes longer than this to answer one message is hung.
constexpr UINT kAnswerMs = 5000;

bool Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result) {
    return SendWithin(window, message, wParam, lParam, result, kAnswerMs);
}

struct EnumContext {
    DWORD pid;
    bool visibleOnly;
    std::vector<Window>* out;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM param) {
    auto* context = reinterpret_cast<EnumContext*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == context->pid && (!context->visibleOnly || IsWindowVisible(window))) {
        context->out->emplace_back(window);
    }
    return TRUE;
}

BOOL CALLBACK CollectChildIds(HWND child, LPARAM param) {
    auto* ids = reinterpret_cast<std::vector<int>*>(param);
    ids->push_back(GetDlgCtrlID(child));
    return TRUE;
}

// Identifiers are 16-bit in a dialog template; -1 ("no identifier") may read
// back as 0xFFFF.
int NormalisedId(int id) { return (id & 0xFFFF) == 0xFFFF ? -1 : id; }

std::string ReadWholeFile(const std::string& path, bool* exists = nullptr) {
    // Shared for writing and deleting: the simulator appends while we read.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (exists) *exists = file != INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string text;
    char buffer[8192];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    return text;
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(file);
    return ok;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The robot's own environment with the run's settings on top. Settings of
// the simulator that a developer's shell may carry are dropped so that a
// run sees only what its options say.
// The robot's own environment with the run's settings on top. Settings of
// the simulator that a developer's shell may carry are dropped so that a
// run sees only what its options say. In UTF-16, so that an inherited
// value outside the code page (a profile folder named in another script)
// reaches the program unchanged; the settings given are in the code page.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& overrides) {
    const auto wide = [](const std::string& text) {
        std::wstring out(text.size(), L'\0');
        const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                          static_cast<int>(out.size()));
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return out;
    };
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> entries;  // upper-cased name -> name, value
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) {
            std::wstring text = entry;
            size_t equals = text.find(L'=', 1);  // names like "=C:" start with '='
            if (equals == std::wstring::npos) continue;
            std::wstring name = text.substr(0, equals);
            std::wstring upper = name;
            for (wchar_t& w : upper) {
                if (w >= L'a' && w <= L'z') w = static_cast<wchar_t>(w - L'a' + L'A');
            }
            entries[upper] = {name, text.substr(equals + 1)};
        }
        FreeEnvironmentStringsW(block);
    }
    for (const char* dropped :
         {"KOBSIM_SCENARIO", "KOBSIM_JOURNAL", "KOBSIM_LOG_DIR", "KOBSIM_TAG", "KOBSIM_NO_MESSAGEBOX", "KOBSIM_PACE",
          "KOBSIM_STOPS", "KOBREC_REAL", "KOBREC_FOLDER", "KOBREC_JOURNAL", "KOBREC_NO_MESSAGEBOX",
          "KOBREC_TEST_FULL_AFTER", "UI_TEXTS", "UI_PICTURES", "RAPI_INIT_RESULT", "FLASHMEND_PAUSE_SCALE"}) {
        entries.erase(wide(dropped));
    }
    entries[L"FLASHMEND_PAUSE_SCALE"] = {L"FLASHMEND_PAUSE_SCALE", L"0"};
    for (const auto& [name, value] : overrides) entries[wide(Upper(name))] = {wide(name), wide(value)};

    std::wstring block;
    for (const auto& [key, entry] : entries) {  // sorted by upper-cased name, as the system keeps it
        block += entry.first + L"=" + entry.second;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// The job of every program the robot starts, ended with the robot.
HANDLE RunsJob() {
    static HANDLE job = [] {
        HANDLE made = CreateJobObjectA(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (made && !SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(made);
            made = nullptr;
        }
        return made;
    }();
    return job;
}

}  // namespace

std::string WindowsPath(const std::string& path) {
    std::string result = path;
    if (!result.empty() && result[0] == '/') result = "Z:" + result;
    std::replace(result.begin(), result.end(), '/', '\\');
    while (result.size() > 3 && result.back() == '\\') result.pop_back();
    return result;
}

void Configure(const std::string& package, const std::string& work) {
    packageDir = WindowsPath(package);
    workRoot = WindowsPath(work);
}
const std::string& PackageDir() { return packageDir; }
const std::string& WorkRoot() { return workRoot; }

const std::vector<ScreenDef>& KnownScreens() {
    // From the screen catalogue: a template's controls with identifiers of
    // their own; templates with the same controls (the recovery step and
    // result screens) are one screen to the eye, named "303/304".
    static const std::vector<ScreenDef> known = [] {
        std::vector<ScreenDef> defs;
        for (const catalogue::Screen& entry : catalogue::kScreens) {
            const std::vector<int> ids = catalogue::ControlsOf(entry);
            const std::string name = std::to_string(entry.number);
            auto same = std::find_if(defs.begin(), defs.end(), [&](const ScreenDef& def) {
                return std::is_permutation(def.ids.begin(), def.ids.end(), ids.begin(), ids.end());
            });
            if (same != defs.end()) {
                same->name += "/" + name;
            } else {
                defs.push_back({name, ids});
            }
        }
        return defs;
    }();
    return known;
}

std::string IdentifyScreen(const std::vector<int>& ids, const std::string& className) {
    const ScreenDef* best = nullptr;
    for (const ScreenDef& screen : KnownScreens()) {
        bool all = std::all_of(screen.ids.begin(), screen.ids.end(),
                               [&](int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
        if (all && (!best || screen.ids.size() > best->ids.size())) best = &screen;
    }
    if (best) return best->name;
    // A message box is a dialog of the system's with its message in a static
    // without identifier and an OK button among its push buttons.
    if (className == "#32770" && std::find(ids.begin(), ids.end(), -1) != ids.end() &&
        std::find(ids.begin(), ids.end(), IDOK) != ids.end()) {
        return "messagebox";
    }
    return {};
}

// --- Window -----------------------------------------------------------------

bool Window::exists() const { return handle_ && IsWindow(handle_); }
bool Window::visible() const { return exists() && IsWindowVisible(handle_); }
bool Window::enabled() const { return exists() && IsWindowEnabled(handle_); }

std::string Window::title() const {
    // GetWindowTextA on another process's window reads the stored caption
    // without a message, so a busy window still answers.
    char buffer[1024] = {};
    GetWindowTextA(handle_, buffer, sizeof buffer);
    return buffer;
}

std::string Window::className() const {
    char buffer[256] = {};
    GetClassNameA(handle_, buffer, sizeof buffer);
    return buffer;
}

RECT Window::rect() const {
    RECT r{};
    GetWindowRect(handle_, &r);
    return r;
}

std::vector<int> Window::controlIds() const {
    std::vector<int> ids;
    if (!exists()) return ids;
    EnumChildWindows(handle_, CollectChildIds, reinterpret_cast<LPARAM>(&ids));
    for (int& id : ids) id = NormalisedId(id);
    return ids;
}

bool KeepsTemplateText(int id) {
    // The percentage gets its number with the first progress message, which
    // may come after the screen is complete.
    if (id == IDC_PROGRESS_PERCENTAGE) return true;
    for (const screens::Template& screen : screens::Templates()) {
        for (const screens::Control& control : screen.controls) {
            if (control.id != id) continue;
            if (control.kind == screens::Kind::ProgressBar || control.kind == screens::Kind::Picture) return true;
        }
    }
    return false;
}

namespace {

bool IsPlaceholder(const std::string& text) { return text.size() == 1 && text[0] >= '0' && text[0] <= '9'; }

const ScreenDef* DefOf(const std::string& name) {
    for (const ScreenDef& screen : KnownScreens()) {
        if (screen.name == name) return &screen;
    }
    return nullptr;
}

std::string Shortened(const std::string& text) {
    std::string shown = text.size() > 40 ? text.substr(0, 37) + "..." : text;
    for (char& c : shown) {
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    }
    return shown;
}

}  // namespace

std::string Window::identify() const {
    if (!visible()) return {};
    const std::string name = IdentifyScreen(controlIds(), className());
    if (const ScreenDef* def = DefOf(name)) {
        for (int id : def->ids) {
            if (!KeepsTemplateText(id) && IsPlaceholder(text(id))) return {};
        }
    }
    // A screen that ends hides before it loses its controls; one seen while
    // it went (the welcome screen short of some controls reads like a
    // message box) is not taken for anything.
    return visible() ? name : std::string();
}

std::string Window::screen() const { return seenAs_.empty() ? identify() : seenAs_; }

std::string Window::describe() const {
    char handle[32];
    std::snprintf(handle, sizeof handle, "%p", static_cast<void*>(handle_));
    if (!exists()) return std::string(handle) + " (gone)" + (seenAs_.empty() ? "" : ", was " + seenAs_);
    std::string line = std::string(handle) + " " + className() + " \"" + Shortened(title()) + "\"";
    const std::vector<int> ids = controlIds();
    const std::string named = IdentifyScreen(ids, className());
    const std::string complete = identify();
    if (!complete.empty()) {
        line += " is " + complete;
    } else if (!named.empty()) {
        line += " is " + named + " still being made";
    } else {
        line += " is no known screen";
    }
    line += (visible() ? "" : ", hidden");
    line += "; controls:";
    for (int id : ids) line += " " + std::to_string(id) + "=\"" + Shortened(text(id)) + "\"";
    return line;
}

HWND Window::control(int id) const {
    if (!exists()) return nullptr;
    return GetDlgItem(handle_, id & 0xFFFF);
}

std::string Window::text(int id) const {
    HWND c = control(id);
    if (!c) return {};
    DWORD_PTR length = 0;
    if (!Send(c, WM_GETTEXTLENGTH, 0, 0, &length)) return {};
    std::string buffer(length + 1, '\0');
    DWORD_PTR copied = 0;
    if (!Send(c, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), &copied)) return {};
    buffer.resize(std::min<size_t>(copied, length));
    return buffer;
}

bool Window::controlVisible(int id) const {
    HWND c = control(id);
    return c && IsWindowVisible(c);
}

bool Window::controlEnabled(int id) const {
    HWND c = control(id);
    return c && IsWindowEnabled(c);
}

RECT Window::controlRect(int id) const {
    RECT r{};
    if (HWND c = control(id)) {
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, handle_, reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
}

LONG Window::controlStyle(int id) const {
    HWND c = control(id);
    return c ? GetWindowLongA(c, GWL_STYLE) : 0;
}

int Window::progressPos(int id) const {
    DWORD_PTR position = 0;
    HWND c = control(id);
    if (!c || !Send(c, PBM_GETPOS, 0, 0, &position)) return -1;
    return static_cast<int>(position);
}

std::pair<int, int> Window::progressRange(int id) const {
    DWORD_PTR low = 0, high = 0;
    HWND c = control(id);
    // With no PBRANGE address the message answers the one limit asked for,
    // which is what crosses a process boundary.
    if (c) {
        Send(c, PBM_GETRANGE, TRUE, 0, &low);
        Send(c, PBM_GETRANGE, FALSE, 0, &high);
    }
    return {static_cast<int>(low), static_cast<int>(high)};
}

bool Window::press(int id) const {
    HWND c = control(id);
    if (!c || !IsWindowVisible(c) || !IsWindowEnabled(c)) return false;
    // Posted, not sent: the handler of a button may run a whole screen.
    return PostMessageA(handle_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c)) != 0;
}

void Window::key(WORD virtualKey) const {
    UINT scan = MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC);
    PostMessageA(handle_, WM_KEYDOWN, virtualKey, 1 | (static_cast<LPARAM>(scan) << 16));
    PostMessageA(handle_, WM_KEYUP, virtualKey, 1 | (static_cast<LPARAM>(scan) << 16) | (3u << 30));
}

namespace {

HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    if (thread == 0 || !GetGUIThreadInfo(thread, &info)) return nullptr;
    return info.hwndFocus;
}

}  // namespace

int Window::focusedControl() const {
    HWND focus = FocusOf(handle_);
    if (focus == nullptr || focus == handle_ || !IsChild(handle_, focus)) return 0;
    return GetDlgCtrlID(focus);
}

void Window::keyToFocus(WORD virtualKey) const {
    HWND focus = FocusOf(handle_);
    HWND target = focus != nullptr && IsChild(handle_, focus) ? focus : handle_;
    UINT scan = MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC);
    PostMessageA(target, WM_KEYDOWN, virtualKey, 1 | (static_cast<LPARAM>(scan) << 16));
    PostMessageA(target, WM_KEYUP, virtualKey, 1 | (static_cast<LPARAM>(scan) << 16) | (3u << 30));
}

bool Window::isDefaultButton(int id) const { return (controlStyle(id) & BS_TYPEMASK) == BS_DEFPUSHBUTTON; }

bool Window::settle() const {
    DWORD_PTR ignored = 0;
    if (!exists() || !Send(handle_, WM_NULL, 0, 0, &ignored)) return false;
    RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return Send(handle_, WM_NULL, 0, 0, &ignored);
}

// --- Program ----------------------------------------------------------------

Program::Program(const LaunchOptions& options) {
    if (packageDir.empty() || workRoot.empty()) throw std::runtime_error("robot::Configure was not called");
    static std::atomic<int> launches{0};
    tag_ = "e2e" + std::to_string(GetCurrentProcessId()) + "x" + std::to_string(++launches);

    std::error_code error;
    fs::path dir = fs::path(workRoot) / options.name;
    fs::remove_all(dir, error);
    if (fs::exists(dir)) dir += "-" + tag_;  // a stray process still holds the old one
    fs::create_directories(dir, error);
    if (error) throw std::runtime_error("cannot create " + dir.string() + ": " + error.message());
    workDir_ = dir.string();

    for (const char* name : kPackageFiles) {
        std::string from = packageDir + "\\" + name;
        std::string to = workDir_ + "\\" + name;
        if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) {
            throw std::runtime_error("the package lacks " + from + " (build the windows preset first)");
        }
    }
    for (const auto& [name, from] : options.files) {
        if (!CopyFileA(from.c_str(), (workDir_ + "\\" + name).c_str(), FALSE)) {
            throw std::runtime_error("cannot copy " + from + " into " + workDir_ + " as " + name);
        }
    }
    if (options.scenario && !WriteWholeFile(workDir_ + "\\kob_scenario.ini", *options.scenario)) {
        throw std::runtime_error("cannot write the scenario into " + workDir_);
    }
    if (options.stops && !WriteWholeFile(workDir_ + "\\kob_stops.ini", *options.stops)) {
        throw std::runtime_error("cannot write the photo stops into " + workDir_);
    }

    SetHistoryPolicy(HKEY_CURRENT_USER, options.history);
    auto env = options.env;
    env.insert(env.begin(), {"KOBSIM_TAG", tag_});
    if (options.stops) env.push_back({"KOBSIM_STOPS", "kob_stops.ini"});
    std::wstring block = EnvironmentBlock(env);
    std::string exe = workDir_ + "\\Flashmend.exe";
    std::string commandLine = "\"" + exe + "\"" + (options.args.empty() ? "" : " " + options.args);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, block.data(), workDir_.c_str(), &startup,
                        &info)) {
        throw std::runtime_error("cannot start " + exe + " (error " + std::to_string(GetLastError()) + ")");
    }
    // In the robot's job before it runs, so neither it nor what it starts
    // outlives a robot that is ended without its destructors (a test
    // runner's timeout): a stray copy would hold the single-instance window
    // and every later run would end at once.
    if (HANDLE job = RunsJob()) AssignProcessToJobObject(job, info.hProcess);
    if (options.suspended) {
        thread_ = info.hThread;  // resumed by resume()
        mainThreadId_ = info.dwThreadId;
    } else {
        ResumeThread(info.hThread);
        CloseHandle(info.hThread);
    }
    process_ = info.hProcess;
    pid_ = info.dwProcessId;
}

Program::~Program() {
    kill();
    if (thread_) CloseHandle(thread_);
    if (process_) CloseHandle(process_);
    for (auto& [name, handle] : events_) CloseHandle(handle);
}

void Program::resume() {
    if (!thread_) return;
    ResumeThread(thread_);
    CloseHandle(thread_);
    thread_ = nullptr;
}

void Program::kill() {
    if (running()) {
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, kAnswerMs);
    }
}

std::vector<Window> Program::windows(bool visibleOnly) const {
    std::vector<Window> found;
    EnumContext context{pid_, visibleOnly, &found};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&context));
    return found;
}

std::string Program::describe() const {
    std::string text;
    for (const Window& window : windows(true)) text += "  " + window.describe() + "\n";
    return text.empty() ? "  no visible window\n" : text;
}

std::vector<Window> Program::screens() const {
    std::vector<Window> found;
    for (Window window : windows(true)) {
        window.seenAs_ = window.identify();
        if (!window.seenAs_.empty()) found.push_back(window);
    }
    return found;
}

namespace {

// A wait that ended without what it waited for tells what the robot saw;
// the test's own message follows.
void ReportTimeout(const Program& program, const std::string& what, Ms timeout) {
    if (timeout.count() == 0) return;  // a look, not a wait
    std::fprintf(stderr, "robot: waited %lld ms for %s; the program (%s) shows:\n%s",
                 static_cast<long long>(timeout.count()), what.c_str(), program.running() ? "running" : "ended",
                 program.describe().c_str());
    std::fflush(stderr);
}

}  // namespace

std::optional<Window> Program::waitScreen(const std::string& name, Ms timeout) const {
    std::optional<Window> found;
    bool seen = WaitUntil(
        [&] {
            for (const Window& window : screens()) {
                if (window.screen() == name) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeout);
    if (!seen) ReportTimeout(*this, "screen " + name, timeout);
    return found;
}

std::optional<Window> Program::waitNewScreen(const std::vector<HWND>& seen, Ms timeout) const {
    std::optional<Window> found;
    bool shown = WaitUntil(
        [&] {
            for (const Window& window : screens()) {
                if (std::find(seen.begin(), seen.end(), window.handle()) == seen.end()) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeout);
    if (!shown) ReportTimeout(*this, "a new screen", timeout);
    return found;
}

bool Program::waitGone(const Window& window, Ms timeout) const {
    if (WaitUntil([&] { return !window.visible(); }, timeout)) return true;
    ReportTimeout(*this, "the end of " + window.describe(), timeout);
    return false;
}

bool Program::running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

bool Program::waitExit(Ms timeout) {
    if (process_ && WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0) return true;
    ReportTimeout(*this, "the program to end", timeout);
    return false;
}

std::optional<DWORD> Program::exitCode() const {
    DWORD code = 0;
    if (running() || !GetExitCodeProcess(process_, &code)) return std::nullopt;
    return code;
}

std::string Program::file(const std::string& name) const { return ReadWholeFile(workDir_ + "\\" + name); }

bool Program::fileExists(const std::string& name) const {
    return GetFileAttributesA((workDir_ + "\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Program::waitFileContains(const std::string& name, const std::string& text, Ms timeout) const {
    if (WaitUntil([&] { return file(name).find(text) != std::string::npos; }, timeout)) return true;
    ReportTimeout(*this, "\"" + text + "\" in " + name, timeout);
    return false;
}

std::vector<std::vector<std::string>> Program::journalLines() const {
    std::vector<std::vector<std::string>> lines;
    std::string text = journal();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) break;  // a line still being written
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        size_t from = 0;
        for (;;) {
            size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        lines.push_back(std::move(fields));
        start = end + 1;
    }
    return lines;
}

HANDLE Program::holdEvent(const std::string& operation, bool begun) {
    std::string name = "KOBSIM_" + tag_ + "_" + operation + (begun ? "_begun" : "_release");
    for (auto& [known, handle] : events_) {
        if (known == name) return handle;
    }
    // Auto-reset, as the simulator makes them: whoever comes first creates.
    HANDLE handle = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
    if (handle) events_.emplace_back(name, handle);
    return handle;
}

bool Program::waitBegun(const std::string& operation, Ms timeout) {
    HANDLE begun = holdEvent(operation, true);
    if (begun && WaitForSingleObject(begun, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0) return true;
    ReportTimeout(*this, "a held " + operation + " to begin", timeout);
    return false;
}

void Program::release(const std::string& operation) {
    if (HANDLE handle = holdEvent(operation, false)) SetEvent(handle);
}

// --- Registry ---------------------------------------------------------------

std::optional<DWORD> ReadUseKob() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kOutcomeKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0, value = 0, size = sizeof value;
    LONG result = RegQueryValueExA(key, kOutcomeValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return std::nullopt;
    return value;
}

void WriteUseKob(DWORD value) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kOutcomeKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return;
    }
    RegSetValueExA(key, kOutcomeValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

void DeleteUseKob() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kOutcomeKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, kOutcomeValue);
    RegCloseKey(key);
}

void SetHistoryPolicy(HKEY root, std::optional<DWORD> value) {
    const char policyKey[] = "Software\\Policies\\Tarnwick\\Flashmend";
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, policyKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    if (value) {
        RegSetValueExA(key, "OutcomeHistory", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value), sizeof *value);
    } else {
        RegDeleteValueA(key, "OutcomeHistory");
    }
    RegCloseKey(key);
}

// --- Screenshot -------------------------------------------------------------

bool SaveScreenshot(const std::string& path, const RECT* area) {
    RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (area) IntersectRect(&r, &r, area);
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return false;

    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;  // bottom-up, as a BMP file stores its rows
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    header.biSizeImage = stride * static_cast<DWORD>(height);

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY | CAPTUREBLT) != 0;
        GdiFlush();
        SelectObject(memory, old);
    }
    if (ok) {
        BITMAPFILEHEADER fileHeader{};
        fileHeader.bfType = 0x4D42;  // "BM"
        fileHeader.bfOffBits = sizeof fileHeader + sizeof header;
        fileHeader.bfSize = fileHeader.bfOffBits + header.biSizeImage;
        std::string data(reinterpret_cast<const char*>(&fileHeader), sizeof fileHeader);
        data.append(reinterpret_cast<const char*>(&header), sizeof header);
        data.append(static_cast<const char*>(bits), header.biSizeImage);
        ok = WriteWholeFile(path, data);
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

}  // namespace robot
