// Texts both device libraries of the test bed (the simulator and the
// recorder) write alike: settings, paths and their shared journal format.
#pragma once
#include <cstdint>
#include <string>

namespace standin {

// The whole value of an environment variable, however long; "" when unset.
std::string Environment(const char* name);
// The path made absolute; the path as given when that fails.
std::string FullPath(const std::string& path);
// Tabs and line ends turned into blanks, so a text stays one journal field.
std::string OneLine(std::string text);
// A handle or address as the journal shows it: "null" or 0x%08lX.
std::string Pointer(const void* p);
std::string Device(int32_t deviceIndex);
// One journal line, CR LF included: call number, event, operation,
// arguments, result, thread id, milliseconds since the library was loaded.
std::string JournalLine(uint32_t call, const char* event, const std::string& operation,
                        const std::string& arguments, const std::string& result, unsigned long long milliseconds);

}  // namespace standin
