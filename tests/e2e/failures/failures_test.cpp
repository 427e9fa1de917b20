// Failure reporting and recovery seen from outside: the screen each error
// code opens, its texts and title, the outcome value, the device calls
// around it, and the guided recovery after a failed image write.
//
// Expected texts come from the text library itself: the test loads the
// package's UI.dll and reads the table it fills, with the same UI_TEXTS
// setting the program gets.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstddef>
#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "contracts/ui_library.h"
#include "robot.h"
#include "screen_table.h"

namespace {

using robot::LaunchOptions;
using robot::Program;
using robot::Window;

using e2e::TestName;

// --- The text library's texts ------------------------------------------------

struct Slot {
    // Byte position inside a TextTable. A row can so name a text once, and Text reads it from
    // whichever table the run uses, plain or boundary.
    size_t offset;
    // The whole field, terminator included if there is one. A size of 0 marks kNoSlot.
    size_t size;
};
// Makes a Slot from a member name, usable both in the constant tables and as an argument. The
// member has to be a char array held in TextTable itself, since Text reads its bytes in place.
#define SLOT(name) \
    Slot { offsetof(TextTable, name), sizeof(TextTable::name) }
// Stands where a screen has no such text: Text returns an empty string for it, and RunCode takes a
// note of this kind to mean that the template lists two texts, not three.
const Slot kNoSlot{0, 0};

// Loads each of the two sets at first use and keeps it in static storage, so the returned
// reference stays valid for the whole run. Index 0 is the library's own set, index 1 the boundary
// set. The flag is set after the load, so when PackageTexts throws, the next call tries again.
const TextTable& Texts(bool boundary) {
    static TextTable tables[2];
    static bool loaded[2] = {};
    TextTable& table = tables[boundary];
    if (!loaded[boundary]) {
        table = e2e::PackageTexts(boundary ? "boundary" : nullptr);
        loaded[boundary] = true;
    }
    return table;
}

// Reads a slot as a string without relying on a terminator: strnlen stops at the slot's end, so a
// 100-byte slot filled to its last byte gives 100 characters and nothing of the field behind it.
std::string Text(const TextTable& table, Slot slot) {
    if (slot.size == 0) return {};
    const char* bytes = reinterpret_cast<const char*>(&table) + slot.offset;
    return std::string(bytes, strnlen(bytes, slot.size));
}

// --- Runs ---------------------------------------------------------------------

enum class Path {
    InitializationInteractive,  // welcome screen, then Initialization fails
    InitializationSilent,       // SilentMode: BackCEMode before the report
    EnterBLSilent,              // EnterBL fails: BackCEMode before the report
};

// What one run needs besides its code. Options turns it into the command line, the device scenario
// and the environment; the defaults give an interactive run with the library's own texts and no
// pauses.
struct RunSetup {
    Path path = Path::InitializationInteractive;
    bool boundary = false;  // boundary texts and a record filled without terminators
    // Scenario lines added after the generated ones, each ending in a newline. The recovery test
    // puts its own list of Initialization results here and passes code 0 to Options.
    std::string extraScenario;
    // Counts on the interactive path only; on the two silent paths Options replaces it with
    // SilentMode.
    std::string args;
    // Handed over as FLASHMEND_PAUSE_SCALE. With "5" a pause of 1000 ms is expected to last 5000
    // ms.
    std::string pauseScale = "0";
};

// The CB text the titles should show. It has to agree with the cbText line Options writes: CB2417
// as it stands, or, for the filled record, the 32 characters of a field filled with c.
std::string CbText(bool boundary) { return boundary ? std::string(32, 'c') : "CB2417"; }

// Scenario lines that fill each listed text field of the device record: four model identifiers,
// four customer identifiers, six info texts and cbText. The first line reads "modelId1.fill = Mq".
std::string FilledRecord() {
    std::string s;
    for (int i = 1; i <= 4; ++i) s += "modelId" + std::to_string(i) + ".fill = Mq\n";
    for (int i = 1; i <= 4; ++i) s += "customerId" + std::to_string(i) + ".fill = Cw\n";
    for (int i = 1; i <= 6; ++i) s += "infoText" + std::to_string(i) + ".fill = i\n";
    s += "cbText.fill = c\n";
    return s;
}

// The path decides which device call returns the code: 515 on EnterBLSilent becomes "EnterBL =
// 515", while 514 on another path becomes "Initialization = 514". There, code 0 writes no line at
// all, which leaves Initialization to extraScenario or to the simulator's default.
LaunchOptions Options(const std::string& name, const RunSetup& setup, int32_t code) {
    LaunchOptions options;
    options.name = name;
    std::string scenario = setup.boundary ? FilledRecord() : "cbText = CB2417\n";
    if (setup.path == Path::EnterBLSilent) {
        scenario += "EnterBL = " + std::to_string(code) + "\n";
    } else if (code != 0) {
        scenario += "Initialization = " + std::to_string(code) + "\n";
    }
    scenario += setup.extraScenario;
    options.scenario = scenario;
    options.args = setup.args;
    // Comes after the caller's arguments were copied, so both silent paths run with SilentMode
    // alone.
    if (setup.path != Path::InitializationInteractive) options.args = "SilentMode";
    if (setup.boundary) options.env.push_back({"UI_TEXTS", "boundary"});
    options.env.push_back({"FLASHMEND_PAUSE_SCALE", setup.pauseScale});
    return options;
}

// Waits for the welcome screen and leaves it by the given button. A failed ASSERT returns from
// this helper only, so callers check HasFatalFailure before they go on.
void PassWelcome(Program& program, int button = IDOK) {
    auto welcome = program.waitScreen("103");
    ASSERT_TRUE(welcome) << "no welcome screen";
    ASSERT_TRUE(welcome->press(button));
}

// Journal lines that begin a call, by operation, in order.
std::vector<std::string> CallsBegun(const Program& program) {
    std::vector<std::string> calls;
    for (const auto& line : program.journalLines()) {
        // The second field of a journal line is the phase and the third the operation. The size
        // test comes first, so a shorter line is skipped and not read past its end.
        if (line.size() > 2 && line[1] == "begin") calls.push_back(line[2]);
    }
    return calls;
}

// Adds each comparison as 0 or 1, which gives the number of exact matches.
int Count(const std::vector<std::string>& calls, const std::string& operation) {
    int n = 0;
    for (const auto& call : calls) n += call == operation;
    return n;
}

// The calls after the last call of `operation` (all calls when there is none).
std::vector<std::string> After(const std::vector<std::string>& calls, const std::string& operation) {
    // Searches from the end, because an operation can occur more than once. For Initialization,
    // UpdateCE, UnInitialization, Initialization, UnInitialization, the calls after Initialization
    // are just the final UnInitialization. The test i-- > 0 lets the unsigned index reach 0 and
    // then stop without wrapping into the loop.
    for (size_t i = calls.size(); i-- > 0;) {
        if (calls[i] == operation) return {calls.begin() + static_cast<std::ptrdiff_t>(i) + 1, calls.end()};
    }
    return calls;
}

// A title as a 100-byte slot can hold it: 99 characters at most.
std::string Title(const TextTable& table, Slot slot) {
    std::string text = Text(table, slot);
    // Only a slot without a terminator gets here: 100 characters from a 100-byte slot become 99.
    // For kNoSlot, size - 1 wraps to the largest value, so the empty text stays as it is.
    if (text.size() > slot.size - 1) text.resize(slot.size - 1);
    return text;
}

// The tail of an error title. Suffix(519, false) gives " EC:519 CB:CB2417"; a negative code keeps
// its sign, as in " EC:-5".
std::string Suffix(int32_t code, bool boundary) { return " EC:" + std::to_string(code) + " CB:" + CbText(boundary); }

// Saves a picture of the window's rectangle in the run's work folder. The result of settle is not
// checked, so a window that does not settle is pictured all the same and the test goes on.
void Screenshot(const Program& program, const Window& window, const std::string& name) {
    window.settle();  // painted before the picture is taken
    RECT r = window.rect();
    robot::SaveScreenshot(program.workDir() + "\\" + name + ".bmp", &r);
}

// --- The table of codes ---------------------------------------------------------

enum class Close { Button, Escape };

struct CodeCase {
    // The value the failing device call returns, and the number expected after "EC:" in the title.
    int32_t code;
    int screen;  // template number, or kMessageBox
    // Expected texts in the order in which RolesOf finds the screen's text controls: first,
    // second, third.
    Slot headingSlot, bodySlot, noteSlot;
    Path path;
    // How the run tries to leave the screen first. Escape is also used on screens whose button is
    // not IDCANCEL; these have to stay open and are then closed by their button.
    Close close;
};

// Used by the 1794 rows. RunCode then waits for "messagebox" and does not look the number up in
// the screen table.
constexpr int kMessageBox = 0;
// The dialog manager turns Escape into the command IDCANCEL, so a screen whose only button has
// this id is expected to close on Escape.
constexpr int kCancel = IDCANCEL;

// The controls of a screen by role, from the screen table: its buttons, and
// its texts in the order the template lists them (an error screen's
// heading, body and note).
struct Roles {
    std::vector<int> buttons;
    std::vector<int> texts;
    // Gives 0 for a text the template does not have, so a missing text shows up as a failed
    // comparison and not as an out-of-range read.
    int text(size_t i) const { return i < texts.size() ? texts[i] : 0; }
};

Roles RolesOf(int templateNumber);

// The recovery start screen (121): heading, body, note; the read-me and the
// start button, in the template's order.
struct StartScreen {
    Roles roles;
    int heading() const { return roles.text(0); }
    int body() const { return roles.text(1); }
    int note() const { return roles.text(2); }
    // at() throws when the template has no such button, which fails the test at once and presses
    // nothing. The same holds for start().
    int readme() const { return roles.buttons.at(0); }
    int start() const { return roles.buttons.at(1); }
};
StartScreen RecoveryStart();

// Walks the template's controls once and sorts their ids by kind, keeping the template's order.
// For screen 123 the text indexes 0 to 3 are so the heading, the code, the body and the note.
// Other kinds of control are left out.
Roles RolesOf(int templateNumber) {
    Roles roles;
    for (const robot::screens::Control& control : robot::screens::TemplateOf(templateNumber).controls) {
        if (control.kind == robot::screens::Kind::Text) roles.texts.push_back(control.id);
        // Default and plain buttons go into one list, so buttons.at(0) finds the button of
        // template 303 as well as that of 304, though only the first is a default button.
        if (control.kind == robot::screens::Kind::PushButton || control.kind == robot::screens::Kind::DefaultButton) {
            roles.buttons.push_back(control.id);
        }
    }
    return roles;
}

// Both ErrorCodes tests run these rows in order. Codes 770 and 1794 are listed for an interactive
// and a silent path, because the calls before the screen differ. Codes 514 to 516 share a body but
// not a heading, and 0x60A and -5 are among those that open the general screen 114. The row number
// goes into the run's name, which keeps two rows with one code apart.
const CodeCase kCodes[] = {
    {256, 144, SLOT(error256Heading), SLOT(error256Body), SLOT(errorFooter), Path::InitializationInteractive,
     Close::Escape},
    {514, 139, SLOT(error514Heading), SLOT(error514to516Body), SLOT(errorFooter), Path::InitializationInteractive,
     Close::Button},
    {515, 139, SLOT(error515Heading), SLOT(error514to516Body), SLOT(errorFooter), Path::EnterBLSilent, Close::Escape},
    {516, 139, SLOT(error516Heading), SLOT(error514to516Body), SLOT(errorFooter), Path::InitializationSilent,
     Close::Button},
    {517, 141, SLOT(error517Heading), SLOT(error517Body), SLOT(errorFooter), Path::EnterBLSilent, Close::Escape},
    {518, 140, SLOT(error518Heading), SLOT(error518Body), SLOT(errorFooter), Path::InitializationInteractive,
     Close::Escape},
    {519, 114, SLOT(generalErrorHeading), SLOT(generalErrorBody), SLOT(generalErrorNote),
     Path::InitializationInteractive, Close::Button},
    {520, 269, SLOT(error520Heading), SLOT(error520Body), SLOT(errorFooter), Path::EnterBLSilent, Close::Escape},
    {769, 138, SLOT(error769Heading), SLOT(error769Body), SLOT(errorFooter), Path::InitializationInteractive,
     Close::Escape},
    {770, 289, SLOT(error770Heading), SLOT(error770Body), kNoSlot, Path::InitializationInteractive, Close::Button},
    {770, 289, SLOT(error770Heading), SLOT(error770Body), kNoSlot, Path::EnterBLSilent, Close::Escape},
    {1025, 114, SLOT(generalErrorHeading), SLOT(generalErrorBody), SLOT(generalErrorNote),
     Path::InitializationInteractive, Close::Escape},
    {1026, 114, SLOT(generalErrorHeading), SLOT(generalErrorBody), SLOT(generalErrorNote), Path::EnterBLSilent,
     Close::Button},
    {1280, 165, SLOT(error1280Heading), SLOT(error1280Body), SLOT(errorFooter), Path::InitializationInteractive,
     Close::Escape},
    {1541, 114, SLOT(generalErrorHeading), SLOT(generalErrorBody), SLOT(generalErrorNote),
     Path::InitializationInteractive, Close::Button},
    {1552, 114, SLOT(generalErrorHeading), SLOT(generalErrorBody), SLOT(generalErrorNote), Path::InitializationSilent,
     Close::Escape},
    {1553, 114, SLOT(generalErrorHeading), SLOT(generalErrorBody), SLOT(generalErrorNote), Path::EnterBLSilent,
     Close::Button},
    {1793, 114, SLOT(generalErrorHeading), SLOT(generalErrorBody), SLOT(generalErrorNote),
     Path::InitializationInteractive, Close::Escape},
    {1794, kMessageBox, kNoSlot, kNoSlot, kNoSlot, Path::InitializationInteractive, Close::Button},
    {1794, kMessageBox, kNoSlot, kNoSlot, kNoSlot, Path::EnterBLSilent, Close::Button},
    {1796, 114, SLOT(generalErrorHeading), SLOT(generalErrorBody), SLOT(generalErrorNote),
     Path::InitializationInteractive, Close::Button},
    {0x60A, 114, SLOT(generalErrorHeading), SLOT(generalErrorBody), SLOT(generalErrorNote),
     Path::InitializationInteractive, Close::Escape},
    {-5, 114, SLOT(generalErrorHeading), SLOT(generalErrorBody), SLOT(generalErrorNote), Path::EnterBLSilent,
     Close::Escape},
};

// Takes the control ids from the table, so it needs no open window.
StartScreen RecoveryStart() { return StartScreen{RolesOf(121)}; }

// Runs one code to its screen, checks the screen and what came before it,
// closes it and checks the end of the run.
void RunCode(const CodeCase& c, bool boundary, int row) {
    // The expected texts and the run's UI_TEXTS setting both follow the same flag; if they
    // differed, each text comparison would fail.
    const TextTable& texts = Texts(boundary);
    RunSetup setup;
    setup.path = c.path;
    setup.boundary = boundary;
    Program program(Options(TestName() + std::to_string(row), setup, c.code));
    if (c.path == Path::InitializationInteractive) {
        PassWelcome(program);
        if (::testing::Test::HasFatalFailure()) return;
    }
    const std::string screenName = c.screen == kMessageBox ? "messagebox" : std::to_string(c.screen);
    // A message box has no template in the screen table, so its one button is given by hand and
    // its text is read separately.
    const Roles roles = c.screen == kMessageBox ? Roles{{IDOK}, {}} : RolesOf(c.screen);
    // Stops here if the count differs, because front() below needs a button and the closing steps
    // know of just one.
    ASSERT_EQ(roles.buttons.size(), 1u) << "screen " << screenName << " has one button";
    const int button = roles.buttons.front();
    auto screen = program.waitScreen(screenName);
    ASSERT_TRUE(screen) << "no screen " << screenName;
    ASSERT_TRUE(screen->settle());
    Screenshot(program, *screen, std::string("code") + std::to_string(c.code) + (boundary ? "-boundary" : ""));
    for (const Window& other : program.screens()) {
        EXPECT_NE(other.screen(), "122") << "a wait indicator is up beside " << screenName;
    }

    // Before the screen: the outcome written, the session ended, and the
    // device sent back to normal mode where the path does so.
    EXPECT_EQ(robot::ReadUseKob(), 0u);
    const std::string failing = c.path == Path::EnterBLSilent ? "EnterBL" : "Initialization";
    // Taken from the last call of the failing operation, so calls made before the failure, such as
    // Initialization ahead of EnterBL, do not count.
    std::vector<std::string> afterFailure = After(CallsBegun(program), failing);
    const bool backBefore = c.path != Path::InitializationInteractive;
    if (c.code == 1794) {
        EXPECT_EQ(Count(afterFailure, "UnInitialization"), 0) << "the message box ends no session";
    } else {
        ASSERT_FALSE(afterFailure.empty()) << "no call after " << failing;
        // UnInitialization has to be the last call so far. On a silent path this also means that
        // BackCEMode came before it, while the session was still open.
        EXPECT_EQ(afterFailure.back(), "UnInitialization");
    }
    EXPECT_EQ(Count(afterFailure, "BackCEMode"), backBefore ? 1 : 0);
    // Marks where the journal stands while the screen is up. Calls behind this position are those
    // made once the screen is being closed.
    const size_t callsAtScreen = CallsBegun(program).size();

    if (c.code == 1794) {
        EXPECT_EQ(screen->title(), "Radio bootloader version error");
        // Control id -1 is the static text of a standard message box.
        EXPECT_EQ(screen->text(-1), "Please contact Vender for helping");
    } else {
        const std::string title = screen->title();
        EXPECT_LE(title.size(), 99u);
        // The suffix has to survive the cut whole, so the text before it gives way. With boundary
        // texts, " EC:256 CB:" takes 11 characters and the CB text 32, which leaves at most 56 of
        // the 99 for the rest.
        EXPECT_TRUE(title.ends_with(Suffix(c.code, boundary))) << title;
        EXPECT_EQ(screen->text(roles.text(0)), Text(texts, c.headingSlot));
        EXPECT_EQ(screen->text(roles.text(1)), Text(texts, c.bodySlot));
        EXPECT_EQ(roles.texts.size(), c.noteSlot.size == 0 ? 2u : 3u) << "texts of screen " << screenName;
        if (roles.texts.size() > 2) {
            EXPECT_EQ(screen->text(roles.text(2)), Text(texts, c.noteSlot));
        }
        EXPECT_EQ(screen->text(button), Text(texts, SLOT(closeButtonText)));
    }

    const bool escapeCloses = button == kCancel;
    // An Escape row tests one of two things. If the only button is IDCANCEL, Escape has to close
    // the screen, which waitGone confirms below. Otherwise the screen has to be still visible
    // after it has settled.
    if (c.close == Close::Escape) {
        screen->key(VK_ESCAPE);
        if (!escapeCloses) {
            ASSERT_TRUE(screen->settle());
            EXPECT_TRUE(screen->visible()) << "Escape closed screen " << screenName;
        }
    }
    // Skipped only when Escape has already closed the screen; there would be no button left to
    // press.
    if (c.close == Close::Button || !escapeCloses) {
        ASSERT_TRUE(screen->press(button));
    }
    ASSERT_TRUE(program.waitGone(*screen));
    ASSERT_TRUE(program.waitExit());
    EXPECT_EQ(program.exitCode(), 0u);
    EXPECT_EQ(robot::ReadUseKob(), 0u);
    const std::vector<std::string> calls = CallsBegun(program);
    // Cuts the journal at the position noted while the screen was up; this works because the
    // journal only grows during a run.
    const std::vector<std::string> afterScreen(calls.begin() + static_cast<std::ptrdiff_t>(callsAtScreen), calls.end());
    // Only 770 sends the device back after its screen is closed. On the EnterBL path this is the
    // second BackCEMode, as one was already counted before the screen; on the interactive path it
    // is the first.
    EXPECT_EQ(afterScreen, c.code == 770 ? std::vector<std::string>{"BackCEMode"} : std::vector<std::string>{})
        << "normal mode after closing the screen";
}

TEST(ErrorCodes, EachCodeOpensItsScreenWithItsTextsAndTheCodeInTheTitle) {
    int row = 0;
    for (const CodeCase& c : kCodes) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " row " + std::to_string(row));
        RunCode(c, false, row++);
    }
}

