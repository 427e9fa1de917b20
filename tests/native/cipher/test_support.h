/*
 * Shared helpers for the tests: repeatable byte sequences, and a fixture that gives each test its
 * own directory with simple file access.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace kobenc::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes RandomBytes(size_t count, uint32_t seed) {
    // The standard fixes this generator's output, so a seed gives the same bytes on every
    // platform.
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (auto& b : bytes) {
        b = static_cast<uint8_t>(generator());
    }
    return bytes;
}

// Deterministic bytes of every value, as a string.
inline std::string PatternBytes(std::size_t count, std::uint32_t seed) {
    std::string bytes(count, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after short periods.
        // Seed 0 starts at state 1, steps to 1015568748 and gives 0x3C first.
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

inline Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A fresh directory per test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kobenc-test-XXXXXX").string();
        // mkdtemp writes the final name into pattern, so dir can only be set afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code form does not throw, so a failed clean-up does not fail the test.
        std::filesystem::remove_all(dir, ignored);
    }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    static void WriteFile(const std::string& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A failed assertion leaves only this function; the calling test runs on.
        ASSERT_TRUE(out.good()) << path;
    }
    static Bytes ReadFile(const std::string& path) {
        // In blocks: read byte by byte, unoptimised test code spends seconds
        // on a file of a few MiB.
        std::ifstream in(path, std::ios::binary);
        Bytes bytes;
        constexpr size_t block = 1 << 16;
        while (in) {
            const size_t had = bytes.size();
            bytes.resize(had + block);
            in.read(reinterpret_cast<char*>(bytes.data() + had), block);
            // Cuts the block back to what was read: 70000 bytes arrive as 65536 and 4464. A file
            // that cannot be opened gives an empty result.
            bytes.resize(had + static_cast<size_t>(in.gcount()));
        }
        return bytes;
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    std::filesystem::path dir;
};

}  // namespace kobenc::testing
