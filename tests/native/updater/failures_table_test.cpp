// The decisions of the failure side as data: which screen and record a code
// gets, which heading screen 139 and the recovery start screen choose, and
// how the recovery goes on after each attempt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "updater/failures/plain/error_table.h"
#include "updater/failures/plain/recovery_table.h"

namespace {

// The codes the dispatch knows by value, in the order it tests them, as
// ranges: a row stands for every code from `first` to `last`.
struct NamedCodes {
    int32_t first, last;
    int screen;
    // Address of the global flag that belongs to the code, or null when the code sets none.
    int32_t* record;
};

// The order of rows matters: expanded code by code, they are compared with the dispatch table's
// own sequence. A new code must go in at the same place in both.
const NamedCodes kNamedCodes[] = {
    {256, 256, 144, nullptr},
    {512, 512, 123, &modelMismatchFlag},
    {513, 513, 123, &customerIdMismatchFlag},
    {514, 514, 139, &error514Flag},
    {515, 515, 139, &error515Flag},
    {516, 516, 139, &error516Flag},
    {517, 517, 141, nullptr},
    {518, 518, 140, nullptr},
    {519, 519, 114, &generalErrorFlag},
    {520, 520, 269, nullptr},
    {769, 769, 138, nullptr},
    {770, 770, 289, nullptr},
    {1025, 1026, 114, &generalErrorFlag},
    {1280, 1280, 165, nullptr},
    {0x601, 0x609, 114, &generalErrorFlag},
    {0x610, 0x611, 114, &generalErrorFlag},
    {1793, 1793, 114, &generalErrorFlag},
    {1794, 1794, kRadioBootLoaderMessageBox, nullptr},
    {1795, 1797, 114, &generalErrorFlag},
};

// Turns the ranges into single codes, both ends included: the row 1795 to 1797 gives three
// entries. Row order is kept, which the sequence test relies on.
std::vector<int32_t> Expanded() {
    std::vector<int32_t> codes;
    for (const NamedCodes& row : kNamedCodes) {
        for (int32_t code = row.first; code <= row.last; ++code) codes.push_back(code);
    }
    return codes;
}

TEST(ErrorRoutes, EveryNamedCodeReachesItsScreenAndRecord) {
    for (const NamedCodes& row : kNamedCodes) {
        for (int32_t code = row.first; code <= row.last; ++code) {
            ErrorRoute route = RouteForCode(code);
            EXPECT_EQ(route.screen, row.screen) << code;
            // Compares addresses, not values, so a route to another flag that happens to hold the
            // same number still fails.
            EXPECT_EQ(route.record, row.record) << code;
        }
    }
}

TEST(ErrorRoutes, TheDispatchNamesExactlyTheKnownCodesInTheirOrder) {
    std::vector<int32_t> named;
    for (const ErrorRoute& route : kErrorRoutes) named.push_back(route.code);
    // Comparing whole vectors catches a missing, added, repeated or moved code at once.
    EXPECT_EQ(named, Expanded());
}

TEST(ErrorRoutes, EveryOtherCodeGoesToTheGeneralErrorScreen) {
    // Each named range's neighbours, the gap 0x60A to 0x60F, and the ends of
    // the number range.
    std::set<int32_t> others = {0, -5, INT32_MIN, INT32_MAX, 1, 0x60A, 0x60B, 0x60C, 0x60D, 0x60E, 0x60F};
    // Neighbours are where a range written one too wide would show. All rows lie between 256 and
    // 1797, so adding or taking away 1 cannot overflow.
    for (const NamedCodes& row : kNamedCodes) {
        others.insert(row.first - 1);
        others.insert(row.last + 1);
    }
    const std::vector<int32_t> named = Expanded();
    for (int32_t code : others) {
        // Some neighbours are named codes themselves: 512 + 1 is 513, which has its own row. Those
        // are passed over, as they have a route of their own.
        if (std::find(named.begin(), named.end(), code) != named.end()) continue;
        ErrorRoute route = RouteForCode(code);
        EXPECT_EQ(route.screen, 114) << code;
        EXPECT_EQ(route.record, &generalErrorFlag) << code;
    }
}

TEST(ErrorRoutes, EveryScreenTheDispatchShowsHasALayout) {
    std::set<int> shown;
    for (const ErrorRoute& route : kErrorRoutes) shown.insert(route.screen);
    // This value stands in the screen field but selects a message box, so it has no layout to look
    // up.
    shown.erase(kRadioBootLoaderMessageBox);
    shown.erase(IDD_IDENTITY_MISMATCH);  // a screen of its own
    for (int screen : shown) EXPECT_NE(LayoutForScreen(screen), nullptr) << screen;
    // With every shown screen known to have a layout, equal counts also mean that the layout table
    // holds no entry the dispatch never reaches, as long as no screen is listed there twice.
    EXPECT_EQ(shown.size(), std::size(kErrorScreens));
}

TEST(ErrorScreens, OnlyScreens165And269IgnoreTheEscapeKey) {
    // Escape arrives as command 2; a screen whose close button has another
    // identifier stays open.
    for (const ErrorScreenLayout& layout : kErrorScreens) {
        const catalogue::Screen* screen = catalogue::ScreenOf(layout.screen);
        ASSERT_NE(screen, nullptr) << layout.screen;
        // The test rests on the identifier alone: a screen closes on Escape when its proceed
        // button carries the cancel identifier.
        bool escapeCloses = screen->proceed == IDC_CANCEL_BUTTON;
        bool expected = layout.screen != 165 && layout.screen != 269;
        EXPECT_EQ(escapeCloses, expected) << layout.screen;
    }
}

// Several flags may be set together, so the order 514, 515, 516 decides: with 515 and 516 both
// set, the heading of 515 wins. With none set the result is an empty slot, not a default heading.
TEST(ErrorScreens, HeadingOf139IsTheFirstSetRecord) {
    struct Case {
        int32_t f514, f515, f516;
        TextSlot expected;
    } cases[] = {
        {1, 0, 0, TEXT_SLOT(error514Heading)}, {0, 1, 0, TEXT_SLOT(error515Heading)},
        {0, 0, 1, TEXT_SLOT(error516Heading)}, {1, 1, 1, TEXT_SLOT(error514Heading)},
        {0, 1, 1, TEXT_SLOT(error515Heading)}, {0, 0, 0, TextSlot{}},
    };
    for (const Case& c : cases) {
        TextSlot slot = Error514to516Heading(c.f514, c.f515, c.f516);
        // Offset and size together identify a slot, so both are compared.
        EXPECT_EQ(slot.offset, c.expected.offset) << c.f514 << c.f515 << c.f516;
        EXPECT_EQ(slot.size, c.expected.size);
    }
}

// The arguments are tested in the order given, and the first one set picks the heading: with the
// second and third set, the second's text is chosen. No flag set gives an empty slot.
TEST(RecoveryScreens, StartHeadingNamesTheFailedStageOperatingSystemFirst) {
    struct Case {
        int32_t ce, extended, radio;
        TextSlot expected;
    } cases[] = {
        {1, 0, 0, TEXT_SLOT(recoveryCeFailedText)},       {0, 1, 0, TEXT_SLOT(recoveryExtendedFailedText)},
        {0, 0, 1, TEXT_SLOT(recoveryRadioFailedText)},    {1, 1, 1, TEXT_SLOT(recoveryCeFailedText)},
        {0, 1, 1, TEXT_SLOT(recoveryExtendedFailedText)}, {0, 0, 0, TextSlot{}},
    };
    for (const Case& c : cases) {
        TextSlot slot = RecoveryStartHeading(c.ce, c.extended, c.radio);
        EXPECT_EQ(slot.offset, c.expected.offset) << c.ce << c.extended << c.radio;
        EXPECT_EQ(slot.size, c.expected.size);
    }
}

// Each recovery screen is a showing the catalogue paints and gives one
// heading, body, note and button text, so none opens blank or unpainted.
TEST(RecoveryScreens, EveryScreenIsAShowingTheCatalogueFillsWhole) {
    const int controls[] = {IDC_RECOVERY_HEADING, IDC_RECOVERY_BODY, IDC_RECOVERY_NOTE, IDC_RECOVERY_PROCEED};
    std::set<std::string> showings;
    for (const RecoveryScreenLayout& layout : kRecoveryScreens) {
        // Compares addresses: the lookup must return this very row, so two rows sharing one key
        // would fail for the second.
        EXPECT_EQ(&LayoutFor(layout.which), &layout) << layout.showing;
        // The insert reports false for a name already in the set, which means two rows would share
        // one showing.
        EXPECT_TRUE(showings.insert(layout.showing).second) << layout.showing << " serves two screens";
        EXPECT_NE(catalogue::PaintingOf(layout.screen, layout.showing), nullptr) << layout.showing;
        const catalogue::Screen* screen = catalogue::ScreenOf(layout.screen);
        ASSERT_NE(screen, nullptr) << layout.showing;
        for (int control : controls) {
            int texts = 0;
            for (const catalogue::Text& text : screen->texts) {
                if (text.control == control && catalogue::NamesShowing(text.showings, layout.showing)) ++texts;
            }
            // Zero would leave the control blank, and two would leave it open which text is shown.
            EXPECT_EQ(texts, 1) << layout.showing << ", control " << control;
        }
    }
}

// Attempts count from 1. Result 769 gives another try after attempts 1 and 2 and gives up after
// attempt 3; result 0 ends the recovery well at any attempt. Every other result listed is reported
// at once, even on the first attempt, and on the third it is still ReportError, not GiveUp.
TEST(RecoveryAttempts, OnlyDeviceNotReadyTriesAgainAndAtMostThreeTimes) {
    struct Case {
        int attempt;
        int32_t result;
        AttemptOutcome expected;
    } cases[] = {
        {1, 0, AttemptOutcome::Reopened},      {2, 0, AttemptOutcome::Reopened},
        {3, 0, AttemptOutcome::Reopened},      {1, 769, AttemptOutcome::TryAgain},
        {2, 769, AttemptOutcome::TryAgain},    {3, 769, AttemptOutcome::GiveUp},
        {1, 513, AttemptOutcome::ReportError}, {2, 513, AttemptOutcome::ReportError},
        {3, -1, AttemptOutcome::ReportError},  {1, 770, AttemptOutcome::ReportError},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AfterAttempt(c.attempt, c.result), c.expected) << c.attempt << " " << c.result;
    }
}

}  // namespace
