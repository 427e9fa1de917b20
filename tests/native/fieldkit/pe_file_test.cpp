// The PE reader on a small library image made here byte by byte: what it
// reads from a sound one, and the reason it gives for each table that points
// outside the file (where reading on would run past the bytes).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "fieldkit/pe/pe_file.h"

namespace {

constexpr uint32_t kPe = 0x40;  // the PE header's offset
constexpr uint32_t kDirectories = kPe + 24 + 96;
constexpr uint32_t kSection = 0x1000;  // its address and its place in the file alike

void Put16(std::string& b, uint32_t at, uint16_t v) {
    b[at] = static_cast<char>(v);
    b[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& b, uint32_t at, uint32_t v) {
    Put16(b, at, static_cast<uint16_t>(v));
    Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
void PutText(std::string& b, uint32_t at, const std::string& text) { b.replace(at, text.size() + 1, text + '\0'); }

// A 32-bit library exporting CheckAC and IsBL, importing Initialization
// and ordinal 5 from KOB.dll, with product version 5.6.7.8 and file
// version 1.2.3.4.
std::string Library() {
    std::string b(kSection + 0x1000, '\0');
    b[0] = 'M', b[1] = 'Z';
    Put32(b, 0x3C, kPe);
    PutText(b, kPe, "PE");
    Put16(b, kPe + 4, 0x014C);
    Put16(b, kPe + 6, 1);
    Put16(b, kPe + 20, 96 + 16 * 8);
    Put16(b, kPe + 22, 0x2102);
    Put16(b, kPe + 24, 0x10B);
    Put32(b, kPe + 24 + 60, 0x400);
    Put32(b, kPe + 24 + 92, 16);
    Put32(b, kDirectories + 0, 0x1000), Put32(b, kDirectories + 4, 40);
    Put32(b, kDirectories + 8, 0x1200), Put32(b, kDirectories + 12, 40);
    Put32(b, kDirectories + 16, 0x1300), Put32(b, kDirectories + 20, 0x100);
    const uint32_t section = kPe + 24 + 96 + 16 * 8;
    PutText(b, section, ".data");
    for (uint32_t field : {8u, 12u, 16u, 20u}) Put32(b, section + field, kSection);
    // Exports.
    Put32(b, 0x1000 + 20, 2), Put32(b, 0x1000 + 24, 2);
    Put32(b, 0x1000 + 28, 0x1100), Put32(b, 0x1000 + 32, 0x1110), Put32(b, 0x1000 + 36, 0x1120);
    Put32(b, 0x1100, 0x1500), Put32(b, 0x1104, 0x1504);
    Put32(b, 0x1110, 0x1130), Put32(b, 0x1114, 0x1140);
    Put16(b, 0x1120, 0), Put16(b, 0x1122, 1);
    PutText(b, 0x1130, "CheckAC");
    PutText(b, 0x1140, "IsBL");
    // Imports.
    Put32(b, 0x1200, 0x1240), Put32(b, 0x1200 + 12, 0x1260), Put32(b, 0x1200 + 16, 0x1240);
    Put32(b, 0x1240, 0x1270), Put32(b, 0x1244, 0x80000005);
    PutText(b, 0x1260, "KOB.dll");
    PutText(b, 0x1272, "Initialization");
    // Resources: version, name 1, language 0x409, then the data entry.
    Put16(b, 0x1300 + 14, 1), Put32(b, 0x1310, 16), Put32(b, 0x1314, 0x80000018);
    Put16(b, 0x1318 + 14, 1), Put32(b, 0x1328, 1), Put32(b, 0x132C, 0x80000030);
    Put16(b, 0x1330 + 14, 1), Put32(b, 0x1340, 0x409), Put32(b, 0x1344, 0x48);
    Put32(b, 0x1348, 0x1380), Put32(b, 0x134C, 92);
    Put16(b, 0x1380, 92), Put16(b, 0x1382, 52);
    const std::string key = "VS_VERSION_INFO";
    for (size_t i = 0; i < key.size(); ++i)
        Put16(b, static_cast<uint32_t>(0x1386 + 2 * i), static_cast<uint16_t>(key[i]));
    Put32(b, 0x13A8, 0xFEEF04BD);
    Put32(b, 0x13A8 + 8, 0x00010002), Put32(b, 0x13A8 + 12, 0x00030004);
    Put32(b, 0x13A8 + 16, 0x00050006), Put32(b, 0x13A8 + 20, 0x00070008);
    return b;
}

TEST(PeFile, ReadsTheSoundLibrary) {
    pe::File file;
    std::string error;
    ASSERT_TRUE(pe::Parse(Library(), file, error)) << error;
    EXPECT_EQ(file.machine, pe::kMachineI386);
    EXPECT_TRUE(file.dll);
    EXPECT_TRUE(file.pe32);
    EXPECT_TRUE(file.Exports("CheckAC"));
    EXPECT_TRUE(file.Exports("IsBL"));
    EXPECT_FALSE(file.Exports("isbl"));
    EXPECT_EQ(file.ImportsFrom("kob.DLL"), (std::vector<std::string>{"Initialization", "#5"}));
    ASSERT_TRUE(file.hasVersion);
    EXPECT_EQ(std::vector<uint16_t>(file.productVersion, file.productVersion + 4), (std::vector<uint16_t>{5, 6, 7, 8}));
    EXPECT_EQ(std::vector<uint16_t>(file.fileVersion, file.fileVersion + 4), (std::vector<uint16_t>{1, 2, 3, 4}));
}

TEST(PeFile, RefusesTablesOutsideTheFileWithTheReason) {
    struct Case {
        const char* what;
        std::function<void(std::string&)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"text", [](std::string& b) { b = "[PLATFORM]=HX4700\r\n"; }, "no \"MZ\" at its start"},
        {"MS-DOS only", [](std::string& b) { b[kPe] = 'X'; }, "MS-DOS file without a Windows header"},
        {"header pointer past the end", [](std::string& b) { Put32(b, 0x3C, 0x7FFFFFF0); }, "without a Windows header"},
        {"cut in the file header", [](std::string& b) { b.resize(kPe + 10); }, "file header is cut short"},
        {"unknown optional header", [](std::string& b) { Put16(b, kPe + 24, 0x107); }, "no known kind"},
        {"export directory outside", [](std::string& b) { Put32(b, kDirectories, 0x7FFFFF00); },
         "its export directory (0x7FFFFF00) lies outside the file"},
        {"export count beyond reason", [](std::string& b) { Put32(b, 0x1000 + 24, 0x10000000); }, "entries"},
        {"export name outside", [](std::string& b) { Put32(b, 0x1114, 0x00FFFFFF); },
         "the name of its export 2 lies outside the file"},
        {"export name with no end", [](std::string& b) { b.replace(0x1140, 0x1000 - 0x140, 0x1000 - 0x140, 'A'); },
         "the name of its export 2 lies outside the file"},
        {"export without address", [](std::string& b) { Put16(b, 0x1122, 2); }, "its export IsBL has no address"},
        {"cut in the export names", [](std::string& b) { b.resize(0x1112); }, "its export names lie outside the file"},
        // The section holds only the export directory in the file; the rest
        // of it is memory the loader zeroes, not the bytes that follow.
        {"export names beyond the section's bytes in the file",
         [](std::string& b) { Put32(b, kPe + 24 + 96 + 16 * 8 + 16, 0x100); }, "its export names lie outside the file"},
        {"import name outside", [](std::string& b) { Put32(b, 0x1200 + 12, 0x00FFFFFF); },
         "the name of its imported library 1 lies outside the file"},
        {"import thunks outside", [](std::string& b) { Put32(b, 0x1200, 0x00FFFFF0); },
         "its imports from KOB.dll lie outside the file"},
        {"import descriptors without end", [](std::string& b) { Put32(b, kDirectories + 8, 0x1FF8); },
         "import directory"},
    };
    for (const Case& c : cases) {
        std::string bytes = Library();
        c.spoil(bytes);
        pe::File file;
        std::string error;
        EXPECT_FALSE(pe::Parse(bytes, file, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

// What is not a table, only a fact of the file, is read and left to the
// caller to judge; a broken version resource is no version.
TEST(PeFile, ReadsWhatTheCallerJudges) {
    std::string sixtyFour = Library();
    Put16(sixtyFour, kPe + 4, pe::kMachineAmd64);
    std::string noSignature = Library();
    Put32(noSignature, 0x13A8, 0);
    std::string versionOutside = Library();
    Put32(versionOutside, 0x1348, 0x7FFFFF00);
    pe::File file;
    std::string error;
    ASSERT_TRUE(pe::Parse(sixtyFour, file, error)) << error;
    EXPECT_EQ(pe::MachineName(file.machine), "x64 (64-bit)");
    for (const std::string* spoiled : {&noSignature, &versionOutside}) {
        ASSERT_TRUE(pe::Parse(*spoiled, file, error)) << error;
        EXPECT_FALSE(file.hasVersion);
        EXPECT_TRUE(file.Exports("IsBL"));
    }
}

}  // namespace
