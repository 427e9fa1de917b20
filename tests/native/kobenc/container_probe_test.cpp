// The one-pass header search against the plain one it replaces: every
// length tried in turn, each with its own deciphering of the whole data. Both
// must give the same answer for every file, whole containers and damaged
// ones, and for files that only look like containers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "container_probe.h"
#include "crc32.h"
#include "file_cipher.h"
#include "header_codec.h"
#include "kobenc.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

using kobenc::testing::PatternBytes;

// Appends whole copies and then cuts, so the result has exactly count characters and may end
// inside a copy: ("0123abcd", 203) builds 26 copies, 208 characters, and keeps 203, ending in
// "012". The text must not be empty unless count is 0, or the loop would never end.
std::string Repeated(const std::string& text, std::size_t count) {
    std::string out;
    while (out.size() < count) out += text;
    out.resize(count);
    return out;
}

// Lower case only: a key text with 'A' to 'F' in it does not count as a key.
bool IsKeyDigit(std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The header at one length, read the plain way.
HeaderReading ReferenceReadAt(const std::string& file, std::uint32_t headerLength) {
    HeaderReading reading;
    reading.headerLength = headerLength;
    // The first test keeps the subtraction in the second from wrapping round, since both sizes are
    // unsigned.
    if (headerLength > file.size() || file.size() - headerLength > kMaxDataSize) return reading;
    // Four header characters decode to at most three bytes; the one byte more is spare. A header
    // of 16 gets 13 bytes.
    std::vector<std::uint8_t> text(3 * (headerLength / 4) + 1, 0);
    std::uint32_t decoded = 0;
    kobenc::CHeaderCodec codec;
    // Nine bytes are the least a header can hold: one of label and the eight key digits. That is
    // also why the search starts at 12 characters, three groups of four.
    if (codec.Decode(file.data(), headerLength, text.data(), &decoded) != 0 || decoded < 9) return reading;
    const std::uint32_t labelLength = decoded - 8;
    // The last eight bytes must all be key digits and the label must hold no zero byte. Labels are
    // handed to the library as C strings, so a zero byte could never be part of one.
    if (!std::all_of(text.begin() + labelLength, text.begin() + decoded, IsKeyDigit) ||
        std::find(text.begin(), text.begin() + labelLength, 0) != text.begin() + labelLength)
        return reading;
    reading.label.assign(reinterpret_cast<const char*>(text.data()), labelLength);
    reading.labelLength = labelLength;
    reading.keyText.assign(reinterpret_cast<const char*>(text.data()) + labelLength, 8);
    // Cannot throw: the text was just checked to be eight hex digits, which also fit in 32 bits.
    reading.storedKey = static_cast<std::uint32_t>(std::stoul(reading.keyText, nullptr, 16));
    reading.dataSize = file.size() - headerLength;
    // Rounded up to whole words, with one more so that the buffer is never empty: 5 bytes of data
    // get 3 words, no data gets 1. The bytes past the data stay zero.
    std::vector<std::uint32_t> words((reading.dataSize + 3) / 4 + 1, 0);
    std::memcpy(words.data(), file.data() + headerLength, reading.dataSize);
    kobenc::CFileCipher cipher;
    // Works in place, so the checksum below is taken over the deciphered data. It has to come
    // first.
    cipher.DecryptBuffer(reading.storedKey, words.data(), reading.dataSize);
    kobenc::CCrc32 crc;
    // Two separate checksums added together, one of the data and one of the label without its key
    // digits, not one run over both. The header is intact when this sum equals the key it stores.
    reading.dataKey =
        crc.CalcCrc(words.data(), static_cast<std::uint32_t>(reading.dataSize)) + crc.CalcCrc(text.data(), labelLength);
    reading.verdict =
        reading.dataKey == reading.storedKey ? HeaderReading::Verdict::Intact : HeaderReading::Verdict::Damaged;
    return reading;
}

// Every length from the shortest up: the first intact one, else the last
// well-formed one.
HeaderReading ReferenceSearch(const std::string& file) {
    HeaderReading last;
    // A file shorter than 12 bytes never enters the loop and gets the untouched reading back.
    const std::uint64_t longest = std::min<std::uint64_t>(file.size(), kMaxHeaderLength);
    for (std::uint32_t length = 12; length <= longest; length += 4) {
        HeaderReading reading = ReferenceReadAt(file, length);
        if (reading.verdict == HeaderReading::Verdict::Intact) return reading;
        // Readings with no key do not overwrite an earlier damaged one, so what remains is the
        // longest well-formed header.
        if (reading.verdict == HeaderReading::Verdict::Damaged) last = reading;
    }
    return last;
}

// Packs containers with the library, scans files from the test's own directory and holds each scan
// against the reference functions above. The files there have fixed names and are overwritten by
// each call, so a result has to be read before the next one is made.
class ContainerProbe : public kobenc::testing::TempDirTest {
protected:
    std::string Pack(const std::string& label, const std::string& data) const {
        Write(dir / "source", data);
        EXPECT_EQ(MyEncryptFile(label.c_str(), (dir / "source").c_str(), (dir / "packed").c_str()), KOBENC_OK);
        return Read(dir / "packed");
    }

    // The stream closes on return, which puts the bytes in the file before the library or the scan
    // opens it.
    static void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened reads as an empty string, with no failure of its own.
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Scans the file as kobenc does, in several chunk sizes and with room for
    // only a few candidates, and checks each answer against the reference.
    void ExpectSameAnswers(const std::string& file, std::optional<std::string> data = std::nullopt) const {
        Write(dir / "file", file);
        ContainerFile container;
        std::string reason;
        ASSERT_TRUE(container.Open((dir / "file").string(), reason)) << reason;
        // Worked out once: the reference knows nothing of chunks or held candidates, so one answer
        // must fit all the options below.
        const HeaderReading expected = ReferenceSearch(file);
        // Each pair is chunkBytes, then heldCandidates; the empty one keeps the defaults. {4, 0}
        // is the tightest, with one group of four characters to a chunk and no candidate held.
        const ScanOptions optionsList[] = {
            {}, {4, 0}, {12, 1}, {64, 2}, {1 << 12, 3},
        };
        for (const ScanOptions& options : optionsList) {
            SCOPED_TRACE("chunk " + std::to_string(options.chunkBytes) + ", held " +
                         std::to_string(options.heldCandidates));
            const fs::path out = dir / "data";
            // Emptied for each round, so that bytes from the round before cannot pass for this
            // one's output.
            const int fd = open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            DecipheringWriter writer(fd);
            const ScanResult scan = ScanContainer(container, std::nullopt, &writer, options);
            // Closed before the assertion, which returns from the function when it fails and would
            // leave the descriptor open.
            close(fd);
            ASSERT_FALSE(scan.readFailed || scan.sinkFailed) << scan.reason;
            ExpectSame(scan.header, expected);
            // What the writer left in the file is checked only for an intact container; for the
            // other verdicts the test expects nothing of it.
            if (expected.verdict == HeaderReading::Verdict::Intact) {
                const std::string deciphered = Read(out);
                EXPECT_EQ(deciphered.size(), expected.dataSize);
                if (data) {
                    // Compared as a bool, so that a mismatch does not print both blocks of binary
                    // data.
                    EXPECT_TRUE(deciphered == *data);
                }
            }
            // The length given: what the plain reading at that length says.
            for (const std::uint32_t length :
                 {expected.headerLength, expected.headerLength + 4, std::uint32_t{12}, std::uint32_t{16}}) {
                // The lengths come from the expected reading and may not suit this file; those too
                // short for a header or longer than the file are passed over.
                if (length < 12 || length > file.size()) continue;
                SCOPED_TRACE("length " + std::to_string(length));
                const ScanResult given = ScanContainer(container, length, nullptr, options);
                ASSERT_FALSE(given.readFailed) << given.reason;
                ExpectSame(given.header, ReferenceReadAt(file, length));
            }
        }
    }

    static void ExpectSame(const HeaderReading& got, const HeaderReading& expected) {
        ASSERT_EQ(got.verdict, expected.verdict);
        // Without a key the other fields carry no answer, and the two sides may fill them
        // differently.
        if (expected.verdict == HeaderReading::Verdict::NoKey) return;
        EXPECT_EQ(got.headerLength, expected.headerLength);
        EXPECT_EQ(got.labelLength, expected.labelLength);
        // A damaged header's label is expected cut to kShownLabelBytes, an intact one's in full.
        // labelLength is the full length in both cases.
        EXPECT_EQ(got.label, expected.verdict == HeaderReading::Verdict::Intact
                                 ? expected.label
                                 : expected.label.substr(0, kShownLabelBytes));
        EXPECT_EQ(got.keyText, expected.keyText);
        EXPECT_EQ(got.storedKey, expected.storedKey);
        EXPECT_EQ(got.dataKey, expected.dataKey);
        EXPECT_EQ(got.dataSize, expected.dataSize);
    }
};

// Labels that give the search many headers that look right before the real
// one: hex digits, whole key texts, other containers' headers, "=".
const std::vector<std::string>& Labels() {
    static const std::vector<std::string> labels = {
        "a",
        "fw-radio",
        "0123456789abcdef",
        Repeated("7", 40),
        Repeated("0123abcd", 203),
        "fw-radio3c0f5a9e",
        "gFtX4JoDNbRqMway=gFtX==",
        Repeated("d1Jn", 301),
        Repeated("x", 3000),
    };
    return labels;
}

TEST_F(ContainerProbe, FindsWhatEveryLengthTriedInTurnFinds) {
    // The small sizes lie on and around word boundaries. 1001 and 4099 leave 1 and 3 bytes over,
    // and 4099 is also more than the largest chunk named in the options, 4096.
    const std::size_t sizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 64, 1001, 4099};
    std::vector<std::string> labels = Labels();
    // Another container's header, and that container whole.
    const std::string inner = Pack("fw-radio", "firmware");
    labels.push_back(inner.substr(0, KOBENC_HEADER_LENGTH(8)));
    labels.push_back(inner);
    for (const std::string& label : labels) {
        SCOPED_TRACE(label.substr(0, 40));
        for (const std::size_t size : sizes) {
            SCOPED_TRACE(size);
            // Zero data enciphers to the key repeated, which decodes to
            // many more headers that look right.
            const std::string data = size % 2 == 0 ? std::string(size, '\0') : PatternBytes(size, 9);
            const std::string container = Pack(label, data);
            ExpectSameAnswers(container, data);
        }
    }
}

