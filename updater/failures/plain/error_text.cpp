#include "updater/failures/plain/error_text.h"

#include <string>

#include "updater/core/plain/bounded_text.h"

std::string ErrorTitleSuffix(int32_t code, std::string_view cbText, const LeadBytes& leadBytes) {
    std::string suffix = " EC:";
    suffix += std::to_string(code);
    suffix += " CB:";
    suffix += leadBytes.Whole(cbText);
    return suffix;
}

void AppendErrorTitleSuffix(char* title, size_t titleSize, int32_t code, std::string_view cbText,
                            const LeadBytes& leadBytes) {
    if (titleSize == 0) return;
    std::string suffix = ErrorTitleSuffix(code, cbText, leadBytes);
    size_t capacity = titleSize - 1;
    if (suffix.size() >= capacity) {
        CopyText(title, titleSize, suffix, leadBytes);
        return;
    }
    size_t used = FieldText(title, titleSize).size();
    size_t keep = capacity - suffix.size();
    if (used > keep) used = keep;
    title[used] = '\0';
    // Appending cuts the title's end to whole characters.
    AppendText(title, titleSize, suffix, leadBytes);
}

void BuildDefaultErrorHeading(char* heading, size_t headingSize, std::string_view slotText,
                              std::string_view commandLineText, const LeadBytes& leadBytes) {
    // One text, cut once, each part whole: a slot text that ends in a lone
    // lead byte would otherwise take the blank of " -" for its trail byte.
    std::string text(leadBytes.Whole(slotText));
    text += " -";
    text += commandLineText;
    CopyText(heading, headingSize, text, leadBytes);
}
