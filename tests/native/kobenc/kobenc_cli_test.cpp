// Runs the built kobenc binary the way a build script would and checks its
// outputs, messages and exit codes, with containers made by the library
// itself as the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/sysmacros.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kobenc.h"
#include "test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;  // exit code, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

using kobenc::testing::PatternBytes;

std::size_t HeaderLength(std::size_t labelLength) { return KOBENC_HEADER_LENGTH(labelLength); }

bool IsKeyText(const std::string& text) {
    return text.size() == 8 && std::all_of(text.begin(), text.end(),
                                           [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

class KobencCli : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kobenc-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }

    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    fs::path Path(const std::string& name) const { return dir / name; }

    // "@/" in an argument stands for the test's directory.
    std::string Expand(const std::string& text) const {
        std::string expanded = text;
        for (std::size_t at = expanded.find("@/"); at != std::string::npos; at = expanded.find("@/", at)) {
            const std::string replacement = dir.string() + "/";
            expanded.replace(at, 2, replacement);
            at += replacement.size();
        }
        return expanded;
    }

    Result Kobenc(const std::vector<std::string>& arguments) const {
        std::vector<std::string> expanded{KOBENC_CLI_PATH};
        for (const std::string& argument : arguments) expanded.push_back(Expand(argument));
        std::vector<char*> argv;
        for (std::string& argument : expanded) argv.push_back(argument.data());
        argv.push_back(nullptr);

        // Captured outside the directory under test, whose listing the
        // failure cases compare.
        const fs::path outPath = dir.string() + ".out";
        const fs::path errPath = dir.string() + ".err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t child = 0;
        Result result;
        const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return result;
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadFile(outPath);
        result.err = ReadFile(errPath);
        fs::remove(outPath);
        fs::remove(errPath);
        return result;
    }

    // Every entry under the directory, so that a leftover temporary file
    // shows up as a difference.
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            names.insert(fs::relative(entry.path(), dir).string());
        return names;
    }

    fs::path dir;
};

