// The container and the two exports, called through libkobenc.so.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "crc32.h"
#include "file_cipher.h"
#include "file_io.h"
#include "header_codec.h"
#include "kobenc.h"
#include "memory.h"
#include "test_support.h"

namespace kobenc {
namespace {

using testing::Bytes;

const char* const guard = KOBENC_GUARD;

uint32_t ExpectedKey(const std::string& label, const Bytes& data) {
    CCrc32 crc;
    return crc.CalcCrc(data.data(), static_cast<uint32_t>(data.size())) +
           crc.CalcCrc(label.data(), static_cast<uint32_t>(label.size()));
}

std::string KeyText(uint32_t key) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", key);
    return text;
}

class ContainerTest : public testing::TempDirTest {
protected:
    // Packs data under label, unpacks it again and checks every file.
    void RoundTrip(const std::string& label, const Bytes& data) {
        WriteFile(Path("source"), data);
        ASSERT_EQ(MyEncryptFile(label.c_str(), Path("source").c_str(), Path("container").c_str()), KOBENC_OK);
        const int32_t h = KOBENC_HEADER_LENGTH(static_cast<int32_t>(label.size()));
        ASSERT_EQ(ReadFile(Path("container")).size(), h + data.size());
        ASSERT_EQ(Decrypt(h), KOBENC_OK);
        EXPECT_EQ(ReadFile(Path("header")), testing::BytesOf(label + KeyText(ExpectedKey(label, data))));
        EXPECT_EQ(ReadFile(Path("data")), data) << "size " << data.size();
    }

    int32_t Decrypt(int32_t headerLength, const std::string& container = "container") {
        return MyDecryptFile(guard, headerLength, Path(container).c_str(), Path("header").c_str(),
                             Path("data").c_str());
    }

    std::string EncodedHeader() {
        const Bytes container = ReadFile(Path("container"));
        return std::string(container.begin(), container.end());
    }
};

TEST_F(ContainerTest, HeaderLengthFollowsTheLabel) {
    struct Case {
        const char* label;
        int32_t headerLength;
        size_t padding;
    };
    const Case cases[] = {{"A", 12, 0}, {"AB", 16, 2}, {"ABC", 16, 1}, {"ABCD", 16, 0}};
    const Bytes data = testing::RandomBytes(37, 1);
    for (const Case& c : cases) {
        RoundTrip(c.label, data);
        EXPECT_EQ(KOBENC_HEADER_LENGTH(static_cast<int32_t>(std::strlen(c.label))), c.headerLength);
        const std::string header = EncodedHeader().substr(0, static_cast<size_t>(c.headerLength));
        EXPECT_EQ(header.find('='), c.padding == 0 ? std::string::npos : header.size() - c.padding) << c.label;
        // The header is the encoded label and key, nothing else.
        Bytes text(3 * header.size() / 4 + 1);
        uint32_t length = 0;
        CHeaderCodec codec;
        ASSERT_EQ(codec.Decode(header.data(), static_cast<uint32_t>(header.size()), text.data(), &length), 0);
        text.resize(length);
        EXPECT_EQ(text, testing::BytesOf(c.label + KeyText(ExpectedKey(c.label, data))));
    }
}

TEST_F(ContainerTest, RoundTripsEverySizeModuloFour) {
    for (size_t size = 0; size <= 9; ++size) {
        RoundTrip("firmware", testing::RandomBytes(size, static_cast<uint32_t>(size)));
    }
    RoundTrip("large image", testing::RandomBytes((5 << 20) + 3, 99));
}

TEST_F(ContainerTest, EmptySourceGivesHeaderOnlyContainer) {
    RoundTrip("label", {});
    EXPECT_EQ(ReadFile(Path("container")).size(), 20u);
    EXPECT_TRUE(Exists(Path("data")));
}

TEST_F(ContainerTest, KeyTextKeepsLeadingZerosInLowerCase) {
    // Find data whose key has a zero top digit and at least one letter.
    Bytes data = {0, 0, 0, 0};
    uint32_t key = 0;
    for (uint32_t i = 1;; ++i) {
        std::memcpy(data.data(), &i, 4);
        key = ExpectedKey("zero", data);
        if ((key >> 28) == 0 && KeyText(key).find_first_of("abcdef") != std::string::npos) {
            break;
        }
    }
    RoundTrip("zero", data);
    const Bytes header = ReadFile(Path("header"));
    EXPECT_EQ(std::string(header.end() - 8, header.end()), KeyText(key));
    EXPECT_EQ(header[4], '0');
}

TEST_F(ContainerTest, LabelEndingInHexDigitsLeavesTheKeyAlone) {
    RoundTrip("cafe1234deadbeef", testing::RandomBytes(100, 4));
    RoundTrip(std::string(300, 'f'), testing::RandomBytes(100, 5));
}

TEST_F(ContainerTest, ExistingOutputsAreReplaced) {
    const Bytes old(100000, 0x55);
    for (const char* name : {"container", "header", "data"}) {
        WriteFile(Path(name), old);
    }
    RoundTrip("label", testing::RandomBytes(10, 6));
}

// The data buffer meets the page cache at the offsets of the file it is read
// from and written to; no copy may put its destination just ahead of its
// source modulo a page, whatever the header length.
TEST(BufferPlacement, KeepsEveryCopyClearOfItsSource) {
    const auto ahead = [](uint64_t destination, uint64_t source) {
        return (destination - source) % CWordBuffer::pageSize;
    };
    for (uint64_t h = 0; h <= 3 * CWordBuffer::pageSize; h += 4) {
        SCOPED_TRACE(h);
        const size_t encrypting = PlacementFor(0, h);  // read at 0, written after the header
        const size_t decrypting = PlacementFor(h, 0);  // read after the header, written at 0
        for (const auto& [place, read, written] :
             {std::tuple{encrypting, uint64_t{0}, h}, std::tuple{decrypting, h, uint64_t{0}}}) {
            EXPECT_LT(place, CWordBuffer::pageSize);
            EXPECT_EQ(place % 64, 0u);
            const uint64_t intoBuffer = ahead(place, read);
            const uint64_t intoFile = ahead(written, place);
            EXPECT_TRUE(intoBuffer == 0 || intoBuffer >= 64) << place;
            EXPECT_TRUE(intoFile == 0 || intoFile >= 64) << place;
        }
    }
    for (const size_t size : {size_t{100}, size_t{70000}, streamChunkLength}) {
        for (const size_t place : {size_t{0}, size_t{64}, size_t{4032}}) {
            CWordBuffer buffer;
            ASSERT_TRUE(buffer.AllocatePlaced(size + 1, place));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.Bytes()) % CWordBuffer::pageSize, place) << size;
            EXPECT_EQ(buffer.Capacity(), (size + 4) & ~size_t{3});
            EXPECT_EQ(buffer.Bytes()[0], 0);
            EXPECT_EQ(buffer.Bytes()[buffer.Capacity() - 1], 0);
            buffer.Bytes()[buffer.Capacity() - 1] = 1;  // the whole capacity is there to write
        }
    }
}

