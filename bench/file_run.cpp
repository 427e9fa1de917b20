// kobenc_file_run encrypt LABEL SOURCE CONTAINER
// kobenc_file_run encrypt-label-file LABEL_FILE SOURCE CONTAINER
//     (a label longer than a command-line argument may be)
// kobenc_file_run hold-label LABEL_FILE
//     reads the label as encrypt-label-file does and calls nothing: the
//     caller's own share of a long label's memory
// kobenc_file_run decrypt HEADER_LENGTH CONTAINER HEADER DATA
// Exit status 0 on success, 1 with the result code on standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "kobenc.h"

namespace {

// The label at its exact size, read in one piece: a string grown as it is
// read would hold twice the label for a moment, which the memory benchmark
// would count against the library.
std::string ReadLabel(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string label(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(label.data(), static_cast<std::streamsize>(label.size()));
    return label;
}

}  // namespace

int main(int argc, char** argv) {
    int32_t result = -1;
    if (argc == 5 && std::strcmp(argv[1], "encrypt") == 0) {
        result = MyEncryptFile(argv[2], argv[3], argv[4]);
    } else if (argc == 5 && std::strcmp(argv[1], "encrypt-label-file") == 0) {
        const std::string label = ReadLabel(argv[2]);
        result = MyEncryptFile(label.c_str(), argv[3], argv[4]);
    } else if (argc == 3 && std::strcmp(argv[1], "hold-label") == 0) {
        const std::string label = ReadLabel(argv[2]);
        result = label.empty() ? 1 : 0;
    } else if (argc == 6 && std::strcmp(argv[1], "decrypt") == 0) {
        result = MyDecryptFile(KOBENC_GUARD, static_cast<int32_t>(std::strtol(argv[2], nullptr, 10)), argv[3], argv[4],
                               argv[5]);
    } else {
        std::fprintf(stderr,
                     "usage: %s encrypt LABEL SOURCE CONTAINER\n"
                     "       %s encrypt-label-file LABEL_FILE SOURCE CONTAINER\n"
                     "       %s hold-label LABEL_FILE\n"
                     "       %s decrypt HEADER_LENGTH CONTAINER HEADER DATA\n",
                     argv[0], argv[0], argv[0], argv[0]);
        return 2;
    }
    if (result != 0) {
        std::fprintf(stderr, "result %d\n", result);
        return 1;
    }
    return 0;
}
