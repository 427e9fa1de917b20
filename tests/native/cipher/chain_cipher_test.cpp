/*
 * Checks a cipher that XORs each 32-bit word with the enciphered word before it, the key standing
 * in for the word before the first, and the parser that turns eight characters of hexadecimal text
 * into such a key. Byte buffers are copied into word vectors, enciphered and deciphered in place,
 * then compared with the plain bytes or with a chain worked out by hand. Deciphering needs the
 * same key and length as enciphering.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "file_cipher.h"
#include "word_chain.h"
#include "test_support.h"

namespace kobenc {
namespace {

using testing::Bytes;

// A buffer of count bytes as the library hands it over: whole words, zero tail.
std::vector<uint32_t> Words(const Bytes& bytes) {
    // Rounds up to whole words and adds one spare: 5 bytes give 2 words plus 1. The spare word
    // lets a test see a write past the end.
    std::vector<uint32_t> words((bytes.size() + 3) / 4 + 1, 0);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

// 0x11111111 ^ 0x0F0F0F0F = 0x1E1E1E1E, which then enciphers 0x22222222 to 0x3C3C3C3C, and that
// turns 0x44444444 into 0x78787878.
TEST(ChainCipher, EnciphersEachWordWithThePreviousEncipheredWord) {
    std::vector<uint32_t> words = {0x11111111, 0x22222222, 0x44444444};
    CFileCipher cipher;
    EXPECT_EQ(cipher.EncryptWords(0x0F0F0F0F, words.data(), 12), 0);
    EXPECT_EQ(words, (std::vector<uint32_t>{0x1E1E1E1E, 0x3C3C3C3C, 0x78787878}));
    EXPECT_EQ(cipher.DecryptWords(0x0F0F0F0F, words.data(), 12), 0);
    EXPECT_EQ(words, (std::vector<uint32_t>{0x11111111, 0x22222222, 0x44444444}));
}

TEST(ChainCipher, KeyZeroLeavesTheFirstWord) {
    std::vector<uint32_t> words = {0xDEADBEEF, 1};
    CFileCipher cipher;
    cipher.EncryptWords(0, words.data(), 8);
    EXPECT_EQ(words[0], 0xDEADBEEFu);
    EXPECT_EQ(words[1], 0xDEADBEEEu);
}

TEST(ChainCipher, CountOfZeroOrLessChangesNothing) {
    CFileCipher cipher;
    // The count is a signed number of bytes; a negative one taken as unsigned would run far past
    // these three words.
    for (int32_t count : {0, -1, -4, INT32_MIN}) {
        std::vector<uint32_t> words = {1, 2, 3};
        EXPECT_EQ(cipher.EncryptWords(5, words.data(), count), 0);
        EXPECT_EQ(cipher.DecryptWords(5, words.data(), count), 0);
        EXPECT_EQ(words, (std::vector<uint32_t>{1, 2, 3})) << count;
    }
}

TEST(ChainCipher, RoundTripsEveryLengthAndTouchesOnlyItsWords) {
    CFileCipher cipher;
    for (size_t length = 1; length <= 200; ++length) {
        const Bytes plain = testing::RandomBytes(length, static_cast<uint32_t>(length));
        std::vector<uint32_t> words = Words(plain);
        words.back() = 0xA5A5A5A5;  // one word past the ceil(n / 4) words
        cipher.EncryptWords(0x9E3779B9, words.data(), static_cast<int32_t>(length));
        EXPECT_EQ(words.back(), 0xA5A5A5A5u) << length;
        cipher.DecryptWords(0x9E3779B9, words.data(), static_cast<int32_t>(length));
        EXPECT_EQ(std::memcmp(words.data(), plain.data(), length), 0) << length;
        EXPECT_EQ(words.back(), 0xA5A5A5A5u) << length;
    }
}

// Every kernel against the chain written out word by word, over lengths that
// end in every position of the vector loops.
TEST(ChainCipher, EveryKernelMatchesThePlainChain) {
    for (ChainKernel kernel : {ChainKernel::scalar, ChainKernel::sse2, ChainKernel::avx2}) {
        if (!IsChainKernelAvailable(kernel)) {
            continue;
        }
        for (size_t count = 0; count <= 300; ++count) {
            // One random word more than count, plus the spare from Words, so comparing whole
            // vectors also catches a vector loop that writes beyond count.
            const Bytes plain = testing::RandomBytes(4 * count + 4, static_cast<uint32_t>(count));
            std::vector<uint32_t> words = Words(plain);
            std::vector<uint32_t> expected = words;
            uint32_t carry = 0xC0FFEE11;
            for (size_t i = 0; i < count; ++i) {
                expected[i] ^= carry;
                carry = expected[i];
            }
            EncryptChainWith(kernel, 0xC0FFEE11, words.data(), count);
            ASSERT_EQ(words, expected) << "kernel " << static_cast<int>(kernel) << " words " << count;
            DecryptChainWith(kernel, 0xC0FFEE11, words.data(), count);
            ASSERT_EQ(words, Words(plain)) << "kernel " << static_cast<int>(kernel) << " words " << count;
        }
    }
}

// A plain word is the XOR of two neighbouring enciphered words, so a flipped bit shows at the same
// byte of both: damage at 13 spoils 13 and 17. At 63 the second place, 67, lies outside the data.
TEST(ChainCipher, DamagedByteSpoilsItsWordAndTheNextOnly) {
    CFileCipher cipher;
    const Bytes plain = testing::RandomBytes(64, 5);
    for (size_t damaged : {size_t{0}, size_t{13}, size_t{59}, size_t{63}}) {
        std::vector<uint32_t> words = Words(plain);
        cipher.EncryptWords(0x12345678, words.data(), 64);
        reinterpret_cast<uint8_t*>(words.data())[damaged] ^= 0x40;
        cipher.DecryptWords(0x12345678, words.data(), 64);
        const auto* out = reinterpret_cast<const uint8_t*>(words.data());
        for (size_t i = 0; i < 64; ++i) {
            const bool spoiled = i == damaged || i == damaged + 4;
            EXPECT_EQ(out[i] != plain[i], spoiled) << "damaged " << damaged << " byte " << i;
        }
    }
}

TEST(ChainCipher, PiecesCarryTheChainOn) {
    CFileCipher cipher;
    const Bytes plain = testing::RandomBytes(1001, 9);
    std::vector<uint32_t> whole = Words(plain);
    cipher.EncryptWords(77, whole.data(), 1001);
    // Each piece is a multiple of 4, so no word is split and the last enciphered word of one piece
    // keys the next. With 1000, the second piece is a single byte, still enciphered as a whole
    // word.
    for (size_t piece : {size_t{4}, size_t{12}, size_t{1000}}) {
        std::vector<uint32_t> pieces = Words(plain);
        cipher.EncryptBuffer(77, pieces.data(), 1001, piece);
        EXPECT_EQ(pieces, whole) << piece;
        cipher.DecryptBuffer(77, pieces.data(), 1001, piece);
        EXPECT_EQ(std::memcmp(pieces.data(), plain.data(), plain.size()), 0) << piece;
    }
}

TEST(KeyText, ReadsLikeUnsignedHexadecimal) {
    struct Case {
        const char* text;  // 8 bytes
        uint32_t expected;
    };
    // Parsing skips leading blanks, takes a sign and a 0x prefix, and stops at the first character
    // that is no digit; a minus wraps modulo 2^32, so -1 gives 0xFFFFFFFF. The last literal is
    // split because "\045" would be read as one octal escape.
    const Case cases[] = {
        {"0a1b2c3d", 0x0a1b2c3d},
        {"FFFFFFFF", 0xFFFFFFFF},
        {"  \t 1f2g", 0x1f2},
        {"-0000001", 0xFFFFFFFF},
        {"+0x00010", 0x10},
        {"0xzzzzzz", 0},
        {"zzzzzzzz", 0},
        {"12\0"
         "45678",
         0x12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseKeyText(reinterpret_cast<const uint8_t*>(c.text)), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace kobenc