// Another process holding a file open, as a second caller of the library would.
class OtherProcess {
public:
    OtherProcess(const std::string& path, CSharedFile::Mode mode) {
        int ready[2], release[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release), 0);
        child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            CSharedFile file;
            const char opened = file.Open(path.c_str(), mode) ? 1 : 0;
            if (opened && mode != CSharedFile::Mode::readExisting) {
                file.Write("held", 4);
            }
            ssize_t ignored = ::write(ready[1], &opened, 1);
            char go;
            ignored = ::read(release[0], &go, 1);
            (void)ignored;
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        EXPECT_EQ(::read(ready[0], &opened, 1), 1);
        ::close(ready[0]);
        releaseWrite = release[1];
    }
    ~OtherProcess() {
        ::close(releaseWrite);  // the child's read returns and it exits
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    bool Opened() const { return opened == 1; }

private:
    pid_t child = -1;
    int releaseWrite = -1;
    char opened = 0;
};

// The names made in a folder while it is watched, even those removed again.
// The kernel queues the event as the name is made, so what a call made is
// there to read once it returns.
class CreationWatch {
public:
    explicit CreationWatch(const std::string& folder) : fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(::inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    }
    ~CreationWatch() { ::close(fd); }
    CreationWatch(const CreationWatch&) = delete;
    CreationWatch& operator=(const CreationWatch&) = delete;

