#pragma once
// System libraries from the system folder only.
//
// Windows looks for a library named without a path first in the program's
// own folder. A program unpacked into a download folder finds there whatever
// else was downloaded, so a "version.dll" beside it would run with the
// user's rights the moment the program starts. The KnownDLLs (kernel32,
// user32, gdi32, advapi32, shell32, msvcrt) are always the system's own; the
// other system libraries the program uses are not linked at load time but
// loaded here, from the system folder, when first needed. KOB.dll, UI.dll and
// rapi.dll stay linked at load time and are found beside the program, where
// the device maker's and the text maker's libraries are put.
#include <windows.h>
#include <commctrl.h>

// From now on a library loaded by name alone, by this program or by a system
// library on its behalf (the shell loads many), is looked for in the system
// folder only; where the system cannot restrict the search, the current
// folder at least is taken out of it. Called first thing at start: what is
// linked at load time has been found already, so KOB.dll's own load-time
// dependencies are not affected.
void RestrictLibrarySearchToSystemFolder();

// The named system library from the system folder; nullptr when it is not
// there. Loaded once and kept for the process's life.
HMODULE LoadSystemLibrary(const wchar_t* name);

// VERSION.dll and COMCTL32.dll's functions the program uses, through the
// system folder's copies. Each fails as the function does (0, FALSE) when the
// library or the function cannot be had.
DWORD SystemGetFileVersionInfoSizeA(const char* path, DWORD* handle);
BOOL SystemGetFileVersionInfoA(const char* path, DWORD handle, DWORD size, void* data);
BOOL SystemVerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* length);
BOOL SystemInitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);
