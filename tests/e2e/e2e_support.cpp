/*
 * Takes the running test's name from GoogleTest, and calls GetString of the package's UI.dll
 * inside the test process, with UI_TEXTS set for just that call.
 */
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "robot.h"

namespace e2e {

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

TextTable PackageTexts(const char* set) {
    const std::string path = robot::PackageDir() + "\\UI.dll";
    HMODULE ui = LoadLibraryA(path.c_str());
    using GetStringCall = int32_t(CONTRACT_CALL*)(TextTable*);
    FARPROC address = ui ? GetProcAddress(ui, "GetString") : nullptr;
    GetStringCall getString = nullptr;
    std::memcpy(&getString, &address, sizeof getString);
    if (getString == nullptr) throw std::runtime_error("cannot call GetString of " + path);
    SetEnvironmentVariableA("UI_TEXTS", set);
    TextTable table;
    // Cleared first, so that a slot the library leaves alone reads as an empty text.
    std::memset(&table, 0, sizeof table);
    getString(&table);
    SetEnvironmentVariableA("UI_TEXTS", nullptr);
    return table;
}

}  // namespace e2e