    // The names made since the last call.
    std::vector<std::string> Made() {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                names.emplace_back(event->len != 0 ? event->name : "");
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int fd;
};

// One file as both outputs would end up holding the data alone, its header
// text lost with a result of 0: refused under any of its names, existing or
// not yet, before either output is touched.
TEST_F(ContainerTest, OneFileAsHeaderAndDataIsRefusedBeforeAnythingIsWritten) {
    const Bytes data = testing::RandomBytes(50, 7);
    WriteFile(Path("source"), data);
    ASSERT_EQ(MyEncryptFile("label", Path("source").c_str(), Path("container").c_str()), KOBENC_OK);
    const Bytes old = testing::BytesOf("what was there");
    WriteFile(Path("out"), old);
    ASSERT_EQ(::link(Path("out").c_str(), Path("hard").c_str()), 0);
    ASSERT_EQ(::symlink(Path("out").c_str(), Path("soft").c_str()), 0);
    ASSERT_EQ(::mkdir(Path("sub").c_str(), 0700), 0);
    // Two links to one name where nothing is yet, one of them relative.
    ASSERT_EQ(::symlink(Path("target").c_str(), Path("dangling").c_str()), 0);
    ASSERT_EQ(::symlink("../target", Path("sub/dangling").c_str()), 0);
    const std::pair<std::string, std::string> pairs[] = {{"out", "out"},         {"out", "hard"},
                                                         {"soft", "out"},        {"out", "sub/../out"},
                                                         {"new", "new"},         {"new", "./new"},
                                                         {"sub/../new", "new"},  {"dangling", "sub/dangling"},
                                                         {"dangling", "target"}, {"sub/dangling", "./target"}};
    CreationWatch watch(dir.string());
    for (const auto& [header, dataName] : pairs) {
        SCOPED_TRACE(header + " and " + dataName);
        EXPECT_EQ(MyDecryptFile(guard, 20, Path("container").c_str(), Path(header).c_str(), Path(dataName).c_str()),
                  KOBENC_OUTPUT_CREATE_FAILED);
        EXPECT_EQ(ReadFile(Path("out")), old);
        EXPECT_EQ(watch.Made(), std::vector<std::string>{}) << "not even for a moment";
    }
    // Two files still unpack, a link to one of them included.
    ASSERT_EQ(MyDecryptFile(guard, 20, Path("container").c_str(), Path("soft").c_str(), Path("data").c_str()),
              KOBENC_OK);
    EXPECT_EQ(ReadFile(Path("data")), data);
    EXPECT_EQ(ReadFile(Path("hard")).size(), 13u);
    // A dangling link as an output gets the file it names.
    ASSERT_EQ(MyDecryptFile(guard, 20, Path("container").c_str(), Path("header").c_str(), Path("dangling").c_str()),
              KOBENC_OK);
    EXPECT_EQ(ReadFile(Path("target")), data);
}

// One folder seen at two places: the same name in both is one file.
TEST_F(ContainerTest, OneNameThroughABindMountIsOneFile) {
    WriteFile(Path("source"), testing::RandomBytes(50, 21));
    ASSERT_EQ(MyEncryptFile("label", Path("source").c_str(), Path("container").c_str()), KOBENC_OK);
    ASSERT_EQ(::mkdir(Path("real").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(Path("view").c_str(), 0700), 0);
    if (::mount(Path("real").c_str(), Path("view").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "a bind mount needs the privilege to mount: " << std::strerror(errno);
    }
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{Path("view")};
    const Bytes old = testing::BytesOf("what was there");
    WriteFile(Path("real/out"), old);
    for (const char* name : {"new", "out"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(MyDecryptFile(guard, 20, Path("container").c_str(), Path(std::string("real/") + name).c_str(),
                                Path(std::string("view/") + name).c_str()),
                  KOBENC_OUTPUT_CREATE_FAILED);
        EXPECT_FALSE(Exists(Path("real/new")));
        EXPECT_EQ(ReadFile(Path("real/out")), old);
    }
}

// Every way the data file can be refused is known before the header file is
// created or emptied: an existing header file keeps its bytes, a new one is
// not made. A refused header file likewise leaves no data file that the
// call made, and an existing one as it was. An output that is a dangling
// link keeps its link, and the file the call made through it goes again.
TEST_F(ContainerTest, RefusedOutputLeavesTheOtherAsItWas) {
    WriteFile(Path("source"), testing::RandomBytes(300, 22));
    ASSERT_EQ(MyEncryptFile("label", Path("source").c_str(), Path("container").c_str()), KOBENC_OK);
    const Bytes container = ReadFile(Path("container"));
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(Path("container").c_str(), Path("to-container").c_str()), 0);
    const OtherProcess writer(Path("held"), CSharedFile::Mode::createTruncated);
    ASSERT_TRUE(writer.Opened());
    const std::string refused[] = {Path("nowhere/file"), Path("container"), Path("to-container"), Path("fifo"),
                                   Path("folder"),       "/dev/null",       Path("held")};
    const Bytes old = testing::BytesOf("from an earlier run");
    enum class Other { missing, existing, danglingLink };
    const std::pair<Other, const char*> others[] = {{Other::missing, ", the other output new"},
                                                    {Other::existing, ", the other output existing"},
                                                    {Other::danglingLink, ", the other output a dangling link"}};
    for (const std::string& output : refused) {
        for (const auto& [state, description] : others) {
            SCOPED_TRACE(output + description);
            for (const char* other : {"header", "data"}) {
                ::unlink(Path(other).c_str());
                if (state == Other::existing) {
                    WriteFile(Path(other), old);
                } else if (state == Other::danglingLink) {
                    // Relative: the file would be made beside the link.
                    ASSERT_EQ(::symlink((std::string(other) + "-made").c_str(), Path(other).c_str()), 0);
                }
            }
            CreationWatch watch(dir.string());
            EXPECT_EQ(MyDecryptFile(guard, 20, Path("container").c_str(), Path("header").c_str(), output.c_str()),
                      KOBENC_OUTPUT_CREATE_FAILED);
            EXPECT_EQ(watch.Made(), std::vector<std::string>{}) << "the header file was made, if only for a moment";
            EXPECT_EQ(MyDecryptFile(guard, 20, Path("container").c_str(), output.c_str(), Path("data").c_str()),
                      KOBENC_OUTPUT_CREATE_FAILED);
            for (const char* other : {"header", "data"}) {
                struct stat status {};
                if (state == Other::existing) {
                    EXPECT_EQ(ReadFile(Path(other)), old) << other;
                } else if (state == Other::danglingLink) {
                    EXPECT_TRUE(::lstat(Path(other).c_str(), &status) == 0 && S_ISLNK(status.st_mode)) << other;
                    EXPECT_FALSE(Exists(Path(std::string(other) + "-made"))) << other;
                } else {
                    EXPECT_FALSE(::lstat(Path(other).c_str(), &status) == 0) << other;
                }
            }
        }
    }
    EXPECT_EQ(ReadFile(Path("container")), container);
    EXPECT_EQ(ReadFile(Path("held")), testing::BytesOf("held"));
}

TEST_F(ContainerTest, DamagedDataByteSpoilsItsWordAndTheNext) {
    const Bytes data = testing::RandomBytes(40, 8);
    WriteFile(Path("source"), data);
    ASSERT_EQ(MyEncryptFile("label", Path("source").c_str(), Path("container").c_str()), KOBENC_OK);
    Bytes container = ReadFile(Path("container"));
    container[20 + 9] ^= 0x01;
    WriteFile(Path("container"), container);
    ASSERT_EQ(Decrypt(20), KOBENC_OK);  // nothing checks the key
    const Bytes out = ReadFile(Path("data"));
    for (size_t i = 0; i < data.size(); ++i) {
        EXPECT_EQ(out[i] != data[i], i == 9 || i == 13) << i;
    }
}

TEST_F(ContainerTest, GuardMustMatchExactlyBeforeAnythingIsOpened) {
    std::string lower = guard;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::string guards[] = {lower, std::string(guard) + " ", std::string(guard).substr(0, 37), ""};
    for (const std::string& wrong : guards) {
        ASSERT_NE(wrong, guard);
        EXPECT_EQ(
            MyDecryptFile(wrong.c_str(), 16, Path("missing").c_str(), Path("header").c_str(), Path("data").c_str()),
            KOBENC_GUARD_MISMATCH)
            << wrong;
    }
    EXPECT_EQ(MyDecryptFile(nullptr, 16, Path("missing").c_str(), Path("header").c_str(), Path("data").c_str()),
              KOBENC_GUARD_MISMATCH);
    EXPECT_FALSE(Exists(Path("header")));
    EXPECT_FALSE(Exists(Path("data")));
    EXPECT_EQ(std::strlen(guard), 38u);
}

TEST_F(ContainerTest, InputAndOutputFailuresGiveTheirCodes) {
    WriteFile(Path("source"), testing::RandomBytes(20, 9));
    const std::string source = Path("source");
    const std::string nowhere = Path("no-such-dir/file");

    EXPECT_EQ(MyEncryptFile("label", Path("missing").c_str(), Path("container").c_str()), KOBENC_INPUT_OPEN_FAILED);
    EXPECT_EQ(MyEncryptFile("", Path("missing").c_str(), Path("container").c_str()), KOBENC_INPUT_OPEN_FAILED);
    EXPECT_EQ(MyEncryptFile("", source.c_str(), Path("container").c_str()), KOBENC_LABEL_REFUSED);
    EXPECT_EQ(MyEncryptFile(nullptr, source.c_str(), Path("container").c_str()), KOBENC_LABEL_REFUSED);
    EXPECT_FALSE(Exists(Path("container")));
    EXPECT_EQ(MyEncryptFile("label", source.c_str(), nowhere.c_str()), KOBENC_OUTPUT_CREATE_FAILED);

    ASSERT_EQ(MyEncryptFile("label", source.c_str(), Path("container").c_str()), KOBENC_OK);
    EXPECT_EQ(MyDecryptFile(guard, 20, Path("missing").c_str(), Path("header").c_str(), Path("data").c_str()),
              KOBENC_INPUT_OPEN_FAILED);
    EXPECT_EQ(MyDecryptFile(guard, 20, Path("container").c_str(), nowhere.c_str(), Path("data").c_str()),
              KOBENC_OUTPUT_CREATE_FAILED);
    EXPECT_FALSE(Exists(Path("data")));
    EXPECT_EQ(MyDecryptFile(guard, 20, Path("container").c_str(), Path("header").c_str(), nowhere.c_str()),
              KOBENC_OUTPUT_CREATE_FAILED);
    EXPECT_FALSE(Exists(Path("header"))) << "a data file that cannot be created is known before the header's";
}

TEST_F(ContainerTest, SourceGivenAgainAsOutputIsRefusedAndKept) {
    const Bytes data = testing::RandomBytes(1000, 10);
    WriteFile(Path("source"), data);
    EXPECT_EQ(MyEncryptFile("label", Path("source").c_str(), Path("source").c_str()), KOBENC_OUTPUT_CREATE_FAILED);
    EXPECT_EQ(ReadFile(Path("source")), data);

    ASSERT_EQ(MyEncryptFile("label", Path("source").c_str(), Path("container").c_str()), KOBENC_OK);
    const Bytes container = ReadFile(Path("container"));
    EXPECT_EQ(MyDecryptFile(guard, 20, Path("container").c_str(), Path("container").c_str(), Path("data").c_str()),
              KOBENC_OUTPUT_CREATE_FAILED);
    EXPECT_EQ(MyDecryptFile(guard, 20, Path("container").c_str(), Path("header").c_str(), Path("container").c_str()),
              KOBENC_OUTPUT_CREATE_FAILED);
    EXPECT_EQ(ReadFile(Path("container")), container);
}

// The container as the layout defines it, built in memory in one piece.
Bytes ContainerOf(const std::string& label, const Bytes& data) {
    const std::string text = label + KeyText(ExpectedKey(label, data));
    std::string encoded(4 * (text.size() / 3) + 5, '\0');
    CHeaderCodec codec;
    EXPECT_EQ(
        codec.Encode(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), encoded.data()),
        0);
    encoded.resize(4 * ((text.size() + 2) / 3));
    std::vector<uint32_t> words((data.size() + 3) / 4);
    std::memcpy(words.data(), data.data(), data.size());
    CFileCipher cipher;
    cipher.EncryptBuffer(ExpectedKey(label, data), words.data(), data.size());
    Bytes container(encoded.begin(), encoded.end());
    const auto* enciphered = reinterpret_cast<const uint8_t*>(words.data());
    container.insert(container.end(), enciphered, enciphered + data.size());
    return container;
}

// Files are streamed through a buffer of streamChunkLength bytes: sizes that
// end on, just before and just after a piece boundary give the same
// container as one chain over the whole data, and unpack again.
TEST_F(ContainerTest, StreamedContainersEqualOneChainOverTheWholeData) {
    const size_t chunk = streamChunkLength;
    for (size_t size : {chunk - 1, chunk, chunk + 1, 2 * chunk + 4099}) {
        const Bytes data = testing::RandomBytes(size, static_cast<uint32_t>(size));
        WriteFile(Path("source"), data);
        ASSERT_EQ(MyEncryptFile("streamed", Path("source").c_str(), Path("container").c_str()), KOBENC_OK);
        const Bytes expected = ContainerOf("streamed", data);
        EXPECT_TRUE(ReadFile(Path("container")) == expected) << "size " << size;
        WriteFile(Path("reference"), expected);
        ASSERT_EQ(Decrypt(KOBENC_HEADER_LENGTH(8), "reference"), KOBENC_OK);
        EXPECT_TRUE(ReadFile(Path("data")) == data) << "size " << size;
    }
}

// Any bytes but zero, as a label may hold.
std::string LabelOf(size_t length, uint32_t seed) {
    const Bytes bytes = testing::RandomBytes(length, seed);
    std::string label(bytes.begin(), bytes.end());
    std::replace(label.begin(), label.end(), '\0', '\x01');
    return label;
}

// A header longer than the codec's window is encoded and decoded a window at
// a time: lengths at and around the boundaries of the pieces of label that
// are encoded (3 bytes a group) and of the encoded header that is read back
// (4 characters a group) give the layout's container and unpack again.
TEST_F(ContainerTest, HeadersLongerThanTheCodecWindowKeepTheLayout) {
    const size_t labelPiece = 3 * size_t{codecWindowGroups};
    const size_t headerWindow = 4 * size_t{codecWindowGroups};
    const size_t lengths[] = {labelPiece - 1, labelPiece,         labelPiece + 1,
                              labelPiece + 2, 2 * labelPiece + 7, labelPiece - 10 /* H is one window */,
                              labelPiece - 7 /* H one group more */};
    const Bytes data = testing::RandomBytes(41, 18);
    for (const size_t length : lengths) {
        SCOPED_TRACE(length);
        const std::string label = LabelOf(length, static_cast<uint32_t>(length));
        RoundTrip(label, data);
        EXPECT_TRUE(ReadFile(Path("container")) == ContainerOf(label, data));
    }
    EXPECT_EQ(KOBENC_HEADER_LENGTH(labelPiece - 10), headerWindow);
    EXPECT_EQ(KOBENC_HEADER_LENGTH(labelPiece - 7), headerWindow + 4);
}

// An "=" that ends a window of the encoded header but not the header is an
// ordinary foreign character, read as the value 42, as it is in the whole
// text; only the header's own end holds padding.
TEST_F(ContainerTest, EqualsSignAtAWindowsEndIsNoPadding) {
    std::string label = LabelOf(60000, 19);
    // The last value of the window's last group is the low six bits of this
    // header byte: 42, the value that "=" reads as.
    const size_t lastByteOfWindow = 3 * size_t{codecWindowGroups} - 1;
    label[lastByteOfWindow] = 42;
    const Bytes data = testing::RandomBytes(64, 20);
    RoundTrip(label, data);
    Bytes container = ReadFile(Path("container"));
    const size_t lastCharacterOfWindow = 4 * size_t{codecWindowGroups} - 1;
    ASSERT_EQ(container[lastCharacterOfWindow], static_cast<uint8_t>(headerAlphabet[42]));
    container[lastCharacterOfWindow] = '=';
    WriteFile(Path("container"), container);
    ASSERT_EQ(Decrypt(KOBENC_HEADER_LENGTH(static_cast<int32_t>(label.size()))), KOBENC_OK);
    EXPECT_TRUE(ReadFile(Path("header")) == testing::BytesOf(label + KeyText(ExpectedKey(label, data))));
    EXPECT_EQ(ReadFile(Path("data")), data);
}

// Opens of the FIFO at path for writing, while it is asked to: a call that
// waits for a writer to open a FIFO is released, and its wrong result shows,
// instead of the test waiting for ever.
class FifoRelease {
public:
    explicit FifoRelease(const std::string& path)
        : worker([this, path] {
              while (!stop.load()) {
                  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) {
                      ::close(fd);
                  }
                  std::this_thread::yield();
              }
          }) {}
    ~FifoRelease() {
        stop.store(true);
        worker.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread worker;
};

TEST_F(ContainerTest, OnlyRegularFilesAreRead) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
    WriteFile(Path("source"), testing::RandomBytes(100, 15));
    ASSERT_EQ(MyEncryptFile("label", Path("source").c_str(), Path("container").c_str()), KOBENC_OK);
    const FifoRelease release(Path("fifo"));
    for (const std::string& input :
         {Path("fifo"), Path("folder"), std::string("/dev/null"), std::string("/dev/zero")}) {
        EXPECT_EQ(MyEncryptFile("label", input.c_str(), Path("out").c_str()), KOBENC_INPUT_OPEN_FAILED) << input;
        EXPECT_EQ(MyDecryptFile(guard, 20, input.c_str(), Path("header").c_str(), Path("data").c_str()),
                  KOBENC_INPUT_OPEN_FAILED)
            << input;
        EXPECT_FALSE(Exists(Path("out"))) << input;
        EXPECT_FALSE(Exists(Path("header"))) << input;
        EXPECT_FALSE(Exists(Path("data"))) << input;
    }
    CCrc32 crc;
    uint32_t value = 1;
    EXPECT_EQ(crc.CalcFileCrc(Path("fifo").c_str(), &value), 0);
    EXPECT_EQ(crc.QueryFileSize(Path("fifo").c_str()), 0u);
}

// An output that is not a regular file is refused at once with 257, before
// anything is written to either output: a FIFO that nobody reads would
// otherwise hold the call, and a device would take the bytes and keep none.
TEST_F(ContainerTest, OnlyRegularFilesAreWritten) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("fifo", Path("to-fifo").c_str()), 0);
    // Small enough to fit the FIFO's buffer, so that a call that wrongly
    // writes into it returns (with the bytes lost) instead of waiting for ever.
    WriteFile(Path("source"), testing::RandomBytes(1000, 16));
    ASSERT_EQ(MyEncryptFile("label", Path("source").c_str(), Path("container").c_str()), KOBENC_OK);
    for (const std::string& output : {Path("fifo"), Path("to-fifo"), Path("folder"), std::string("/dev/null")}) {
        SCOPED_TRACE(output);
        EXPECT_EQ(MyEncryptFile("label", Path("source").c_str(), output.c_str()), KOBENC_OUTPUT_CREATE_FAILED);
        EXPECT_EQ(MyDecryptFile(guard, 20, Path("container").c_str(), output.c_str(), Path("data").c_str()),
                  KOBENC_OUTPUT_CREATE_FAILED);
        EXPECT_EQ(MyDecryptFile(guard, 20, Path("container").c_str(), Path("header").c_str(), output.c_str()),
                  KOBENC_OUTPUT_CREATE_FAILED);
        EXPECT_FALSE(Exists(Path("header")));
        EXPECT_FALSE(Exists(Path("data")));
    }
    // Nothing reached the FIFO: a reader opened now finds it empty.
    const int reader = ::open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
    struct stat status {};
    ASSERT_EQ(::stat(Path("fifo").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// The only hook between the checksum pass and the enciphering pass: the
// allocation of the encoded header, 4 * ((L + 8) / 3) + 5 bytes for a label
// of L bytes.
std::string changedSource;
size_t changeAtAllocation = 0;
bool ChangeSourceOnce(size_t size) {
    if (size == changeAtAllocation) {
        changeAtAllocation = 0;
        // A plain open, as a program that knows nothing of the library's
        // locks would make.
        FILE* file = std::fopen(changedSource.c_str(), "r+b");
        if (file != nullptr) {
            std::fputc(0x5A, file);
            std::fclose(file);
        }
    }
    return true;
}

// The hook lives in the library's own copy of the allocator, so this calls
// the class directly rather than through libkobenc.so.
class ChangedSourceTest : public ContainerTest {
protected:
    void TearDown() override {
        SetAllocationFilterForTesting(nullptr);
        ContainerTest::TearDown();
    }
    CFileCipher cipher;
};

TEST_F(ChangedSourceTest, SourceChangedBetweenThePassesGives3) {
    Bytes data = testing::RandomBytes(100000, 16);
    data[0] = 0;
    WriteFile(Path("source"), data);
    const std::string label(37, 'x');
    changedSource = Path("source");
    SetAllocationFilterForTesting(ChangeSourceOnce);
    changeAtAllocation = 4 * ((label.size() + 8) / 3) + 5;
    EXPECT_EQ(cipher.EncryptFile(label.c_str(), Path("source").c_str(), Path("container").c_str()),
              resultInputReadFailed);
    EXPECT_EQ(changeAtAllocation, 0u) << "the change was made";
    // Unchanged since its first pass, the same source packs.
    EXPECT_EQ(cipher.EncryptFile(label.c_str(), Path("source").c_str(), Path("container").c_str()), resultOk);
}

// The process may write only the first limit bytes of any file.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit reduced = saved;
        reduced.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &reduced);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, SIG_DFL);
    }