TEST_F(KobencCli, RoundTripsAndWritesWhatTheLibraryWrites) {
    struct Case {
        std::string label;
        std::size_t size;
    };
    const Case cases[] = {
        {"a", 0},
        {"fw", 1},
        {"abc", 2},
        {"radio", 3},
        {"extended", 4},
        {"os 5.0 \xc3\xa9", 5},
        {"fw-0123abcd", 4099},
        {"with=equals==", 64},
        // The key check reads the data in pieces of 64 KiB.
        {"pieces", 3 * 65536 + 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string source = PatternBytes(c.size, static_cast<std::uint32_t>(c.size));
        WriteFile(Path("src"), source);
        const Result packed = Kobenc({"encrypt", c.label, "@/src", "@/c"});
        ASSERT_EQ(packed.status, 0) << packed.err;
        EXPECT_EQ(packed.out + packed.err, "");
        ASSERT_EQ(MyEncryptFile(c.label.c_str(), Path("src").c_str(), Path("ref").c_str()), KOBENC_OK);
        const std::string container = ReadFile(Path("c"));
        EXPECT_EQ(container, ReadFile(Path("ref")));
        EXPECT_EQ(container.size(), HeaderLength(c.label.size()) + c.size);

        const std::vector<std::vector<std::string>> lengthOptions = {
            {"--label-length=" + std::to_string(c.label.size())},
            {"--header-length", std::to_string(HeaderLength(c.label.size()))},
            {},
        };
        for (const auto& options : lengthOptions) {
            SCOPED_TRACE(options.empty() ? std::string("found") : options[0]);
            std::vector<std::string> arguments{"decrypt", "@/c", "@/h", "@/d"};
            arguments.insert(arguments.end(), options.begin(), options.end());
            const Result unpacked = Kobenc(arguments);
            ASSERT_EQ(unpacked.status, 0) << unpacked.err;
            EXPECT_EQ(unpacked.out + unpacked.err, "");
            EXPECT_EQ(ReadFile(Path("d")), source);
            const std::string header = ReadFile(Path("h"));
            ASSERT_EQ(header.size(), c.label.size() + 8);
            EXPECT_EQ(header.substr(0, c.label.size()), c.label);
            EXPECT_TRUE(IsKeyText(header.substr(c.label.size()))) << header;
        }
    }
}

TEST_F(KobencCli, PacksInPlaceAndReplacesExistingOutputs) {
    const std::string source = PatternBytes(777, 7);
    WriteFile(Path("image"), source);
    WriteFile(Path("d"), std::string(5000, 'x'));
    ASSERT_EQ(Kobenc({"encrypt", "fw", "@/image", "@/image"}).status, 0);
    EXPECT_EQ(ReadFile(Path("image")).size(), HeaderLength(2) + source.size());
    const Result unpacked = Kobenc({"decrypt", "@/image", "@/h", "@/d"});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_EQ(ReadFile(Path("d")), source);
    EXPECT_EQ(Listing(), (std::set<std::string>{"d", "h", "image"}));
}

// Labels made of hex digits give the search the most candidates that look
// like a header; all-zero data enciphers to one word repeated.
TEST_F(KobencCli, FindsTheHeaderLengthForEveryLabelLength) {
    const std::string digits = "0123456789abcdef";
    for (std::size_t length = 1; length <= 64; ++length) {
        std::string label;
        for (std::size_t i = 0; i < length; ++i) label += digits[(i * 7 + length) % digits.size()];
        SCOPED_TRACE(label);
        const std::size_t size = length * 37 % 50;
        const std::string source =
            length % 2 == 0 ? std::string(size, '\0') : PatternBytes(size, static_cast<std::uint32_t>(length));
        WriteFile(Path("src"), source);
        ASSERT_EQ(Kobenc({"encrypt", label, "@/src", "@/c"}).status, 0);

        const Result unpacked = Kobenc({"decrypt", "@/c", "@/h", "@/d"});
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
        EXPECT_EQ(ReadFile(Path("d")), source);
        const std::string header = ReadFile(Path("h"));
        EXPECT_EQ(header.substr(0, length), label);
        EXPECT_TRUE(IsKeyText(header.substr(length))) << header;

        const Result info = Kobenc({"info", "@/c"});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find("label: " + label + "\n"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("header length: " + std::to_string(HeaderLength(length)) + "\n"), std::string::npos)
            << info.out;
    }
}

TEST_F(KobencCli, VerifyFlagsAnyChangedByteAndPassesTheUntouchedContainer) {
    const std::string label = "fw-radio";
    const std::size_t headerLength = HeaderLength(label.size());
    WriteFile(Path("src"), PatternBytes(1000, 3));
    ASSERT_EQ(Kobenc({"encrypt", label, "@/src", "@/c"}).status, 0);
    const std::string container = ReadFile(Path("c"));

    struct Case {
        const char* name;
        long long changedOffset;  // -1: untouched
        std::size_t keptBytes;    // container bytes kept
        bool intact;
    };
    const Case cases[] = {
        {"untouched", -1, container.size(), true},
        {"first data byte", static_cast<long long>(headerLength), container.size(), false},
        {"data byte in a word's middle", static_cast<long long>(headerLength) + 501, container.size(), false},
        {"last data byte", static_cast<long long>(container.size()) - 1, container.size(), false},
        {"key digit", static_cast<long long>(headerLength) - 2, container.size(), false},
        {"label character", 0, container.size(), false},
        {"last byte cut off", -1, container.size() - 1, false},
    };
    const std::vector<std::vector<std::string>> lengthOptions = {{}, {"--label-length", std::to_string(label.size())}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = container.substr(0, c.keptBytes);
        if (c.changedOffset >= 0) damaged[static_cast<std::size_t>(c.changedOffset)] ^= 0x01;
        WriteFile(Path("v"), damaged);
        for (const auto& options : lengthOptions) {
            SCOPED_TRACE(options.empty() ? std::string("found") : options[0]);
            std::vector<std::string> arguments{"verify", "@/v"};
            arguments.insert(arguments.end(), options.begin(), options.end());
            const Result verdict = Kobenc(arguments);
            EXPECT_EQ(verdict.status, c.intact ? 0 : 1) << verdict.out << verdict.err;
            EXPECT_NE((verdict.out + verdict.err).find(c.intact ? "intact" : "damaged"), std::string::npos)
                << verdict.out << verdict.err;
            // info gives the same verdict, the length given or not.
            std::vector<std::string> info{"info", "@/v"};
            info.insert(info.end(), options.begin(), options.end());
            const Result shown = Kobenc(info);
            EXPECT_EQ(shown.status, c.intact ? 0 : 1) << shown.out << shown.err;
            if (!c.intact) {
                EXPECT_EQ(shown.out, "");
                EXPECT_NE(shown.err.find("damaged"), std::string::npos) << shown.err;
                // A damaged container is not unpacked either.
                std::vector<std::string> decrypt{"decrypt", "@/v", "@/h", "@/d"};
                decrypt.insert(decrypt.end(), options.begin(), options.end());
                EXPECT_EQ(Kobenc(decrypt).status, 1);
                EXPECT_FALSE(fs::exists(Path("h")) || fs::exists(Path("d")));
            }
        }
    }
}

TEST_F(KobencCli, InfoShowsTheHeaderFields) {
    struct Case {
        std::string label;
        std::string shownLabel;
        std::size_t size;
    };
    const Case cases[] = {
        {"fw-radio", "fw-radio", 5},
        {"tab\there\\ \x1b[2J \xff", "tab\\x09here\\\\ \\x1b[2J \\xff", 0},
        // Well-formed UTF-8 stays; a C1 control, an overlong form and a cut
        // sequence do not.
        {"caf\xc3\xa9 \xe2\x82\xac \xc2\x9b"
         "2J \xc0\xaf \xe2\x82",
         "caf\xc3\xa9 \xe2\x82\xac \\xc2\\x9b2J \\xc0\\xaf \\xe2\\x82", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shownLabel);
        WriteFile(Path("src"), PatternBytes(c.size, 11));
        ASSERT_EQ(Kobenc({"encrypt", c.label, "@/src", "@/c"}).status, 0);
        const auto headerLength = static_cast<std::int32_t>(HeaderLength(c.label.size()));
        ASSERT_EQ(MyDecryptFile(KOBENC_GUARD, headerLength, Path("c").c_str(), Path("h").c_str(), Path("d").c_str()),
                  KOBENC_OK);
        const std::string key = ReadFile(Path("h")).substr(c.label.size());
        const std::string expected = "label: " + c.shownLabel + "\nkey: " + key +
                                     "\nheader length: " + std::to_string(headerLength) +
                                     "\ndata size: " + std::to_string(c.size) + "\n";
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"info", "@/c"},
              std::vector<std::string>{"info", "--label-length", std::to_string(c.label.size()), "@/c"}}) {
            const Result info = Kobenc(arguments);
            EXPECT_EQ(info.status, 0) << info.err;
            EXPECT_EQ(info.out, expected);
        }
    }
}

