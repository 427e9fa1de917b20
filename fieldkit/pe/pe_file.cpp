#include "pe_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace pe {
namespace {

// Longer names than this are taken for a table gone wrong.
constexpr size_t kNameLimit = 4096;
// No honest library has more; a count beyond it is a corrupt table.
constexpr uint32_t kEntryLimit = 65536;
// The version resource nests three directories deep: type, name, language.
constexpr int kResourceDepth = 3;
constexpr uint32_t kVersionResourceType = 16;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;

struct Section {
    uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

class Image {
public:
    explicit Image(const std::string& bytes) : bytes_(bytes) {}

    bool U16(uint64_t offset, uint16_t& value) const {
        if (offset + 2 > bytes_.size()) return false;
        value = static_cast<uint16_t>(Byte(offset) | Byte(offset + 1) << 8);
        return true;
    }
    bool U32(uint64_t offset, uint32_t& value) const {
        if (offset + 4 > bytes_.size()) return false;
        value = Byte(offset) | Byte(offset + 1) << 8 | Byte(offset + 2) << 16 |
                static_cast<uint32_t>(Byte(offset + 3)) << 24;
        return true;
    }
    size_t Size() const { return bytes_.size(); }

    // The file offset of a relative virtual address, when the file holds it
    // together with `length` bytes after it.
    bool Offset(uint32_t rva, uint32_t length, uint64_t& offset) const {
        if (rva < headersSize && static_cast<uint64_t>(rva) + length <= headersSize) {
            offset = rva;
            return offset + length <= bytes_.size();
        }
        for (const Section& s : sections) {
            const uint64_t span = std::max(s.virtualSize, s.rawSize);
            if (rva < s.virtualAddress || rva - s.virtualAddress >= span) continue;
            const uint64_t inside = rva - s.virtualAddress;
            if (inside + length > s.rawSize) return false;
            offset = s.rawOffset + inside;
            return offset + length <= bytes_.size();
        }
        return false;
    }
    bool Text(uint32_t rva, std::string& text) const {
        uint64_t offset = 0;
        if (!Offset(rva, 1, offset)) return false;
        text.clear();
        for (uint64_t at = offset; at < bytes_.size(); ++at) {
            const char c = bytes_[at];
            if (c == '\0') return true;
            if (text.size() >= kNameLimit) return false;
            text += c;
            // A name may run on into the next section only if the image
            // maps it so; within one file that is rare enough to refuse.
            uint64_t next = 0;
            if (!Offset(static_cast<uint32_t>(rva + text.size()), 1, next) || next != at + 1) return false;
        }
        return false;
    }

