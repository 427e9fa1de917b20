/*
 * Answers two questions about dialog screens: what each should look like, and what a module's
 * resources really hold. The first half builds a table of templates on first use, finds entries in
 * it by number and identifier, and turns them into window classes, style words and masks. A style
 * word and its mask belong together: the mask names the bits to compare, the style word gives
 * their expected values. The second half shares no state with the table; it walks the bytes of an
 * extended dialog template from front to back and returns a copy, or an error text if the data is
 * absent, of another format or too short.
 */
#include "screen_table.h"

#include <commctrl.h>

#include <stdexcept>
#include <utility>

#include "updater/resources/failure_ids.h"
#include "updater/resources/screen_ids.h"
#include "updater/resources/stage_ids.h"

namespace robot::screens {
namespace {

constexpr Font H = Font::Heading;

// Fills the first eight fields of Control; alignment, fixed text, picture, border and disabled
// state keep their defaults, and Build sets them on the returned value where a screen differs.
Control Text(int id, int x, int y, int width, int height, Font font = Font::Template,
             Colours colours = Colours::Default) {
    return Control{id, Kind::Text, x, y, width, height, font, colours};
}

Control Button(int id, int x, int y, int width, int height) {
    return Control{id, Kind::PushButton, x, y, width, height, Font::Template, Colours::None};
}

Control Default(int id, int x, int y, int width, int height) {
    return Control{id, Kind::DefaultButton, x, y, width, height, Font::Template, Colours::None};
}

// A captioned screen, or one with a modal frame only.
Template Captioned(int number, int width, int height, std::vector<Control> controls) {
    // The four flags follow the field order of Template: caption, visible, foreground, centred. A
    // screen needing one of the last three sets it on the returned copy.
    return Template{number, width, height, true, false, false, false, std::move(controls)};
}

Template Framed(int number, int width, int height, std::vector<Control> controls) {
    return Template{number, width, height, false, false, false, false, std::move(controls)};
}

// The error screens: one close button, a heading, a body and, on most, a note.
Template ErrorScreen(int number, int height, Control button, Control heading, Control body) {
    // Overrides whatever font the caller's Text() gave, so the error screens below can leave the
    // heading font out. The parameter is a copy, so nothing outside changes.
    heading.font = H;
    return Captioned(number, 460, height, {button, heading, body});
}

Template ErrorScreen(int number, int height, Control button, Control heading, Control body, Control note) {
    // Builds the three-control screen first and appends the note, which keeps the order button,
    // heading, body, note.
    Template screen = ErrorScreen(number, height, button, heading, body);
    screen.controls.push_back(note);
    return screen;
}

// Gives each screen a number of its own: TemplateOf stops at the first match, so a second entry
// with the same number could not be found. Locals such as bar and proceed exist to set fields the
// helper functions take no parameter for.
std::vector<Template> Build() {
    std::vector<Template> all;
    constexpr Font T = Font::Template;

    // Progress of one image: no title bar, no buttons.
    Control bar{IDC_PROGRESS_BAR, Kind::ProgressBar, 112, 48, 281, 13, Font::None, Colours::None};
    bar.bordered = true;
    Control percentage = Text(IDC_PROGRESS_PERCENTAGE, 397, 50, 13, 11);
    percentage.align = Align::Right;
    Control sign = Text(-1, 415, 50, 12, 11);
    // A fixed text changes the expected style too: ControlStyle leaves SS_NOPREFIX out for it and
    // ControlStyleMask stops comparing that bit.
    sign.fixedText = "%";
    all.push_back(Framed(
        102, 450, 161,
        {Text(IDC_PROGRESS_CAPTION, 112, 31, 290, 11), bar, percentage, sign, Text(IDC_PROGRESS_BODY, 112, 69, 331, 45),
         Text(IDC_PROGRESS_NOTE, 112, 117, 307, 29, Font::Note, Colours::RedOnScrollBar)}));

    // The wait indicator shows itself and comes to the front.
    Template indicator = Framed(
        122, 279, 45,
        {Text(IDC_WAIT_LINE1, 31, 7, 236, 12), Text(IDC_WAIT_LINE2, 31, 21, 236, 22, T, Colours::RedOnScrollBar)});
    indicator.visible = indicator.foreground = true;
    all.push_back(indicator);

    Control proceed = Default(IDOK, 325, 186, 60, 14);
    // Becomes WS_DISABLED in ControlStyle. The kind stays DefaultButton, so DefaultButtonOf still
    // answers IDOK for 105.
    proceed.disabled = true;
    Control plug{IDC_POWER_SYMBOL, Kind::Picture, 354, 7, 31, 25, Font::None, Colours::None};
    plug.picture = 272;
    all.push_back(Captioned(105, 460, 205,
                            {proceed, Button(IDCANCEL, 395, 186, 60, 14), Text(IDC_POWER_HEADING, 150, 5, 296, 28, H),
                             Text(IDC_POWER_BODY, 150, 41, 301, 56), Text(IDC_POWER_NOTE, 150, 134, 301, 16), plug}));

    all.push_back(Captioned(124, 460, 205,
                            {Text(IDC_CONFIRM_HEADING1, 150, 7, 260, 10), Text(IDC_CONFIRM_LINE1, 166, 22, 200, 10),
                             Text(IDC_CONFIRM_LINE2, 166, 37, 200, 11), Text(IDC_CONFIRM_LINE3, 166, 52, 200, 10),
                             Text(IDC_CONFIRM_HEADING2, 150, 68, 260, 10), Text(IDC_CONFIRM_LINE4, 166, 83, 200, 10),
                             Text(IDC_CONFIRM_LINE5, 166, 98, 200, 10), Text(IDC_CONFIRM_LINE6, 166, 113, 200, 10),
                             Text(IDC_CONFIRM_NOTE, 150, 130, 300, 51), Default(IDOK, 325, 182, 60, 15),
                             Button(IDCANCEL, 395, 182, 60, 15)}));

    constexpr Colours S = Colours::TextOnScrollBar;
    all.push_back(
        Captioned(103, 475, 200,
                  {Text(IDC_WELCOME_HEADING, 143, 7, 331, 15, H), Text(-1, 143, 22, 322, 30, T, S),
                   Text(IDC_WELCOME_BODY, 143, 56, 323, 79, T, S), Text(IDC_WELCOME_NOTE, 143, 146, 272, 18, T, S),
                   Button(IDC_WELCOME_README, 256, 176, 73, 15), Default(IDOK, 339, 176, 61, 15),
                   Button(IDCANCEL, 410, 176, 60, 15)}));

    constexpr Colours F = Colours::RedOnFinish;
    all.push_back(Captioned(133, 460, 205,
                            {Text(IDC_FINISH_HEADING, 172, 0, 268, 15, H), Text(IDC_FINISH_BODY, 172, 14, 278, 127),
                             Text(IDC_FINISH_NOTE, 173, 144, 277, 33, T, F),
                             Text(IDC_FINISH_FOOTER, 172, 177, 278, 8, T, F), Default(IDOK, 395, 186, 60, 14)}));

    // The general error screen is visible, centred and in front as it is made.
    Template general =
        ErrorScreen(114, 205, Default(IDCANCEL, 395, 186, 60, 16), Text(IDC_GENERAL_HEADING, 150, 6, 299, 26),
                    Text(IDC_GENERAL_BODY, 150, 35, 300, 105), Text(IDC_GENERAL_NOTE, 150, 145, 300, 23));
    general.visible = general.foreground = general.centred = true;
    all.push_back(general);
    all.push_back(ErrorScreen(138, 205, Button(IDCANCEL, 395, 186, 61, 14), Text(IDC_ERROR769_HEADING, 150, 7, 296, 17),
                              Text(IDC_ERROR769_BODY, 150, 27, 297, 132), Text(IDC_ERROR769_NOTE, 150, 160, 297, 12)));
    all.push_back(ErrorScreen(139, 205, Button(IDCANCEL, 395, 185, 61, 15), Text(IDC_ERROR514_HEADING, 150, 6, 300, 25),
                              Text(IDC_ERROR514_BODY, 150, 45, 300, 81), Text(IDC_ERROR514_NOTE, 150, 139, 300, 21)));
    all.push_back(ErrorScreen(140, 205, Button(IDCANCEL, 395, 186, 61, 15), Text(IDC_ERROR518_HEADING, 150, 6, 300, 26),
                              Text(IDC_ERROR518_BODY, 150, 45, 300, 67), Text(IDC_ERROR518_NOTE, 150, 139, 299, 38)));
    all.push_back(ErrorScreen(141, 205, Button(IDCANCEL, 395, 186, 61, 16), Text(IDC_ERROR517_HEADING, 150, 6, 300, 26),
                              Text(IDC_ERROR517_BODY, 150, 45, 300, 90), Text(IDC_ERROR517_NOTE, 150, 139, 300, 31)));
    all.push_back(ErrorScreen(144, 206, Button(IDCANCEL, 395, 186, 60, 15), Text(IDC_ERROR256_HEADING, 150, 6, 300, 26),
                              Text(IDC_ERROR256_BODY, 150, 39, 300, 92), Text(IDC_ERROR256_NOTE, 150, 139, 300, 25)));
    all.push_back(ErrorScreen(165, 205, Default(IDC_ERROR_CLOSE_1175, 395, 186, 60, 14),
                              Text(IDC_ERROR1280_HEADING, 150, 7, 301, 28), Text(IDC_ERROR1280_BODY, 150, 37, 300, 90),
                              Text(IDC_ERROR1280_NOTE, 150, 139, 240, 16)));
    all.push_back(ErrorScreen(269, 205, Default(IDC_ERROR_CLOSE_1175, 395, 186, 60, 16),
                              Text(IDC_ERROR520_HEADING, 150, 7, 300, 28), Text(IDC_ERROR520_BODY, 150, 45, 300, 88),
                              Text(IDC_ERROR520_NOTE, 150, 139, 300, 25)));
    // Without a sixth argument the shorter overload is chosen, so 289 has three controls and no
    // note.
    all.push_back(ErrorScreen(289, 206, Button(IDCANCEL, 395, 186, 60, 14), Text(IDC_ERROR770_HEADING, 150, 7, 300, 20),
                              Text(IDC_ERROR770_BODY, 150, 45, 300, 100)));
    // The identity mismatch screen: heading, the identity code beside it, body, note.
    Template mismatch =
        ErrorScreen(123, 205, Button(IDCANCEL, 395, 186, 60, 14), Text(IDC_MISMATCH_HEADING, 145, 5, 196, 14),
                    Text(IDC_MISMATCH_CODE, 346, 5, 111, 20), Text(IDC_MISMATCH_BODY, 145, 45, 300, 90));
    // The code went in as the body argument and the body as the note argument, so the real note
    // has to be added here as the fifth control.
    mismatch.controls.push_back(Text(IDC_MISMATCH_NOTE, 145, 139, 300, 25));
    all.push_back(mismatch);

    // 121, 303 and 304 reuse the same IDC_RECOVERY identifiers with different rectangles, which is
    // why ControlOf needs the template number as well as the identifier.
    all.push_back(Captioned(121, 461, 205,
                            {Text(IDC_RECOVERY_HEADING, 154, 9, 290, 13, H), Text(IDC_RECOVERY_BODY, 154, 31, 290, 88),
                             Text(IDC_RECOVERY_NOTE, 154, 131, 291, 37), Button(IDC_RECOVERY_README, 295, 182, 75, 15),
                             Button(IDC_RECOVERY_START, 380, 182, 75, 15)}));
    all.push_back(
        Captioned(303, 461, 205,
                  {Text(IDC_RECOVERY_HEADING, 154, 9, 290, 13, H), Text(IDC_RECOVERY_BODY, 154, 31, 290, 88),
                   Text(IDC_RECOVERY_NOTE, 154, 139, 291, 29), Default(IDC_RECOVERY_PROCEED, 395, 182, 60, 15)}));
    // 304's button is not the default button.
    all.push_back(
        Captioned(304, 461, 205,
                  {Text(IDC_RECOVERY_HEADING, 154, 9, 290, 13, H), Text(IDC_RECOVERY_BODY, 154, 31, 290, 89),
                   Text(IDC_RECOVERY_NOTE, 154, 139, 290, 31), Button(IDC_RECOVERY_PROCEED, 395, 182, 60, 15)}));
    return all;
}

}  // namespace

// The table is built on the first call and is not changed afterwards, so references handed out by
// TemplateOf and ControlOf stay valid until the program's statics are destroyed.
const std::vector<Template>& Templates() {
    static const std::vector<Template> all = Build();
    return all;
}

const Template& TemplateOf(int number) {
    for (const Template& screen : Templates()) {
        if (screen.number == number) return screen;
    }
    throw std::logic_error("no template " + std::to_string(number) + " in the screen table");
}

// An unknown template number throws from TemplateOf, an unknown identifier from here. The first
// match wins: ControlOf(103, -1) gives the unnumbered text at 143, 22.
const Control& ControlOf(int templateNumber, int id) {
    for (const Control& control : TemplateOf(templateNumber).controls) {
        if (control.id == id) return control;
    }
    throw std::logic_error("no control " + std::to_string(id) + " in template " + std::to_string(templateNumber));
}

// Combines the bits shared by every screen with one per flag. A plain captioned screen gives
// 0x80C00080; 114, with all four flags set, gives 0x90C00A80.
DWORD WindowStyle(const Template& screen) {
    DWORD style = WS_POPUP | DS_MODALFRAME;
    if (screen.caption) style |= WS_CAPTION;
    if (screen.visible) style |= WS_VISIBLE;
    if (screen.foreground) style |= DS_SETFOREGROUND;
    if (screen.centred) style |= DS_CENTER;
    return style;
}

// Wider than what WindowStyle can set: bits such as WS_SYSMENU or WS_THICKFRAME are listed so that
// their presence counts as a difference. Bits left out, such as DS_SETFONT, are not compared. A
// bit newly set in WindowStyle has to be added here too.
DWORD WindowStyleMask() {
    return WS_POPUP | WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
           WS_VISIBLE | WS_DISABLED | DS_MODALFRAME | DS_SETFOREGROUND | DS_CENTER | DS_SYSMODAL | DS_CONTROL;
}

// The dialog manager adds this bit for DS_MODALFRAME, which WindowStyle sets on every screen, so
// the answer does not depend on the template.
DWORD WindowExStyle(const Template&) { return WS_EX_DLGMODALFRAME; }

// The three further bits are expected to be clear, as WindowExStyle does not set them.
DWORD WindowExStyleMask() { return WS_EX_DLGMODALFRAME | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT; }

// Text and Picture share the class after the switch. A new Kind without a case here would also
// come out as "Static".
const char* ClassOf(Kind kind) {
    switch (kind) {
    case Kind::PushButton:
    case Kind::DefaultButton:
        return "Button";
    case Kind::ProgressBar:
        return PROGRESS_CLASSA;
    case Kind::Text:
    case Kind::Picture:
        break;
    }
    return "Static";
}

// Examples: the right-aligned percentage of 102 gives 0x50000082, its "%" sign 0x50000000, and the
// disabled default button of 105 gives 0x58000001.
DWORD ControlStyle(const Control& control) {
    DWORD style = WS_CHILD | WS_VISIBLE;
    if (control.bordered) style |= WS_BORDER;
    if (control.disabled) style |= WS_DISABLED;
    switch (control.kind) {
    case Kind::Text:
        // SS_LEFT is zero, so left alignment adds no bit; it is told from the others because the
        // mask covers the whole type field.
        style |= control.align == Align::Right ? SS_RIGHT : SS_LEFT;
        // Texts that come from the text library or the device show an "&"
        // as it is.
        if (!control.fixedText) style |= SS_NOPREFIX;
        break;
    case Kind::Picture:
        style |= SS_BITMAP;
        break;
    case Kind::PushButton:
        style |= BS_PUSHBUTTON;
        break;
    case Kind::DefaultButton:
        style |= BS_DEFPUSHBUTTON;
        break;
    // No bits of its own: the mask includes PBS_SMOOTH and PBS_VERTICAL, so both are expected to
    // be clear.
    case Kind::ProgressBar:
        break;
    }
    return style;
}

// The low style bits mean different things for each window class, so the mask has to be chosen by
// kind.
DWORD ControlStyleMask(const Control& control) {
    DWORD mask = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_DISABLED;
    switch (control.kind) {
    case Kind::Text:
    case Kind::Picture:
        // The type is a number within SS_TYPEMASK, not a set of flags, so the whole field is
        // compared. A picture has no fixed text, so SS_NOPREFIX is compared for it and expected
        // clear.
        mask |= SS_TYPEMASK | (control.fixedText ? 0 : SS_NOPREFIX);
        break;
    case Kind::PushButton:
    case Kind::DefaultButton:
        mask |= BS_TYPEMASK;
        break;
    case Kind::ProgressBar:
        mask |= PBS_SMOOTH | PBS_VERTICAL;
        break;
    }
    return mask;
}

// Gives the first default button in table order: IDOK for 105, but 0 for 304, whose one button is
// a plain one.
int DefaultButtonOf(const Template& screen) {
    for (const Control& control : screen.controls) {
        if (control.kind == Kind::DefaultButton) return control.id;
    }
    return 0;
}

std::string Describe(const Control& control) {
    // Gives "static text without identifier" for a control such as the "%" sign, instead of a bare
    // -1.
    const std::string id = control.id == -1 ? "without identifier" : std::to_string(control.id);
    switch (control.kind) {
    case Kind::Text:
        return "static text " + id + (control.align == Align::Right ? ", right-aligned" : "");
    case Kind::PushButton:
        return "push button " + id;
    case Kind::DefaultButton:
        return "default push button " + id;
    case Kind::ProgressBar:
        return "progress bar " + id;
    case Kind::Picture:
        return "static picture " + id + " naming bitmap " + std::to_string(control.picture);
    }
    // Reached only if kind holds a value outside the enumeration.
    return id;
}

}  // namespace robot::screens