// Runs the same rows with slots and record fields filled to their ends. The title must end in
// exactly 32 c's, so a read past the unterminated CB field would show as extra characters, and
// each text must equal its slot and nothing more.
TEST(ErrorCodes, BoundaryTextsAndAnUnterminatedRecordStayInsideEveryScreen) {
    int row = 0;
    for (const CodeCase& c : kCodes) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " row " + std::to_string(row));
        RunCode(c, true, row++);
    }
}

// --- Identity mismatch -------------------------------------------------------------

struct IdentityCase {
    int32_t code;
    // Added after the generated scenario. In the boundary rows it is empty, so the identifiers
    // from FilledRecord stand.
    const char* record;  // scenario lines for the identifiers
    bool boundary;
    const char* expectedCode;  // null: only its length is known
    size_t expectedLength;
    Slot heading;
};

// The code starts with the first customer identifier, followed by the four identifiers of the kind
// that did not match, joined by hyphens. For 513 that gives 7, then 7, N, No and 12: letter case
// makes no difference, an empty field reads N, and "A NO CID" reads No. For 512 the model
// identifiers follow in the same way.
TEST(IdentityMismatch, ShowsTheCodedIdentityOfTheDevice) {
    // TWKOC107 is the 7th customer identifier, TWKUS109 the 12th; TW350 has
    // the model code 37. ZZ9000 is no model: shifted it reads kwPYCU.
    const IdentityCase cases[] = {
        {512, "customerId1 = TWKOC107\nmodelId1 = TW350\nmodelId2 = tw350\nmodelId3 =\nmodelId4 = ZZ9000\n", false,
         "7-37-37-N-kwPYCU", 16, SLOT(modelMismatchHeading)},
        {513, "customerId1 = twkoc107\ncustomerId2 =\ncustomerId3 = A NO CID\ncustomerId4 = TWKUS109\n", false,
         "7-7-N-No-12", 11, SLOT(cidMismatchHeading)},
        // Every identifier filled to its field's end: 8 shifted characters per
        // customer segment, 16 per model segment.
        {512, "", true, nullptr, 9 + 3 * 17 + 16, SLOT(modelMismatchHeading)},
        {513, "", true, nullptr, 5 * 8 + 4, SLOT(cidMismatchHeading)},
    };
    int row = 0;
    for (const IdentityCase& c : cases) {
        SCOPED_TRACE(row);
        const TextTable& texts = Texts(c.boundary);
        RunSetup setup;
        setup.path = Path::InitializationSilent;
        setup.boundary = c.boundary;
        setup.extraScenario = c.record;
        Program program(Options(TestName() + std::to_string(row++), setup, c.code));
        const Roles mismatch = RolesOf(123);  // heading, code, body, note; the close button
        ASSERT_EQ(mismatch.texts.size(), 4u);
        auto screen = program.waitScreen("123");
        ASSERT_TRUE(screen);
        ASSERT_TRUE(screen->settle());
        Screenshot(program, *screen, "identity" + std::to_string(c.code));
        const std::string code = screen->text(mismatch.text(1));
        if (c.expectedCode) {
            EXPECT_EQ(code, c.expectedCode);
        }
        // For the filled record this is the whole check of the code: 9 + 3 * 17 + 16 = 76
        // characters for models, the last segment without a hyphen, and 5 * 8 + 4 = 44 for
        // customers. A segment that ran on into the next field would be longer.
        EXPECT_EQ(code.size(), c.expectedLength) << code;
        EXPECT_NE(code.back(), '-');
        EXPECT_EQ(screen->text(mismatch.text(0)), Text(texts, c.heading));
        EXPECT_EQ(screen->text(mismatch.text(2)), Text(texts, SLOT(mismatchBody)));
        EXPECT_EQ(screen->text(mismatch.text(3)), Text(texts, SLOT(commonNote)));
        EXPECT_EQ(screen->text(mismatch.buttons.at(0)), Text(texts, SLOT(closeButtonText)));
        EXPECT_TRUE(screen->title().ends_with(Suffix(c.code, c.boundary))) << screen->title();
        EXPECT_LE(screen->title().size(), 99u);
        EXPECT_EQ(robot::ReadUseKob(), 0u);
        // Compares the complete list, so a further device call after the failure would fail the
        // test, as would ending the session before the device is sent back.
        EXPECT_EQ(After(CallsBegun(program), "Initialization"),
                  (std::vector<std::string>{"BackCEMode", "UnInitialization"}));
        screen->key(VK_ESCAPE);
        ASSERT_TRUE(program.waitExit());
        EXPECT_EQ(program.exitCode(), 0u);
    }
}

