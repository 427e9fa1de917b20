/*
 * Takes a version resource's bytes apart into a tree of nodes, changes the product version there
 * and turns the tree back into bytes. ParseRoot stands before both functions that take a block: it
 * runs ParseNode and lets through only a block with the expected root key and a fixed part of the
 * right size and signature, so the later copies at fixed offsets stay inside the value.
 * WithProductVersion then edits the tree, and Serialize works out lengths and padding anew. The
 * caller's block is never changed.
 */
#include "version_block.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace versionblock {
namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr size_t kFixedSize = 52;
constexpr size_t kProductVersionOffset = 16;  // dwProductVersionMS, then LS

// One node of the resource: a length, the value's length, its kind (1 text,
// 0 bytes), a UTF-16 key, the value and the children, each on a 4-byte
// boundary.
struct Node {
    std::u16string key;
    uint16_t type = 0;
    uint16_t valueLength = 0;  // as stored: characters for text, bytes otherwise
    std::string value;         // the value's bytes
    std::vector<Node> children;
};

// The casts to uint8_t matter where char is signed: a low byte of 0xBD would be sign-extended and
// fill the high byte with ones. The caller checks that both bytes exist.
uint16_t Word(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

size_t Aligned(size_t offset) { return (offset + 3) & ~size_t{3}; }

// Offsets count from the start of the whole block, and limit is the end of the enclosing node. For
// the root, 6 header bytes, 30 of key and 2 of terminator make 38, aligned to 40; a 52-byte value
// then ends at 92, where the children begin.
bool ParseNode(const std::string& bytes, size_t start, size_t limit, Node& node, size_t& length) {
    if (start + 6 > limit) return false;
    length = Word(bytes, start);
    node.valueLength = Word(bytes, start + 2);
    node.type = Word(bytes, start + 4);
    // The child loop below advances by this length, so a length of 0 let through here would keep
    // it from ending.
    if (length < 6 || start + length > limit) return false;
    const size_t end = start + length;
    size_t at = start + 6;
    for (;;) {
        if (at + 2 > end) return false;
        char16_t c = static_cast<char16_t>(Word(bytes, at));
        at += 2;
        if (c == 0) break;
        node.key += c;
    }
    at = Aligned(at);
    const size_t valueBytes = node.type == 1 ? size_t{node.valueLength} * 2 : node.valueLength;
    if (valueBytes > 0) {
        if (at + valueBytes > end) return false;
        node.value = bytes.substr(at, valueBytes);
        at += valueBytes;
    }
    for (at = Aligned(at); at < end; at = Aligned(at)) {
        Node child;
        size_t childLength = 0;
        if (!ParseNode(bytes, at, end, child, childLength)) return false;
        node.children.push_back(std::move(child));
        at += childLength;
    }
    return true;
}

void PutWord(std::string& out, size_t at, size_t value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Padding is counted from the node's own start. That agrees with ParseNode's block offsets because
// each child is appended on a 4-byte boundary.
std::string Serialize(const Node& node) {
    std::string out(6, '\0');
    for (char16_t c : node.key) out.append({static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)});
    out.append(2, '\0');
    out.resize(Aligned(out.size()), '\0');
    out += node.value;
    for (const Node& child : node.children) {
        out.resize(Aligned(out.size()), '\0');
        out += Serialize(child);
    }
    // The total is known only now, so the header is filled in last. Padding before the next child
    // is added by the parent and is not part of this length.
    PutWord(out, 0, out.size());
    PutWord(out, 2, node.valueLength);
    PutWord(out, 4, node.type);
    return out;
}

std::u16string Wide(std::string_view text) { return std::u16string(text.begin(), text.end()); }

Node TextNode(std::u16string key, std::string_view text) {
    Node node;
    node.key = std::move(key);
    node.type = 1;
    for (char c : text) node.value.append({c, '\0'});
    node.value.append(2, '\0');
    node.valueLength = static_cast<uint16_t>(text.size() + 1);
    return node;
}

bool ParseRoot(const std::string& block, Node& root, std::string& problem) {
    size_t length = 0;
    if (!ParseNode(block, 0, block.size(), root, length) || root.key != u"VS_VERSION_INFO") {
        problem = "it is not a version resource";
        return false;
    }
    uint32_t signature = 0;
    // With a value of another size the signature stays 0, so both cases end in the same refusal.
    if (root.value.size() == kFixedSize) std::memcpy(&signature, root.value.data(), 4);
    if (signature != kFixedSignature) {
        problem = "its version resource has no fixed version information";
        return false;
    }
    return true;
}

}  // namespace

std::optional<Version> ParseVersion(std::string_view text) {
    Version version{};
    for (size_t part = 0; part < 4; ++part) {
        const size_t dot = text.find('.');
        // A dot must follow the first three parts and not the fourth: "1.2.3" fails at part 2,
        // "1.2.3.4.5" at part 3.
        if ((dot == std::string_view::npos) != (part == 3)) return std::nullopt;
        const std::string_view digits = text.substr(0, dot);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The end check refuses trailing characters such as "30x", which from_chars would accept
        // as 30.
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value > 0xFFFF) {
            return std::nullopt;
        }
        version[part] = static_cast<uint16_t>(value);
        if (dot != std::string_view::npos) text.remove_prefix(dot + 1);
    }
    return version;
}

std::string VersionText(const Version& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

std::optional<Version> ProductVersion(const std::string& block) {
    Node root;
    std::string problem;
    if (!ParseRoot(block, root, problem)) return std::nullopt;
    uint32_t ms = 0, ls = 0;
    std::memcpy(&ms, root.value.data() + kProductVersionOffset, 4);
    std::memcpy(&ls, root.value.data() + kProductVersionOffset + 4, 4);
    return Version{static_cast<uint16_t>(ms >> 16), static_cast<uint16_t>(ms & 0xFFFF), static_cast<uint16_t>(ls >> 16),
                   static_cast<uint16_t>(ls & 0xFFFF)};
}

std::optional<std::string> WithProductVersion(const std::string& block, const Version& v, std::string& problem) {
    Node root;
    if (!ParseRoot(block, root, problem)) return std::nullopt;
    const uint32_t ms = uint32_t{v[0]} << 16 | v[1], ls = uint32_t{v[2]} << 16 | v[3];
    std::memcpy(root.value.data() + kProductVersionOffset, &ms, 4);
    std::memcpy(root.value.data() + kProductVersionOffset + 4, &ls, 4);
    const std::string text = VersionText(v);
    for (Node& info : root.children) {
        if (info.key != u"StringFileInfo") continue;
        for (Node& table : info.children) {
            bool found = false;
            for (Node& entry : table.children) {
                if (entry.key != u"ProductVersion") continue;
                // The key is passed by value, so it is copied before the entry it comes from is
                // overwritten. The loop goes on, so a repeated entry is replaced too.
                entry = TextNode(entry.key, text);
                found = true;
            }
            if (!found) table.children.push_back(TextNode(Wide("ProductVersion"), text));
        }
    }
    return Serialize(root);
}

}  // namespace versionblock
