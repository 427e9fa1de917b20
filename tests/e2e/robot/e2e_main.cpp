// The main of every end-to-end test program:
//   <test>.exe [gtest flags] --package=DIR --work=DIR
// DIR may be a Unix path; FLASHMEND_PACKAGE and FLASHMEND_E2E_WORK stand in
// for missing arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "robot.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* fromEnv = std::getenv("FLASHMEND_PACKAGE");
    std::string package = fromEnv ? fromEnv : "";
    fromEnv = std::getenv("FLASHMEND_E2E_WORK");
    std::string work = fromEnv ? fromEnv : "";
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.rfind("--package=", 0) == 0) package = argument.substr(10);
        else if (argument.rfind("--work=", 0) == 0) work = argument.substr(7);
    }
    if (package.empty() || work.empty()) {
        std::fprintf(stderr, "usage: %s [gtest flags] --package=DIR --work=DIR\n", argv[0]);
        return 2;
    }
    robot::Configure(package, work);
    return RUN_ALL_TESTS();
}