// --- The code-518 pause ------------------------------------------------------------

TEST(ErrorCodes, Screen140VanishesAtOnceAndTheProgramEndsAfterItsPause) {
    // Scale 5: the 1000 ms pause lasts five seconds, ample to see the program
    // still running after the screen has gone.
    RunSetup setup;
    // The silent path has no welcome screen, so the first screen to wait for is the error screen
    // itself.
    setup.path = Path::InitializationSilent;
    setup.pauseScale = "5";
    Program program(Options(TestName(), setup, 518));
    auto screen = program.waitScreen("140");
    ASSERT_TRUE(screen);
    // Taken before the press, so the measured time covers the whole pause however long the press
    // and the closing take.
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(screen->press(IDCANCEL));
    ASSERT_TRUE(program.waitGone(*screen));
    EXPECT_FALSE(screen->visible());
    // Has to be checked right after the screen has gone and before waitExit, while the pause is
    // still running.
    EXPECT_TRUE(program.running()) << "the program ended without its pause";
    EXPECT_TRUE(program.screens().empty());
    ASSERT_TRUE(program.waitExit());
    // A lower bound only: from the press to the end at least the scaled pause.
    EXPECT_GE(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(5000))
        << "the program ended without its pause";
    EXPECT_EQ(program.exitCode(), 0u);
}

