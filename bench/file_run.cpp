// kobenc_file_run encrypt LABEL SOURCE CONTAINER
// kobenc_file_run encrypt-label-file LABEL_FILE SOURCE CONTAINER
//     (a label longer than a command-line argument may be)
// kobenc_file_run decrypt HEADER_LENGTH CONTAINER HEADER DATA
// Exit status 0 on success, 1 with the result code on standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "kobenc.h"

int main(int argc, char** argv)
{
    int32_t result = -1;
    if (argc == 5 && std::strcmp(argv[1], "encrypt") == 0) {
        result = MyEncryptFile(argv[2], argv[3], argv[4]);
    } else if (argc == 5 && std::strcmp(argv[1], "encrypt-label-file") == 0) {
        std::ifstream in(argv[2], std::ios::binary);
        const std::string label{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        result = MyEncryptFile(label.c_str(), argv[3], argv[4]);
    } else if (argc == 6 && std::strcmp(argv[1], "decrypt") == 0) {
        result = MyDecryptFile(KOBENC_GUARD, static_cast<int32_t>(std::strtol(argv[2], nullptr, 10)), argv[3],
                               argv[4], argv[5]);
    } else {
        std::fprintf(stderr, "usage: %s encrypt LABEL SOURCE CONTAINER\n"
                             "       %s encrypt-label-file LABEL_FILE SOURCE CONTAINER\n"
                             "       %s decrypt HEADER_LENGTH CONTAINER HEADER DATA\n", argv[0], argv[0], argv[0]);
        return 2;
    }
    if (result != 0) {
        std::fprintf(stderr, "result %d\n", result);
        return 1;
    }
    return 0;
}
