/*
 * Writes the run's outcome as one registry value of the current user.
 */
#include "updater/core/outcome.h"

void WriteOutcome(DWORD value) {
    HKEY key = nullptr;
    char noClass[] = "";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kOutcomeKey, 0, noClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    RegSetValueExA(key, kOutcomeValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// The result is ignored: with no key there is nothing to clear.
void ClearOutcome() { RegDeleteKeyA(HKEY_CURRENT_USER, kOutcomeKey); }