// --- The default-error report ------------------------------------------------------

TEST(DefaultError, ReportsCode519WithTheCallersTextCutToTheHeading) {
    // Longer than the heading can hold, so both long rows have to be cut.
    const std::string longText(300, 'q');
    struct Case {
        const char* what;
        std::string args;
        int welcomeButton;
        bool boundary;
        // Starts with the blank that follows DefaultError and is in capitals. Put after " -" it
        // gives the ending " - DISK FULL".
        std::string commandText;  // as the heading shows it
    } cases[] = {
        {"welcome cancelled", "DefaultError Disk full", IDCANCEL, false, " DISK FULL"},
        {"welcome confirmed", "DefaultError Disk full", IDOK, false, " DISK FULL"},
        {"long text", "DefaultError " + longText, IDCANCEL, false, " " + std::string(300, 'Q')},
        {"long text, boundary heading", "DefaultError " + longText, IDOK, true, " " + std::string(300, 'Q')},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextTable& texts = Texts(c.boundary);
        RunSetup setup;
        setup.args = c.args;
        setup.boundary = c.boundary;
        // Code 0 adds no failing device call, so the 519 in the title can come only from the
        // command line.
        Program program(Options(TestName() + std::to_string(row++), setup, 0));
        PassWelcome(program, c.welcomeButton);
        if (HasFatalFailure()) return;
        auto screen = program.waitScreen("114");
        ASSERT_TRUE(screen);
        ASSERT_TRUE(screen->settle());
        // The counter has already moved on here: the run named with 0 saves its picture as
        // default-error1.
        Screenshot(program, *screen, "default-error" + std::to_string(row));
        std::string heading = Text(texts, SLOT(defaultErrorHeading)) + " -" + c.commandText;
        // The same limit as for titles. With the long text, " -" and 301 characters follow the
        // slot's text, so these rows are cut whatever the slot holds.
        if (heading.size() > 99) heading.resize(99);
        const Roles general = RolesOf(114);
        EXPECT_EQ(screen->text(general.text(0)), heading);
        EXPECT_EQ(screen->text(general.text(1)), Text(texts, SLOT(generalErrorBody)));
        EXPECT_TRUE(screen->title().ends_with(Suffix(519, c.boundary))) << screen->title();
        EXPECT_LE(screen->title().size(), 99u);
        EXPECT_EQ(robot::ReadUseKob(), 0u);
        // Whichever button left the welcome screen, the session is opened and closed and no update
        // call comes between.
        EXPECT_EQ(CallsBegun(program), (std::vector<std::string>{"Initialization", "UnInitialization"}));
        ASSERT_TRUE(screen->press(IDCANCEL));
        ASSERT_TRUE(program.waitExit());
        EXPECT_EQ(program.exitCode(), 0u);
    }
}

