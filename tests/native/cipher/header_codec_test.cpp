#include "header_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "memory.h"
#include "test_support.h"

namespace kobenc {
namespace {

using testing::Bytes;

constexpr char standardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// An independent encoder: standard Base64, then each character moved to the
// header alphabet's character of the same value.
std::string ReferenceEncode(const Bytes& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t group = (uint32_t{bytes[i]} << 16) | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                               (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        for (int k = 0; k < 4; ++k) {
            text += headerAlphabet[(group >> (18 - 6 * k)) & 63];
        }
    }
    const size_t rest = bytes.size() % 3;
    if (rest != 0) {
        std::fill(text.end() - static_cast<ptrdiff_t>(3 - rest), text.end(), '=');
    }
    return text;
}

std::string Encode(const Bytes& bytes) {
    std::string text(4 * (bytes.size() / 3) + 5, '#');
    CHeaderCodec codec;
    EXPECT_EQ(codec.Encode(bytes.data(), static_cast<uint32_t>(bytes.size()), text.data()), 0);
    return text.substr(0, text.find('\0'));
}

Bytes Decode(const std::string& text) {
    Bytes bytes(3 * (text.size() / 4) + 1, 0xEE);
    uint32_t length = 0xFFFFFFFF;
    CHeaderCodec codec;
    EXPECT_EQ(codec.Decode(text.data(), static_cast<uint32_t>(text.size()), bytes.data(), &length), 0);
    EXPECT_LE(length, 3 * (text.size() / 4));
    EXPECT_EQ(bytes[3 * (text.size() / 4)], 0xEE) << "wrote past its buffer";
    bytes.resize(length);
    return bytes;
}

TEST(HeaderAlphabet, IsTheStandardCharactersInAnotherOrder) {
    std::string ours(headerAlphabet), standard(standardAlphabet);
    EXPECT_NE(ours, standard);
    std::sort(ours.begin(), ours.end());
    std::sort(standard.begin(), standard.end());
    EXPECT_EQ(ours, standard);
}

TEST(HeaderCodec, ShortInputsEncodeToOneOrTwoGroups) {
    struct Case {
        Bytes bytes;
        size_t length;
        const char* ending;
    };
    const Case cases[] = {
        {{}, 0, ""}, {{'a'}, 4, "=="}, {{'a', 'b'}, 4, "="}, {{'a', 'b', 'c'}, 4, ""}, {{'a', 'b', 'c', 'd'}, 8, "=="},
    };
    for (const Case& c : cases) {
        const std::string text = Encode(c.bytes);
        EXPECT_EQ(text, ReferenceEncode(c.bytes));
        EXPECT_EQ(text.size(), c.length);
        const size_t pads = std::count(text.begin(), text.end(), '=');
        EXPECT_EQ(pads, std::string(c.ending).size()) << text;
        EXPECT_TRUE(text.ends_with(c.ending)) << text;
    }
}

TEST(HeaderCodec, RoundTripsEveryCount) {
    for (size_t count = 0; count <= 400; ++count) {
        const Bytes bytes = testing::RandomBytes(count, static_cast<uint32_t>(count + 1000));
        const std::string text = Encode(bytes);
        ASSERT_EQ(text, ReferenceEncode(bytes)) << count;
        ASSERT_EQ(Decode(text), bytes) << count;
    }
}

TEST(HeaderCodec, ForeignCharactersReadAsValue42) {
    const char value42 = headerAlphabet[42];  // 42 by the format, not by the library's own constant
    const std::string same(4, value42);
    for (const std::string text : {"!!!!", "\x80\xFF\x01~", "==!!"}) {
        EXPECT_EQ(Decode(text), Decode(same)) << text;
    }
    // An inner "=" is an ordinary foreign character; only trailing ones count.
    const std::string inner = std::string(2, headerAlphabet[1]) + "=" + headerAlphabet[5] + "AAAA";
    const std::string asValue42 = std::string(2, headerAlphabet[1]) + value42 + headerAlphabet[5] + "AAAA";
    EXPECT_EQ(Decode(inner).size(), 6u);
    EXPECT_EQ(Decode(inner), Decode(asValue42));
}

TEST(HeaderCodec, DecodedLengthCountsTrailingPadding) {
    struct Case {
        std::string text;
        size_t length;
    };
    const Case cases[] = {
        {"gggg", 3}, {"ggg=", 2}, {"gg==", 1}, {"gggggggg", 6}, {"gggggg==", 4}, {"====", 1}, {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(c.text).size(), c.length) << c.text;
    }
}

TEST(HeaderCodec, PartialLastGroupIsDropped) {
    const Bytes six = {1, 2, 3, 4, 5, 6};
    const std::string text = Encode(six);  // 8 characters
    for (size_t cut = 1; cut <= 3; ++cut) {
        EXPECT_EQ(Decode(text.substr(0, 4 + cut)), Bytes(six.begin(), six.begin() + 3)) << cut;
        EXPECT_TRUE(Decode(text.substr(0, cut)).empty()) << cut;
    }
    // Trailing "=" in a dropped partial group does not count.
    EXPECT_EQ(Decode(text.substr(0, 4) + "=").size(), 3u);
}

// The working buffers hold a window of groups; texts of one window and more,
// with every remainder at the end, come out as if worked whole.
TEST(HeaderCodec, TextsBeyondOneWindowRoundTrip) {
    const size_t window = 3 * size_t{codecWindowGroups};
    for (const size_t count : {window - 1, window, window + 1, window + 2, 2 * window + 3}) {
        const Bytes bytes = testing::RandomBytes(count, static_cast<uint32_t>(count));
        const std::string text = Encode(bytes);
        ASSERT_TRUE(text == ReferenceEncode(bytes)) << count;
        ASSERT_TRUE(Decode(text) == bytes) << count;
    }
}

// A long text decoded a piece at a time, DecodeGroups for every piece but the
// last: an "=" that ends a piece is read as the value 42 there too, so the
// pieces give what the whole text gives.
TEST(HeaderCodec, PiecesDecodeAsTheWholeText) {
    std::string text = Encode(testing::RandomBytes(299, 25));  // 400 characters, ending in "="
    for (const size_t cut : {4, 8, 200, 396}) {
        SCOPED_TRACE(cut);
        std::string cutText = text;
        cutText[cut - 1] = '=';
        cutText[cut - 2] = '=';
        Bytes pieces(3 * (text.size() / 4) + 1, 0xEE);
        CHeaderCodec codec;
        ASSERT_EQ(codec.DecodeGroups(cutText.data(), static_cast<uint32_t>(cut), pieces.data()), 0);
        uint32_t length = 0;
        ASSERT_EQ(codec.Decode(cutText.data() + cut, static_cast<uint32_t>(text.size() - cut),
                               pieces.data() + 3 * cut / 4, &length),
                  0);
        pieces.resize(3 * cut / 4 + length);
        EXPECT_EQ(pieces, Decode(cutText));
        EXPECT_EQ(pieces.size(), 299u);
    }
}

// The working buffers are a window, whatever the length of the text: a codec
// that asked for room for the whole text would be refused here.
bool RefuseMoreThanAWindow(size_t size) { return size <= 4 * size_t{codecWindowGroups}; }

TEST(HeaderCodec, WorkingBuffersStayWithinAWindow) {
    const Bytes bytes = testing::RandomBytes(6 * size_t{codecWindowGroups} + 1, 26);
    std::string text(4 * (bytes.size() / 3) + 5, '#');
    Bytes back(bytes.size() + 3, 0);
    uint32_t length = 0;
    SetAllocationFilterForTesting(RefuseMoreThanAWindow);
    CHeaderCodec codec;
    const int32_t encoded = codec.Encode(bytes.data(), static_cast<uint32_t>(bytes.size()), text.data());
    const int32_t decoded = codec.Decode(text.data(), static_cast<uint32_t>(text.find('\0')), back.data(), &length);
    SetAllocationFilterForTesting(nullptr);
    ASSERT_EQ(encoded, 0);
    ASSERT_EQ(decoded, 0);
    back.resize(length);
    EXPECT_TRUE(back == bytes);
}

}  // namespace
}  // namespace kobenc
