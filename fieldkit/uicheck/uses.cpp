// The tables of uses.h, read from the wizard's screen catalogue
// (updater/screenkit/plain/screen_catalogue.h): the check walks the slots in
// table order, so the catalogue's texts are gathered here slot by slot.
#include "uses.h"

#include <deque>
#include <string>
#include <vector>

#include "contracts/text_table_slots.h"
#include "updater/screenkit/painting.h"
#include "updater/screenkit/plain/screen_catalogue.h"

namespace uicheck {

namespace {

constexpr const char* kPictureNames[kPictureCount] = {
    "pictureRecoveryRetry1", "pictureMain",           "pictureSecondary",
    "pictureCeStage",        "pictureExtendedStage",  "pictureRadioStage",
    "pictureRecoveryStep2",  "pictureRecoveryRetry2", "pictureRecoveryFailed",
};
static_assert(sizeof(PictureSet) == kPictureCount * sizeof(PictureHandle));

// The entry's place in the picture set.
int IndexOf(PictureEntry entry) {
    PictureSet set{};
    return static_cast<int>((reinterpret_cast<const char*>(&(set.*entry)) - reinterpret_cast<const char*>(&set)) /
                            sizeof(PictureHandle));
}

struct Tables {
    std::vector<std::vector<Use>> uses;  // one list a slot, kept while the slots point into it
    std::vector<Slot> slots;
    std::vector<Painting> paintings;
};

struct SlotName {
    const char* name;
    size_t offset, size;
};
#define SLOT_NAME(name) SlotName{#name, offsetof(TextTable, name), sizeof(TextTable::name)},
constexpr SlotName kSlotNames[] = {TEXT_TABLE_SLOTS(SLOT_NAME)};
#undef SLOT_NAME

Tables Build() {
    Tables tables;
    tables.uses.resize(std::size(kSlotNames));
    for (size_t i = 0; i < std::size(kSlotNames); ++i) {
        const SlotName& named = kSlotNames[i];
        bool whole = false, title = false;
        for (const catalogue::Screen& screen : catalogue::kScreens) {
            if (screen.title.Present() && screen.title.offset == named.offset) title = true;
            for (const catalogue::Text& text : screen.texts) {
                if (text.slot.offset != named.offset) continue;
                if (text.read == catalogue::Read::Whole) whole = true;
                tables.uses[i].push_back(Use{screen.number, text.control, text.showings, text.font, text.compose});
            }
        }
        const std::vector<Use>& uses = tables.uses[i];
        // A title is shown by no control: it has no uses of its own.
        tables.slots.push_back(Slot{named.name, named.offset, named.size, whole, title && uses.empty(),
                                    uses.empty() ? nullptr : uses.data(), uses.size()});
    }
    for (const catalogue::Screen& screen : catalogue::kScreens) {
        for (const catalogue::Painting& painting : screen.paintings) {
            const POINT origin = painting.origin == catalogue::Origin::Stage ? kStagePictureOrigin : kPictureOrigin;
            tables.paintings.push_back(Painting{painting.showing, screen.number, IndexOf(painting.painted),
                                                IndexOf(painting.sized), origin.x, origin.y});
        }
    }
    return tables;
}

const Tables& Built() {
    static const Tables tables = Build();
    return tables;
}

}  // namespace

const Slot* Slots(size_t& count) {
    count = Built().slots.size();
    return Built().slots.data();
}

const Painting* Paintings(size_t& count) {
    count = Built().paintings.size();
    return Built().paintings.data();
}

const char* PictureName(int index) { return index >= 0 && index < kPictureCount ? kPictureNames[index] : "none"; }

}  // namespace uicheck