// --- Recovery ----------------------------------------------------------------------

struct StepExpectation {
    const char* name;  // 303a .. 304c
    Slot heading, body, note, button;
    // Picks the template whose ids are used and tells whether the button is a default one. The
    // robot reports both templates as "303/304", so the button style is what tells them apart.
    bool template303;
    // True while the title still carries the suffix of the failed write; the success screen k304c
    // is the only one without it.
    bool titleHasCode;
};

const StepExpectation k303a{
    "303a", SLOT(recoveryStep1Heading), SLOT(recoveryStep1Body), SLOT(recoveryStepNote), SLOT(proceedButtonText), true,
    true};
const StepExpectation k303b{
    "303b", SLOT(recoveryStep2Heading), SLOT(recoveryStep2Body), SLOT(recoveryStepNote), SLOT(proceedButtonText), true,
    true};
const StepExpectation k304a{
    "304a", SLOT(recoveryRetryHeading), SLOT(recoveryRetry1Body), SLOT(recoveryRetryNote), SLOT(retryButtonText), false,
    true};
// Shown after the second failed attempt. It has the heading, note and button of k304a, but another
// body and the other template.
const StepExpectation k303c{
    "303c", SLOT(recoveryRetryHeading), SLOT(recoveryRetry2Body), SLOT(recoveryRetryNote), SLOT(retryButtonText), true,
    true};
