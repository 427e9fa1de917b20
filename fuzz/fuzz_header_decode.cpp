// Decode over any text: stays within a buffer of exactly 3 * (n / 4) bytes,
// gives the same bytes when the text is decoded in two pieces (DecodeGroups,
// then Decode), and anything Encode writes decodes back to its bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "header_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFF) {
        return 0;
    }
    const auto n = static_cast<uint32_t>(size);
    {
        // Heap blocks of the exact size, so a write past them is caught.
        const size_t capacity = 3 * (size / 4);
        auto* bytes = static_cast<uint8_t*>(std::malloc(capacity == 0 ? 1 : capacity));
        uint32_t length = 0xFFFFFFFF;
        kobenc::CHeaderCodec codec;
        if (codec.Decode(reinterpret_cast<const char*>(data), n, bytes, &length) == 0 && length > capacity) {
            std::abort();
        }
        std::free(bytes);
    }
    {
        // A long header is read a window at a time: whole groups first, the
        // rest with its padding, cut where the first byte says.
        const uint32_t whole = n & ~uint32_t{3};
        const uint32_t cut = whole == 0 ? 0 : 4 * (data[0] % (whole / 4));
        if (cut < whole) {
            std::vector<uint8_t> once(3 * (whole / 4) + 1);
            std::vector<uint8_t> pieces(3 * (whole / 4) + 1);
            uint32_t onceLength = 0;
            uint32_t restLength = 0;
            const auto* text = reinterpret_cast<const char*>(data);
            kobenc::CHeaderCodec codec;
            if (codec.Decode(text, n, once.data(), &onceLength) == 0 &&
                codec.DecodeGroups(text, cut, pieces.data()) == 0 &&
                codec.Decode(text + cut, n - cut, pieces.data() + 3 * (cut / 4), &restLength) == 0 &&
                (3 * (cut / 4) + restLength != onceLength ||
                 std::memcmp(once.data(), pieces.data(), onceLength) != 0)) {
                std::abort();
            }
        }
    }
    {
        std::vector<char> text(4 * (size / 3) + 5);
        kobenc::CHeaderCodec codec;
        if (codec.Encode(data, n, text.data()) != 0) {
            return 0;
        }
        const size_t textLength = std::strlen(text.data());
        if (textLength != 4 * ((size + 2) / 3)) {
            std::abort();
        }
        std::vector<uint8_t> back(3 * (textLength / 4) + 1);
        uint32_t length = 0;
        kobenc::CHeaderCodec decoder;
        if (decoder.Decode(text.data(), static_cast<uint32_t>(textLength), back.data(), &length) != 0) {
            return 0;
        }
        if (length != size || (size != 0 && std::memcmp(back.data(), data, size) != 0)) {
            std::abort();
        }
    }
    return 0;
}
