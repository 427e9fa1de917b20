// The storyboard run: driven to its end for two scenarios, it shows the
// screens of each in the order a user meets them, each photographed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "storyboard.h"
#include "updater/resources/screen_ids.h"
#include "updater/resources/stage_ids.h"

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Distinct colours in a 24-bit BMP; a failed capture is one flat colour.
size_t Colours(const std::string& bmp, LONG* width, LONG* height) {
    if (bmp.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return 0;
    BITMAPINFOHEADER info;
    std::memcpy(&info, bmp.data() + sizeof(BITMAPFILEHEADER), sizeof info);
    *width = info.biWidth;
    *height = info.biHeight;
    std::set<uint32_t> colours;
    for (size_t i = sizeof(BITMAPFILEHEADER) + sizeof info; i + 3 <= bmp.size() && colours.size() < 16; i += 3) {
        colours.insert(static_cast<uint8_t>(bmp[i]) | static_cast<uint8_t>(bmp[i + 1]) << 8 |
                       static_cast<uint8_t>(bmp[i + 2]) << 16);
    }
    return colours.size();
}

TEST(Storyboard, PhotoStopsHaltEachImageWriteHalfwayWithoutChangingWhatItSends) {
    struct Case {
        const char* scenario;
        const char* expected;
    };
    const Case cases[] = {
        {"", "progress.UpdateRadio = 0 10 20 30 40 50 hold 60 70 80 90 100\n"
             "progress.UpdateExtended = 0 10 20 30 40 50 hold 60 70 80 90 100\n"
             "progress.UpdateCE = 0 10 20 30 40 50 hold 60 70 80 90 100\n"},
        {"Progress.updateradio = 0 150 -3\nhold.UpdateExtended = 2\nprogress.UpdateCE = 0 hold 100\n",
         "Progress.updateradio = 0 150 hold -3\nhold.UpdateExtended = 2\nprogress.UpdateCE = 0 hold 100\n"},
        // A recording's timelines of single calls stop too; their times stay as they are.
        // Lines end at CR alone as the simulator reads them: the file's own
        // timeline is found, and no second one is added beside it.
        {"progress.UpdateRadio = 0 100\rprogress.UpdateExtended = 7\r\nprogress.UpdateCE = 1 2 3\r",
         "progress.UpdateRadio = 0 hold 100\nprogress.UpdateExtended = 7 hold\nprogress.UpdateCE = 1 2 hold 3\n"},
        // A recording made call by call stops each write halfway through the
        // values it sent, and gets no timeline of the device's own.
        {"begun.UpdateRadio.1 = 7\nsent.UpdateRadio.1.1 = 0 0 caller\nsent.UpdateRadio.1.2 = 50 3 caller\n"
         "sent.UpdateRadio.1.3 = 100 6 other\nbegun.UpdateCE.1 = 9\n",
         "begun.UpdateRadio.1 = 7\nsent.UpdateRadio.1.1 = 0 0 caller\nsent.UpdateRadio.1.2 = 50 3 caller\n"
         "sent.UpdateRadio.1.3 = 100 6 other\nbegun.UpdateCE.1 = 9\nstop.UpdateCE.1 = 0\nstop.UpdateRadio.1 = 2\n"},
        {"progress.UpdateRadio.1 = 0 50 100\nprogressMs.UpdateRadio.1 = 0 5 9\nprogress.UpdateCE =\n",
         "progress.UpdateRadio.1 = 0 50 hold 100\nprogressMs.UpdateRadio.1 = 0 5 9\nprogress.UpdateCE = hold\n"
         "progress.UpdateRadio = 0 10 20 30 40 50 hold 60 70 80 90 100\n"
         "progress.UpdateExtended = 0 10 20 30 40 50 hold 60 70 80 90 100\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(storyboard::WithPhotoStops(c.scenario), c.expected) << c.scenario;
    }
}

struct StoryCase {
    const char* scenario;              // in the scenario library
    std::vector<std::string> screens;  // in order, the wait indicator left out
    std::vector<std::string> stops;    // the percentage each progress screen shows in its picture
    const char* outcome;
};

std::string LibraryScenario(const char* name) {
    std::string path = robot::WindowsPath(std::string(FLASHMEND_SCENARIOS) + "/" + name + ".ini");
    std::string text = Read(path);
    EXPECT_FALSE(text.empty()) << "no scenario " << path;
    return text;
}

TEST(Storyboard, DrivesTheWizardToItsEndAndPhotographsEveryScreen) {
    const StoryCase runs[] = {
        {"healthy", {"103", "124", "102", "102", "102", "133"}, {"50", "50", "50"}, "finished"},
        // The extended write fails at 40; the recovery reaches the device at
        // its first attempt, and the repeated pass, confirmed again, writes
        // all three.
        {"image-fails-recovers",
         {"103", "124", "102", "102", "121", "303/304", "303/304", "303/304", "124", "102", "102", "102", "133"},
         {"50", "20", "50", "20", "50"},
         "finished"},
    };
    for (const StoryCase& run : runs) {
        SCOPED_TRACE(run.scenario);
        storyboard::Options options;
        options.name = run.scenario;
        options.scenarioText = LibraryScenario(run.scenario);
        options.scenarioName = run.scenario;
        options.outDir = robot::WorkRoot() + "\\" + run.scenario + "-storyboard";
        std::filesystem::remove_all(options.outDir);
        std::filesystem::create_directories(options.outDir);

        storyboard::Result result = storyboard::Run(options);
        EXPECT_TRUE(result.ended);
        EXPECT_EQ(result.exitCode, 0u);
        EXPECT_EQ(result.outcome, run.outcome);

        std::vector<std::string> shown, stops;
        for (const storyboard::Shot& shot : result.shots) {
            if (shot.screen != "122") shown.push_back(shot.screen);
            if (shot.screen != "102") continue;
            std::string percent = "(none)";
            for (const auto& [id, text] : shot.texts) {
                if (id == IDC_PROGRESS_PERCENTAGE) percent = text;
            }
            stops.push_back(percent);
        }
        EXPECT_EQ(shown, run.screens);
        EXPECT_EQ(stops, run.stops) << "progress screens not photographed at their stops";

        for (const storyboard::Shot& shot : result.shots) {
            SCOPED_TRACE(shot.picture);
            ASSERT_FALSE(shot.picture.empty()) << "screen " << shot.screen << " has no picture";
            LONG width = 0, height = 0;
            EXPECT_GT(Colours(Read(options.outDir + "\\" + shot.picture + ".bmp"), &width, &height), 3u)
                << "a flat picture";
            EXPECT_GT(width, 200);
            EXPECT_GT(height, 50);
        }

        ASSERT_TRUE(storyboard::WritePage(options, result, "bmp"));
        std::string page = Read(options.outDir + "\\index.html");
        for (const storyboard::Shot& shot : result.shots) {
            EXPECT_NE(page.find("src=\"" + shot.picture + ".bmp\""), std::string::npos);
        }
        EXPECT_NE(page.find("Outcome: " + std::string(run.outcome)), std::string::npos);
        // Control texts wrap between words; only a word longer than the
        // line is broken.
        EXPECT_NE(page.find("pre.texts{max-width:30em;overflow-wrap:anywhere}"), std::string::npos);
        EXPECT_EQ(page.find("break-all"), std::string::npos);
        ASSERT_EQ(result.history.size(), 1u) << "the run left no record in the outcome history";
        EXPECT_NE(page.find("&quot;outcome&quot;:&quot;" + std::string(run.outcome) + "&quot;"), std::string::npos)
            << "the page does not show the run's record";
        EXPECT_NE(page.find("UpdateRadio(deviceIndex=0) = "), std::string::npos) << "no device calls beside the screens";
        for (const storyboard::Shot& shot : result.shots) {
            for (const auto& [id, text] : shot.texts) {
                if (text.find_first_of("<>&\"") != std::string::npos) continue;
                EXPECT_NE(page.find(std::to_string(id) + ": " + text + "\n"), std::string::npos)
                    << "screen " << shot.screen << " control " << id << " is not on the page";
            }
        }
    }
}

// A setting of the stand-ins reaches the program: with UI_TEXTS=boundary
// every text is its slot's name and filler, and the page shows them.
TEST(Storyboard, BoundaryTextsReachTheProgramAndThePage) {
    storyboard::Options options;
    options.name = "boundary-texts";
    options.scenarioName = "healthy";
    options.env = {{"UI_TEXTS", "boundary"}};
    options.maxScreens = 1;
    options.outDir = robot::WorkRoot() + "\\boundary-texts-storyboard";
    std::filesystem::remove_all(options.outDir);
    std::filesystem::create_directories(options.outDir);

    storyboard::Result result = storyboard::Run(options);
    ASSERT_EQ(result.shots.size(), 1u);
    const storyboard::Shot& welcome = result.shots[0];
    EXPECT_EQ(welcome.screen, "103");
    EXPECT_EQ(welcome.title.rfind("titleText:", 0), 0u) << welcome.title;
    std::string heading;
    for (const auto& [id, text] : welcome.texts) {
        if (id == IDC_WELCOME_HEADING) heading = text;
    }
    EXPECT_EQ(heading.rfind("welcomeHeading:", 0), 0u) << heading;

    ASSERT_TRUE(storyboard::WritePage(options, result, "bmp"));
    std::string page = Read(options.outDir + "\\index.html");
    EXPECT_NE(page.find("UI_TEXTS=boundary"), std::string::npos);
    EXPECT_NE(page.find(std::to_string(IDC_WELCOME_HEADING) + ": welcomeHeading:"), std::string::npos);
}

}  // namespace
