/*
 * Empties and refills the global text table and picture set, and tries the remote API.
 */
#include "updater/core/libraries.h"

#include <windows.h>

#include <cstring>

#include "contracts/rapi_library.h"
#include "updater/core/state.h"

void LoadTextsAndPictures() {
    std::memset(&textTable, 0, sizeof textTable);
    std::memset(&pictureSet, 0, sizeof pictureSet);
    GetString(&textTable);
    GetPic(&pictureSet);
}

int32_t CycleRapi() {
    RapiInit init = {};
    init.cbSize = sizeof init;
    // Only an initialisation that succeeded is closed again.
    if (CeRapiInitEx(&init) != 0) return 0;
    CeRapiUninit();
    return 1;
}