// Every failing command leaves the directory exactly as it was: no output,
// no temporary file.
TEST_F(KobencCli, FailuresReportFileAndReasonAndLeaveNothingBehind) {
    WriteFile(Path("src"), PatternBytes(64, 5));
    ASSERT_EQ(Kobenc({"encrypt", "fw", "@/src", "@/c"}).status, 0);
    // A container of 35 bytes: a header of 16 and 19 of data.
    WriteFile(Path("src19"), PatternBytes(19, 6));
    ASSERT_EQ(Kobenc({"encrypt", "fw", "@/src19", "@/c35"}).status, 0);
    ASSERT_EQ(fs::file_size(Path("c35")), 35u);
    fs::create_directory(Path("sub"));
    // Opened the ordinary way, a FIFO without a writer would hold the command.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    const std::set<std::string> before = Listing();

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> stderrHas;
    };
    // A label whose checksum is 0, which the library refuses.
    const std::string zeroChecksumLabel = "zero\x8e\x2e\x9a\x8a";
    const Case cases[] = {
        {{}, 2, {"kobenc: missing command", "Usage: kobenc COMMAND"}},
        {{"pack", "fw", "@/src", "@/c2"}, 2, {"unknown command 'pack'"}},
        {{"encrypt", "fw", "@/src"}, 2, {"missing operand", "Usage: kobenc encrypt"}},
        {{"encrypt", "", "@/src", "@/c2"}, 2, {"empty"}},
        {{"encrypt", "--label-length=2", "fw", "@/src", "@/c2"}, 2, {"unknown option '--label-length=2'"}},
        {{"verify", "@/c", "@/src"}, 2, {"too many operands", "Usage: kobenc verify"}},
        {{"info", "@/c", "--force"}, 2, {"unknown option '--force'"}},
        {{"decrypt", "@/c", "@/h", "@/d", "--label-length", "0"}, 2, {"label length '0'"}},
        {{"decrypt", "@/c", "@/h", "@/d", "--label-length", "-3"}, 2, {"label length '-3'"}},
        {{"decrypt", "@/c", "@/h", "@/d", "--header-length=10"}, 2, {"header length '10'"}},
        {{"decrypt", "@/c", "@/h", "@/d", "--header-length"}, 2, {"needs a value"}},
        {{"decrypt", "@/c", "@/h", "@/d", "--label-length=2", "--header-length=16"}, 2, {"not both"}},
        {{"decrypt", "@/c", "@/x", "@/x"}, 2, {"must be different files"}},
        {{"encrypt", "fw", "@/missing", "@/c2"}, 1, {"kobenc: cannot read '@/missing': No such file or directory"}},
        {{"encrypt", "fw", "@/sub", "@/c2"}, 1, {"kobenc: cannot read '@/sub': Is a directory"}},
        {{"encrypt", "fw", "@/src", "@/nodir/c2"},
         1,
         {"kobenc: cannot create '@/nodir/c2': No such file or directory"}},
        {{"encrypt", "fw", "@/src", "@/src/c2"}, 1, {"kobenc: cannot create '@/src/c2': Not a directory"}},
        {{"encrypt", "fw", "@/src", "@/sub"}, 1, {"kobenc: cannot create '@/sub': Is a directory"}},
        {{"encrypt", zeroChecksumLabel, "@/src", "@/c2"}, 1, {"refused", "(KobEnc code 513)"}},
        {{"decrypt", "@/missing", "@/h", "@/d"}, 1, {"kobenc: cannot read '@/missing': No such file or directory"}},
        {{"decrypt", "@/c", "@/h", "@/nodir/d"}, 1, {"kobenc: cannot create '@/nodir/d': No such file or directory"}},
        {{"decrypt", "@/c", "@/nodir/h", "@/d"}, 1, {"kobenc: cannot create '@/nodir/h': No such file or directory"}},
        {{"decrypt", "@/c", "@/h", "@/sub"}, 1, {"kobenc: cannot create '@/sub': Is a directory"}},
        {{"decrypt", "@/src", "@/h", "@/d"}, 1, {"'@/src'", "not a KobEnc container"}},
        {{"decrypt", "@/c", "@/h", "@/d", "--label-length=5"}, 1, {"'@/c'", "no label and key"}},
        {{"decrypt", "@/c", "@/h", "@/d", "--header-length=1000"}, 1, {"'@/c' is shorter"}},
        {{"info", "@/c35", "--header-length", "400"},
         1,
         {"kobenc: '@/c35' is shorter (35 bytes) than a header of 400 bytes\n"}},
        {{"verify", "@/c35", "--header-length", "400"},
         1,
         {"kobenc: '@/c35' is shorter (35 bytes) than a header of 400 bytes\n"}},
        {{"info", "@/sub"}, 1, {"kobenc: cannot read '@/sub': Is a directory"}},
        {{"verify", "@/missing"}, 1, {"kobenc: cannot read '@/missing': No such file or directory"}},
        {{"verify", "@/fifo"}, 1, {"kobenc: cannot read '@/fifo': a FIFO, not a regular file"}},
        {{"info", "@/fifo", "--label-length=2"}, 1, {"kobenc: cannot read '@/fifo': a FIFO"}},
        {{"decrypt", "@/fifo", "@/h", "@/d"}, 1, {"kobenc: cannot read '@/fifo': a FIFO"}},
        {{"encrypt", "fw", "@/fifo", "@/c2"}, 1, {"kobenc: cannot read '@/fifo': a FIFO"}},
        {{"verify", "/dev/null"}, 1, {"kobenc: cannot read '/dev/null': a device, not a regular file"}},
        {{"encrypt", "fw", "/dev/zero", "@/c2"}, 1, {"kobenc: cannot read '/dev/zero': a device"}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) shown += " " + argument;
        SCOPED_TRACE("kobenc" + shown);
        const Result result = Kobenc(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.out, "");
        for (const std::string& text : c.stderrHas)
            EXPECT_NE(result.err.find(Expand(text)), std::string::npos) << result.err;
        EXPECT_EQ(Listing(), before);
    }
}