const StepExpectation k304b{"304b",
                            SLOT(recoveryRetryHeading),
                            SLOT(recoveryFailedBody),
                            SLOT(recoveryFailedNote),
                            SLOT(closeButtonText),
                            false,
                            true};
const StepExpectation k304c{
    "304c", SLOT(recoverySuccessHeading), SLOT(recoverySuccessBody), SLOT(commonNote), SLOT(closeButtonText), false,
    false};

struct RecoveryCase {
    const char* what;
    const char* failingStage;    // the image write that fails once, with code 5
    // In "0 769 513" the first value answers the wizard's own call, 769 the first recovery attempt
    // and 513 the second.
    const char* initialization;  // results of the first and the re-initialisations
    bool silent;
    bool boundary;
    // One screen for each attempt that succeeds or answers 769: k304a, k303c and k304b for the
    // first, second and third failure, k304c for a success. An attempt that answers 513 has no
    // entry, as it leads to the error screen named in ending.
    std::vector<const StepExpectation*> steps;  // after 303a and 303b
    const char* ending;                         // "finish", "gave up" or the error screen
};

// Names the heading slot for the stage that failed. Any name other than the two tested here gets
// the radio text, so a new stage needs its own line.
Slot StartHeading(const std::string& stage) {
    if (stage == "UpdateCE") return SLOT(recoveryCeFailedText);
    if (stage == "UpdateExtended") return SLOT(recoveryExtendedFailedText);
    return SLOT(recoveryRadioFailedText);
}

