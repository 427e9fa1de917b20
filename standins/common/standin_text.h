// Texts both device libraries of the test bed (the simulator and the
// recorder) write alike: settings, paths and their shared journal format.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace standin {

// The whole value of an environment variable, however long; "" when unset.
std::string Environment(const char* name);
// The path made absolute; the path as given when that fails.
std::string FullPath(const std::string& path);
// A system error as a reason inside a sentence of ours: "error N: text",
// without the message's line end or full stop.
std::string SystemErrorText(unsigned long error);
// Tabs and line ends turned into blanks, so a text stays one journal field.
std::string OneLine(std::string text);
// A handle or address as the journal shows it: "null" or 0x%08lX.
std::string Pointer(const void* p);
std::string Device(int32_t deviceIndex);
// An operation's arguments as the journal shows them, "name=value" each,
// separated by blanks: names is the operation's argument list as written,
// "(deviceIndex, fixedValue)", the values follow in its order. Addresses
// show as Pointer does, numbers in decimal.
template <typename... Values>
std::string ArgumentsText(std::string_view names, Values... values) {
    std::string text;
    auto one = [&](auto value) {
        while (!names.empty() && (names.front() == '(' || names.front() == ',' || names.front() == ' ')) {
            names.remove_prefix(1);
        }
        const size_t end = names.find_first_of(", )");
        if (!text.empty()) text += ' ';
        text += std::string(names.substr(0, end)) + '=';
        names.remove_prefix(end == std::string_view::npos ? names.size() : end);
        if constexpr (std::is_pointer_v<decltype(value)>) {
            text += Pointer(value);
        } else {
            text += std::to_string(value);
        }
    };
    (one(values), ...);
    return text;
}
// ArgumentsText for an entry of the operations' list.
#define STANDIN_ARGUMENTS_TEXT(arguments) standin::ArgumentsText(#arguments, KOB_UNPACK arguments)

// One journal line, CR LF included: call number, event, operation,
// arguments, result, thread id, milliseconds since the library was loaded.
std::string JournalLine(uint32_t call, const char* event, const std::string& operation, const std::string& arguments,
                        const std::string& result, unsigned long long milliseconds);

}  // namespace standin
