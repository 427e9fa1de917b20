#include "container_probe.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "crc32.h"
#include "file_cipher.h"
#include "header_codec.h"
#include "memory.h"

namespace {

static_assert(std::endian::native == std::endian::little, "words are taken in the container's byte order");

constexpr std::uint32_t kKeyDigits = 8;
// A header holds a label of at least one byte and the key digits.
constexpr std::uint32_t kMinHeaderText = 1 + kKeyDigits;
constexpr std::uint32_t kMinHeaderGroups = 3;
// Decoded header bytes kept from the first reading, enough for the label
// of any container a person would make.
constexpr std::size_t kKeptText = 64 * 1024;
// Read past the last header that looked right before its data is deciphered
// on the chance that it is the one.
constexpr std::uint64_t kSettleBytes = 256 * 1024;

// The checksum register holds a polynomial over GF(2) modulo the generator,
// the x^0 coefficient in the top bit. Running the checksum over a word w from
// the state s gives (s + w) * x^32, so the checksum of a run of words is the
// sum of each word times x^(32 * (words after it + 1)): a part's checksum can
// be taken out of the whole's, or moved to another position, by arithmetic
// on the two values, without reading the part again.
constexpr std::uint32_t kGenerator = 0xEDB88320u;
constexpr std::uint32_t kOne = 0x80000000u;

std::uint32_t SlowMultiplyModGenerator(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (int bit = 31; bit >= 0; --bit) {
        product ^= b & (0u - ((a >> bit) & 1u));
        b = (b >> 1) ^ (kGenerator & (0u - (b & 1u)));
    }
    return product;
}

// x^n modulo the generator.
std::uint32_t PowerOfX(std::uint64_t n) {
    std::uint32_t result = kOne;
    std::uint32_t square = kOne >> 1;
    for (; n != 0; n >>= 1) {
        if ((n & 1) != 0) result = SlowMultiplyModGenerator(result, square);
        square = SlowMultiplyModGenerator(square, square);
    }
    return result;
}

// x^-n: n steps of multiplying by x undone; x is invertible because the
// generator's x^0 coefficient is 1.
std::uint32_t InversePowerOfX(unsigned n) {
    std::uint32_t value = kOne;
    for (unsigned i = 0; i < n; ++i) value = (value & kOne) != 0 ? ((value ^ kGenerator) << 1) | 1u : value << 1;
    return value;
}

// Multiplication by one fixed polynomial, a byte at a time.
class FixedFactor {
public:
    explicit FixedFactor(std::uint32_t factor) {
        for (unsigned k = 0; k < 4; ++k) {
            for (std::uint32_t v = 0; v < 256; ++v) table[k][v] = SlowMultiplyModGenerator(factor, v << (8 * k));
        }
    }
    std::uint32_t operator()(std::uint32_t v) const {
        return table[0][v & 0xFF] ^ table[1][(v >> 8) & 0xFF] ^ table[2][(v >> 16) & 0xFF] ^ table[3][v >> 24];
    }
    // The checksum over one more byte.
    std::uint32_t Byte(std::uint32_t crc, std::uint8_t byte) const {
        return table[0][(crc ^ byte) & 0xFF] ^ (crc >> 8);
    }

private:
    std::array<std::array<std::uint32_t, 256>, 4> table{};
};

#if defined(__x86_64__) || defined(__i386__)
// The carry-less product of two register values has x^d at bit 62 - d; one
// place up, its high half is the part below x^32 and its low half the part
// above, which is brought down as 4 more zero bytes of checksum would be.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t CarrylessMultiplyModGenerator(std::uint32_t a, std::uint32_t b,
                                                                                     const FixedFactor& wordStep) {
    const __m128i product =
        _mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)), 0);
    const std::uint64_t shifted = static_cast<std::uint64_t>(_mm_cvtsi128_si64(product)) << 1;
    return static_cast<std::uint32_t>(shifted >> 32) ^ wordStep(static_cast<std::uint32_t>(shifted));
}
#endif

struct Algebra {
    FixedFactor byteStep{PowerOfX(8)};          // only Byte() is used
    FixedFactor wordStep{PowerOfX(32)};         // x^32: a word's place further on
    FixedFactor wordBack{InversePowerOfX(32)};  // x^-32
#if defined(__x86_64__) || defined(__i386__)
    bool carryless = __builtin_cpu_supports("pclmul");
#endif

