// Every template of the screen table made in this process from the wizard's
// own resource scripts, as the dialog manager lays it out: the client area
// and each control's rectangle in dialog units, the template's controls and
// no others, the kind of window and of each control and the screen's font.
// None of it depends on a run; the look test's runs keep what the screens'
// code and the flow decide (texts, default button, fonts of the texts,
// colours, pictures, place on the display).
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "wizard-driver/robot/screen_table.h"

namespace {

using ControlRow = robot::screens::Control;
using TemplateRow = robot::screens::Template;

std::string Rect(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") " + std::to_string(r.right - r.left) +
           " x " + std::to_string(r.bottom - r.top);
}

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

std::string ClassName(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string ControlName(int id) { return id == -1 ? "the control without identifier" : std::to_string(id); }

// The identifier a control carries, the one without an identifier of its
// own as the table names it.
int TableId(HWND control) {
    const int id = GetDlgCtrlID(control);
    return id == 0xFFFF ? -1 : id;
}

HWND ControlOf(HWND screen, int id) { return GetDlgItem(screen, id == -1 ? 0xFFFF : id); }

// A rectangle in dialog units turned into pixels as the dialog manager
// places a control: position and size each mapped on their own.
RECT DialogRect(HWND screen, int x, int y, int width, int height) {
    RECT r{x, y, width, height};
    MapDialogRect(screen, &r);
    return RECT{r.left, r.top, r.left + r.right, r.top + r.bottom};
}

RECT ControlRect(HWND screen, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, screen, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

BOOL CALLBACK CollectIds(HWND child, LPARAM ids) {
    reinterpret_cast<std::vector<int>*>(ids)->push_back(TableId(child));
    return TRUE;
}

INT_PTR CALLBACK Quiet(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

// The screen font as a template names it: 8-point Arial on this display.
struct FontInfo {
    std::string face;
    LONG height, weight;
    std::string describe() const {
        return "\"" + face + "\" " + std::to_string(height) + " high, weight " + std::to_string(weight);
    }
};

FontInfo TemplateFont() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return {"Arial", -MulDiv(8, dpi, 72), 0};
}

class Templates : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
    }
};

// The kind of window and of each control as the made window carries it.
// WS_VISIBLE and WS_DISABLED are left to the check of the stored templates
// and the flow tests, and so is BS_DEFPUSHBUTTON, which the dialog manager
// moves to the push button that has the focus.
void CheckKinds(HWND screen, const TemplateRow& row, const std::string& name) {
    EXPECT_EQ(ClassName(screen), "#32770") << name << ": not a dialog";
    const DWORD mask = robot::screens::WindowStyleMask() & ~(WS_VISIBLE | WS_DISABLED);
    const DWORD style = static_cast<DWORD>(GetWindowLongA(screen, GWL_STYLE));
    EXPECT_EQ(Hex(style & mask), Hex(robot::screens::WindowStyle(row) & mask))
        << name << ": window style " << Hex(style)
        << (row.caption ? ", expected a title bar" : ", expected no title bar") << ", a modal frame, no system menu";
    const DWORD exMask = robot::screens::WindowExStyleMask();
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongA(screen, GWL_EXSTYLE));
    EXPECT_EQ(Hex(exStyle & exMask), Hex(robot::screens::WindowExStyle(row) & exMask))
        << name << ": extended style " << Hex(exStyle);

    for (const ControlRow& control : row.controls) {
        const std::string where = name + ", " + robot::screens::Describe(control);
        HWND handle = ControlOf(screen, control.id);
        if (!handle) continue;  // the control list is compared elsewhere
        EXPECT_EQ(lstrcmpiA(ClassName(handle).c_str(), robot::screens::ClassOf(control.kind)), 0)
            << where << ": class " << ClassName(handle) << ", expected " << robot::screens::ClassOf(control.kind);
        DWORD controlMask = robot::screens::ControlStyleMask(control) & ~(WS_VISIBLE | WS_DISABLED);
        if (control.kind == robot::screens::Kind::PushButton || control.kind == robot::screens::Kind::DefaultButton) {
            controlMask &= ~static_cast<DWORD>(BS_DEFPUSHBUTTON);
        }
        // The themed progress bar draws its own frame and drops WS_BORDER as
        // it is made; the stored template's check sees the border.
        if (control.kind == robot::screens::Kind::ProgressBar) controlMask &= ~static_cast<DWORD>(WS_BORDER);
        const DWORD controlStyle = static_cast<DWORD>(GetWindowLongA(handle, GWL_STYLE));
        EXPECT_EQ(Hex(controlStyle & controlMask), Hex(robot::screens::ControlStyle(control) & controlMask))
            << where << ": style " << Hex(controlStyle) << ", extended style "
            << Hex(static_cast<DWORD>(GetWindowLongA(handle, GWL_EXSTYLE)));
    }
}

TEST_F(Templates, EveryTemplateIsLaidOutAsTheScreenTableHasIt) {
    const FontInfo templateFont = TemplateFont();
    for (const TemplateRow& row : robot::screens::Templates()) {
        const std::string name = "screen " + row.name();
        SCOPED_TRACE(name);
        HWND screen = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(row.number), nullptr, Quiet, 0);
        ASSERT_NE(screen, nullptr) << name << ": the template could not be made (" << GetLastError() << ")";

        // Size.
        RECT client{};
        GetClientRect(screen, &client);
        const RECT size = DialogRect(screen, 0, 0, row.width, row.height);
        EXPECT_TRUE(client.right == size.right && client.bottom == size.bottom)
            << name << ": client area " << client.right << " x " << client.bottom << ", expected " << row.width << " x "
            << row.height << " dialog units = " << size.right << " x " << size.bottom;

        // Controls: the template's and no others.
        std::vector<int> ids;
        EnumChildWindows(screen, CollectIds, reinterpret_cast<LPARAM>(&ids));
        std::vector<int> listed;
        for (const ControlRow& control : row.controls) listed.push_back(control.id);
        std::sort(ids.begin(), ids.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(ids, listed) << name << ": controls";

        CheckKinds(screen, row, name);

        LOGFONTA font{};
        HFONT screenFont = reinterpret_cast<HFONT>(SendMessageA(screen, WM_GETFONT, 0, 0));
        ASSERT_TRUE(screenFont != nullptr && GetObjectA(screenFont, sizeof font, &font) == sizeof font)
            << name << ": its font not read";
        const FontInfo seen{font.lfFaceName, font.lfHeight, font.lfWeight};
        EXPECT_TRUE(seen.face == templateFont.face && seen.height == templateFont.height &&
                    seen.weight == templateFont.weight)
            << name << ": screen font " << seen.describe() << ", expected " << templateFont.describe();

        for (const ControlRow& control : row.controls) {
            const std::string where = name + ", control " + ControlName(control.id);
            HWND handle = ControlOf(screen, control.id);
            if (!handle) continue;  // the control list is compared above
            const RECT want = DialogRect(screen, control.x, control.y, control.width, control.height);
            const RECT got = ControlRect(screen, handle);
            EXPECT_TRUE(Same(got, want)) << where << ": at " << Rect(got) << ", expected " << control.x << ", "
                                         << control.y << " " << control.width << " x " << control.height
                                         << " dialog units = " << Rect(want);
        }
        DestroyWindow(screen);
    }
}

}  // namespace