TEST_F(ContainerProbe, DamagedContainersGetTheSameVerdictAndGuess) {
    for (const std::string& label : {std::string("fw-radio"), std::string("0123abcd0123abcd"), Repeated("e", 300)}) {
        SCOPED_TRACE(label.substr(0, 40));
        const std::string container = Pack(label, PatternBytes(203, 4));
        // Where the data starts, so the offsets below hit both ends of the header, then the first,
        // a middle and the last byte of the data. For "fw-radio" these are 0, 22, 23, 24, 125 and
        // 226.
        const std::size_t header = KOBENC_HEADER_LENGTH(label.size());
        for (const std::size_t at :
             {std::size_t{0}, header - 2, header - 1, header, header + 101, container.size() - 1}) {
            SCOPED_TRACE(at);
            std::string damaged = container;
            // Always changes the byte. On a letter it only swaps the case, so the header may still
            // decode, but to something else.
            damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
            // No data is passed: the reference alone decides what a changed file holds.
            ExpectSameAnswers(damaged);
        }
        // The header stays whole in these three while the data goes from 203 bytes to 202, 204 and
        // 207.
        ExpectSameAnswers(container.substr(0, container.size() - 1));
        ExpectSameAnswers(container + "x");
        ExpectSameAnswers(container + "abcd");
    }
}

