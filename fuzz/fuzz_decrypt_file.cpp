// MyDecryptFile over any container bytes and header length. The first input
// byte picks the header length: below 0x80 a small value around the useful
// range, otherwise the next four bytes as a raw signed 32-bit value.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kobenc.h"

namespace {

std::string directory;

std::string Path(const char* name) { return directory + "/" + name; }

long FileSize(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return -1;
    }
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    return size;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/kobenc-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    directory = pattern;
    std::atexit([] {
        for (const char* name : {"container", "header", "data"}) {
            std::remove(Path(name).c_str());
        }
        ::rmdir(directory.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    int32_t headerLength;
    size_t skip;
    if (data[0] < 0x80) {
        headerLength = static_cast<int32_t>(data[0]) - 8;
        skip = 1;
    } else {
        if (size < 5) {
            return 0;
        }
        std::memcpy(&headerLength, data + 1, 4);
        skip = 5;
    }
    const std::string container = Path("container");
    FILE* file = std::fopen(container.c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    std::fwrite(data + skip, 1, size - skip, file);
    std::fclose(file);
    std::remove(Path("header").c_str());
    std::remove(Path("data").c_str());

    const int32_t result =
        MyDecryptFile(KOBENC_GUARD, headerLength, container.c_str(), Path("header").c_str(), Path("data").c_str());
    switch (result) {
    case KOBENC_OK:
        // The data part is everything after the header, byte for byte in size.
        if (FileSize(Path("data")) != static_cast<long>(size - skip) - headerLength) {
            std::abort();
        }
        break;
    case KOBENC_INPUT_READ_FAILED:
    case KOBENC_HEADER_DECODE_FAILED:
        // Refused containers leave no output behind.
        if (FileSize(Path("header")) != -1 || FileSize(Path("data")) != -1) {
            std::abort();
        }
        break;
    default:
        std::abort();
    }
    return 0;
}
