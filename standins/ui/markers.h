// The marker pictures of the UI.dll stand-in (UI_PICTURES=marker): each
// picture set entry is a flat colour and size of its own, so a look at a
// few pixels of a screen tells which entry it painted, where and how large.
// Colours are 0x00BBGGRR. None of them is a colour the screens themselves
// draw with (system colours, the emphasis red, the finish background), and
// no two sizes share a width or a height.
#pragma once

#include <cstdint>

struct MarkerPicture {
    const char* entry;  // the picture set entry
    uint32_t colour;
    int width, height;
};

// In picture set order.
inline constexpr MarkerPicture kMarkerPictures[9] = {
    {"pictureRecoveryRetry1", 0x000080FF, 180, 230},  // orange
    {"pictureMain", 0x00FF6000, 200, 260},            // blue
    {"pictureSecondary", 0x0040A000, 190, 250},       // green
    {"pictureCeStage", 0x00A000A0, 150, 200},         // purple
    {"pictureExtendedStage", 0x00A0A000, 140, 190},   // teal
    {"pictureRadioStage", 0x0000A0C8, 130, 180},      // ochre
    {"pictureRecoveryStep2", 0x00004080, 170, 240},   // brown
    {"pictureRecoveryRetry2", 0x008000FF, 160, 220},  // pink
    {"pictureRecoveryFailed", 0x00000080, 120, 210},  // maroon
};