// Passes the screens of the wizard up to the failing image write.
void RunToRecovery(Program& program, bool silent) {
    // A silent run has no screens to pass and reaches the failing write by itself.
    if (silent) return;
    PassWelcome(program);
    if (::testing::Test::HasFatalFailure()) return;
    auto confirmation = program.waitScreen("124");
    ASSERT_TRUE(confirmation) << "no confirmation screen";
    ASSERT_TRUE(confirmation->press(IDOK));
}

// Compares a step screen with its expectation and saves a picture. It neither presses nor closes
// anything, so PassStep has to follow before the next screen can come.
void CheckStep(const Program& program, const Window& screen, const StepExpectation& step, const TextTable& texts,
               const std::string& suffix) {
    SCOPED_TRACE(step.name);
    const Roles roles = RolesOf(step.template303 ? 303 : 304);
    const int button = roles.buttons.at(0);
    EXPECT_EQ(screen.text(roles.text(0)), Text(texts, step.heading));
    EXPECT_EQ(screen.text(roles.text(1)), Text(texts, step.body));
    EXPECT_EQ(screen.text(roles.text(2)), Text(texts, step.note));
    EXPECT_EQ(screen.text(button), Text(texts, step.button));
    // The low four bits of a button's style hold its type; the other bits have to be masked off
    // before the comparison.
    const bool isDefault = (screen.controlStyle(button) & 0x0F) == BS_DEFPUSHBUTTON;
    EXPECT_EQ(isDefault, step.template303) << "template 303 has the default button, 304 not";
    const std::string title = screen.title();
    EXPECT_LE(title.size(), 99u);
    if (step.titleHasCode) {
        EXPECT_TRUE(title.ends_with(suffix)) << title;
    } else {
        EXPECT_EQ(title, Title(texts, SLOT(recoveryTitleText))) << "the success screen reloads the texts";
    }
    Screenshot(program, screen, std::string("recovery-") + step.name);
}

// A recovery step screen: Escape does nothing, its button goes on.
void PassStep(Program& program, const Window& screen) {
    screen.key(VK_ESCAPE);
    ASSERT_TRUE(screen.settle());
    EXPECT_TRUE(screen.visible()) << "Escape closed a recovery screen";
    // Uses the button id of template 303 for both templates, so the first button of 303 and 304
    // has to keep the same id.
    ASSERT_TRUE(screen.press(RolesOf(303).buttons.at(0)));
    ASSERT_TRUE(program.waitGone(screen));
}

