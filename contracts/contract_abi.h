// Calling convention shared by the outside libraries Flashmend links against.
//
// Every exported operation of KOB.dll, UI.dll and rapi.dll is a plain C
// function using the C calling convention (__cdecl): the caller pops the
// arguments, and the i686 export names stay undecorated, so the import
// libraries, the stand-ins and any replacement library agree on one name.
#pragma once

#if defined(_WIN32)
#define CONTRACT_CALL __cdecl
#else
#define CONTRACT_CALL
#endif

#if defined(_WIN32) && defined(CONTRACT_BUILDING_LIBRARY)
#define CONTRACT_EXPORT extern "C" __declspec(dllexport)
#elif defined(_WIN32)
#define CONTRACT_EXPORT extern "C" __declspec(dllimport)
#else
#define CONTRACT_EXPORT extern "C"
#endif