TEST_F(ContainerProbe, FilesThatOnlyLookLikeContainers) {
    // Repeated counts characters, not copies: the file of 12 is the shortest possible header with
    // no data after it. The one ending in "=" has 4002 bytes, which is no multiple of 4, so no
    // header length covers it to the end.
    const std::string files[] = {
        "",
        "abc",
        Repeated("gFtX", 12),
        Repeated("d1Jn", 4000),
        Repeated("d1Jn", 4001) + "=",
        Repeated("=", 400),
        Repeated("A", 400),
        Repeated("gggg", 100),
        PatternBytes(5000, 1),
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file.substr(0, 16) + " (" + std::to_string(file.size()) + " bytes)");
        ExpectSameAnswers(file);
    }
}

// A header with a label and a key but more data after it than a container
// holds is told apart from a file that holds no header at all, with the
// length given and found alike. The limit is made small here, so that no
// file of 4 GiB is needed.
TEST_F(ContainerProbe, TooMuchDataAfterAHeaderIsToldApart) {
    const std::string data = PatternBytes(1000, 11);
    Write(dir / "file", Pack("fw-radio", data));
    Write(dir / "other", PatternBytes(1016, 12));
    const std::uint32_t length = KOBENC_HEADER_LENGTH(8);
    struct Case {
        const char* file;
        std::uint64_t maxDataSize;
        HeaderReading::Verdict verdict;
        bool tooMuchData;
    };
    // The first file holds exactly 1000 bytes of data, so the limit is tried one below that and
    // right at it, where the container still counts as intact.
    const Case cases[] = {
        {"file", 999, HeaderReading::Verdict::NoKey, true},
        {"file", 1000, HeaderReading::Verdict::Intact, false},
        {"other", 999, HeaderReading::Verdict::NoKey, false},
    };
    for (const Case& c : cases) {
        ContainerFile container;
        std::string reason;
        ASSERT_TRUE(container.Open((dir / c.file).string(), reason)) << reason;
        ScanOptions options;
        // ReferenceReadAt knows only the fixed kMaxDataSize, so the expected verdicts come from
        // the table instead.
        options.maxDataSize = c.maxDataSize;
        // The empty optional makes the scan search for the header; the other gives it the length.
        for (const std::optional<std::uint32_t> given : {std::optional<std::uint32_t>{}, std::optional{length}}) {
            SCOPED_TRACE(std::string(c.file) + ", at most " + std::to_string(c.maxDataSize) + " bytes of data, " +
                         (given ? "length given" : "length found"));
            const ScanResult scan = ScanContainer(container, given, nullptr, options);
            ASSERT_FALSE(scan.readFailed) << scan.reason;
            EXPECT_EQ(scan.header.verdict, c.verdict);
            // The verdict alone cannot tell the cases apart, as both files give NoKey at a limit
            // of 999; only this flag does.
            EXPECT_EQ(scan.tooMuchData, c.tooMuchData);
        }
    }
}

}  // namespace
