// Where the wizard shows each text of the text table and each picture of the
// picture set: the screen (template number), the control, the font and how
// the text is put together. The check of a maker's UI.dll walks these tables.
#pragma once

#include <cstddef>

#include "contracts/ui_library.h"
#include "updater/screenkit/plain/screen_catalogue.h"

namespace uicheck {

// The font a control shows its text in, and how its text is made from the
// slot: the screen catalogue's own kinds.
using FontKind = catalogue::Font;
using Compose = catalogue::Compose;

struct Use {
    int templateNumber;
    int control;           // IDC_UNNAMED: the welcome screen's static without identifier
    const char* showings;  // the screen names the use covers ("303a, 303b")
    FontKind font;
    Compose compose = Compose::Slot;
};

struct Slot {
    const char* name;
    size_t offset;
    size_t size;
    bool copiedWhole;  // all its bytes are copied into a heading, terminated or not
    bool title;        // a window title, not a control
    const Use* uses;
    size_t useCount;
};

// Every slot of the text table, in table order.
const Slot* Slots(size_t& count);

// A screen showing that paints a picture: which entry is copied from the
// drawing surface, which entry gives the copy's width and height, and where
// in the screen's client area it goes. -1: no entry.
struct Painting {
    const char* showing;
    int templateNumber;
    int painted;
    int sized;
    int x, y;
};

const Painting* Paintings(size_t& count);

// The nine picture set entries, in order.
const char* PictureName(int index);
inline constexpr int kPictureCount = 9;

// The templates the tables name, each once.
inline constexpr auto kTemplates = catalogue::TemplateNumbers();

}  // namespace uicheck