    std::vector<Section> sections;
    uint32_t headersSize = 0;

private:
    uint32_t Byte(uint64_t offset) const { return static_cast<unsigned char>(bytes_[offset]); }
    const std::string& bytes_;
};

std::string Hex(uint32_t value, int digits = 8) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

bool ReadExports(const Image& image, uint32_t rva, uint32_t size, File& out, std::string& error) {
    uint64_t at = 0;
    if (!image.Offset(rva, 40, at)) {
        error = "its export directory (" + Hex(rva) + ") lies outside the file";
        return false;
    }
    uint32_t functionCount = 0, nameCount = 0, functions = 0, names = 0, ordinals = 0;
    image.U32(at + 20, functionCount);
    image.U32(at + 24, nameCount);
    image.U32(at + 28, functions);
    image.U32(at + 32, names);
    image.U32(at + 36, ordinals);
    if (functionCount > kEntryLimit || nameCount > kEntryLimit) {
        error = "its export directory counts " + std::to_string(std::max(functionCount, nameCount)) + " entries";
        return false;
    }
    uint64_t namesAt = 0, ordinalsAt = 0, functionsAt = 0;
    if (nameCount > 0 &&
        (!image.Offset(names, nameCount * 4, namesAt) || !image.Offset(ordinals, nameCount * 2, ordinalsAt))) {
        error = "its export names lie outside the file";
        return false;
    }
    if (functionCount > 0 && !image.Offset(functions, functionCount * 4, functionsAt)) {
        error = "its export addresses lie outside the file";
        return false;
    }
    for (uint32_t i = 0; i < nameCount; ++i) {
        uint32_t nameRva = 0;
        uint16_t index = 0;
        image.U32(namesAt + 4ull * i, nameRva);
        image.U16(ordinalsAt + 2ull * i, index);
        Export entry;
        if (!image.Text(nameRva, entry.name)) {
            error = "the name of its export " + std::to_string(i + 1) + " lies outside the file";
            return false;
        }
        if (index >= functionCount) {
            error = "its export " + entry.name + " has no address";
            return false;
        }
        uint32_t address = 0;
        image.U32(functionsAt + 4ull * index, address);
        if (address >= rva && address - rva < size && !image.Text(address, entry.forwardedTo)) {
            error = "its export " + entry.name + " is forwarded to a name outside the file";
            return false;
        }
        out.exports.push_back(std::move(entry));
    }
    return true;
}

bool ReadImports(const Image& image, uint32_t rva, File& out, std::string& error) {
    for (uint32_t n = 0;; ++n) {
        uint64_t at = 0;
        if (n >= kEntryLimit || !image.Offset(rva + 20 * n, 20, at)) {
            error = "its import directory (" + Hex(rva) + ") lies outside the file or has no end";
            return false;
        }
        uint32_t lookup = 0, nameRva = 0, first = 0;
        image.U32(at, lookup);
        image.U32(at + 12, nameRva);
        image.U32(at + 16, first);
        if (nameRva == 0 && first == 0 && lookup == 0) return true;
        Import import;
        if (!image.Text(nameRva, import.library)) {
            error = "the name of its imported library " + std::to_string(n + 1) + " lies outside the file";
            return false;
        }
        const uint32_t thunks = lookup ? lookup : first;
        for (uint32_t i = 0;; ++i) {
            uint64_t thunkAt = 0;
            uint32_t thunk = 0;
            if (i >= kEntryLimit || !image.Offset(thunks + 4 * i, 4, thunkAt) || !image.U32(thunkAt, thunk)) {
                error = "its imports from " + import.library + " lie outside the file";
                return false;
            }
            if (thunk == 0) break;
            std::string name;
            if (thunk & 0x80000000u) {
                name = "#" + std::to_string(thunk & 0xFFFF);
            } else if (!image.Text(thunk + 2, name)) {
                error = "an import name from " + import.library + " lies outside the file";
                return false;
            }
            import.names.push_back(std::move(name));
        }
        out.imports.push_back(std::move(import));
    }
}

// The first version resource's fixed part; a file without one is no error.
void ReadVersion(const Image& image, uint32_t base, uint32_t size, File& out) {
    uint64_t at = 0;
    uint32_t directory = 0;  // offset of the current directory from the resource base
    uint32_t leaf = 0;
    for (int depth = 0; depth < kResourceDepth; ++depth) {
        if (!image.Offset(base + directory, 16, at)) return;
        uint16_t named = 0, numbered = 0;
        image.U16(at + 12, named);
        image.U16(at + 14, numbered);
        bool found = false;
        for (uint32_t i = 0; i < static_cast<uint32_t>(named) + numbered && i < kEntryLimit; ++i) {
            uint64_t entry = 0;
            uint32_t id = 0, target = 0;
            if (!image.Offset(base + directory + 16 + 8 * i, 8, entry)) return;
            image.U32(entry, id);
            image.U32(entry + 4, target);
            // At the top only the version type; below it, the first entry.
            if (depth == 0 && ((id & 0x80000000u) || id != kVersionResourceType)) continue;
            const bool subdirectory = (target & 0x80000000u) != 0;
            if (subdirectory != (depth < kResourceDepth - 1)) return;
            target &= 0x7FFFFFFFu;
            if (target >= size) return;
            (depth < kResourceDepth - 1 ? directory : leaf) = target;
            found = true;
            break;
        }
        if (!found) return;
    }
    uint32_t dataRva = 0, dataSize = 0;
    if (!image.Offset(base + leaf, 16, at)) return;
    image.U32(at, dataRva);
    image.U32(at + 4, dataSize);
    // VS_VERSIONINFO: three words, the key "VS_VERSION_INFO" in UTF-16,
    // padding to 32 bits, then the fixed part (52 bytes).
    if (dataSize < 6 + 32 + 52 || !image.Offset(dataRva, dataSize, at)) return;
    uint64_t fixed = at + 6;
    for (uint16_t c = 1; c != 0; fixed += 2) {
        if (fixed + 2 > at + dataSize || !image.U16(fixed, c)) return;
    }
    fixed = at + ((fixed - at + 3) & ~3ull);
    uint32_t signature = 0, fileMS = 0, fileLS = 0, productMS = 0, productLS = 0;
    if (fixed + 52 > at + dataSize || !image.U32(fixed, signature) || signature != kFixedInfoSignature) return;
    image.U32(fixed + 8, fileMS);
    image.U32(fixed + 12, fileLS);
    image.U32(fixed + 16, productMS);
    image.U32(fixed + 20, productLS);
    const uint32_t file[2] = {fileMS, fileLS}, product[2] = {productMS, productLS};
    for (int i = 0; i < 2; ++i) {
        out.fileVersion[2 * i] = static_cast<uint16_t>(file[i] >> 16);
        out.fileVersion[2 * i + 1] = static_cast<uint16_t>(file[i]);
        out.productVersion[2 * i] = static_cast<uint16_t>(product[i] >> 16);
        out.productVersion[2 * i + 1] = static_cast<uint16_t>(product[i]);
    }
    out.hasVersion = true;
}

bool SameLetters(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool File::Exports(const std::string& name) const {
    return std::any_of(exports.begin(), exports.end(), [&](const Export& e) { return e.name == name; });
}

std::vector<std::string> File::ImportsFrom(const std::string& library) const {
    std::vector<std::string> names;
    for (const Import& import : imports) {
        if (SameLetters(import.library, library)) names.insert(names.end(), import.names.begin(), import.names.end());
    }
    return names;
}

std::string MachineName(uint16_t machine) {
    if (machine == kMachineI386) return "i386 (32-bit x86)";
    if (machine == kMachineAmd64) return "x64 (64-bit)";
    if (machine == 0xAA64) return "ARM64 (64-bit)";
    return "machine " + Hex(machine, 4);
}

bool Parse(const std::string& bytes, File& out, std::string& error) {
    out = File{};
    Image image(bytes);
    uint16_t magic = 0;
    uint32_t peAt = 0, signature = 0;
    if (!image.U16(0, magic) || magic != 0x5A4D) {
        error = "it is not a Windows program or library (no \"MZ\" at its start)";
        return false;
    }
    if (!image.U32(0x3C, peAt) || !image.U32(peAt, signature) || signature != 0x00004550) {
        error = "it is an MS-DOS file without a Windows header";
        return false;
    }
    const uint64_t fileHeader = static_cast<uint64_t>(peAt) + 4;
    uint16_t sectionCount = 0, optionalSize = 0, characteristics = 0, optionalMagic = 0;
    if (!image.U16(fileHeader, out.machine) || !image.U16(fileHeader + 2, sectionCount) ||
        !image.U16(fileHeader + 16, optionalSize) || !image.U16(fileHeader + 18, characteristics)) {
        error = "its file header is cut short";
        return false;
    }
    out.dll = (characteristics & 0x2000) != 0;
    const uint64_t optional = fileHeader + 20;
    if (!image.U16(optional, optionalMagic) || (optionalMagic != 0x10B && optionalMagic != 0x20B)) {
        error = "its optional header is missing or of no known kind";
        return false;
    }
    out.pe32 = optionalMagic == 0x10B;
    // The data directories follow the fixed fields: 96 bytes in PE32, 112 in PE32+.
    const uint64_t directories = optional + (out.pe32 ? 96 : 112);
    uint32_t directoryCount = 0;
    if (!image.U32(directories - 4, directoryCount) || !image.U32(optional + 60, image.headersSize)) {
        error = "its optional header is cut short";
        return false;
    }
    const uint64_t sectionTable = optional + optionalSize;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        Section s{};
        const uint64_t at = sectionTable + 40ull * i;
        if (!image.U32(at + 8, s.virtualSize) || !image.U32(at + 12, s.virtualAddress) ||
            !image.U32(at + 16, s.rawSize) || !image.U32(at + 20, s.rawOffset)) {
            error = "its section table is cut short";
            return false;
        }
        image.sections.push_back(s);
    }
    auto directory = [&](uint32_t index, uint32_t& rva, uint32_t& size) {
        rva = size = 0;
        if (index >= directoryCount || directories + 8ull * index + 8 > optional + optionalSize) return;
        image.U32(directories + 8ull * index, rva);
        image.U32(directories + 8ull * index + 4, size);
    };
    uint32_t rva = 0, size = 0;
    directory(0, rva, size);
    if (rva != 0 && !ReadExports(image, rva, size, out, error)) return false;
    directory(1, rva, size);
    if (rva != 0 && !ReadImports(image, rva, out, error)) return false;
    directory(2, rva, size);
    if (rva != 0) ReadVersion(image, rva, size, out);
    return true;
}

bool ReadFile(const std::string& path, File& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "it cannot be opened";
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        error = "it cannot be read";
        return false;
    }
    return Parse(content.str(), out, error);
}

}  // namespace pe
