// Every screen template of the program as the tests expect it: the window's
// styles, and each control's class, kind, style bits, rectangle in dialog
// units, font, colours and the text the template itself fixes. The robot
// knows its screens from it, the look tests compare every showing with it,
// and the failure tests take their control numbers from it.
//
// Written from the product's description of the screens, not from the
// resource scripts: a fault in a template has to show up as a difference.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace robot::screens {

enum class Kind {
    Text,           // a static text ("Static")
    PushButton,     // a plain push button ("Button", BS_PUSHBUTTON)
    DefaultButton,  // the default push button ("Button", BS_DEFPUSHBUTTON)
    ProgressBar,    // "msctls_progress32"
    Picture,        // a static picture ("Static", SS_BITMAP) naming a bitmap resource
};

enum class Align { Left, Right };

enum class Font {
    Template,  // the screen's own font
    Heading,   // Arial, 17 high, weight 900 (13 high, weight 200, no face when the screen has no font)
    Note,      // the progress note: weight 900 on the first showing of its kind, else the screen's font
    None,      // shows no text: not checked
};

enum class Colours {
    None,             // not a text, or not checked
    Default,          // window text on the dialog face
    RedOnScrollBar,   // 0x000000FF on the system scroll-bar colour
    RedOnFinish,      // 0x000000FF on 0x00D8E9EC
    TextOnScrollBar,  // window text on the scroll-bar colour (the welcome screen's answer 1)
};

struct Control {
    int id;  // -1: a static without an identifier of its own (65535)
    Kind kind;
    int x, y, width, height;  // dialog units
    Font font = Font::Template;
    Colours colours = Colours::Default;
    Align align = Align::Left;
    const char* fixedText = nullptr;  // the template's text, which the screen keeps ("%")
    int picture = 0;                  // the bitmap resource a static picture names
    bool bordered = false;
    bool disabled = false;  // disabled in the template
};

struct Template {
    int number;
    int width, height;        // dialog units
    bool caption;             // a title bar; without, a modal frame only
    bool visible = false;     // shown as soon as it is made (WS_VISIBLE)
    bool foreground = false;  // brought to the foreground by the template (DS_SETFOREGROUND)
    bool centred = false;     // centred by the template (DS_CENTER)
    std::vector<Control> controls;
    std::string name() const { return std::to_string(number); }
};

const std::vector<Template>& Templates();
// Throws std::logic_error for a number the table does not hold.
const Template& TemplateOf(int number);
const Control& ControlOf(int templateNumber, int id);

// Every screen is an 8-point "Arial" dialog with a modal frame and no system
// menu; the bits below are the ones the table fixes, for the template as
// stored and for the window the dialog manager makes of it.
DWORD WindowStyle(const Template& screen);
DWORD WindowStyleMask();
DWORD WindowExStyle(const Template& screen);  // of the live window
DWORD WindowExStyleMask();

// The class a control of this kind is made from, as GetClassName gives it.
const char* ClassOf(Kind kind);
// The control's style bits the table fixes, and which bits those are. The
// kind of a push button (default or plain) is in the template; on the live
// window the dialog manager moves BS_DEFPUSHBUTTON with the focus, so live
// checks ask the dialog for its default button (DM_GETDEFID) instead.
DWORD ControlStyle(const Control& control);
DWORD ControlStyleMask(const Control& control);
// The default push button's identifier; 0 when the screen has none.
int DefaultButtonOf(const Template& screen);

// "default push button 1", "static text <number>, right-aligned", ...
std::string Describe(const Control& control);

}  // namespace robot::screens

namespace robot::screens {

// A dialog template as a program's resources store it (DLGTEMPLATEEX).
struct StoredControl {
    DWORD style = 0, exStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int id = 0;             // 65535 reads as -1
    std::string className;  // the predefined classes by name ("Button", "Static", ...)
    std::string text;       // "" when the title is an ordinal
    int ordinal = -1;       // the resource a title names by number, else -1
};
struct StoredTemplate {
    DWORD style = 0, exStyle = 0;
    int width = 0, height = 0;
    int pointSize = 0, weight = 0;
    bool italic = false;
    std::string face;
    std::vector<StoredControl> controls;
};
// Template number of module; `error` says why none.
std::optional<StoredTemplate> ReadStoredTemplate(HMODULE module, int number, std::string& error);
// The numbers of every dialog template module holds.
std::vector<int> StoredTemplateNumbers(HMODULE module);

}  // namespace robot::screens
