// The fixed painting values the screens share: colours, where pictures go,
// the heavy text's weight. A screen takes them from here, never its own copy.
#pragma once
#include <windows.h>

// Emphasised texts (the notes and lines that warn): pure red.
inline constexpr COLORREF kEmphasisText = 0x000000FF;
// The system colour behind emphasised texts on the progress screen, the
// wait indicator and the welcome screen's texts.
inline constexpr int kEmphasisBackground = COLOR_SCROLLBAR;
// The finish screen's background behind its emphasised texts.
inline constexpr COLORREF kFinishBackground = 0x00D8E9EC;

// Where a screen paints its picture, in pixels from its client area's top
// left corner; the progress screen's stage picture sits nearer the edge.
inline constexpr POINT kPictureOrigin = {10, 10};
inline constexpr POINT kStagePictureOrigin = {5, 10};

// Headings (and the progress screen's note) are heavy; headings are also
// 17 pixels high, in the screens' own face.
inline constexpr LONG kHeavyWeight = 900;
inline constexpr LONG kHeadingHeight = 17;
