// Points a loaded module's own imports of some functions at others: what
// the module calls instead of the system's function, while nothing else of
// the process sees a difference. The recorder and kobcheck's child use it to
// see the progress messages a device library sends, and from which thread.
#pragma once

#include <windows.h>

#include <cstddef>

namespace pe {

struct ImportRedirect {
    void* system;  // the function as the module imported it (null: skipped)
    void* replacement;
};

// Rewrites every entry of the module's import address table that holds one
// of the `system` functions. A module without imports is left as it is.
void RedirectImports(HMODULE module, const ImportRedirect* redirects, size_t count);

template <size_t N>
void RedirectImports(HMODULE module, const ImportRedirect (&redirects)[N]) {
    RedirectImports(module, redirects, N);
}

}  // namespace pe
