/*
 * Defines the error records and answers lookups in the header's tables by linear search, first
 * match first.
 */
#include "updater/failures/plain/error_table.h"

int32_t modelMismatchFlag = 0;
int32_t customerIdMismatchFlag = 0;
int32_t error514Flag = 0, error515Flag = 0, error516Flag = 0;
int32_t generalErrorFlag = 0;

ErrorRoute RouteForCode(int32_t code) {
    for (const ErrorRoute& route : kErrorRoutes) {
        if (route.code == code) return route;
    }
    // Code 300, for example, is in no row and ends here, still carrying its own number.
    return {code, IDD_GENERAL_ERROR, &generalErrorFlag};
}

const ErrorScreenLayout* LayoutForScreen(int screen) {
    for (const ErrorScreenLayout& layout : kErrorScreens) {
        if (layout.screen == screen) return &layout;
    }
    return nullptr;
}

// Only the value 1 counts as set; 514 hides 515, which hides 516.
TextSlot Error514to516Heading(int32_t flag514, int32_t flag515, int32_t flag516) {
    if (flag514 == 1) return TEXT_SLOT(error514Heading);
    if (flag515 == 1) return TEXT_SLOT(error515Heading);
    if (flag516 == 1) return TEXT_SLOT(error516Heading);
    return {};
}
