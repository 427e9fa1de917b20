#include "updater/core/code_page.h"

#include <windows.h>

const LeadBytes& SystemLeadBytes() {
    static const LeadBytes table = [] {
        const UINT codePage = GetACP();
        return LeadBytes::From([codePage](unsigned char byte) { return IsDBCSLeadByteEx(codePage, byte) != 0; });
    }();
    return table;
}
