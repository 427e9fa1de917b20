// The robot: starts the real Flashmend.exe in a fresh working directory and
// watches and drives it from outside, as a user at the screen would, through
// the windows it shows. Everything here works across processes: texts are
// read with WM_GETTEXT, buttons are pressed by posted messages, and waits
// poll the window list or a file until a condition holds or a timeout ends.
//
// Conventions of the program under test that the robot relies on:
//   - every screen is a top-level dialog of the program's process, known by
//     the control identifiers it contains (KnownScreens);
//   - the device simulator KOB.dll journals every call to kob_journal.log in
//     the working directory and holds calls on named events
//     KOBSIM_<tag>_<Operation>_begun / _release (auto-reset);
//   - the outcome of a run is HKCU "Software\Tarnwick" value "UseKOB".
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace robot {

using Ms = std::chrono::milliseconds;

// Long enough for a screen to appear on a loaded 2-core machine; a wait
// that times out is a failure, never a way to pass time.
inline constexpr Ms kTimeout{15000};

// Where the built package is (Flashmend.exe and its libraries) and under
// which folder the working directories of the runs are made. Unix paths
// are accepted and mapped to Wine's Z: drive.
void Configure(const std::string& packageDir, const std::string& workRoot);
const std::string& PackageDir();
const std::string& WorkRoot();
std::string WindowsPath(const std::string& path);

// A screen of the program: its name (the template number, "303/304" for the
// two recovery templates that share their controls) and the identifiers of
// the controls that make it that screen.
struct ScreenDef {
    std::string name;
    std::vector<int> ids;
};
const std::vector<ScreenDef>& KnownScreens();

// The screen whose every control id is among ids; when several fit, the one
// with most ids. "messagebox" for a message box (a "#32770" dialog with a
// message static and no screen's controls); "" when nothing fits.
std::string IdentifyScreen(const std::vector<int>& ids, const std::string& className);

// Controls of a screen whose text is not set at run time (the progress bar,
// the percentage, the power check's picture); every other control of a
// ScreenDef gets its text as the screen opens or, on the progress screen,
// as its worker starts. Until then it holds its template placeholder, a
// single digit.
bool KeepsTemplateText(int id);

// A top-level window of the program under test, seen from outside.
class Window {
public:
    Window() = default;
    explicit Window(HWND handle) : handle_(handle) {}
    HWND handle() const { return handle_; }
    bool exists() const;
    bool visible() const;
    bool enabled() const;
    std::string title() const;
    std::string className() const;
    RECT rect() const;  // screen coordinates, frame included
    std::vector<int> controlIds() const;
    // IdentifyScreen of this window, once the screen is complete: every
    // control of its ScreenDef present and no text still a template
    // placeholder; "" before. A window found by Program::screens(),
    // waitScreen or waitNewScreen keeps the name it was found as, so it
    // still answers after it has gone.
    std::string screen() const;
    // One line on what the robot sees of the window: class, title, the
    // screen it is taken for (or why none), its controls and their texts.
    std::string describe() const;

    // nullptr when there is none. -1 finds the first control without an
    // identifier, which in a message box is its message text.
    HWND control(int id) const;
    std::string text(int id) const;
    bool controlVisible(int id) const;
    bool controlEnabled(int id) const;
    RECT controlRect(int id) const;  // in the window's client coordinates
    LONG controlStyle(int id) const;
    int progressPos(int id) const;
    std::pair<int, int> progressRange(int id) const;  // low, high

    // Presses button id as a click would: nothing happens, and false comes
    // back, when the button is missing, hidden or disabled.
    bool press(int id) const;
    // Enter or Escape (VK_RETURN, VK_ESCAPE) to the dialog: the dialog
    // manager turns them into its default button and IDCANCEL.
    void key(WORD virtualKey) const;
    // The identifier of the window's control that has the keyboard focus;
    // 0 when none of its controls has it.
    int focusedControl() const;
    // A key as the keyboard delivers it: to the control with the focus (the
    // window itself when none has it), where the dialog manager sees it too.
    void keyToFocus(WORD virtualKey) const;
    // Button id shows itself as the default one (BS_DEFPUSHBUTTON).
    bool isDefaultButton(int id) const;
    // Has every message sent or posted to the window before this call been
    // handled and the window repainted; false when the window does not answer.
    bool settle() const;

private:
    friend class Program;
    std::string identify() const;
    HWND handle_ = nullptr;
    std::string seenAs_;
};

struct LaunchOptions {
    std::string name = "run";             // working directory under WorkRoot(); replaced when present
    std::string args;                     // the argument text after the program name
    std::optional<std::string> scenario;  // written as kob_scenario.ini; none: the healthy device
    // Photo stops kept beside the scenario (stop. lines), written as
    // kob_stops.ini and named to the simulator by KOBSIM_STOPS.
    std::optional<std::string> stops;
    std::vector<std::pair<std::string, std::string>> env;  // FLASHMEND_PAUSE_SCALE is 0 unless set here
    bool suspended = false;  // the process waits before its first instruction until resume()
    // Copied into the working directory after the package, under the name
    // given: {"KOB.dll", recorder} puts the session recorder in the
    // simulator's place.
    std::vector<std::pair<std::string, std::string>> files;
    // The user's policy value that turns the outcome history on (1) or off
    // (0) for the run; none removes it, so the run writes no history.
    std::optional<DWORD> history;
};

// One run of Flashmend.exe. The destructor ends the process if it still runs.
class Program {
public:
    explicit Program(const LaunchOptions& options);  // throws std::runtime_error when it cannot start
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    DWORD pid() const { return pid_; }
    void resume();                                        // lets a suspended start go on
    DWORD mainThreadId() const { return mainThreadId_; }  // of a suspended start, else 0
    const std::string& workDir() const { return workDir_; }
    const std::string& tag() const { return tag_; }

    std::vector<Window> windows(bool visibleOnly = true) const;
    // Every visible window of the program, one describe() line each.
    std::string describe() const;
    // Visible windows that IdentifyScreen names, in the system's z-order.
    std::vector<Window> screens() const;
    std::optional<Window> waitScreen(const std::string& name, Ms timeout = kTimeout) const;
    // The first visible screen (or message box) whose handle is not in seen.
    std::optional<Window> waitNewScreen(const std::vector<HWND>& seen, Ms timeout = kTimeout) const;
    bool waitGone(const Window& window, Ms timeout = kTimeout) const;

    bool running() const;
    bool waitExit(Ms timeout = kTimeout);
    std::optional<DWORD> exitCode() const;  // none while running
    void kill();

    // A file of the working directory; "" when absent.
    std::string file(const std::string& name) const;
    bool fileExists(const std::string& name) const;
    bool waitFileContains(const std::string& name, const std::string& text, Ms timeout = kTimeout) const;
    std::string journal() const { return file("kob_journal.log"); }
    bool waitJournal(const std::string& text, Ms timeout = kTimeout) const {
        return waitFileContains("kob_journal.log", text, timeout);
    }
    // Journal lines as fields: call, event, operation, arguments, result, thread, ms.
    std::vector<std::vector<std::string>> journalLines() const;

    // A call that the scenario holds: wait until it has begun, then let it go on.
    bool waitBegun(const std::string& operation, Ms timeout = kTimeout);
    void release(const std::string& operation);

private:
    HANDLE holdEvent(const std::string& operation, bool begun);

    std::string workDir_;
    std::string tag_;
    HANDLE process_ = nullptr;
    HANDLE thread_ = nullptr;  // kept only while suspended
    DWORD pid_ = 0;
    DWORD mainThreadId_ = 0;
    std::vector<std::pair<std::string, HANDLE>> events_;
};

// The managed setting that turns the outcome history on: HKLM or HKCU
// "Software\Policies\Tarnwick\Flashmend", REG_DWORD "OutcomeHistory";
// none removes the value.
void SetHistoryPolicy(HKEY root, std::optional<DWORD> value);

// The outcome value of the last run.
std::optional<DWORD> ReadUseKob();
void WriteUseKob(DWORD value);
void DeleteUseKob();

// A 24-bit BMP of the whole desktop, or of area (screen coordinates).
bool SaveScreenshot(const std::string& path, const RECT* area = nullptr);

// SendMessageTimeout to a window of another process (SMTO_ABORTIFHUNG),
// bounded for certain: false when the window did not answer within
// timeoutMs (and a second more). Every message the robot sends goes this way.
bool SendWithin(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result, UINT timeoutMs);

// Waits until condition() holds, polling; false on timeout.
template <typename Condition>
bool WaitUntil(Condition condition, Ms timeout = kTimeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        Sleep(10);
    }
}

}  // namespace robot
