/*
 * Checks checksums over memory and files against fixed values and against the reference kernel.
 * UpdateCrc runs over the bare bytes from a given start value, and its result can be passed back
 * in as the next start. CalcCrc counts a partial last word as filled up to four bytes with zeros.
 * The kernel tests therefore call UpdateCrc directly, while the file tests take CalcCrc over the
 * same bytes as the expected value.
 */
#include "crc32.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "file_io.h"
#include "test_support.h"

namespace kobenc {
namespace {

using testing::Bytes;

// Bytes placed so that the last one ends a page and the next page is not
// readable: a kernel that reads past its count faults at once.
class GuardedBytes {
public:
    explicit GuardedBytes(const Bytes& bytes) {
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        // Rounds up to whole pages and adds one, so even an empty input has a readable page before
        // the guard. With 4096-byte pages, 5000 bytes give 8192 + 4096 = 12288, and the data
        // starts at 12288 - 5000 = 7288.
        dataPages = (bytes.size() + page - 1) / page * page + page;
        mapping = static_cast<uint8_t*>(
            ::mmap(nullptr, dataPages + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ::mprotect(mapping + dataPages, page, PROT_NONE);
        data = mapping + dataPages - bytes.size();
        std::memcpy(data, bytes.data(), bytes.size());
        length = dataPages + page;
    }
    // The length includes the guard page, so both parts of the mapping go in one call.
    ~GuardedBytes() { ::munmap(mapping, length); }
    const uint8_t* Data() const { return data; }

private:
    uint8_t* mapping;
    uint8_t* data;
    // A count of bytes, not of pages; the guard page starts at this offset.
    size_t dataPages;
    size_t length;
};

uint32_t Checksum(const std::string& text) {
    CCrc32 crc;
    return crc.CalcCrc(text.data(), static_cast<uint32_t>(text.size()));
}

TEST(CalcCrc, KnownValues) {
    struct Case {
        std::string text;
        uint32_t expected;
    };
    // The explicit lengths keep the zero bytes: a plain literal would end at its first zero.
    const Case cases[] = {
        {"", 0},
        {"abc", 0x8619B74C},                    // one word, zero fourth byte
        {std::string("abc\0", 4), 0x8619B74C},  // the same word spelled out
        {std::string(4, '\0'), 0},              // zeros from zero stay zero
        {"12345678", 0xFFC205C6},               // two whole words
        {"123456789", 0x0C009E5B},              // 12 bytes after padding
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Checksum(c.text), c.expected) << '"' << c.text << '"';
    }
}

// Zero bytes change a checksum only once it is nonzero, so the input has to start with nonzero
// bytes for the padding to show.
TEST(CalcCrc, PartialWordCountsAsZeroPadded) {
    const Bytes five = {1, 2, 3, 4, 5};
    const Bytes padded = {1, 2, 3, 4, 5, 0, 0, 0};
    CCrc32 crc;
    EXPECT_EQ(crc.CalcCrc(five.data(), 5), crc.CalcCrc(padded.data(), 8));
    // The padding is real zero bytes: a checksum over the bare 5 bytes differs.
    EXPECT_NE(crc.CalcCrc(five.data(), 5), UpdateCrc(CrcKernel::reference, 0, five.data(), 5));
}

TEST(CalcCrc, EveryKernelMatchesTheReference) {
    std::mt19937 generator(7);
    const CrcKernel kernels[] = {CrcKernel::sliceBy8, CrcKernel::folding, CrcKernel::wideFolding,
                                 CrcKernel::folding512};
    for (CrcKernel kernel : kernels) {
        // A pass covers only the kernels that this machine offers.
        if (!IsCrcKernelAvailable(kernel)) {
            continue;
        }
        for (int round = 0; round < 600; ++round) {
            // Mostly short lengths, where the kernels switch over (256 and
            // 512 bytes) and the wide kernel's tail folds run, some long ones.
            const size_t length = round < 300   ? generator() % 600
                                  : round < 500 ? 400 + generator() % 2000
                                                : generator() % 200000;
            const size_t offset = generator() % 16;
            // The extra offset bytes go in front, so the checked range is exactly length bytes
            // long and still ends at the guard page.
            const Bytes bytes = testing::RandomBytes(length + offset, static_cast<uint32_t>(round));
            const GuardedBytes guarded(bytes);
            // Odd rounds start from a random value, as a kernel must when it continues an earlier
            // checksum.
            const uint32_t start = round % 2 == 0 ? 0 : static_cast<uint32_t>(generator());
            const uint32_t expected = UpdateCrc(CrcKernel::reference, start, bytes.data() + offset, length);
            EXPECT_EQ(UpdateCrc(kernel, start, guarded.Data() + offset, length), expected)
                << "kernel " << static_cast<int>(kernel) << " length " << length << " offset " << offset;
        }
    }
}

// Chaining works at any byte, 63 and 257 included, because UpdateCrc adds no padding. CalcCrc
// could not be split this way: a first part of 63 bytes would count as 64.
TEST(CalcCrc, SplitAnywhereGivesTheSameChecksum) {
    const Bytes bytes = testing::RandomBytes(5000, 11);
    const uint32_t whole = UpdateCrc(CrcKernel::reference, 0, bytes.data(), bytes.size());
    for (size_t split : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{257}, size_t{4096}, size_t{4999}}) {
        const uint32_t first = UpdateCrc(SelectedCrcKernel(), 0, bytes.data(), split);
        EXPECT_EQ(UpdateCrc(SelectedCrcKernel(), first, bytes.data() + split, bytes.size() - split), whole) << split;
    }
}

class FileCrcTest : public testing::TempDirTest {};

TEST_F(FileCrcTest, WholeFileAndItsSize) {
    const Bytes bytes = testing::RandomBytes(100003, 3);
    WriteFile(Path("data"), bytes);
    CCrc32 crc;
    uint32_t value = 1;
    EXPECT_EQ(crc.CalcFileCrc(Path("data").c_str(), &value), 1);
    // 100003 is 4 * 25000 + 3, so the file's checksum has to include one zero byte of padding,
    // just as CalcCrc does.
    EXPECT_EQ(value, crc.CalcCrc(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(crc.QueryFileSize(Path("data").c_str()), 100003u);
}

TEST_F(FileCrcTest, FileLongerThanTheReadBuffer) {
    // Two full chunks and 3 bytes more: the checksum has to carry over from chunk to chunk, with
    // the padding added only at the end.
    const Bytes bytes = testing::RandomBytes(2 * streamChunkLength + 3, 4);
    WriteFile(Path("data"), bytes);
    CCrc32 crc;
    uint32_t value = 1;
    EXPECT_EQ(crc.CalcFileCrc(Path("data").c_str(), &value), 1);
    EXPECT_EQ(value, crc.CalcCrc(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

TEST_F(FileCrcTest, EmptyMissingAndOversizedFilesFail) {
    WriteFile(Path("empty"), {});
    ASSERT_EQ(::truncate(Path("empty").c_str(), 0), 0);
    // A sparse file just past 32 bits: its low 32 bits would claim 1 byte.
    WriteFile(Path("huge"), {});
    ASSERT_EQ(::truncate(Path("huge").c_str(), (int64_t{1} << 32) + 1), 0);
    CCrc32 crc;
    for (const char* name : {"empty", "missing", "huge"}) {
        // Starts at 1 so that the 0 expected below must have been stored by the failing call.
        uint32_t value = 1;
        EXPECT_EQ(crc.CalcFileCrc(Path(name).c_str(), &value), 0) << name;
        EXPECT_EQ(value, 0u) << name;
        // A size of 0 also stands for failure, so a caller cannot tell an empty file from a
        // missing or an oversized one.
        EXPECT_EQ(crc.QueryFileSize(Path(name).c_str()), 0u) << name;
    }
}

}  // namespace
}  // namespace kobenc
