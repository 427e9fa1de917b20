/* KobEnc: packs a firmware image file into a container and unpacks it.
 *
 * Calling convention: both exports are plain C functions with the C calling
 * convention (__cdecl on 32-bit Windows), exported under their undecorated
 * names from "KobEnc.dll" (Windows) and libkobenc.so (Linux). All strings are
 * zero-terminated byte strings owned by the caller; the library keeps
 * nothing after a call returns. Each call is synchronous, runs on the
 * caller's thread and returns one of the KOBENC_* result codes.
 */
#ifndef KOBENC_H
#define KOBENC_H

#include <stdint.h>

#if defined(_WIN32)
#define KOBENC_CALL __cdecl
#if defined(KOBENC_BUILDING)
#define KOBENC_API __declspec(dllexport)
#else
#define KOBENC_API __declspec(dllimport)
#endif
#else
#define KOBENC_CALL
#define KOBENC_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The guard that MyDecryptFile requires, byte for byte. */
#define KOBENC_GUARD "{6F3A9C2E-41B7-4D58-9E0A-7C2B5D18F463}"

enum {
    KOBENC_OK = 0,
    KOBENC_INPUT_OPEN_FAILED = 1, /* source or container cannot be opened, or is not a
                                     regular file */
    KOBENC_INPUT_READ_FAILED = 3, /* a read failed, the input does not fit 32 bits or memory,
                                     or headerLength is beyond the container's end */
    KOBENC_ENCRYPT_FAILED = 4,
    KOBENC_DECRYPT_FAILED = 5,
    KOBENC_OUTPUT_CREATE_FAILED = 257, /* cannot be created, or another open of it is in the way */
    KOBENC_OUTPUT_WRITE_FAILED = 258,
    KOBENC_LABEL_REFUSED = 513,        /* label checksum 0: always so for an empty label */
    KOBENC_HEADER_ENCODE_FAILED = 514, /* out of memory, or a label too long for headerLength */
    KOBENC_HEADER_DECODE_FAILED = 515, /* out of memory, or headerLength 0, negative, not a multiple
                                          of 4, or too short to hold the 8 key digits */
    KOBENC_GUARD_MISMATCH = 769
};

/* Header length H of a container whose label is labelLength bytes long. */
#define KOBENC_HEADER_LENGTH(labelLength) (4 * (((labelLength) + 8 + 2) / 3))

KOBENC_API int32_t KOBENC_CALL MyEncryptFile(const char* label, const char* sourcePath, const char* containerPath);
KOBENC_API int32_t KOBENC_CALL MyDecryptFile(const char* guard, int32_t headerLength, const char* containerPath,
                                             const char* headerPath, const char* dataPath);

#ifdef __cplusplus
}
#endif

#endif