namespace robot::screens {
namespace {

// Reads a template's parts in order; every read checks the end.
class Reader {
public:
    // Keeps a pointer to the caller's bytes without copying them, so they must outlive the reader.
    Reader(const BYTE* data, size_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    WORD word() { return static_cast<WORD>(take(2)); }
    DWORD dword() { return static_cast<DWORD>(take(4)); }
    // Reinterprets the sixteen bits as signed, so 0xFFFF reads as -1.
    short shortValue() { return static_cast<short>(word()); }
    BYTE byte() { return static_cast<BYTE>(take(1)); }
    // Rounds the position up, counted from the start of the data: with 4, 58 becomes 60 and 60
    // stays. It makes no end check itself; a read past the end fails in take().
    void align(size_t to) { at_ = (at_ + to - 1) / to * to; }
    void skip(size_t n) {
        // The position moves on even when this fails, so later reads fail as well.
        if (at_ + n > size_) ok_ = false;
        at_ += n;
    }
    // A zero-terminated UTF-16 text, here always ASCII.
    std::string text() {
        std::string out;
        // A failed read yields 0 and clears ok_, so a text lacking its terminator ends the loop
        // instead of running on.
        for (WORD c = word(); ok_ && c != 0; c = word()) out += c < 0x80 ? static_cast<char>(c) : '?';
        return out;
    }
    // A name or a number: 0xFFFF and an ordinal, or a text (empty: none).
    void nameOrOrdinal(std::string& name, int& ordinal) {
        // Sets at most one of the two outputs and leaves the other as it was, so the caller has to
        // preset both to tell the cases apart.
        const WORD first = word();
        if (first == 0xFFFF) {
            ordinal = word();
            return;
        }
        if (first == 0) return;
        // The word already read is the first character of the name and must be put back in front:
        // for "OK", first holds the O and text() returns "K".
        name = first < 0x80 ? std::string(1, static_cast<char>(first)) : "?";
        name += text();
    }

private:
    // Assembles n bytes with the lowest first, so 02 01 gives 0x0102, whatever the alignment of
    // the address. A read that would pass the end consumes nothing, returns 0 and clears ok_,
    // which is not set again; values read after that mean nothing until ok() has been checked.
    unsigned long long take(size_t n) {
        unsigned long long value = 0;
        if (at_ + n > size_) {
            ok_ = false;
            return 0;
        }
        for (size_t i = 0; i < n; ++i) value |= static_cast<unsigned long long>(data_[at_ + i]) << (8 * i);
        at_ += n;
        return value;
    }
    const BYTE* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

std::string PredefinedClass(int atom) {
    switch (atom) {
    case 0x80:
        return "Button";
    case 0x81:
        return "Edit";
    case 0x82:
        return "Static";
    case 0x83:
        return "ListBox";
    case 0x84:
        return "ScrollBar";
    case 0x85:
        return "ComboBox";
    }
    // Keeps an unlisted atom recognisable: 0x90 becomes "#144".
    return "#" + std::to_string(atom);
}

// For a numbered resource the pointer value is itself the number and must not be read as a string;
// resources with text names are passed over. Returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectNumber(HMODULE, LPCSTR, LPSTR name, LONG_PTR into) {
    if (IS_INTRESOURCE(name)) {
        reinterpret_cast<std::vector<int>*>(into)->push_back(static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
    }
    return TRUE;
}

}  // namespace

std::vector<int> StoredTemplateNumbers(HMODULE module) {
    std::vector<int> numbers;
    // The callback runs before this call returns, so passing the address of a local vector works.
    // The result is not checked: a module without dialogs simply gives an empty list.
    EnumResourceNamesA(module, MAKEINTRESOURCEA(5) /* RT_DIALOG */, CollectNumber,
                       reinterpret_cast<LONG_PTR>(&numbers));
    return numbers;
}

// Sets error only when it returns nothing; on success error keeps its former content. The result
// holds copies, so it does not depend on the module staying loaded.
std::optional<StoredTemplate> ReadStoredTemplate(HMODULE module, int number, std::string& error) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(number), MAKEINTRESOURCEA(5));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const auto* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    if (!data) {
        error = "no dialog template " + std::to_string(number);
        return std::nullopt;
    }
    Reader in(data, SizeofResource(module, found));
    StoredTemplate stored;
    const WORD version = in.word();
    const WORD signature = in.word();
    // An extended template opens with the words 1 and 0xFFFF; the older format has its style
    // there. Data under four bytes long also ends here, since missing words read as 0.
    if (version != 1 || signature != 0xFFFF) {
        error = "template " + std::to_string(number) + " is not an extended template";
        return std::nullopt;
    }
    in.dword();  // help context
    stored.exStyle = in.dword();
    stored.style = in.dword();
    const WORD count = in.word();
    // The window's x and y are read just to get past them, as StoredTemplate keeps no position.
    in.shortValue();
    in.shortValue();
    stored.width = in.shortValue();
    stored.height = in.shortValue();
    std::string ignored;
    int ignoredOrdinal = -1;
    // Menu, class and caption vary in length, so each has to be read through to find where the
    // next field starts, even though the values are dropped.
    in.nameOrOrdinal(ignored, ignoredOrdinal);  // menu
    in.nameOrOrdinal(ignored, ignoredOrdinal);  // class
    in.text();                                  // caption
    // Without a font bit in the style this block is passed over, and size, weight, italic and face
    // keep their defaults.
    if (stored.style & (DS_SETFONT | DS_SHELLFONT)) {
        stored.pointSize = in.word();
        stored.weight = in.word();
        stored.italic = in.byte() != 0;
        in.byte();  // character set
        stored.face = in.text();
    }
    for (WORD i = 0; i < count && in.ok(); ++i) {
        // Each control starts on a four-byte boundary, while the one before may end off it after
        // its texts and creation data. Without this step every later field would be read from the
        // wrong place.
        in.align(4);
        StoredControl control;
        in.dword();  // help context
        control.exStyle = in.dword();
        control.style = in.dword();
        control.x = in.shortValue();
        control.y = in.shortValue();
        control.width = in.shortValue();
        control.height = in.shortValue();
        const DWORD id = in.dword();
        // Looks at the low word alone, so 0x0000FFFF and 0xFFFFFFFF both become -1, the table's
        // mark for a static without an identifier.
        control.id = (id & 0xFFFF) == 0xFFFF ? -1 : static_cast<int>(id);
        int atom = -1;
        in.nameOrOrdinal(control.className, atom);
        // The atom still being -1 means the class was stored as text, already in className. Both
        // variables are made anew for each control, so nothing carries over from the one before.
        if (atom >= 0) control.className = PredefinedClass(atom);
        in.nameOrOrdinal(control.text, control.ordinal);
        // The inner read takes the byte count, then that many bytes are passed over; a count of 0
        // moves nothing.
        in.skip(in.word());  // creation data
        stored.controls.push_back(control);
    }
    // One check covers every read since the header. If the control count promises more than the
    // data holds, the loop stops at the first failed control, and what was gathered so far is
    // dropped rather than returned in part.
    if (!in.ok()) {
        error = "template " + std::to_string(number) + " ends early";
        return std::nullopt;
    }
    return stored;
}

}  // namespace robot::screens
