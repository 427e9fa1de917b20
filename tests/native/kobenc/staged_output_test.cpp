// A command stopped by a signal while its output is being written leaves no
// temporary file and no output behind.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "staged_output.h"

namespace {

namespace fs = std::filesystem;

TEST(StagedOutput, StopSignalsRemoveTheTemporaryFile)
{
    std::string pattern = (fs::temp_directory_path() / "kobenc-staged-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;

    for (const int stopSignal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(stopSignal);
        int report[2];
        int hold[2];
        ASSERT_EQ(pipe(report), 0);
        ASSERT_EQ(pipe(hold), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            close(hold[1]);
            // A test run in the background inherits SIGINT ignored, and the
            // output respects an ignored signal.
            signal(stopSignal, SIG_DFL);
            StagedOutput output((dir / "out").string());
            std::string reason;
            if (!output.Create(reason))
                _exit(3);
            const std::string name = std::string(output.TempPath()) + "\n";
            if (write(report[1], name.data(), name.size()) != static_cast<ssize_t>(name.size()))
                _exit(4);
            char byte = 0;
            // Blocks until the signal ends the process; the parent never writes.
            while (read(hold[0], &byte, 1) != 0) {
            }
            _exit(5);
        }
        close(report[1]);
        close(hold[0]);
        std::string name;
        char c = 0;
        while (read(report[0], &c, 1) == 1 && c != '\n')
            name += c;
        close(report[0]);
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(fs::exists(name));
        EXPECT_EQ(fs::path(name).parent_path(), dir);

        kill(child, stopSignal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(hold[1]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stopSignal) << status;
        EXPECT_FALSE(fs::exists(name));
        EXPECT_TRUE(fs::is_empty(dir));
    }
    fs::remove_all(dir);
}

}  // namespace