    // An input can make every group of its header a candidate, and each
    // candidate costs one multiplication.
    std::uint32_t Multiply(std::uint32_t a, std::uint32_t b) const {
#if defined(__x86_64__) || defined(__i386__)
        if (carryless) return CarrylessMultiplyModGenerator(a, b, wordStep);
#endif
        return SlowMultiplyModGenerator(a, b);
    }
};

const Algebra& TheAlgebra() {
    static const Algebra algebra;
    return algebra;
}

std::uint32_t LoadWord(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

bool IsKeyDigit(std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

std::string KeyText(std::uint32_t key) {
    char text[kKeyDigits + 1];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(key));
    return text;
}

std::array<std::uint8_t, 256> BuildReverseTable() {
    std::array<std::uint8_t, 256> reverse{};
    reverse.fill(kobenc::foreignCharacterValue);
    for (std::uint8_t i = 0; i < 64; ++i) reverse[static_cast<unsigned char>(kobenc::headerAlphabet[i])] = i;
    return reverse;
}

// A header length the file could have, with what its check needs.
struct Candidate {
    std::uint32_t groups = 0;  // the header is 4 * groups bytes
    std::uint32_t labelLength = 0;
    std::uint32_t key = 0;
    std::uint32_t labelCrc = 0;
    // For a data part of two words or more: the part of the data's checksum
    // that depends on this length (see DataKey).
    std::uint32_t shifted = 0;
};

// The start of the file decoded as header text, a group of four characters
// at a time. Groups decode independently, and a trailing "=" only shortens a
// header's last group (the bytes it still gives do not depend on the
// character it replaces), so the text of every header length is a prefix
// of this one stream, in which "=" reads as any foreign character does.
class HeaderStream {
public:
    enum class Look {
        NotHeader,       // no label and key at this length
        Header,          // a label and a key: a candidate
        NoLongerHeader,  // no label and key at this length or any longer one
        TooMuchData      // a label and a key, followed by more data than a container holds
    };

    HeaderStream(std::uint64_t fileSize, std::size_t keepLimit, std::uint64_t maxDataSize = kMaxDataSize)
        : fileSize(fileSize),
          fileWords((fileSize + 3) / 4),
          keepLimit(keepLimit),
          maxDataSize(maxDataSize),
          power(PowerOfX(32 * fileWords)) {}

    std::uint32_t Groups() const { return groups; }
    const std::string& Kept() const { return kept; }
    // The kept bytes, handed over without a copy.
    std::string TakeKept() { return std::move(kept); }
    // Room for all the bytes that will be kept, so that keeping a long label
    // takes its length once, not the growth of a string that doubles.
    void ReserveKept() { kept.reserve(keepLimit); }

    void Take(const std::uint8_t* chars) {
        static const std::array<std::uint8_t, 256> reverse = BuildReverseTable();
        const std::uint32_t v0 = reverse[chars[0]];
        const std::uint32_t v1 = reverse[chars[1]];
        const std::uint32_t v2 = reverse[chars[2]];
        const std::uint32_t v3 = reverse[chars[3]];
        Push(static_cast<std::uint8_t>(v0 << 2 | v1 >> 4));
        Push(static_cast<std::uint8_t>((v1 & 15) << 4 | v2 >> 2));
        Push(static_cast<std::uint8_t>((v2 & 3) << 6 | v3));
        prefixCrc = algebra.wordStep(prefixCrc ^ LoadWord(chars));
        power = algebra.wordBack(power);
        padding = chars[3] != '=' ? 0 : chars[2] == '=' ? 2 : 1;
        ++groups;
    }

    // Whether the groups taken so far make a header with a label and a key.
    Look Examine(Candidate& candidate) const {
        if (groups < kMinHeaderGroups) return Look::NotHeader;
        const std::uint64_t textLength = 3 * std::uint64_t{groups} - padding;
        if (textLength < kMinHeaderText) return Look::NotHeader;
        const std::uint64_t labelLength = textLength - kKeyDigits;
        // Labels reach the library as zero-terminated strings, so a zero byte
        // means the header is not one that the library wrote; every longer
        // header would hold it in its label too.
        if (firstZero < labelLength) return Look::NoLongerHeader;
        std::uint32_t key = 0;
        for (std::uint64_t at = labelLength; at < textLength; ++at) {
            const std::uint8_t c = recent[at % kRing];
            if (!IsKeyDigit(c)) return Look::NotHeader;
            key = key << 4 | static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        if (fileSize - 4 * std::uint64_t{groups} > maxDataSize) return Look::TooMuchData;

        candidate.groups = groups;
        candidate.labelLength = static_cast<std::uint32_t>(labelLength);
        candidate.key = key;
        std::uint32_t labelCrc = crcBefore[labelLength % kRing];
        for (std::uint64_t pad = (4 - labelLength % 4) % 4; pad > 0; --pad)
            labelCrc = algebra.byteStep.Byte(labelCrc, 0);
        candidate.labelCrc = labelCrc;
        candidate.shifted = algebra.Multiply(power, key ^ prefixCrc ^ algebra.wordBack(prefixCrc));
        return Look::Header;
    }

private:
    // A header's label ends at most 10 bytes before the end of the stream.
    static constexpr std::uint32_t kRing = 16;

    void Push(std::uint8_t byte) {
        const std::uint64_t at = textLength++;
        crcBefore[at % kRing] = textCrc;
        textCrc = algebra.byteStep.Byte(textCrc, byte);
        recent[at % kRing] = byte;
        if (byte == 0 && firstZero == kNone) firstZero = at;
        if (kept.size() < keepLimit) kept.push_back(static_cast<char>(byte));
    }

    static constexpr std::uint64_t kNone = ~std::uint64_t{0};
    const Algebra& algebra = TheAlgebra();
    const std::uint64_t fileSize;
    const std::uint64_t fileWords;
    const std::size_t keepLimit;
    const std::uint64_t maxDataSize;
    std::uint32_t groups = 0;
    std::uint64_t textLength = 0;
    std::uint64_t firstZero = kNone;
    std::uint32_t padding = 0;
    std::uint32_t textCrc = 0;                     // checksum of the stream so far, unpadded
    std::array<std::uint32_t, kRing> crcBefore{};  // checksum of the stream before each recent byte
    std::array<std::uint8_t, kRing> recent{};
    std::uint32_t prefixCrc = 0;  // checksum of the groups taken, as file words
    std::uint32_t power;          // x^(32 * (file words - groups))
    std::string kept;
};

// What the checks of every candidate need from the whole file.
struct FileTotals {
    std::uint64_t words = 0;       // ceil(size / 4), the last word filled with zero bytes
    std::uint32_t crc = 0;         // checksum of the whole file over those words
    std::uint32_t lastWord = 0;    // word words - 1
    std::uint32_t wordBefore = 0;  // word words - 2
    std::uint32_t lastMask = 0;    // the bytes of the last word that the file has
};

// The key of the data for a candidate. A header of g groups leaves data words
// e_g .. e_(M-1) of the file's M words, deciphered to e_g ^ key and
// e_j ^ e_(j-1) after it, the last one cut to the file's bytes. Summing each
// word times its power of x (the sum being XOR), the data's checksum comes to
//   x^(32 (M - g)) (key ^ C_g ^ C_g x^-32) ^ C ^ C x^-32 ^ e_(M-1) ^ x^32 d
// with C the checksum of the whole file, C_g that of its first g words and d
// the bytes of e_(M-2) that the cut of the last word drops: only the first
// term depends on g, and it is known as soon as the header is read. The key
// adds the label's checksum to this, as a number.
std::uint32_t DataKey(const Candidate& candidate, const FileTotals& totals) {
    const Algebra& algebra = TheAlgebra();
    const std::uint64_t dataWords = totals.words - candidate.groups;
    std::uint32_t dataCrc = 0;
    if (dataWords == 1) {
        dataCrc = algebra.wordStep((totals.lastWord ^ candidate.key) & totals.lastMask);
    } else if (dataWords > 1) {
        dataCrc = candidate.shifted ^ totals.crc ^ algebra.wordBack(totals.crc) ^ totals.lastWord ^
                  algebra.wordStep(totals.wordBefore & ~totals.lastMask);
    }
    return dataCrc + candidate.labelCrc;
}

bool ReadAt(int fd, std::uint64_t offset, std::uint8_t* into, std::size_t count, std::string& reason) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = pread(fd, into + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            reason = std::strerror(errno);
            return false;
        }
        if (got == 0) {
            reason = "the file became shorter while it was read";
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The reading buffer, allocated on first use, placed against the offsets
// it meets: read from whole chunks of the container, and the data part in it
// written from the header's length on to a file that starts there.
class ChunkBuffer {
public:
    explicit ChunkBuffer(std::uint64_t headerLengthGuess) : headerLengthGuess(headerLengthGuess) {}
    std::uint8_t* Get(std::size_t chunkBytes) {
        if (buffer.Capacity() < chunkBytes + 4 &&
            !buffer.AllocatePlaced(chunkBytes + 4, kobenc::PlacementFor(0, 0 - headerLengthGuess)))
            return nullptr;
        return buffer.Bytes();
    }

private:
    std::uint64_t headerLengthGuess;
    kobenc::CWordBuffer buffer;
};

// Reads [from, to) of the file a chunk at a time into a word-aligned buffer
// whose bytes after each chunk are zero up to the next whole word. visit
// returns false to stop early.
template <typename Visit>
bool ReadChunks(const ContainerFile& file, std::uint64_t from, std::uint64_t to, std::size_t chunkBytes,
                ChunkBuffer& buffer, std::string& reason, Visit visit) {
    auto* bytes = buffer.Get(chunkBytes);
    if (bytes == nullptr) {
        reason = std::strerror(ENOMEM);
        return false;
    }
    for (std::uint64_t offset = from; offset < to;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(chunkBytes, to - offset));
        if (!ReadAt(file.Descriptor(), offset, bytes, count, reason)) return false;
        std::memset(bytes + count, 0, (4 - count % 4) % 4);
        if (!visit(offset, bytes, count)) return true;
        offset += count;
    }
    return true;
}

}  // namespace

int OpenRegularFile(const std::string& path, struct stat& status, std::string& reason) {
    const auto typeProblem = [&](const struct stat& s) -> const char* {
        if (S_ISREG(s.st_mode)) return nullptr;
        if (S_ISDIR(s.st_mode)) return std::strerror(EISDIR);
        if (S_ISFIFO(s.st_mode)) return "a FIFO, not a regular file";
        if (S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode)) return "a device, not a regular file";
        if (S_ISSOCK(s.st_mode)) return "a socket, not a regular file";
        return "not a regular file";
    };
    if (stat(path.c_str(), &status) != 0) {
        reason = std::strerror(errno);
        return -1;
    }
    if (const char* problem = typeProblem(status)) {
        reason = problem;
        return -1;
    }
    // The name may have been given to another file since.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    const char* problem = nullptr;
    if (fstat(fd, &status) != 0)
        problem = std::strerror(errno);
    else
        problem = typeProblem(status);
    if (problem == nullptr && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) problem = std::strerror(errno);
    if (problem != nullptr) {
        reason = problem;
        close(fd);
        return -1;
    }
    return fd;
}

