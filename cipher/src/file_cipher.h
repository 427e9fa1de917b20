// The object behind the two exports: packs a file into a container and
// unpacks a container into its header text and data.
//
// Container: the header text (label followed by the key as 8 lowercase hex
// digits) in the header encoding, H = 4 * ceil((L + 8) / 3) characters, then
// the N data bytes enciphered by the word chain. Nothing in it records H.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file_io.h"
#include "kobenc.h"

// <windows.h> maps these names to its own file-encryption functions.
#ifdef EncryptFile
#undef EncryptFile
#endif
#ifdef DecryptFile
#undef DecryptFile
#endif

namespace kobenc {

// Result codes, as kobenc.h gives them to callers.
inline constexpr int32_t resultOk = KOBENC_OK;
inline constexpr int32_t resultInputOpenFailed = KOBENC_INPUT_OPEN_FAILED;
inline constexpr int32_t resultInputReadFailed = KOBENC_INPUT_READ_FAILED;
inline constexpr int32_t resultEncryptFailed = KOBENC_ENCRYPT_FAILED;
inline constexpr int32_t resultDecryptFailed = KOBENC_DECRYPT_FAILED;
inline constexpr int32_t resultOutputCreateFailed = KOBENC_OUTPUT_CREATE_FAILED;
inline constexpr int32_t resultOutputWriteFailed = KOBENC_OUTPUT_WRITE_FAILED;
inline constexpr int32_t resultLabelRefused = KOBENC_LABEL_REFUSED;
inline constexpr int32_t resultHeaderEncodeFailed = KOBENC_HEADER_ENCODE_FAILED;
inline constexpr int32_t resultHeaderDecodeFailed = KOBENC_HEADER_DECODE_FAILED;
inline constexpr int32_t resultGuardMismatch = KOBENC_GUARD_MISMATCH;

inline constexpr size_t keyTextLength = 8;

// Data parts are counted in 32 bits.
inline constexpr uint64_t maxDataLength = 0xFFFFFFFFu;

// The chain operations take a signed byte count; longer buffers are
// enciphered in pieces of this many bytes, carrying the chain across.
inline constexpr size_t chainPieceLength = size_t{1} << 30;

// Parses the key text the way strtoul does in base 16: leading white space,
// an optional sign and "0x", then digits of either case up to the first other
// character. No digits give 0. Reads at most keyTextLength bytes.
uint32_t ParseKeyText(const uint8_t* text);

class CFileCipher {
public:
    CFileCipher() = default;
    virtual ~CFileCipher();

    int32_t EncryptFile(const char* label, const char* sourcePath, const char* containerPath);
    // EncryptFile into a container that the caller has opened for writing.
    int32_t EncryptFileInto(const char* label, const char* sourcePath, CSharedFile& container);
    int32_t DecryptFile(const char* guard, int32_t headerLength, const char* containerPath, const char* headerPath,
                        const char* dataPath);

    // Chain over ceil(count / 4) words in place: word i is XORed with the
    // enciphered word i - 1, word 0 with the key. A count of 0 or less leaves
    // the words alone. Always 0.
    int32_t EncryptWords(uint32_t key, uint32_t* words, int32_t count);
    int32_t DecryptWords(uint32_t key, uint32_t* words, int32_t count);

    // The same chains over any byte count, pieceLength bytes per call of the
    // operations above (a multiple of 4, at most INT32_MAX rounded down to it).
    int32_t EncryptBuffer(uint32_t key, uint32_t* words, size_t count, size_t pieceLength = chainPieceLength);
    int32_t DecryptBuffer(uint32_t key, uint32_t* words, size_t count, size_t pieceLength = chainPieceLength);

private:
    int32_t Encrypt(const char* label, const char* sourcePath, const char* containerPath, CSharedFile* openContainer);
};

}  // namespace kobenc
