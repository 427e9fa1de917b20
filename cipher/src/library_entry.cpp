// The library's entry and its two exports. The long-lived objects live in
// static storage: they are built when the library is loaded, the cipher is
// destroyed when it is unloaded, and the log, which holds no open file, is
// simply left as it is.
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include <new>

#include "debug_log.h"
#include "file_cipher.h"
#include "kobenc.h"

namespace {

alignas(kobenc::CFileCipher) unsigned char cipherStorage[sizeof(kobenc::CFileCipher)];
alignas(kobenc::CDebugLog) unsigned char logStorage[sizeof(kobenc::CDebugLog)];
kobenc::CFileCipher* fileCipher = nullptr;
kobenc::CDebugLog* debugLog = nullptr;

void BuildLibraryObjects() {
    fileCipher = new (cipherStorage) kobenc::CFileCipher();
    debugLog = new (logStorage) kobenc::CDebugLog();
}

void DestroyLibraryObjects() {
    if (fileCipher != nullptr) {
        fileCipher->~CFileCipher();
        fileCipher = nullptr;
    }
}

}  // namespace

#if defined(_WIN32)

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        ::DisableThreadLibraryCalls(instance);
        BuildLibraryObjects();
    } else if (reason == DLL_PROCESS_DETACH) {
        DestroyLibraryObjects();
    }
    return TRUE;
}

#else

__attribute__((constructor)) static void LoadLibraryObjects() { BuildLibraryObjects(); }

__attribute__((destructor)) static void UnloadLibraryObjects() { DestroyLibraryObjects(); }

#endif

extern "C" {

KOBENC_API int32_t KOBENC_CALL MyEncryptFile(const char* label, const char* sourcePath, const char* containerPath) {
    return fileCipher->EncryptFile(label, sourcePath, containerPath);
}

KOBENC_API int32_t KOBENC_CALL MyDecryptFile(const char* guard, int32_t headerLength, const char* containerPath,
                                             const char* headerPath, const char* dataPath) {
    return fileCipher->DecryptFile(guard, headerLength, containerPath, headerPath, dataPath);
}
}
