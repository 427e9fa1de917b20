#include "import_redirect.h"

namespace pe {

void RedirectImports(HMODULE module, const ImportRedirect* redirects, size_t count) {
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    if (!base || dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    for (auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        for (auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk); thunk->u1.Function;
             ++thunk) {
            for (size_t i = 0; i < count; ++i) {
                const ImportRedirect& redirect = redirects[i];
                if (!redirect.system || thunk->u1.Function != reinterpret_cast<ULONG_PTR>(redirect.system)) continue;
                DWORD old = 0;
                if (VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, PAGE_READWRITE, &old)) {
                    thunk->u1.Function = reinterpret_cast<ULONG_PTR>(redirect.replacement);
                    VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, old, &old);
                }
                break;
            }
        }
    }
}

}  // namespace pe