private:
    rlimit saved{};
};

TEST_F(ContainerTest, FailedWritesGive258AndKeepWhatWasWritten) {
    const Bytes data = testing::RandomBytes(1000, 11);
    WriteFile(Path("source"), data);
    {
        const FileSizeLimit limit(10);
        EXPECT_EQ(MyEncryptFile("label", Path("source").c_str(), Path("short").c_str()), KOBENC_OUTPUT_WRITE_FAILED);
    }
    {
        const FileSizeLimit limit(100);
        EXPECT_EQ(MyEncryptFile("label", Path("source").c_str(), Path("cut").c_str()), KOBENC_OUTPUT_WRITE_FAILED);
    }
    ASSERT_EQ(MyEncryptFile("label", Path("source").c_str(), Path("container").c_str()), KOBENC_OK);
    const Bytes whole = ReadFile(Path("container"));
    EXPECT_EQ(ReadFile(Path("cut")), Bytes(whole.begin(), whole.begin() + 100));
    {
        // The header text cannot be written whole: the data file that the
        // call made for it is not left behind.
        const FileSizeLimit limit(5);
        EXPECT_EQ(Decrypt(20), KOBENC_OUTPUT_WRITE_FAILED);
    }
    EXPECT_FALSE(Exists(Path("data")));
    {
        const FileSizeLimit limit(500);
        EXPECT_EQ(Decrypt(20), KOBENC_OUTPUT_WRITE_FAILED);
    }
    EXPECT_EQ(ReadFile(Path("header")).size(), 13u);
}

