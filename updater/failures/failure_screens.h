// What the failure side's screens share among themselves.
#pragma once
#include <windows.h>

#include "updater/failures/plain/error_table.h"
#include "updater/screenkit/screen_helpers.h"

// Sets a control's text from a text-table slot; an absent slot empties it.
void SetTextFromSlot(HWND screen, int control, TextSlot slot);

// The identity mismatch screen (template 123), for codes 512 and 513.
void ShowIdentityMismatchScreen();

// A display drawing context that a screen keeps while it is open.
class OwnedDisplayDc {
public:
    OwnedDisplayDc() = default;
    ~OwnedDisplayDc() { Release(); }
    OwnedDisplayDc(const OwnedDisplayDc&) = delete;
    OwnedDisplayDc& operator=(const OwnedDisplayDc&) = delete;
    void Create() {
        Release();
        dc_ = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    }
    void Release() {
        if (dc_ != nullptr) DeleteDC(dc_);
        dc_ = nullptr;
    }

private:
    HDC dc_ = nullptr;
};

// The object a modal screen's procedure works on, handed over at creation.
template <typename Screen>
Screen* ScreenFrom(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
        return reinterpret_cast<Screen*>(lParam);
    }
    return reinterpret_cast<Screen*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// The dialog procedure of a failure screen: Handle gets the screen's object
// from WM_INITDIALOG on; the messages before it are left to the dialog
// manager.
template <typename Screen, INT_PTR (*Handle)(HWND, UINT, WPARAM, Screen&)>
INT_PTR CALLBACK FailureScreenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        Screen* screen = ScreenFrom<Screen>(window, message, lParam);
        if (screen == nullptr) return FALSE;
        return Handle(window, message, wParam, *screen);
    } catch (const std::exception& failure) {
        // Nothing unwinds through the dialog manager; the screen closes,
        // and says why.
        AbandonScreen(window, 0, message, failure.what(), 1, nullptr);
    } catch (...) {
        AbandonScreen(window, 0, message, nullptr, 1, nullptr);
    }
    return TRUE;
}
