#include "container_probe.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crc32.h"
#include "file_cipher.h"
#include "header_codec.h"

namespace {

constexpr std::uint32_t kKeyDigits = 8;
// A header holds a label of at least one byte and the key digits.
constexpr std::uint32_t kMinHeaderText = 1 + kKeyDigits;
constexpr std::uint32_t kMinHeaderLength = 12;

std::uint32_t ChecksumOf(const std::uint8_t* bytes, std::uint32_t count)
{
    kobenc::CCrc32 crc;
    return crc.CalcCrc(bytes, count);
}

// Decodes `count` header characters; false only when the codec runs out of
// memory.
bool DecodeText(const std::uint8_t* chars, std::uint32_t count, std::vector<std::uint8_t>& out)
{
    out.assign(3 * (count / 4) + 1, 0);
    std::uint32_t decodedLength = 0;
    kobenc::CHeaderCodec codec;
    if (codec.Decode(reinterpret_cast<const char*>(chars), count, out.data(), &decodedLength) != 0)
        return false;
    out.resize(std::min<std::size_t>(decodedLength, out.size() - 1));
    return true;
}

// The checksum of the deciphered data, as CalcCrc gives it over the whole
// buffer, computed a piece at a time so that checking a candidate header
// costs one pass over the data and no copy of it.
std::uint32_t KeyOfData(std::uint32_t key, const std::uint8_t* enciphered, std::uint64_t count)
{
    constexpr std::size_t kPieceBytes = 64 * 1024;
    std::vector<std::uint32_t> words(kPieceBytes / 4);
    auto* bytes = reinterpret_cast<std::uint8_t*>(words.data());
    kobenc::CFileCipher cipher;
    const kobenc::CrcKernel kernel = kobenc::SelectedCrcKernel();
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < count;) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, count - done));
        std::memcpy(bytes, enciphered + done, piece);
        cipher.DecryptWords(key, words.data(), static_cast<std::int32_t>(piece));
        crc = kobenc::UpdateCrc(kernel, crc, bytes, piece);
        done += piece;
        if (done == count)
            break;
        // The chain goes on from the last enciphered word of a whole piece,
        // read as the little-endian word the key stands for.
        const std::uint8_t* last = enciphered + done - 4;
        key = static_cast<std::uint32_t>(last[0]) | static_cast<std::uint32_t>(last[1]) << 8 |
              static_cast<std::uint32_t>(last[2]) << 16 | static_cast<std::uint32_t>(last[3]) << 24;
    }
    // The bytes up to the next whole word count as zero.
    return kobenc::UpdateCrcWithZeros(crc, (4 - count % 4) % 4);
}

bool IsKeyDigit(std::uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool IsKeyText(const std::uint8_t* text)
{
    return std::all_of(text, text + kKeyDigits, IsKeyDigit);
}

std::uint32_t ParseKey(const std::uint8_t* text)
{
    std::uint32_t key = 0;
    for (std::uint32_t i = 0; i < kKeyDigits; ++i) {
        const std::uint8_t c = text[i];
        key = key << 4 | static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return key;
}

// Trailing "=" of a header taken as `headerLength` characters, as the codec
// counts them.
std::uint32_t PaddingAt(const ContainerImage& image, std::uint32_t headerLength)
{
    if (image.bytes[headerLength - 1] != '=')
        return 0;
    return image.bytes[headerLength - 2] == '=' ? 2 : 1;
}

} // namespace

bool ReadContainer(const std::string& path, ContainerImage& image, std::string& reason)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat status {};
    bool ok = fstat(fd, &status) == 0;
    if (!ok) {
        reason = std::strerror(errno);
    } else if (S_ISDIR(status.st_mode)) {
        reason = std::strerror(EISDIR);
        ok = false;
    } else if (!S_ISREG(status.st_mode)) {
        reason = "not a regular file";
        ok = false;
    } else if (static_cast<std::uint64_t>(status.st_size) > kMaxContainerSize) {
        reason = "file too large for a KobEnc container";
        ok = false;
    }
    if (ok) {
        image.bytes.assign(static_cast<std::size_t>(status.st_size), 0);
        std::size_t done = 0;
        while (done < image.bytes.size()) {
            const ssize_t got = read(fd, image.bytes.data() + done, image.bytes.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                reason = std::strerror(errno);
                ok = false;
                break;
            }
            if (got == 0) {
                // The file shrank while being read: take what is there.
                image.bytes.resize(done);
                break;
            }
            done += static_cast<std::size_t>(got);
        }
    }
    close(fd);
    return ok;
}