// The outputs are staged under other names and renamed at the end, so an
// output that is the container, under whatever name, must be caught before.
TEST_F(KobencCli, RefusesToUnpackOverTheContainerUnderAnyName) {
    const std::string source = PatternBytes(300, 8);
    WriteFile(Path("src"), source);
    ASSERT_EQ(Kobenc({"encrypt", "fw", "@/src", "@/c"}).status, 0);
    const std::string container = ReadFile(Path("c"));
    fs::create_hard_link(Path("c"), Path("hard"));
    fs::create_symlink(Path("c"), Path("soft"));
    fs::create_directory(Path("sub"));
    const std::set<std::string> before = Listing();

    const std::vector<std::string> sameFile = {"@/c", "@/./c", "@/sub/../c", "@/hard", "@/soft"};
    for (const std::string& name : sameFile) {
        for (const bool asHeader : {true, false}) {
            SCOPED_TRACE(name + (asHeader ? " as HEADER_OUT" : " as DATA_OUT"));
            const Result result = Kobenc({"decrypt", "@/c", asHeader ? name : "@/h", asHeader ? "@/d" : name});
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(result.err.find(Expand("'" + name + "' is the container '@/c' itself")), std::string::npos)
                << result.err;
            EXPECT_EQ(ReadFile(Path("c")), container);
            EXPECT_EQ(Listing(), before);
        }
    }
    // A link to the container is still fine to read from.
    const Result unpacked = Kobenc({"decrypt", "@/soft", "@/h", "@/d"});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_EQ(ReadFile(Path("d")), source);
}