// headerLength values that cannot describe the container: a defined code and
// no output file at all.
TEST_F(ContainerTest, UnusableHeaderLengthsAreRefusedBeforeAnyOutput) {
    WriteFile(Path("source"), testing::RandomBytes(64, 12));
    ASSERT_EQ(MyEncryptFile("abc", Path("source").c_str(), Path("container").c_str()), KOBENC_OK);
    const int32_t containerSize = 16 + 64;
    struct Case {
        int32_t headerLength;
        int32_t result;
    };
    const Case cases[] = {
        {0, KOBENC_HEADER_DECODE_FAILED},
        {-16, KOBENC_HEADER_DECODE_FAILED},
        {INT32_MIN, KOBENC_HEADER_DECODE_FAILED},
        {6, KOBENC_HEADER_DECODE_FAILED},
        {17, KOBENC_HEADER_DECODE_FAILED},
        {4, KOBENC_HEADER_DECODE_FAILED},  // decodes to 3 bytes, fewer than the key
        {8, KOBENC_HEADER_DECODE_FAILED},  // 6 bytes
        {containerSize + 4, KOBENC_INPUT_READ_FAILED},
        {INT32_MAX - 3, KOBENC_INPUT_READ_FAILED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decrypt(c.headerLength), c.result) << c.headerLength;
        EXPECT_FALSE(Exists(Path("header"))) << c.headerLength;
        EXPECT_FALSE(Exists(Path("data"))) << c.headerLength;
    }
    // The whole container as header leaves an empty data part.
    EXPECT_EQ(Decrypt(containerSize), KOBENC_OK);
    EXPECT_TRUE(ReadFile(Path("data")).empty());
}