// Each case lets one image write fail, passes the start screen and the two instruction screens,
// and then follows the attempts to open the session again. The scenario's list of Initialization
// results decides which screens appear and which of the three endings is checked.
TEST(Recovery, LeadsThroughItsScreensToEachOfItsEndings) {
    const RecoveryCase cases[] = {
        {"first attempt succeeds", "UpdateRadio", "0", false, false, {&k304c}, "finish"},
        {"three answers of 769", "UpdateExtended", "0 769 769 769", false, false, {&k304a, &k303c, &k304b}, "gave up"},
        {"769 then 513", "UpdateCE", "0 769 513", false, false, {&k304a}, "123"},
        {"769 then 513, silent", "UpdateCE", "0 769 513", true, false, {&k304a}, "123"},
        {"boundary texts, gave up", "UpdateRadio", "0 769 769 769", false, true, {&k304a, &k303c, &k304b}, "gave up"},
        {"boundary texts, succeeds", "UpdateCE", "0 769 0", true, true, {&k304a, &k304c}, "finish"},
    };
    int row = 0;
    for (const RecoveryCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TextTable& texts = Texts(c.boundary);
        RunSetup setup;
        setup.path = c.silent ? Path::InitializationSilent : Path::InitializationInteractive;
        setup.boundary = c.boundary;
        // For "769 then 513" this gives "Initialization = 0 769 513", "UpdateCE = 5 0" and the
        // hold. The write fails once with 5 and succeeds when repeated; the hold is on the second
        // Initialization, which is the first recovery attempt.
        setup.extraScenario = std::string("Initialization = ") + c.initialization + "\n" + c.failingStage +
                              " = 5 0\nhold.Initialization = 2\n";
        Program program(Options(TestName() + std::to_string(row++), setup, 0));
        RunToRecovery(program, c.silent);
        if (HasFatalFailure()) return;

        auto start = program.waitScreen("121");
        ASSERT_TRUE(start) << "no recovery start screen";
        ASSERT_TRUE(start->settle());
        Screenshot(program, *start, "recovery-121");
        EXPECT_EQ(start->text(RecoveryStart().heading()), Text(texts, StartHeading(c.failingStage)));
        EXPECT_EQ(start->text(RecoveryStart().body()), Text(texts, SLOT(recoveryIntroBody)));
        EXPECT_EQ(start->text(RecoveryStart().note()), Text(texts, SLOT(recoveryIntroNote)));
        EXPECT_EQ(start->text(RecoveryStart().start()), Text(texts, SLOT(recoveryStartButtonText)));
        EXPECT_EQ(start->text(RecoveryStart().readme()), Text(texts, SLOT(readmeButtonText)));
        EXPECT_EQ(start->title(), Title(texts, SLOT(titleText))) << "reloaded: no version or code";
        // Nothing but the end of the session follows the failed write. Even in a silent run
        // BackCEMode is not called here, unlike on the way to an error screen.
        EXPECT_EQ(After(CallsBegun(program), c.failingStage), (std::vector<std::string>{"UnInitialization"}));
        start->key(VK_ESCAPE);
        ASSERT_TRUE(start->settle());
        EXPECT_TRUE(start->visible()) << "Escape closed the recovery start screen";
        ASSERT_TRUE(start->press(RecoveryStart().start()));
        ASSERT_TRUE(program.waitGone(*start));

        // The step screens keep showing the code of the failed write, 5, even after an attempt has
        // answered 769.
        const std::string suffix = Suffix(5, c.boundary);
        // Handles of the screens already met. The step screens share one name, so only the handle
        // tells the next one from the one just passed.
        std::vector<HWND> seen;
        auto nextStep = [&]() {
            auto screen = program.waitNewScreen(seen);
            if (screen) seen.push_back(screen->handle());
            return screen;
        };
        for (const StepExpectation* step : {&k303a, &k303b}) {
            auto screen = nextStep();
            ASSERT_TRUE(screen) << "no screen " << step->name;
            ASSERT_EQ(screen->screen(), "303/304");
            CheckStep(program, *screen, *step, texts, suffix);
            PassStep(program, *screen);
            if (HasFatalFailure()) return;
        }
        // Each attempt runs under the wait indicator; the first re-initialisation
        // is held so the indicator is seen while it waits.
        ASSERT_TRUE(program.waitBegun("Initialization"));
        EXPECT_TRUE(program.waitScreen("122")) << "no wait indicator during the attempt";
        // Has to come before the wait for the next step: the attempt stays held until then and
        // could lead to no further screen.
        program.release("Initialization");

        for (const StepExpectation* step : c.steps) {
            auto screen = nextStep();
            ASSERT_TRUE(screen) << "no screen " << step->name;
            // The indicator can be up too briefly to be seen, so it is passed over when met and
            // not demanded. The first attempt's indicator may turn up here too, because waitScreen
            // did not add it to the handles seen.
            if (screen->screen() == "122") {  // the indicator of a later attempt
                ASSERT_TRUE(program.waitGone(*screen));
                screen = nextStep();
                ASSERT_TRUE(screen) << "no screen " << step->name;
            }
            ASSERT_EQ(screen->screen(), "303/304");
            CheckStep(program, *screen, *step, texts, suffix);
            PassStep(program, *screen);
            if (HasFatalFailure()) return;
        }

        // Re-initialisations so far, after the driver's own Initialization.
        auto attemptsMade = [&] { return Count(CallsBegun(program), "Initialization") - 1; };
        const std::string ending = c.ending;
        if (ending == "finish") {
            // A silent run shows no confirmation screen, so there is nothing to wait for and the
            // value stays empty.
            auto confirmation = c.silent ? std::nullopt : program.waitScreen("124");
            if (!c.silent) {
                ASSERT_TRUE(confirmation) << "the repeated pass shows no confirmation screen";
                ASSERT_TRUE(confirmation->press(IDOK));
            }
            auto finish = program.waitScreen("133");
            ASSERT_TRUE(finish) << "no finish screen after the repeated pass";
            // In these cases each step screen belongs to one attempt: "0 769 0" has the two steps
            // k304a and k304c and two attempts. One more Initialization would mean that the
            // repeated pass did not use the session the last attempt opened.
            EXPECT_EQ(attemptsMade(), static_cast<int>(c.steps.size())) << "the repeated pass opened the session again";
            // Counted from the last Initialization, so the failed write of the first pass is left
            // out and the repeated one has to appear exactly once.
            EXPECT_EQ(Count(After(CallsBegun(program), "Initialization"), c.failingStage), 1);
            ASSERT_TRUE(finish->press(IDOK));
            ASSERT_TRUE(program.waitExit());
            EXPECT_EQ(robot::ReadUseKob(), 1u);
        } else if (ending == "gave up") {
            EXPECT_EQ(attemptsMade(), 3);
            ASSERT_TRUE(program.waitExit());
            EXPECT_EQ(robot::ReadUseKob(), std::nullopt) << "giving up leaves no outcome";
        } else {
            auto error = program.waitScreen(c.ending);
            ASSERT_TRUE(error) << "no error screen " << c.ending;
            // The error screen shows the code of the last attempt, 513, and no longer the 5 of the
            // failed write.
            EXPECT_TRUE(error->title().ends_with(" EC:513 CB:" + CbText(c.boundary))) << error->title();
            EXPECT_EQ(robot::ReadUseKob(), 0u);
            std::vector<std::string> expected = {"UnInitialization"};
            // A silent run sends the device back before it ends the session, so BackCEMode goes to
            // the front of the expected list.
            if (c.silent) expected.insert(expected.begin(), "BackCEMode");
            EXPECT_EQ(After(CallsBegun(program), "Initialization"), expected);
            EXPECT_EQ(attemptsMade(), 2);
            ASSERT_TRUE(error->press(IDCANCEL));
            ASSERT_TRUE(program.waitExit());
        }
        EXPECT_EQ(program.exitCode(), 0u);
    }
}

}  // namespace