// The header text and the data in one file would leave the data alone in it
// with exit 0: one file under two names is refused whether it exists or not,
// after links are followed, before anything is made.
TEST_F(KobencCli, RefusesOneFileAsBothOutputsUnderAnyName) {
    WriteFile(Path("src"), PatternBytes(300, 9));
    ASSERT_EQ(Kobenc({"encrypt", "fw", "@/src", "@/c"}).status, 0);
    WriteFile(Path("old"), "an earlier header");
    fs::create_hard_link(Path("old"), Path("hard"));
    fs::create_directory(Path("sub"));
    // Two links to one name where nothing is yet, one of them relative.
    fs::create_symlink(Path("target"), Path("dangling"));
    fs::create_symlink("../target", Path("sub/dangling"));
    // A new name in a folder seen through a link to it.
    fs::create_directory_symlink("sub", Path("to-sub"));
    const std::set<std::string> before = Listing();

    const std::pair<std::string, std::string> pairs[] = {
        {"@/new", "@/./new"},          {"@/sub/../new", "@/new"},        {"@/dangling", "@/sub/dangling"},
        {"@/dangling", "@/target"},    {"@/sub/dangling", "@/./target"}, {"@/old", "@/hard"},
        {"@/to-sub/new", "@/sub/new"},
    };
    for (const auto& [header, data] : pairs) {
        SCOPED_TRACE(header + " and " + data);
        const Result result = Kobenc({"decrypt", "@/c", header, data});
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("HEADER_OUT and DATA_OUT must be different files"), std::string::npos) << result.err;
        EXPECT_EQ(Listing(), before);
        EXPECT_EQ(ReadFile(Path("old")), "an earlier header");
    }
}

// One folder mounted at a second place: the same name in both is one file.
TEST_F(KobencCli, RefusesOneFileAsBothOutputsThroughABindMount) {
    WriteFile(Path("src"), PatternBytes(300, 10));
    ASSERT_EQ(Kobenc({"encrypt", "fw", "@/src", "@/c"}).status, 0);
    fs::create_directory(Path("real"));
    fs::create_directory(Path("view"));
    if (mount(Path("real").c_str(), Path("view").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "a bind mount needs the privilege to mount: " << std::strerror(errno);
    struct Unmount {
        fs::path path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{Path("view")};
    WriteFile(Path("real/old"), "an earlier header");
    const std::set<std::string> before = Listing();
    for (const char* name : {"new", "old"}) {
        SCOPED_TRACE(name);
        const Result result = Kobenc({"decrypt", "@/c", std::string("@/real/") + name, std::string("@/view/") + name});
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(Listing(), before);
        EXPECT_EQ(ReadFile(Path("real/old")), "an earlier header");
    }
    // Two names in the one folder still unpack.
    const Result unpacked = Kobenc({"decrypt", "@/c", "@/real/h", "@/view/d"});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_EQ(ReadFile(Path("real/d")), PatternBytes(300, 10));
}

// A header followed by 4 GiB of data or more is no container the library
// can have written, and is told so rather than called damaged. Sparse files:
// nothing of the data is read.
TEST_F(KobencCli, ContainersOfFourGiBOfDataAreTooLarge) {
    WriteFile(Path("src"), PatternBytes(100, 13));
    ASSERT_EQ(Kobenc({"encrypt", "abc", "@/src", "@/c"}).status, 0);
    fs::copy_file(Path("c"), Path("huge"));
    fs::resize_file(Path("c"), HeaderLength(3) + (std::uint64_t{1} << 32));
    fs::resize_file(Path("huge"), std::uint64_t{1} << 33);
    const std::set<std::string> before = Listing();
    const std::vector<std::string> commands[] = {
        {"verify", "@/c", "--label-length=3"},
        {"info", "@/c", "--header-length=16"},
        {"decrypt", "@/c", "@/h", "@/d", "--label-length=3"},
        {"verify", "@/huge"},
        {"decrypt", "@/huge", "@/h", "@/d"},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0] + " " + command[1]);
        const Result result = Kobenc(command);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("too large for a container (4 GiB or more of data)"), std::string::npos)
            << result.err;
        EXPECT_EQ(result.err.find("damaged"), std::string::npos) << result.err;
        EXPECT_EQ(Listing(), before);
    }
}

// Reads a FIFO to its end on a thread of its own, as the program at the other
// end of a pipe would. The FIFO is opened here, before the command starts,
// with the test itself holding it open for writing meanwhile (so that neither
// open waits); the reader then sees the end once the command is done with
// it and the test lets go, whether the command wrote into the FIFO or
// (wrongly) never opened it.
class FifoReader {
public:
    explicit FifoReader(const fs::path& path)
        : hold(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)),
          fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)),
          worker([this] {
              char buffer[65536];
              ssize_t got;
              while (fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0)
                  received.append(buffer, static_cast<std::size_t>(got));
          }) {}
    ~FifoReader() {
        if (worker.joinable()) Received();
    }
    // What arrived; call once the writer is done.
    std::string Received() {
        if (hold >= 0) close(hold);
        hold = -1;
        worker.join();
        if (fd >= 0) close(fd);
        fd = -1;
        return received;
    }