TEST_F(ContainerTest, SizesBeyond32BitsAreRefusedBeforeAnyOutput) {
    // Sparse files: nothing of them is read before the refusal.
    WriteFile(Path("huge"), {});
    ASSERT_EQ(::truncate(Path("huge").c_str(), (int64_t{1} << 32) + 1), 0);
    EXPECT_EQ(MyEncryptFile("label", Path("huge").c_str(), Path("container").c_str()), KOBENC_INPUT_READ_FAILED);
    EXPECT_FALSE(Exists(Path("container")));

    ASSERT_EQ(::truncate(Path("huge").c_str(), (int64_t{1} << 32) + 16), 0);
    EXPECT_EQ(Decrypt(16, "huge"), KOBENC_INPUT_READ_FAILED);
    EXPECT_FALSE(Exists(Path("header")));
    EXPECT_FALSE(Exists(Path("data")));
}

// Allocations of at least / below refusalSize fail.
size_t refusalSize = 0;
bool RefuseLarge(size_t size) { return size < refusalSize; }
bool RefuseSmall(size_t size) { return size >= refusalSize; }

class OutOfMemoryTest : public ContainerTest {
protected:
    void TearDown() override {
        SetAllocationFilterForTesting(nullptr);
        ContainerTest::TearDown();
    }
    CFileCipher cipher;
};

