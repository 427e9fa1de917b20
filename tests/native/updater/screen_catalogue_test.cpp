// The screen catalogue against what it describes: every template of the
// resource header once, every slot of the text table shown or a title, each
// button a screen proceeds or stops with showing a caption of its own, and
// the error screens' single heading and painting the dispatch relies on.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "contracts/text_table_slots.h"
#include "updater/failures/plain/error_table.h"
#include "updater/screenkit/plain/screen_catalogue.h"

namespace {

// The template numbers resource.h defines (IDD_*), by name.
std::map<std::string, int> TemplatesOfTheResourceHeader() {
    // A header that cannot be opened gives an empty map and no error here; the caller has to check
    // for that.
    std::ifstream in(FLASHMEND_RESOURCE_HEADER);
    std::map<std::string, int> templates;
    // The pattern must match the whole line: one blank between the parts, a decimal number, then
    // only white space, which also lets the carriage return of a CRLF line end pass. A define in
    // another form is skipped.
    const std::regex define(R"(^#define (IDD_\w+) (\d+)\s*$)");
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_match(line, match, define)) templates[match[1]] = std::stoi(match[2]);
    }
    return templates;
}

TEST(ScreenCatalogue, HoldsEveryTemplateOnce) {
    const auto templates = TemplatesOfTheResourceHeader();
    ASSERT_FALSE(templates.empty()) << "no template read from " << FLASHMEND_RESOURCE_HEADER;
    // A multiset keeps repeated numbers, so a screen entered twice gives count 2. The size
    // comparison at the end catches the reverse, a catalogued number that no define has.
    std::multiset<int> catalogued;
    for (const catalogue::Screen& screen : catalogue::kScreens) catalogued.insert(screen.number);
    for (const auto& [name, number] : templates) {
        EXPECT_EQ(catalogued.count(number), 1u) << name << " " << number;
    }
    EXPECT_EQ(catalogued.size(), templates.size());
}

TEST(ScreenCatalogue, ShowsEverySlotOfTheTextTableOrUsesItAsATitle) {
    struct Named {
        const char* name;
        TextSlot slot;
    };
// Turns each slot name of the list macro into one array element with its comma, pairing the name
// as text with the slot value, so a slot added to the list is checked without a change here.
#define NAMED(name) Named{#name, TEXT_SLOT(name)},
    const Named slots[] = {TEXT_TABLE_SLOTS(NAMED)};
#undef NAMED
    for (const Named& named : slots) {
        int uses = 0;
        for (const catalogue::Screen& screen : catalogue::kScreens) {
            // Being the title of one screen is enough, and so is a single text on one.
            if (screen.title == named.slot) ++uses;
            for (const catalogue::Text& text : screen.texts) uses += text.slot == named.slot;
        }
        EXPECT_GT(uses, 0) << named.name << " is shown nowhere";
    }
}

TEST(ScreenCatalogue, EveryButtonThatProceedsOrStopsHasACaption) {
    for (const catalogue::Screen& screen : catalogue::kScreens) {
        for (int button : {screen.proceed, screen.cancel}) {
            // 0 stands for a screen without such a button.
            if (button == 0) continue;
            bool captioned = false;
            for (const catalogue::Text& text : screen.texts) {
                // The text must sit on the button's own control and use the button font; a text
                // there in another font does not count.
                captioned |= text.control == button && text.font == catalogue::Font::Button;
            }
            EXPECT_TRUE(captioned) << screen.number << ": button " << button << " shows no caption";
        }
    }
}

TEST(ScreenCatalogue, EachShowingOfAScreenPaintsOnce) {
    for (const catalogue::Screen& screen : catalogue::kScreens) {
        // Starts empty for each screen, so two screens may use the same showing name.
        std::set<std::string> showings;
        for (const catalogue::Painting& painting : screen.paintings) {
            EXPECT_TRUE(showings.insert(painting.showing).second)
                << screen.number << " paints " << painting.showing << " twice";
            EXPECT_NE(painting.painted, nullptr) << painting.showing;
            EXPECT_NE(painting.sized, nullptr) << painting.showing;
        }
    }
}

// The dispatch takes an error screen's heading control, close button and
// picture from the catalogue: one of each.
TEST(ScreenCatalogue, ErrorScreensHaveOneHeadingOneCloseButtonAndOnePainting) {
    for (const ErrorScreenLayout& layout : kErrorScreens) {
        const catalogue::Screen* screen = catalogue::ScreenOf(layout.screen);
        // Stops the test here, as the lines below read through the pointer.
        ASSERT_NE(screen, nullptr) << layout.screen;
        // Holds controls, not texts: one heading control with several texts still counts once.
        std::set<int> headings;
        for (const catalogue::Text& text : screen->texts) {
            if (text.font == catalogue::Font::Heading) headings.insert(text.control);
        }
        EXPECT_EQ(headings.size(), 1u) << layout.screen;
        EXPECT_EQ(catalogue::HeadingControlOf(layout.screen), *headings.begin()) << layout.screen;
        EXPECT_NE(screen->proceed, 0) << layout.screen;
        EXPECT_EQ(screen->paintings.size(), 1u) << layout.screen;
        EXPECT_STREQ(screen->role, layout.screen == IDD_GENERAL_ERROR ? "general error" : "error");
    }
}

TEST(ScreenCatalogue, AControlShowsOneTextPerShowing) {
    for (const catalogue::Screen& screen : catalogue::kScreens) {
        // The key is the control with its whole list of showings as text, so a control may have
        // several texts as long as their lists differ.
        std::set<std::pair<int, std::string>> seen;
        for (const catalogue::Text& text : screen.texts) {
            // The progress note shows its first and its later text on the
            // same showing, one after the other.
            if (text.font == catalogue::Font::Heavy) continue;
            EXPECT_TRUE(seen.insert({text.control, text.showings}).second)
                << screen.number << ": control " << text.control << " twice on " << text.showings;
        }
    }
}

}  // namespace

namespace {

// A name must equal an entire entry of the list: 303 is not found in 303a, nor 303ab in 303a. An
// entry may hold blanks, so 121 does not match the longer entry that starts with it, and an empty
// list names nothing.
TEST(ScreenCatalogue, AShowingIsNamedOnlyByItsWholeNameInAList) {
    struct Case {
        const char* showings;
        const char* showing;
        bool named;
    } cases[] = {
        {"303a, 303b", "303a", true},  {"303a, 303b", "303b", true}, {"303a, 303b", "303", false},
        {"303a", "303a", true},        {"303a", "303ab", false},     {"121 after the radio image", "121", false},
        {"304b, 304c", "304a", false}, {"", "303a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(catalogue::NamesShowing(c.showings, c.showing), c.named) << c.showings;
}

}  // namespace