private:
    int hold;
    int fd;
    std::string received;
    std::thread worker;
};

struct FileKind {
    mode_t type = 0;
    dev_t device = 0;
    bool link = false;
    bool operator==(const FileKind&) const = default;
};

FileKind KindOf(const fs::path& path) {
    struct stat status {};
    FileKind kind;
    if (lstat(path.c_str(), &status) == 0) kind.link = S_ISLNK(status.st_mode);
    if (stat(path.c_str(), &status) == 0) {
        kind.type = status.st_mode & S_IFMT;
        kind.device = status.st_rdev;
    }
    return kind;
}

// A link given as an output is followed: the file it names gets the result
// and the link stays a link, wherever it points.
TEST_F(KobencCli, LinkOutputsStayLinksAndTheFilesTheyNameAreReplaced) {
    const std::string source = PatternBytes(5000, 21);
    WriteFile(Path("src"), source);
    ASSERT_EQ(MyEncryptFile("fw", Path("src").c_str(), Path("ref").c_str()), KOBENC_OK);
    const std::string container = ReadFile(Path("ref"));
    fs::create_directory(Path("elsewhere"));
    WriteFile(Path("elsewhere/c"), "old container");
    WriteFile(Path("elsewhere/h"), "old header");
    fs::create_symlink("elsewhere/c", Path("c-link"));
    fs::create_symlink("elsewhere/h", Path("h-link"));
    fs::create_symlink(Path("elsewhere/new-data"), Path("d-link"));  // nothing there yet

    const Result packed = Kobenc({"encrypt", "fw", "@/src", "@/c-link"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_TRUE(fs::is_symlink(Path("c-link")));
    EXPECT_EQ(ReadFile(Path("elsewhere/c")), container);

    const Result unpacked = Kobenc({"decrypt", "@/c-link", "@/h-link", "@/d-link"});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_TRUE(fs::is_symlink(Path("h-link")));
    EXPECT_TRUE(fs::is_symlink(Path("d-link")));
    EXPECT_EQ(ReadFile(Path("elsewhere/new-data")), source);
    EXPECT_EQ(ReadFile(Path("elsewhere/h")).substr(0, 2), "fw");
    // A link to the source packs the source in place; the link stays.
    fs::create_symlink("src", Path("src-link"));
    ASSERT_EQ(Kobenc({"encrypt", "fw", "@/src", "@/src-link"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(Path("src-link")));
    EXPECT_EQ(ReadFile(Path("src")), container);
    // Nothing else in either folder: no temporary file beside a link or
    // beside the file it names.
    std::set<std::string> names;
    for (const fs::path& folder : {dir, dir / "elsewhere"}) {
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().lexically_relative(dir).string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"c-link", "d-link", "elsewhere", "elsewhere/c", "elsewhere/h",
                                            "elsewhere/new-data", "h-link", "ref", "src", "src-link"}));
}

// A FIFO or a device given as an output is written into and stays what it
// was, as with cp; the bytes are those a file would have received.
TEST_F(KobencCli, FifoAndDeviceOutputsAreWrittenIntoAndStayWhatTheyWere) {
    const std::string source = PatternBytes(300000, 22);
    WriteFile(Path("src"), source);
    ASSERT_EQ(MyEncryptFile("fw", Path("src").c_str(), Path("c").c_str()), KOBENC_OK);
    const std::string container = ReadFile(Path("c"));
    const std::string headerText = container.empty() ? "" : std::string("fw");
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", Path("fifo-link"));
    const FileKind fifo = KindOf(Path("fifo"));

    for (const char* name : {"@/fifo", "@/fifo-link"}) {
        SCOPED_TRACE(name);
        {
            FifoReader reader(Path("fifo"));
            const Result packed = Kobenc({"encrypt", "fw", "@/src", name});
            EXPECT_EQ(packed.status, 0) << packed.err;
            EXPECT_EQ(reader.Received(), container);
        }
        {
            FifoReader reader(Path("fifo"));
            const Result unpacked = Kobenc({"decrypt", "@/c", "@/h", name});
            EXPECT_EQ(unpacked.status, 0) << unpacked.err;
            EXPECT_EQ(reader.Received(), source);
            EXPECT_EQ(ReadFile(Path("h")).substr(0, 2), "fw");
        }
        {
            FifoReader reader(Path("fifo"));
            const Result unpacked = Kobenc({"decrypt", "@/c", name, "@/d"});
            EXPECT_EQ(unpacked.status, 0) << unpacked.err;
            EXPECT_EQ(reader.Received(), ReadFile(Path("h")));
            EXPECT_EQ(ReadFile(Path("d")), source);
        }
        EXPECT_EQ(KindOf(Path("fifo")), fifo);
        EXPECT_TRUE(fs::is_symlink(Path("fifo-link")));
    }

    // A damaged container sends nothing to a FIFO: the key is checked before
    // the data goes where it cannot be taken back.
    std::string damaged = container;
    damaged[damaged.size() / 2] ^= 0x10;
    WriteFile(Path("bad"), damaged);
    {
        FifoReader reader(Path("fifo"));
        const Result refused = Kobenc({"decrypt", "@/bad", "@/h2", "@/fifo", "--label-length=2"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("damaged"), std::string::npos) << refused.err;
        // The reader sees the end only once the command has closed the FIFO.
        EXPECT_EQ(reader.Received(), "");
        EXPECT_FALSE(fs::exists(Path("h2")));
    }

    // The natural way to throw the header away, and to check a container by
    // unpacking it into nothing. As root the test writes only into a null
    // device of its own: a command that wrongly replaced its output would
    // otherwise replace the system's /dev/null. Without the privilege to make
    // one, /dev/null is used, which such a user cannot replace.
    std::string null = "/dev/null";
    const bool ownDevice = mknod(Path("null-device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    if (ownDevice) null = Path("null-device");
    const FileKind device = KindOf(null);
    ASSERT_EQ(device.type, S_IFCHR);
    const Result discarded = Kobenc({"decrypt", "@/c", null, "@/d2"});
    EXPECT_EQ(discarded.status, 0) << discarded.err;
    EXPECT_EQ(ReadFile(Path("d2")), source);
    EXPECT_EQ(Kobenc({"decrypt", "@/c", "@/h3", null}).status, 0);
    EXPECT_EQ(fs::file_size(Path("h3")), 10u);
    EXPECT_EQ(Kobenc({"decrypt", "@/c", null, null}).status, 0);
    EXPECT_EQ(Kobenc({"encrypt", "fw", "@/src", null}).status, 0);
    EXPECT_EQ(KindOf(null), device);
    if (!ownDevice)
        GTEST_SKIP() << "a device node of the test's own needs privileges (mknod): " << std::strerror(errno);
}

// A device that takes no bytes (a full device): the failed write is told with
// the system's reason, and the device stays a device. The node is the
// test's own, made like /dev/full, so that a faulty build that replaced its
// output could never replace the system's.
TEST_F(KobencCli, AFullDeviceIsToldWithTheSystemsReason) {
    const std::string source = PatternBytes(5000, 14);
    WriteFile(Path("src"), source);
    ASSERT_EQ(Kobenc({"encrypt", "fw", "@/src", "@/c"}).status, 0);
    if (mknod(Path("full").c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0)
        GTEST_SKIP() << "a device node of the test's own needs privileges (mknod): " << std::strerror(errno);
    const FileKind device = KindOf(Path("full"));
    ASSERT_EQ(device.type, S_IFCHR);
    const std::vector<std::string> commands[] = {
        {"encrypt", "fw", "@/src", "@/full"},
        {"decrypt", "@/c", "@/h", "@/full"},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        const Result result = Kobenc(command);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(Expand("kobenc: cannot write '@/full': No space left on device")), std::string::npos)
            << result.err;
        EXPECT_EQ(KindOf(Path("full")), device);
    }
}

// The size of the file that the process pid has open under folder, or -1
// when it has none (an unnamed file shows as "folder/#N (deleted)").
long long OpenFileSizeUnder(pid_t pid, const fs::path& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* listing = opendir(fds.c_str());
    if (listing == nullptr) return -1;
    long long size = -1;
    while (const dirent* entry = readdir(listing)) {
        const std::string fd = fds + "/" + entry->d_name;
        char target[4096];
        const ssize_t length = readlink(fd.c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        target[length] = '\0';
        struct stat status {};
        if (std::string(target).rfind(folder.string() + "/", 0) == 0 && stat(fd.c_str(), &status) == 0)
            size = std::max<long long>(size, status.st_size);
    }
    closedir(listing);
    return size;
}

// Killed in any way in the middle of writing a large container, the command
// leaves nothing in the output's folder: its file there has no name until it
// is complete.
TEST_F(KobencCli, KilledEncryptLeavesNothingInTheOutputFolder) {
    constexpr std::size_t size = std::size_t{128} << 20;
    WriteFile(Path("src"), PatternBytes(size, 23));
    fs::create_directory(Path("out"));
    const fs::path out = fs::canonical(Path("out"));
    // Only a file system with unnamed files can promise this; elsewhere the
    // named file and its signal handlers are what there is.
    const int unnamed = open(out.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed < 0) GTEST_SKIP() << "no unnamed files in " << out << ": " << std::strerror(errno);
    close(unnamed);
    for (const int stopSignal : {SIGKILL, SIGQUIT, SIGTERM}) {
        SCOPED_TRACE(stopSignal);
        bool caught = false;
        // The run is stopped as soon as its output holds data; a run that
        // ends before it is seen (a machine that ran it all in one slice)
        // proves nothing and is tried again.
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            fs::remove_all(out);
            fs::create_directory(out);
            std::string program = KOBENC_CLI_PATH;
            std::string command = "encrypt";
            std::string label = "fw";
            std::string source = Path("src");
            std::string target = (out / "c").string();
            char* argv[] = {program.data(), command.data(), label.data(), source.data(), target.data(), nullptr};
            pid_t child = 0;
            ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ), 0);
            int status = 0;
            while (true) {
                const long long written = OpenFileSizeUnder(child, out);
                if (written > 1 << 20) {
                    // Stopped first, so that what is seen is the state it dies in.
                    kill(child, SIGSTOP);
                    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
                    caught = WIFSTOPPED(status) && OpenFileSizeUnder(child, out) < static_cast<long long>(size);
                    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 0)
                        << "a name is visible while the container is written";
                    kill(child, stopSignal);
                    kill(child, SIGCONT);
                    ASSERT_EQ(waitpid(child, &status, 0), child);
                    break;
                }
                if (waitpid(child, &status, WNOHANG) == child) break;
                sched_yield();
            }
            if (caught) {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stopSignal) << status;
                EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 0);
            }
        }
        EXPECT_TRUE(caught) << "no run was seen in the middle of its output";
    }
}

