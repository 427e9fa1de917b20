// Program entry: the command line, the outcome key, the main window class,
// the texts and pictures, the single-instance test and the hidden main
// window inside whose creation the whole wizard runs.
#include <windows.h>
#include <commctrl.h>

#include "resource.h"
#include "updater/core/outcome.h"
#include "updater/core/code_page.h"
#include "updater/core/history_notes.h"
#include "updater/core/libraries.h"
#include "updater/core/plain/command_line.h"
#include "updater/core/state.h"
#include "updater/core/system_libraries.h"
#include "updater/flow/driver.h"
#include "updater/flow/run_history.h"
#include "updater/screenkit/screen_helpers.h"

namespace {

constexpr char kMainWindowClass[] = "KOB";
// One wizard per machine: two updaters talking to one device at once is
// unsafe, and two copies started together can both pass the window check.
constexpr char kSingleInstanceMutex[] = "Global\\Tarnwick.Flashmend.SingleInstance";

void OnMainWindowDestroyed() {
    CycleRapi();
    sharedPictureSurface.Release();
    if (pictureSet.pictureMain != nullptr) {
        DeleteObject(pictureSet.pictureMain);
        pictureSet.pictureMain = nullptr;
    }
    PostQuitMessage(0);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        switch (message) {
        case WM_CREATE:
            mainWindow = window;
            RunDriver();
            return 0;
        case WM_DESTROY:
            OnMainWindowDestroyed();
            return 0;
        default:
            break;
        }
    } catch (...) {
        // Nothing may unwind through the window manager; the run ends as if
        // the wizard had closed.
        if (message == WM_CREATE) return -1;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_PROGRAM));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kMainWindowClass;
    return RegisterClassA(&windowClass) != 0;
}

void ApplyCommandLine(char* arguments) {
    const CommandLineFlags flags = ReadCommandLine(arguments, SystemLeadBytes());
    silentMode = flags.silentMode;
    defaultErrorRequested = flags.defaultErrorRequested;
    if (flags.defaultErrorText != nullptr) defaultErrorText = flags.defaultErrorText;
    stressTest = flags.stressTest;
    stressCount = flags.stressCount;
    if (stressTest) {
        char message[64];
        FormatStressMessage(stressCount, message, sizeof message);
        MessageBoxA(nullptr, message, "Info", MB_OK);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int showMode) {
    // Before anything can make a system library load another by name.
    RestrictLibrarySearchToSystemFolder();
    // A screen that fails tells it in the run's record too.
    screenProblemNote = NoteRunProblem;
    // However the program ends here, a run record still open is written.
    struct OpenRecordCloser {
        ~OpenRecordCloser() {
            try {
                EndOpenRunRecord("the wizard ended without an outcome");
            } catch (...) {
            }
        }
    } closer;
    try {
        StartRunRecord();
        ApplyCommandLine(arguments);
        ClearOutcome();
        // The progress screens' bar; with common controls 6 the class must
        // be asked for by name.
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
        SystemInitCommonControlsEx(&controls);
        const bool registered = RegisterMainWindowClass(instance);
        LoadTextsAndPictures();

        programInstance = instance;
        // Held, never closed, until the process ends. A mutex that exists
        // already, or that another user's copy made and we may not open,
        // means another copy runs; any other failure leaves the window check.
        HANDLE singleInstance = CreateMutexA(nullptr, FALSE, kSingleInstanceMutex);
        const DWORD mutexError = GetLastError();
        const bool anotherCopy = (singleInstance != nullptr && mutexError == ERROR_ALREADY_EXISTS) ||
                                 (singleInstance == nullptr && mutexError == ERROR_ACCESS_DENIED) ||
                                 FindWindowA(kMainWindowClass, nullptr) != nullptr;
        if (anotherCopy) {
            EndRunRecord(RunOutcome::NotRun, "another copy of Flashmend is running");
            return 0;
        }
        if (!registered) return 0;

        CreateWindowExA(0, kMainWindowClass, kMainWindowClass, WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr,
                        instance, nullptr);
        if (mainWindow == nullptr) return 0;
        ShowWindow(mainWindow, showMode);
        UpdateWindow(mainWindow);

        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    } catch (...) {
    }
    return 0;
}
