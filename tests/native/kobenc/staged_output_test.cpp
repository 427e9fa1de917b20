// A command stopped by a signal while its output is being written leaves no
// temporary file and no output behind; outputs that are links, devices or
// FIFOs stay what they are.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "staged_output.h"

namespace {

namespace fs = std::filesystem;

class StagedOutputTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kobenc-staged-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static bool WriteAndCommit(StagedOutput& output, const std::string& bytes) {
        std::string reason;
        if (!output.Create(reason)) return false;
        if (write(output.Descriptor(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return false;
        return output.Commit(reason);
    }

    fs::path dir;
};

// Runs a child that creates an output in dir, reports the temporary name
// (empty for an unnamed file), writes a little, and waits to be stopped.
struct StoppedChild {
    pid_t pid = -1;
    std::string tempName;
    int hold = -1;
};

StoppedChild StartWriter(const fs::path& dir, StagedOutput::Staging staging, int stopSignal) {
    StoppedChild started;
    int report[2];
    int hold[2];
    if (pipe(report) != 0 || pipe(hold) != 0) return started;
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        close(hold[1]);
        // A test run in the background inherits SIGINT ignored, and the
        // output respects an ignored signal.
        signal(stopSignal, SIG_DFL);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        StagedOutput output((dir / "out").string(), staging);
        std::string reason;
        if (!output.Create(reason)) _exit(3);
        if (write(output.Descriptor(), "partial", 7) != 7) _exit(4);
        const std::string name = std::string(output.TempPath()) + "\n";
        if (write(report[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) _exit(4);
        char byte = 0;
        // Blocks until the signal ends the process; the parent never writes.
        while (read(hold[0], &byte, 1) != 0) {
        }
        _exit(5);
    }
    close(report[1]);
    close(hold[0]);
    started.pid = child;
    started.hold = hold[1];
    char c = 0;
    bool ended = false;
    while (read(report[0], &c, 1) == 1) {
        if (c == '\n') {
            ended = true;
            break;
        }
        started.tempName += c;
    }
    close(report[0]);
    if (!ended) started.pid = -child;  // the child failed before it reported
    return started;
}

TEST_F(StagedOutputTest, StopSignalsLeaveNothingBehind) {
    struct Case {
        StagedOutput::Staging staging;
        int stopSignal;
    };
    const Case cases[] = {
        {StagedOutput::Staging::named, SIGINT},
        {StagedOutput::Staging::named, SIGTERM},
        {StagedOutput::Staging::named, SIGHUP},
        {StagedOutput::Staging::named, SIGQUIT},
        {StagedOutput::Staging::named, SIGPIPE},
        // Unnamed: nothing to see in the folder while it runs, and nothing
        // after any end, SIGKILL included.
        {StagedOutput::Staging::unnamedWherePossible, SIGTERM},
        {StagedOutput::Staging::unnamedWherePossible, SIGQUIT},
        {StagedOutput::Staging::unnamedWherePossible, SIGKILL},
    };
    // The unnamed cases need a file system with unnamed files.
    const int probe = open(dir.c_str(), O_TMPFILE | O_RDWR, 0600);
    const bool unnamedAvailable = probe >= 0;
    if (probe >= 0) close(probe);
    for (const Case& c : cases) {
        const bool named = c.staging == StagedOutput::Staging::named;
        if (!named && !unnamedAvailable) continue;
        SCOPED_TRACE(std::string(named ? "named, signal " : "unnamed, signal ") + std::to_string(c.stopSignal));
        const StoppedChild child = StartWriter(dir, c.staging, c.stopSignal);
        ASSERT_GT(child.pid, 0);
        if (named) {
            ASSERT_FALSE(child.tempName.empty());
            EXPECT_TRUE(fs::exists(child.tempName));
            EXPECT_EQ(fs::path(child.tempName).parent_path(), dir);
            EXPECT_NE(fs::path(child.tempName).filename().string().find(".out.kobenc-"), std::string::npos);
        } else {
            EXPECT_EQ(child.tempName, "");
            EXPECT_TRUE(fs::is_empty(dir));
        }
        kill(child.pid, c.stopSignal);
        int status = 0;
        ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
        close(child.hold);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.stopSignal) << status;
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

TEST_F(StagedOutputTest, CommitGivesTheFinalNameOnlyThen) {
    for (const auto staging : {StagedOutput::Staging::named, StagedOutput::Staging::unnamedWherePossible}) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::string(staging == StagedOutput::Staging::named ? "named" : "unnamed") +
                         (existing ? ", replacing" : ", new"));
            if (existing)
                Write(Path("out"), "old contents");
            else
                fs::remove(Path("out"));
            {
                StagedOutput output(Path("out"), staging);
                std::string reason;
                ASSERT_TRUE(output.Create(reason)) << reason;
                ASSERT_EQ(write(output.Descriptor(), "new", 3), 3);
                EXPECT_EQ(Read(Path("out")), existing ? "old contents" : "");
                ASSERT_TRUE(output.Commit(reason)) << reason;
            }
            EXPECT_EQ(Read(Path("out")), "new");
            EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
            {
                // Dropped without a commit: the old file stays.
                StagedOutput output(Path("out"), staging);
                std::string reason;
                ASSERT_TRUE(output.Create(reason)) << reason;
                ASSERT_EQ(write(output.Descriptor(), "lost", 4), 4);
            }
            EXPECT_EQ(Read(Path("out")), "new");
            EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
        }
    }
}

// A link is followed: the file it names is replaced and the link stays.
TEST_F(StagedOutputTest, LinksStayLinksAndTheirTargetsAreReplaced) {
    fs::create_directory(Path("elsewhere"));
    Write(Path("elsewhere/file"), "old");
    fs::create_symlink("elsewhere/file", Path("link"));
    fs::create_symlink("link", Path("link-to-link"));
    fs::create_symlink("elsewhere/missing", Path("dangling"));
    for (const auto staging : {StagedOutput::Staging::named, StagedOutput::Staging::unnamedWherePossible}) {
        for (const char* name : {"link", "link-to-link"}) {
            SCOPED_TRACE(name);
            StagedOutput output(Path(name), staging);
            ASSERT_TRUE(WriteAndCommit(output, std::string("through ") + name));
            EXPECT_TRUE(fs::is_symlink(Path(name)));
            EXPECT_EQ(fs::read_symlink(Path("link")), "elsewhere/file");
            EXPECT_EQ(Read(Path("elsewhere/file")), std::string("through ") + name);
        }
        fs::remove(Path("elsewhere/missing"));
        StagedOutput output(Path("dangling"), staging);
        ASSERT_TRUE(WriteAndCommit(output, "made"));
        EXPECT_TRUE(fs::is_symlink(Path("dangling")));
        EXPECT_EQ(Read(Path("elsewhere/missing")), "made");
        // No temporary file was left in either folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4);
        EXPECT_EQ(std::distance(fs::directory_iterator(Path("elsewhere")), fs::directory_iterator()), 2);
    }
}

// A device or FIFO is written into as it is, and stays what it was.
TEST_F(StagedOutputTest, DevicesAndFifosAreWrittenInPlace) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_symlink(Path("fifo"), Path("to-fifo"));
    for (const char* name : {"fifo", "to-fifo"}) {
        SCOPED_TRACE(name);
        std::string received;
        // Opened here, with the test holding the FIFO open for writing so
        // that neither open waits; the reader sees the end once the output
        // is done with it and the test lets go.
        const int hold = open(Path("fifo").c_str(), O_RDWR | O_NONBLOCK);
        const int fd = open(Path("fifo").c_str(), O_RDONLY);
        ASSERT_GE(hold, 0);
        ASSERT_GE(fd, 0);
        std::thread reader([&] {
            char buffer[256];
            ssize_t got;
            while ((got = read(fd, buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<std::size_t>(got));
            close(fd);
        });
        StagedOutput output(Path(name));
        const bool written = WriteAndCommit(output, "into the fifo");
        close(hold);
        reader.join();
        EXPECT_TRUE(written);
        EXPECT_EQ(received, "into the fifo");
        EXPECT_TRUE(fs::is_fifo(Path("fifo")));
    }
    // As root, a null device of the test's own: an output that wrongly
    // replaced it must not replace the system's /dev/null, which only root
    // could.
    std::string device = "/dev/null";
    if (mknod(Path("null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) device = Path("null");
    const std::size_t entries = device == "/dev/null" ? 2 : 3;
    StagedOutput null(device);
    ASSERT_TRUE(WriteAndCommit(null, "discarded"));
    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())), entries);
}

}  // namespace