// Without a length, every header length whose text ends in key digits is a
// candidate; trying each with a pass over the data took minutes on these.
TEST_F(KobencCli, FindsTheHeaderOfInputsFullOfCandidates) {
    // Every group of this text decodes to hex digits.
    std::string candidates;
    while (candidates.size() < (std::size_t{1} << 20)) candidates += "d1Jn";
    WriteFile(Path("many"), candidates);
    const Result verdict = Kobenc({"verify", "@/many"});
    EXPECT_EQ(verdict.status, 1);
    // The guess is the longest well-formed header, here the whole file; its
    // label is cut short.
    const std::string guessLength = std::to_string(candidates.size());
    EXPECT_NE(verdict.out.find("damaged"), std::string::npos) << verdict.out;
    EXPECT_NE(verdict.out.find("header length " + guessLength + ","), std::string::npos) << verdict.out;
    EXPECT_NE(verdict.out.find("... (" + std::to_string(3 * candidates.size() / 4 - 8) + " bytes)"), std::string::npos)
        << verdict.out;
    EXPECT_LT(verdict.out.size(), 1000u);
    EXPECT_EQ(Kobenc({"decrypt", "@/many", "@/h", "@/d"}).status, 1);
    EXPECT_FALSE(fs::exists(Path("h")) || fs::exists(Path("d")));

    // Genuine containers with long labels, one with a candidate every few
    // groups of its header.
    const std::string source = PatternBytes(1 << 20, 12);
    WriteFile(Path("src"), source);
    std::string hexLabel;
    while (hexLabel.size() < 30000) hexLabel += "0123abcd";
    for (const std::string& label : {std::string(30000, 'x'), hexLabel}) {
        SCOPED_TRACE(label.substr(0, 8));
        ASSERT_EQ(Kobenc({"encrypt", label, "@/src", "@/c"}).status, 0);
        const Result intact = Kobenc({"verify", "@/c"});
        EXPECT_EQ(intact.status, 0) << intact.out;
        EXPECT_NE(intact.out.find("intact (label '" + label + "', key "), std::string::npos);
        EXPECT_NE(intact.out.find("header length " + std::to_string(HeaderLength(label.size())) + ","),
                  std::string::npos);
        const Result unpacked = Kobenc({"decrypt", "@/c", "@/h", "@/d"});
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
        EXPECT_TRUE(ReadFile(Path("d")) == source);
        EXPECT_EQ(ReadFile(Path("h")).substr(0, label.size()), label);
    }
}

TEST_F(KobencCli, HelpGoesToStandardOutput) {
    struct Case {
        std::vector<std::string> arguments;
        std::string stdoutHas;
    };
    const Case cases[] = {
        {{"--help"}, "Usage: kobenc COMMAND"},          {{"-h"}, "Usage: kobenc COMMAND"},
        {{"help", "verify"}, "Usage: kobenc verify"},   {{"encrypt", "--help"}, "Usage: kobenc encrypt"},
        {{"decrypt", "@/c", "-h"}, "--label-length L"}, {{"--version"}, "kobenc "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const Result result = Kobenc(c.arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find(c.stdoutHas), std::string::npos) << result.out;
    }
}

}  // namespace