HeaderReading ReadHeaderAt(const ContainerImage& image, std::uint32_t headerLength)
{
    HeaderReading reading;
    reading.headerLength = headerLength;
    std::vector<std::uint8_t> text;
    if (headerLength > image.bytes.size() || image.bytes.size() - headerLength > kMaxDataSize ||
        !DecodeText(image.bytes.data(), headerLength, text))
        return reading;
    const auto decodedLength = static_cast<std::uint32_t>(text.size());
    if (decodedLength < kMinHeaderText)
        return reading;
    const std::uint32_t labelLength = decodedLength - kKeyDigits;
    const std::uint8_t* keyText = text.data() + labelLength;
    // Labels reach the library as zero-terminated strings, so a zero byte
    // means the header is not one that the library wrote.
    if (!IsKeyText(keyText) || std::find(text.cbegin(), text.cbegin() + labelLength, 0) != text.cbegin() + labelLength)
        return reading;

    reading.label.assign(reinterpret_cast<const char*>(text.data()), labelLength);
    reading.keyText.assign(reinterpret_cast<const char*>(keyText), kKeyDigits);
    reading.storedKey = ParseKey(keyText);
    reading.dataSize = image.bytes.size() - headerLength;
    reading.dataKey = KeyOfData(reading.storedKey, image.bytes.data() + headerLength, reading.dataSize) +
                      ChecksumOf(text.data(), labelLength);
    reading.verdict = reading.dataKey == reading.storedKey ? HeaderReading::Verdict::Intact
                                                           : HeaderReading::Verdict::Damaged;
    return reading;
}

HeaderSearch FindHeader(const ContainerImage& image)
{
    // A full reading deciphers the whole data part, so candidates are first
    // sifted on the decoded bytes alone. Base64 groups decode independently,
    // so the whole container is decoded once, in chunks, and a candidate's
    // header text is a prefix of that stream: its last group's trailing "="
    // only shorten it. Each chunk is followed by a group of alphabet
    // characters, so that an "=" at its end reads as a value, as it does
    // inside a longer header.
    HeaderSearch search;
    const std::uint32_t groupCount =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(image.bytes.size(), kMaxHeaderLength) / 4);
    constexpr std::uint32_t kChunkGroups = 4096;
    // The last 8 bytes of a candidate's text lie within its last 4 groups.
    constexpr std::uint32_t kCarryGroups = 4;
    constexpr std::uint32_t kNoZero = 0xFFFFFFFF;
    std::uint32_t firstZero = kNoZero;  // position of the first zero byte in the stream
    std::vector<std::uint8_t> chars;
    std::vector<std::uint8_t> decoded;

    for (std::uint32_t chunkStart = 0; chunkStart < groupCount; chunkStart += kChunkGroups) {
        const std::uint32_t chunkEnd = std::min(groupCount, chunkStart + kChunkGroups);
        const std::uint32_t from = chunkStart >= kCarryGroups ? chunkStart - kCarryGroups : 0;
        chars.assign(image.bytes.begin() + 4 * from, image.bytes.begin() + 4 * chunkEnd);
        chars.insert(chars.end(), {'A', 'A', 'A', 'A'});
        if (!DecodeText(chars.data(), static_cast<std::uint32_t>(chars.size()), decoded))
            return search;
        const std::uint32_t base = 3 * from;  // stream position of decoded[0]
        for (std::uint32_t i = 3 * (chunkStart - from); i < 3 * (chunkEnd - from); ++i) {
            if (decoded[i] == 0 && firstZero == kNoZero)
                firstZero = base + i;
        }

        for (std::uint32_t groups = chunkStart + 1; groups <= chunkEnd; ++groups) {
            const std::uint32_t headerLength = 4 * groups;
            if (headerLength < kMinHeaderLength)
                continue;
            const std::uint32_t textLength = 3 * groups - PaddingAt(image, headerLength);
            if (textLength < kMinHeaderText)
                continue;
            const std::uint32_t labelLength = textLength - kKeyDigits;
            // Every longer candidate would hold the zero in its label too.
            if (firstZero < labelLength)
                return search;
            if (!IsKeyText(decoded.data() + (labelLength - base)))
                continue;
            HeaderReading reading = ReadHeaderAt(image, headerLength);
            if (reading.verdict == HeaderReading::Verdict::Intact) {
                search.found = true;
                search.header = std::move(reading);
                return search;
            }
            if (reading.verdict == HeaderReading::Verdict::Damaged)
                search.header = std::move(reading);
        }
    }
    return search;
}
