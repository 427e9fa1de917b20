// look_probe.dll: the in-process half of the robot's look layer, loaded by
// the system into the program under test when the robot hooks one of its
// threads (see look_probe.h). Plain Win32, no C++ runtime.
#include "look_probe.h"

#include <cstdio>

namespace {

// Runs on the hooked thread inside the program under test. If the block cannot be opened or mapped
// nothing is written, and the robot finds the answer still 0.
void Answer(DWORD robotPid) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%lu", kLookProbeBlock, static_cast<unsigned long>(robotPid));
    HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
    if (mapping == nullptr) return;
    auto* block =
        static_cast<LookProbeBlock*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(LookProbeBlock)));
    if (block != nullptr) {
        switch (block->query) {
        case LookProbeQuery::Font: {
            HFONT font = reinterpret_cast<HFONT>(SendMessageA(block->window, WM_GETFONT, 0, 0));
            if (font == nullptr) {
                block->answer = 2;
            } else {
                // GetObjectA returns the number of bytes it stored, so anything but the whole
                // LOGFONTA counts as a failure.
                block->answer = GetObjectA(font, sizeof block->font, &block->font) == sizeof block->font ? 1 : -1;
            }
            break;
        }
        case LookProbeQuery::DialogRect:
            // The rectangle is converted in place, overwriting the dialog units in the shared
            // block.
            block->answer = MapDialogRect(block->window, &block->rect) ? 1 : -1;
            break;
        default:
            // An unknown query still gets an answer, so the robot can tell it from a probe that
            // never ran.
            block->answer = -1;
        }
        UnmapViewOfFile(block);
    }
    CloseHandle(mapping);
}

constexpr char kOldProcedure[] = "LookProbeOldProcedure";

// Stands in for the dialog's window procedure: it answers WM_GETFONT itself and passes the rest to
// the procedure saved in the window's property.
LRESULT CALLBACK WithoutFont(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(window, kOldProcedure));
    if (message == WM_GETFONT) return 0;
    // The last message a window receives. The old procedure is put back and the property removed
    // here; `old` was read beforehand, so the message can still be passed on.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        RemovePropA(window, kOldProcedure);
    }
    return CallWindowProcA(old, window, message, wParam, lParam);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK LookProbeNoFontHook(int code, WPARAM wParam, LPARAM lParam) {
    // Called before the new window gets its first message, so the replacement is in place for any
    // WM_GETFONT.
    if (code == HCBT_CREATEWND) {
        HWND window = reinterpret_cast<HWND>(wParam);
        // Longer class names are cut to 15 characters, which cannot make them equal to "#32770",
        // the system's dialog class.
        char name[16] = {};
        GetClassNameA(window, name, sizeof name);
        if (lstrcmpA(name, "#32770") == 0) {
            // The dialog keeps calling into this module after the robot
            // unhooks, so the module stays loaded for the process's life.
            HMODULE self = nullptr;
            GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                               reinterpret_cast<LPCSTR>(&WithoutFont), &self);
            LONG_PTR old = SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WithoutFont));
            SetPropA(window, kOldProcedure, reinterpret_cast<HANDLE>(old));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK LookProbeHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        // Registering the same string gives the same number in both processes, so the ids can be
        // compared.
        if (sent->message == RegisterWindowMessageA(kLookProbeMessage)) Answer(static_cast<DWORD>(sent->wParam));
    }
    // Passed on in either case, so other hooks on the thread keep working.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
