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
        const char* stops;
    };
    const Case cases[] = {
        {"", "stop.UpdateRadio = 6\nstop.UpdateExtended = 6\nstop.UpdateCE = 6\n"},
        {"Progress.updateradio = 0 150 -3\nhold.UpdateExtended = 2\nprogress.UpdateCE = 0 hold 100\n",
         "stop.UpdateRadio = 2\n"},
        // Lines end at CR alone as the simulator reads them: the file's own
        // timeline is found, and the device's is not stopped beside it.
        {"progress.UpdateRadio = 0 100\rprogress.UpdateExtended = 7\r\nprogress.UpdateCE = 1 2 3\r",
         "stop.UpdateRadio = 1\nstop.UpdateExtended = 1\nstop.UpdateCE = 2\n"},
        // A recording made call by call stops each write halfway through the
        // values it sent, and the device's own timelines are left alone.
        {"begun.UpdateRadio.1 = 7\nsent.UpdateRadio.1.1 = 0 0 caller\nsent.UpdateRadio.1.2 = 50 3 caller\n"
         "sent.UpdateRadio.1.3 = 100 6 other\nbegun.UpdateCE.1 = 9\n",
         "stop.UpdateCE.1 = 0\nstop.UpdateRadio.1 = 2\n"},
        // A recording's timelines of single calls stop too; their times stay as they are.
        {"progress.UpdateRadio.1 = 0 50 100\nprogressMs.UpdateRadio.1 = 0 5 9\nprogress.UpdateCE =\n",
         "stop.UpdateRadio.1 = 2\nstop.UpdateCE = 0\nstop.UpdateRadio = 6\nstop.UpdateExtended = 6\n"},
        // A stop of the scenario's own stays the only one.
        {"begun.UpdateRadio.1 = 7\nsent.UpdateRadio.1.1 = 0 0 caller\nstop.UpdateRadio.1 = 0\n", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(storyboard::PhotoStops(c.scenario), c.stops) << c.scenario;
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
        EXPECT_NE(page.find("UpdateRadio(deviceIndex=0) = "), std::string::npos)
            << "no device calls beside the screens";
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

// A run that shows no screen, or ends with no outcome, says why; "cancelled"
// only when a cancel was seen.
TEST(Storyboard, ARunWithoutScreensOrOutcomeSaysWhy) {
    // Another copy holds the single instance, held in its first image write.
    robot::LaunchOptions first;
    first.name = "storyboard-first-copy";
    first.args = "SilentMode";
    first.scenario = "hold.UpdateRadio = 1\n";
    robot::Program holder(first);
    ASSERT_TRUE(holder.waitBegun("UpdateRadio")) << holder.describe();
    storyboard::Options second;
    second.name = "storyboard-second-copy";
    storyboard::Result refused = storyboard::Run(second);
    holder.kill();
    EXPECT_TRUE(refused.ended);
    EXPECT_TRUE(refused.shots.empty());
    EXPECT_EQ(refused.outcome.rfind("no screen: the program did not run: another copy", 0), 0u) << refused.outcome;
    EXPECT_NE(refused.outcome.find("another Flashmend is already running on this desktop (process " +
                                   std::to_string(holder.pid()) + ","),
              std::string::npos)
        << refused.outcome;

    // Ended from outside after two screens, by the replay of a recording
    // that lacks the next call: neither cancelled nor an outcome.
    storyboard::Options cut;
    cut.name = "storyboard-ended-by-code";
    cut.scenarioText =
        "recorded.file = ended-by-code\nrecorded.arguments =\nbegun.Initialization.1 = 1\nresult.Initialization.1 = 0\n"
        "begun.UpdateWhatImage.1 = 2\nresult.UpdateWhatImage.1 = 1\nbegun.CheckAC.1 = 3\nresult.CheckAC.1 = 1\n";
    cut.env = {{"KOBSIM_NO_MESSAGEBOX", "1"}};
    storyboard::Result ended = storyboard::Run(cut);
    EXPECT_TRUE(ended.ended);
    EXPECT_FALSE(ended.shots.empty());
    EXPECT_EQ(ended.outcome, "ended without an outcome: the program ended with exit code 2991");
}

// A recording reaches the simulator byte for byte, its stops beside it: a
// last line cut while it was written stays cut, and its call counts as
// never returned, as the kit's replay treats it.
TEST(Storyboard, ARecordingReachesTheSimulatorAsGiven) {
    storyboard::Options replay;
    replay.name = "storyboard-cut-recording";
    replay.scenarioText =
        "recorded.file = cut\r\nrecorded.arguments = SilentMode\r\nbegun.Initialization.1 = 1\r\n"
        "result.Initialization.1 = 0\r\nbegun.UpdateWhatImage.1 = 2\r\nresult.UpdateWhatImage.1 = 7\r\n"
        "begun.CheckAC.1 = 3\r\nresult.CheckAC.1 = 1\r\nbegun.IsBL.1 = 4\r\nresult.IsBL.1 = 0\r\n"
        "begun.EnterBL.1 = 5\r\nresult.EnterBL.1 = 0\r\n"
        "begun.SendHandle.1 = 6\r\nresult.SendHandle.1 = 0\r\nbegun.UpdateRadio.1 = 7\r\n"
        "sent.UpdateRadio.1.1 = 0 0 caller\r\nsent.UpdateRadio.1.2 = 40 5 caller\r\nresult.Upd";
    replay.args = "SilentMode";
    replay.env = {{"KOBSIM_NO_MESSAGEBOX", "1"}};
    storyboard::Result result = storyboard::Run(replay);
    EXPECT_EQ(Read(result.workDir + "\\kob_scenario.ini"), *replay.scenarioText);
    EXPECT_EQ(Read(result.workDir + "\\kob_stops.ini"), "stop.UpdateRadio.1 = 1\n");
    EXPECT_EQ(result.outcome.rfind("hung: ", 0), 0u) << result.outcome;
    const std::string journal = Read(result.workDir + "\\kob_journal.log");
    EXPECT_NE(journal.find("cut-line"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("\terror\t"), std::string::npos) << journal;
}

}  // namespace
