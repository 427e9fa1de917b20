/*
 * Builds the lead-byte table on the first call and returns that same object afterwards.
 */
#include "updater/core/code_page.h"

#include <windows.h>

const LeadBytes& SystemLeadBytes() {
    static const LeadBytes table = [] {
        const UINT codePage = GetACP();
        // IsDBCSLeadByteEx reports no lead bytes for UTF-8, so that page needs its own table.
        if (codePage == CP_UTF8) return LeadBytes::Utf8();
        return LeadBytes::From([codePage](unsigned char byte) { return IsDBCSLeadByteEx(codePage, byte) != 0; });
    }();
    return table;
}