ContainerFile::~ContainerFile() {
    if (fd >= 0) close(fd);
}

bool ContainerFile::Open(const std::string& path, std::string& reason) {
    struct stat status {};
    fd = OpenRegularFile(path, status, reason);
    if (fd < 0) return false;
    if (static_cast<std::uint64_t>(status.st_size) > kMaxContainerSize) {
        reason = kTooMuchData;
        close(fd);
        fd = -1;
        return false;
    }
    size = static_cast<std::uint64_t>(status.st_size);
    device = status.st_dev;
    inode = status.st_ino;
    return true;
}

bool ContainerFile::IsSameFileAs(const std::string& path) const {
    struct stat status {};
    return fd >= 0 && stat(path.c_str(), &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

bool DecipheringWriter::Start(std::uint32_t, std::uint32_t key) {
    chain = key;
    // Truncating a file, even an empty one, makes ext4 write it out when it
    // is closed; only a file that has data is truncated.
    if (written == 0) return true;
    written = 0;
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) < 0) {
        error = errno;
        return false;
    }
    return true;
}

bool DecipheringWriter::Take(std::uint8_t* bytes, std::size_t count) {
    if (count == 0) return true;
    auto* words = reinterpret_cast<std::uint32_t*>(bytes);
    kobenc::CFileCipher cipher;
    for (std::size_t done = 0; done < count;) {
        const std::size_t piece = std::min<std::size_t>(count - done, kobenc::chainPieceLength);
        // The chain goes on from the last enciphered word.
        const std::uint32_t next = words[(done + piece - 1) / 4];
        cipher.DecryptWords(chain, words + done / 4, static_cast<std::int32_t>(piece));
        chain = next;
        done += piece;
    }
    for (std::size_t done = 0; done < count;) {
        const ssize_t wrote = write(fd, bytes + done, count - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) {
            error = errno;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
        written += static_cast<std::uint64_t>(wrote);
    }
    return true;
}

namespace {

// One scan of a container: the steps of ScanContainer and what they share.
class ContainerScan {
public:
    ContainerScan(const ContainerFile& file, std::optional<std::uint32_t> headerLength, DataSink* sink,
                  const ScanOptions& options)
        : file(file),
          headerLength(headerLength),
          sink(sink),
          options(options),
          size(file.Size()),
          chunkBytes(std::max<std::size_t>(4, options.chunkBytes & ~std::size_t{3})),
          lastGroups(headerLength ? *headerLength / 4
                                  : static_cast<std::uint32_t>(std::min<std::uint64_t>(size, kMaxHeaderLength) / 4)),
          totals(TotalsFor(size)),
          tailStart(totals.words >= 2 ? 4 * (totals.words - 2) : 0),
          // A header of a few dozen bytes, when it is not given.
          buffer(headerLength ? *headerLength : 32),
          rereadBuffer(headerLength ? *headerLength : 32),
          headerDone(lastGroups == 0),
          stream(size, kKeptText, options.maxDataSize),
          fullChunkShift(PowerOfX(32 * std::uint64_t{chunkBytes / 4})) {}

    ScanResult Run();

private:
    static FileTotals TotalsFor(std::uint64_t size) {
        FileTotals totals;
        totals.words = (size + 3) / 4;
        totals.lastMask = size % 4 == 0 ? ~0u : (1u << (8 * (size % 4))) - 1;
        return totals;
    }

    bool TakeChunk(std::uint64_t offset, std::uint8_t* bytes, std::size_t count);
    bool TakeHeaderGroups(std::uint64_t offset, std::uint8_t* bytes, std::size_t count);
    bool StartSinkWhenSettled(std::uint64_t offset, std::size_t count);
    void FinishTotals();
    void JudgeHeld();
    bool JudgeRestOnSecondReading();
    bool ReadLabel(const Candidate& answer);
    void FeedSinkAgain(const Candidate& answer);

    const ContainerFile& file;
    const std::optional<std::uint32_t> headerLength;
    DataSink* const sink;
    const ScanOptions& options;
    ScanResult result;
    const std::uint64_t size;
    const std::size_t chunkBytes;
    const std::uint32_t lastGroups;
    FileTotals totals;
    const std::uint64_t tailStart;
    std::uint8_t tail[8] = {};
    ChunkBuffer buffer;
    ChunkBuffer rereadBuffer;
    std::vector<Candidate> held;
    bool headerDone;
    bool overflowed = false;                  // candidates from held.back() on were not held
    bool noKey = false;                       // the given length holds no label and key
    bool tooMuchDataSeen = false;             // a label and key with more data than a container holds
    std::optional<std::uint32_t> sinkGroups;  // the header whose data the sink has
    HeaderStream stream;
    const std::uint32_t fullChunkShift;
    kobenc::CCrc32 crc;
    std::optional<Candidate> found;
    std::optional<Candidate> lastWellFormed;
    // The decoded header as far as it was read.
    const std::string* kept = nullptr;
    std::optional<HeaderStream> again;
};

// The one pass: the checksum of the whole file, the header decoded as far as
// it can go, the last two words, and the data to the sink from the first
// candidate on, that being almost always the header.
bool ContainerScan::TakeChunk(std::uint64_t offset, std::uint8_t* bytes, std::size_t count) {
    const std::uint32_t shift = count == chunkBytes ? fullChunkShift : PowerOfX(32 * ((count + 3) / 4));
    totals.crc = TheAlgebra().Multiply(shift, totals.crc) ^ crc.CalcCrc(bytes, static_cast<std::uint32_t>(count));
    if (!TakeHeaderGroups(offset, bytes, count)) return false;
    for (std::uint64_t at = std::max(offset, tailStart); at < offset + count; ++at)
        tail[at - tailStart] = bytes[at - offset];
    if (!StartSinkWhenSettled(offset, count)) return false;
    if (sinkGroups) {
        const std::uint64_t from = std::max<std::uint64_t>(offset, 4 * std::uint64_t{*sinkGroups});
        if (from < offset + count && !sink->Take(bytes + (from - offset), offset + count - from)) {
            result.sinkFailed = true;
            return false;
        }
    }
    return true;
}

// The header groups that end in this chunk, each length they reach examined
// (only the given one, when a length is given) and held when it looks right.
bool ContainerScan::TakeHeaderGroups(std::uint64_t offset, std::uint8_t* bytes, std::size_t count) {
    while (!headerDone && 4 * (std::uint64_t{stream.Groups()} + 1) <= offset + count) {
        stream.Take(bytes + (4 * std::uint64_t{stream.Groups()} - offset));
        const bool last = stream.Groups() == lastGroups;
        headerDone = last;
        if (headerLength && !last) continue;
        Candidate candidate;
        const HeaderStream::Look look = stream.Examine(candidate);
        if (look != HeaderStream::Look::Header) {
            tooMuchDataSeen = tooMuchDataSeen || look == HeaderStream::Look::TooMuchData;
            if (headerLength) {
                noKey = true;
                return false;
            }
            headerDone = headerDone || look == HeaderStream::Look::NoLongerHeader;
            continue;
        }
        held.push_back(candidate);
        if (!headerLength && held.size() > options.heldCandidates) {
            overflowed = true;
            headerDone = true;
        }
    }
    return true;
}

// The data goes to the sink from the header most likely to be the one, the
// longest that looked right, once the header text has ended or nothing has
// looked right for a while; what was read of its data before that is read
// again. (The first that looked right is often wrong: a label that ends in a
// hex digit gives a header one group shorter whose last 8 bytes are digits
// too.)
bool ContainerScan::StartSinkWhenSettled(std::uint64_t offset, std::size_t count) {
    if (sink == nullptr || sinkGroups || held.empty() ||
        !(headerDone || offset + count >= 4 * std::uint64_t{held.back().groups} + kSettleBytes))
        return true;
    const Candidate& guess = held.back();
    if (!sink->Start(4 * guess.groups, guess.key)) {
        result.sinkFailed = true;
        return false;
    }
    sinkGroups = guess.groups;
    const auto feed = [&](std::uint64_t, std::uint8_t* read, std::size_t readCount) {
        result.sinkFailed = !sink->Take(read, readCount);
        return !result.sinkFailed;
    };
    if (4 * std::uint64_t{guess.groups} < offset &&
        (!ReadChunks(file, 4 * std::uint64_t{guess.groups}, offset, chunkBytes, rereadBuffer, result.reason, feed) ||
         result.sinkFailed)) {
        result.readFailed = !result.sinkFailed;
        return false;
    }
    return true;
}

void ContainerScan::FinishTotals() {
    if (totals.words >= 2) {
        totals.wordBefore = LoadWord(tail);
        totals.lastWord = LoadWord(tail + 4);
    } else {
        totals.lastWord = LoadWord(tail);
    }
}

// The held candidates, now that the file's totals are known: the first whose
// key matches, else the last of them as the guess.
void ContainerScan::JudgeHeld() {
    kept = &stream.Kept();
    const std::size_t judged = overflowed ? held.size() - 1 : held.size();
    for (std::size_t i = 0; i < judged && !found; ++i) {
        if (DataKey(held[i], totals) == held[i].key) found = held[i];
    }
    if (!found && judged > 0) lastWellFormed = held[judged - 1];
}

// Too many headers looked right to hold them all: the rest are judged on a
// second reading of the header. False when that reading fails.
bool ContainerScan::JudgeRestOnSecondReading() {
    const std::uint32_t firstUnjudged = held.back().groups;
    again.emplace(size, kKeptText, options.maxDataSize);
    const auto judgeRest = [&](std::uint64_t offset, std::uint8_t* bytes, std::size_t count) {
        while (4 * (std::uint64_t{again->Groups()} + 1) <= offset + count) {
            again->Take(bytes + (4 * std::uint64_t{again->Groups()} - offset));
            Candidate candidate;
            const HeaderStream::Look look = again->Examine(candidate);
            if (look == HeaderStream::Look::NoLongerHeader) return false;
            if (look == HeaderStream::Look::Header && candidate.groups >= firstUnjudged) {
                if (DataKey(candidate, totals) == candidate.key) {
                    found = candidate;
                    return false;
                }
                lastWellFormed = candidate;
            }
            if (again->Groups() == lastGroups) return false;
        }
        return true;
    };
    if (!ReadChunks(file, 0, size, chunkBytes, buffer, result.reason, judgeRest)) return false;
    if (again->Kept().size() > stream.Kept().size()) kept = &again->Kept();
    return true;
}

// The whole label of the header found, decoded again from the file when it
// is longer than what the first reading kept. False when that reading fails.
bool ContainerScan::ReadLabel(const Candidate& answer) {
    HeaderReading& reading = result.header;
    if (answer.labelLength <= kept->size()) {
        reading.label = kept->substr(0, answer.labelLength);
        return true;
    }
    HeaderStream label(size, answer.labelLength);
    label.ReserveKept();
    const auto decode = [&](std::uint64_t, std::uint8_t* bytes, std::size_t count) {
        for (std::size_t at = 0; at < count; at += 4) label.Take(bytes + at);
        return true;
    };
    if (!ReadChunks(file, 0, reading.headerLength, chunkBytes, buffer, result.reason, decode)) return false;
    reading.label = label.TakeKept();
    return true;
}

// The first header that looked right was not the one; the data is read again
// from the one that is.
void ContainerScan::FeedSinkAgain(const Candidate& answer) {
    if (!sink->Start(result.header.headerLength, answer.key)) {
        result.sinkFailed = true;
        return;
    }
    const auto feed = [&](std::uint64_t, std::uint8_t* bytes, std::size_t count) {
        if (!sink->Take(bytes, count)) {
            result.sinkFailed = true;
            return false;
        }
        return true;
    };
    if (!ReadChunks(file, result.header.headerLength, size, chunkBytes, buffer, result.reason, feed))
        result.readFailed = true;
}

ScanResult ContainerScan::Run() {
    const auto onePass = [this](std::uint64_t offset, std::uint8_t* bytes, std::size_t count) {
        return TakeChunk(offset, bytes, count);
    };
    if (!ReadChunks(file, 0, size, chunkBytes, buffer, result.reason, onePass)) {
        result.readFailed = true;
        return std::move(result);
    }
    if (noKey) result.tooMuchData = tooMuchDataSeen;
    if (result.readFailed || result.sinkFailed || noKey) return std::move(result);
    FinishTotals();
    JudgeHeld();
    if (!found && overflowed && !JudgeRestOnSecondReading()) {
        result.readFailed = true;
        return std::move(result);
    }

    const Candidate* answer = found ? &*found : lastWellFormed ? &*lastWellFormed : nullptr;
    if (answer == nullptr) {
        result.tooMuchData = tooMuchDataSeen;
        return std::move(result);
    }
    HeaderReading& reading = result.header;
    reading.verdict = found ? HeaderReading::Verdict::Intact : HeaderReading::Verdict::Damaged;
    reading.headerLength = 4 * answer->groups;
    reading.labelLength = answer->labelLength;
    reading.keyText = KeyText(answer->key);
    reading.storedKey = answer->key;
    reading.dataKey = DataKey(*answer, totals);
    reading.dataSize = size - reading.headerLength;
    if (!found) {
        reading.label = kept->substr(0, std::min<std::size_t>(answer->labelLength, kShownLabelBytes));
        return std::move(result);
    }
    if (!ReadLabel(*answer)) {
        result.readFailed = true;
        return std::move(result);
    }
    if (sink != nullptr && sinkGroups != answer->groups) FeedSinkAgain(*answer);
    return std::move(result);
}

}  // namespace

ScanResult ScanContainer(const ContainerFile& file, std::optional<std::uint32_t> headerLength, DataSink* sink,
                         const ScanOptions& options) {
    return ContainerScan(file, headerLength, sink, options).Run();
}
