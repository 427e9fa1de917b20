#include "updater/core/plain/lead_bytes.h"

size_t LeadBytes::WholeLength(std::string_view text, size_t limit) const {
    if (limit > text.size()) limit = text.size();
    if (None()) return limit;
    size_t end = 0;
    while (end < limit) {
        size_t step = 1;
        if (IsLead(text[end])) {
            if (end + 1 >= text.size() || text[end + 1] == '\0') break;
            step = 2;
        }
        if (end + step > limit) break;
        end += step;
    }
    return end;
}