TEST_F(OutOfMemoryTest, EachBufferHasItsCodeAndLeavesNoOutput) {
    WriteFile(Path("source"), testing::RandomBytes(4096, 13));
    ASSERT_EQ(cipher.EncryptFile("label", Path("source").c_str(), Path("container").c_str()), resultOk);
    const auto decrypt = [&] {
        return cipher.DecryptFile(guard, 20, Path("container").c_str(), Path("header").c_str(), Path("data").c_str());
    };
    refusalSize = 4000;
    SetAllocationFilterForTesting(RefuseLarge);  // the whole-file buffers
    EXPECT_EQ(cipher.EncryptFile("label", Path("source").c_str(), Path("other").c_str()), resultInputReadFailed);
    EXPECT_EQ(decrypt(), resultInputReadFailed);
    SetAllocationFilterForTesting(RefuseSmall);  // the header and codec buffers
    EXPECT_EQ(cipher.EncryptFile("label", Path("source").c_str(), Path("other").c_str()), resultHeaderEncodeFailed);
    EXPECT_EQ(decrypt(), resultHeaderDecodeFailed);
    EXPECT_FALSE(Exists(Path("other")));
    EXPECT_FALSE(Exists(Path("header")));
    EXPECT_FALSE(Exists(Path("data")));
}

