#pragma once
#include <cstdint>

// Zeroes the text table and the picture set and has UI.dll fill them again.
void LoadTextsAndPictures();
// Initialises and closes the remote API once; 1 when it initialised.
int32_t CycleRapi();
