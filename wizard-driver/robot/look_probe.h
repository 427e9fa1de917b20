// What the robot and look_probe.dll exchange. Some things about a window can
// only be read inside its own process: GDI handles belong to the process
// that made them, and a dialog's base units live in its dialog manager. The
// robot hooks the window's thread with look_probe.dll (the system loads it
// into that process), puts a request into a named shared memory block and
// sends the window the probe message; the hook answers in the same block
// before the window itself sees the message.
#pragma once

#include <windows.h>

// The registered window message; its wParam is the robot's process id, which
// names the block: kLookProbeBlock followed by the id in decimal.
inline constexpr char kLookProbeMessage[] = "FlashmendLookProbe";
inline constexpr char kLookProbeBlock[] = "FlashmendLookProbeBlock";
// The hook procedure's export name (the DLL exports it undecorated).
inline constexpr char kLookProbeHook[] = "LookProbeHook";
// A creation hook (WH_CBT) that makes every dialog the hooked thread creates
// answer WM_GETFONT with no font, as a screen whose template font could not
// be made would; the controls keep the font the dialog manager gave them.
inline constexpr char kLookProbeNoFontHook[] = "LookProbeNoFontHook";

enum class LookProbeQuery : LONG {
    Font = 1,        // the font of `window` (WM_GETFONT) and its description
    DialogRect = 2,  // MapDialogRect(window, rect)
};

struct LookProbeBlock {
    LookProbeQuery query;
    HWND window;
    RECT rect;    // in: dialog units; out: pixels
    LONG answer;  // 0 not answered, 1 answered, 2 no font, -1 the call failed
    LOGFONTA font;
};