TEST_F(OutOfMemoryTest, CodecReportsItsOwnBuffers) {
    refusalSize = 0;
    SetAllocationFilterForTesting(RefuseLarge);  // every allocation
    CHeaderCodec codec;
    char text[16];
    uint8_t bytes[16];
    uint32_t length = 0;
    EXPECT_EQ(codec.Encode(reinterpret_cast<const uint8_t*>("abc"), 3, text), 1);
    EXPECT_EQ(codec.Decode("gggg", 4, bytes, &length), 1);
}

// Of all a call allocates, only MyDecryptFile's decoded header text grows
// with the label: the encoded header and the codec's working buffers are a
// window at a time, and MyEncryptFile encodes straight from the caller's
// label. A buffer of the label's size more would be refused here.
size_t largestPermitted = 0;
bool RefuseAboveLargest(size_t size) { return size <= largestPermitted; }

TEST_F(OutOfMemoryTest, LongLabelsAreHeldAtMostOnce) {
    const std::string label = LabelOf(size_t{1} << 21, 23);
    const Bytes data = testing::RandomBytes(1000, 24);
    WriteFile(Path("source"), data);
    const auto h = static_cast<uint32_t>(KOBENC_HEADER_LENGTH(label.size()));
    largestPermitted = size_t{1} << 20;
    SetAllocationFilterForTesting(RefuseAboveLargest);
    EXPECT_EQ(cipher.EncryptFile(label.c_str(), Path("source").c_str(), Path("container").c_str()), resultOk);
    // The decoded text, in whole words.
    largestPermitted = (3 * (h / 4) + 1 + 3) & ~size_t{3};
    EXPECT_EQ(cipher.DecryptFile(guard, static_cast<int32_t>(h), Path("container").c_str(), Path("header").c_str(),
                                 Path("data").c_str()),
              resultOk);
    SetAllocationFilterForTesting(nullptr);
    EXPECT_TRUE(ReadFile(Path("header")) == testing::BytesOf(label + KeyText(ExpectedKey(label, data))));
    EXPECT_EQ(ReadFile(Path("data")), data);
}

TEST_F(ContainerTest, OpenForWritingExcludesEveryOtherOpen) {
    const Bytes data = testing::RandomBytes(300, 14);
    WriteFile(Path("source"), data);
    ASSERT_EQ(MyEncryptFile("label", Path("source").c_str(), Path("container").c_str()), KOBENC_OK);
    {
        const OtherProcess writer(Path("busy"), CSharedFile::Mode::createTruncated);
        ASSERT_TRUE(writer.Opened());
        EXPECT_EQ(MyEncryptFile("label", Path("source").c_str(), Path("busy").c_str()), KOBENC_OUTPUT_CREATE_FAILED);
        EXPECT_EQ(MyDecryptFile(guard, 20, Path("container").c_str(), Path("header").c_str(), Path("busy").c_str()),
                  KOBENC_OUTPUT_CREATE_FAILED);
        EXPECT_EQ(MyEncryptFile("label", Path("busy").c_str(), Path("other").c_str()), KOBENC_INPUT_OPEN_FAILED);
        EXPECT_EQ(ReadFile(Path("busy")), testing::BytesOf("held")) << "the refused create emptied the file";
    }
    {
        const OtherProcess reader(Path("source"), CSharedFile::Mode::readExisting);
        ASSERT_TRUE(reader.Opened());
        EXPECT_EQ(MyEncryptFile("label", Path("source").c_str(), Path("other").c_str()), KOBENC_OK);
        EXPECT_EQ(MyEncryptFile("label", Path("other").c_str(), Path("source").c_str()), KOBENC_OUTPUT_CREATE_FAILED);
        EXPECT_EQ(ReadFile(Path("source")), data);
    }
    {
        const OtherProcess reader(Path("container"), CSharedFile::Mode::readExisting);
        EXPECT_EQ(Decrypt(20), KOBENC_OK);
        EXPECT_EQ(ReadFile(Path("data")), data);
    }
}

}  // namespace
}  // namespace kobenc
