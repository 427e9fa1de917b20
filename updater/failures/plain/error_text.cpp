#include "updater/failures/plain/error_text.h"

#include <string>

#include "updater/core/plain/bounded_text.h"

std::string ErrorTitleSuffix(int32_t code, std::string_view cbText) {
    std::string suffix = " EC:";
    suffix += std::to_string(code);
    suffix += " CB:";
    suffix += cbText;
    return suffix;
}

void AppendErrorTitleSuffix(char* title, size_t titleSize, int32_t code, std::string_view cbText) {
    if (titleSize == 0) return;
    std::string suffix = ErrorTitleSuffix(code, cbText);
    size_t capacity = titleSize - 1;
    size_t used = FieldText(title, titleSize).size();
    if (suffix.size() >= capacity) {
        CopyText(title, titleSize, suffix);
        return;
    }
    size_t keep = capacity - suffix.size();
    if (used > keep) used = keep;
    title[used] = '\0';
    AppendText(title, titleSize, suffix);
}

void BuildDefaultErrorHeading(char* heading, size_t headingSize, std::string_view slotText,
                              std::string_view commandLineText) {
    CopyText(heading, headingSize, slotText);
    AppendText(heading, headingSize, " -");
    AppendText(heading, headingSize, commandLineText);
}
