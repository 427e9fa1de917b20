#pragma once
#include <cstdint>

// The two outside libraries the program asks for things other than device
// work: the text and picture library, and the remote API at exit.

// Zeroes the text table and the picture set and has UI.dll fill them again.
void LoadTextsAndPictures();
// Initialises and closes the remote API once; 1 when it initialised.
int32_t CycleRapi();
