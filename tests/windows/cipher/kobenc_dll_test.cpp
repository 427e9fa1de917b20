/*
 * Loads KobEnc.dll and calls its two exported functions through pointers, on files in a folder
 * made anew for each test. Packing puts an encoded header, 20 bytes for the label image, before
 * the data; unpacking is told the header length and writes header and data to two files. Besides
 * the round trip, the tests hold the library to its refusals: which code it returns, that existing
 * files keep their bytes and that no new output is left. TearDown clears the folder by a fixed
 * list of names.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kobenc.h"

namespace {

using EncryptFunction = int32_t(__cdecl*)(const char*, const char*, const char*);
using DecryptFunction = int32_t(__cdecl*)(const char*, int32_t, const char*, const char*, const char*);
using Bytes = std::vector<uint8_t>;

// The same seed gives the same bytes, on which the fixed key in RoundTripsFiles rests: another
// generator or seed would change that key.
Bytes RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (auto& b : bytes) {
        b = static_cast<uint8_t>(generator());
    }
    return bytes;
}

// Holds the library handle, both function pointers and the folder for one test. googletest makes a
// new object for each test, so nothing carries over; when SetUp fails it skips the test body but
// still calls TearDown.
class KobEncDllTest : public ::testing::Test {
protected:
    void SetUp() override {
        library = ::LoadLibraryA("KobEnc.dll");
        ASSERT_NE(library, nullptr) << "KobEnc.dll next to the test";
        // The casts are not checked: the pointer types must agree with the exported functions in
        // parameters and calling convention.
        encrypt = reinterpret_cast<EncryptFunction>(::GetProcAddress(library, "MyEncryptFile"));
        decrypt = reinterpret_cast<DecryptFunction>(::GetProcAddress(library, "MyDecryptFile"));
        ASSERT_NE(encrypt, nullptr);
        ASSERT_NE(decrypt, nullptr);

        char temp[MAX_PATH];
        ASSERT_NE(::GetTempPathA(MAX_PATH, temp), 0u);
        char unique[MAX_PATH];
        // The call creates an empty file to claim the name, and that file has to go before the
        // folder can be made.
        ASSERT_NE(::GetTempFileNameA(temp, "kob", 0, unique), 0u);
        ::DeleteFileA(unique);
        ASSERT_TRUE(::CreateDirectoryA(unique, nullptr));
        dir = unique;
    }
    void TearDown() override {
        // A folder can be removed only when it is empty, so any further file name a test writes
        // has to be added here, and the inner folders go before dir itself.
        for (const std::string& name : {"source", "container", "header", "data", "busy", "other", "new"}) {
            ::DeleteFileA(Path(name).c_str());
        }
        ::RemoveDirectoryA(Path("sub").c_str());
        ::RemoveDirectoryA(Path("folder").c_str());
        ::RemoveDirectoryA(dir.c_str());
        if (library != nullptr) {
            ::FreeLibrary(library);
        }
    }

    std::string Path(const std::string& name) const { return dir + "\\" + name; }

    // Inside the class this name and ReadFile hide the Windows functions, which therefore need the
    // leading colons. A failed ASSERT leaves only this helper; the calling test goes on.
    static void WriteFile(const std::string& path, const Bytes& bytes) {
        HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
        DWORD written = 0;
        ASSERT_TRUE(bytes.empty() ||
                    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        ::CloseHandle(file);
    }
    // A file that cannot be opened and an empty one both give no bytes; where the difference
    // matters, the tests ask Exists.
    static Bytes ReadFile(const std::string& path) {
        HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return {};
        }
        Bytes bytes(::GetFileSize(file, nullptr));
        DWORD got = 0;
        if (!bytes.empty()) {
            ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
        }
        ::CloseHandle(file);
        bytes.resize(got);
        return bytes;
    }
    static bool Exists(const std::string& path) {
        return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    int32_t Encrypt(const char* label, const std::string& source, const std::string& container) {
        return encrypt(label, Path(source).c_str(), Path(container).c_str());
    }
    // Passes the right guard and writes the header to the fixed name header. Tests that need
    // another guard, another header path or a path outside the folder call decrypt directly.
    int32_t Decrypt(int32_t headerLength, const std::string& container, const std::string& data = "data") {
        return decrypt(KOBENC_GUARD, headerLength, Path(container).c_str(), Path("header").c_str(), Path(data).c_str());
    }

    HMODULE library = nullptr;
    EncryptFunction encrypt = nullptr;
    DecryptFunction decrypt = nullptr;
    std::string dir;
};

TEST_F(KobEncDllTest, ExportsExactlyTheTwoOperations) {
    // A module handle is the address at which the image is mapped, so the offsets stored in its
    // headers can be added to it directly.
    const auto* base = reinterpret_cast<const uint8_t*>(library);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(entry.VirtualAddress, 0u);
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + exports->Name), "KobEnc.dll");
    // This count includes exports without a name, so together with the two names below it rules
    // out one exported by number alone.
    EXPECT_EQ(exports->NumberOfFunctions, 2u);
    std::vector<std::string> names;
    const auto* nameTable = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        names.emplace_back(reinterpret_cast<const char*>(base + nameTable[i]));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"MyDecryptFile", "MyEncryptFile"}));
}

TEST_F(KobEncDllTest, RoundTripsFiles) {
    // From empty data over each remainder of four to a length just above one mebibyte, 1048579
    // bytes. The size also serves as the seed.
    for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{(1 << 20) + 3}}) {
        const Bytes data = RandomBytes(size, static_cast<uint32_t>(size));
        WriteFile(Path("source"), data);
        ASSERT_EQ(Encrypt("image", "source", "container"), KOBENC_OK);
        // The container is longer than the data by the encoded header alone, so the data is not
        // padded: 3 bytes give 23.
        EXPECT_EQ(ReadFile(Path("container")).size(), KOBENC_HEADER_LENGTH(5) + size);
        ASSERT_EQ(Decrypt(KOBENC_HEADER_LENGTH(5), "container"), KOBENC_OK);
        EXPECT_EQ(ReadFile(Path("data")), data) << size;
        const Bytes header = ReadFile(Path("header"));
        // The header file holds the decoded form: five label bytes and eight characters of the
        // key.
        ASSERT_EQ(header.size(), 13u);
        EXPECT_EQ(std::string(header.begin(), header.begin() + 5), "image");
        if (size == (1 << 20) + 3) {
            // The key the native build computes for these bytes: the checksum
            // kernel chosen on this processor agrees with it.
            EXPECT_EQ(std::string(header.begin() + 5, header.end()), "3f76b6b5");
        }
    }
}

TEST_F(KobEncDllTest, RefusalsGiveTheirCodes) {
    WriteFile(Path("source"), RandomBytes(100, 1));
    EXPECT_EQ(Encrypt("", "source", "container"), KOBENC_LABEL_REFUSED);
    EXPECT_EQ(Encrypt("image", "missing", "container"), KOBENC_INPUT_OPEN_FAILED);
    // A missing source leaves no container behind, so the input has to be opened before the output
    // is created.
    EXPECT_FALSE(Exists(Path("container")));
    ASSERT_EQ(Encrypt("image", "source", "container"), KOBENC_OK);
    // Container, header length and paths are all right here, so the guard alone causes the
    // refusal.
    EXPECT_EQ(decrypt("{6f3a9c2e-41b7-4d58-9e0a-7c2b5d18f463}", 20, Path("container").c_str(), Path("header").c_str(),
                      Path("data").c_str()),
              KOBENC_GUARD_MISMATCH);
    // The container has 20 + 100 bytes: six bytes can be read but do not decode as a header, while
    // 1000 are more than it holds.
    EXPECT_EQ(Decrypt(6, "container"), KOBENC_HEADER_DECODE_FAILED);
    EXPECT_EQ(Decrypt(1000, "container"), KOBENC_INPUT_READ_FAILED);
    EXPECT_FALSE(Exists(Path("header")));
    EXPECT_FALSE(Exists(Path("data")));
}

TEST_F(KobEncDllTest, FilesAreSharedForReadingOnly) {
    const Bytes data = RandomBytes(5000, 2);
    WriteFile(Path("source"), data);

    // The source is still open when the container is created.
    EXPECT_EQ(Encrypt("image", "source", "source"), KOBENC_OUTPUT_CREATE_FAILED);
    // The refused call must not have emptied the source on its way.
    EXPECT_EQ(ReadFile(Path("source")), data);
    ASSERT_EQ(Encrypt("image", "source", "container"), KOBENC_OK);
    EXPECT_EQ(Decrypt(20, "container", "container"), KOBENC_OUTPUT_CREATE_FAILED);
    EXPECT_EQ(ReadFile(Path("container")).size(), 20u + data.size());

    // Another writer holds "busy": neither its creation nor reading it is allowed.
    HANDLE writer = ::CreateFileA(Path("busy").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // The handle shares only reading, so nobody else may write; reading fails too, because the
    // library in turn does not share writing.
    EXPECT_EQ(Encrypt("image", "source", "busy"), KOBENC_OUTPUT_CREATE_FAILED);
    EXPECT_EQ(Encrypt("image", "busy", "other"), KOBENC_INPUT_OPEN_FAILED);
    ::CloseHandle(writer);

    // Readers that allow reading coexist with the library's reads.
    HANDLE reader =
        ::CreateFileA(Path("source").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Encrypt("image", "source", "other"), KOBENC_OK);
    // The open reader does not share writing, so the same file is accepted as an input and refused
    // as an output.
    EXPECT_EQ(Encrypt("image", "other", "source"), KOBENC_OUTPUT_CREATE_FAILED);
    ::CloseHandle(reader);
    EXPECT_EQ(ReadFile(Path("source")), data);
}

// Only files on a disk are read: a pipe or a character device could keep a
// read waiting for ever, and is refused at once like a missing file.
TEST_F(KobEncDllTest, OnlyDiskFilesAreRead) {
    const std::string pipeName = "\\\\.\\pipe\\kobenc_dll_test_" + std::to_string(::GetCurrentProcessId());
    // The server end can only write, so a client may open the pipe for reading; nothing is ever
    // written to it, and a read would wait.
    HANDLE pipe = ::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 4096, 4096,
                                     0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(::CreateDirectoryA(Path("folder").c_str(), nullptr));
    WriteFile(Path("source"), RandomBytes(100, 4));
    ASSERT_EQ(Encrypt("image", "source", "container"), KOBENC_OK);
    for (const std::string& input : {pipeName, std::string("NUL"), Path("folder")}) {
        // Called directly, since the helper would put the folder in front of the pipe name and
        // NUL.
        EXPECT_EQ(encrypt("image", input.c_str(), Path("other").c_str()), KOBENC_INPUT_OPEN_FAILED) << input;
        EXPECT_EQ(decrypt(KOBENC_GUARD, 20, input.c_str(), Path("header").c_str(), Path("data").c_str()),
                  KOBENC_INPUT_OPEN_FAILED)
            << input;
        EXPECT_FALSE(Exists(Path("other"))) << input;
        EXPECT_FALSE(Exists(Path("data"))) << input;
    }
    ::CloseHandle(pipe);
    ::RemoveDirectoryA(Path("folder").c_str());
}

// Only files on a disk are written: a pipe that nobody reads would hold the
// call, "NUL" would swallow the bytes. Each is refused with 257 before either
// output is written, and so is one file given as both outputs.
TEST_F(KobEncDllTest, OnlyDiskFilesAreWritten) {
    const std::string pipeName = "\\\\.\\pipe\\kobenc_dll_out_" + std::to_string(::GetCurrentProcessId());
    // The server end only ever waits; nothing reads what a client writes.
    HANDLE pipe = ::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 4096, 4096,
                                     0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(::CreateDirectoryA(Path("folder").c_str(), nullptr));
    WriteFile(Path("source"), RandomBytes(1000, 5));  // fits the pipe: a wrong write returns
    ASSERT_EQ(Encrypt("image", "source", "container"), KOBENC_OK);
    // Each name is tried as container, as header and as data. When unpacking, the other output has
    // a valid new name, and it must not appear either.
    for (const std::string& output : {pipeName, std::string("NUL"), Path("folder")}) {
        EXPECT_EQ(encrypt("image", Path("source").c_str(), output.c_str()), KOBENC_OUTPUT_CREATE_FAILED) << output;
        EXPECT_EQ(decrypt(KOBENC_GUARD, 20, Path("container").c_str(), output.c_str(), Path("data").c_str()),
                  KOBENC_OUTPUT_CREATE_FAILED)
            << output;
        EXPECT_EQ(decrypt(KOBENC_GUARD, 20, Path("container").c_str(), Path("header").c_str(), output.c_str()),
                  KOBENC_OUTPUT_CREATE_FAILED)
            << output;
        EXPECT_FALSE(Exists(Path("header"))) << output;
        EXPECT_FALSE(Exists(Path("data"))) << output;
    }
    ::CloseHandle(pipe);
    ::RemoveDirectoryA(Path("folder").c_str());

    const Bytes old = RandomBytes(30, 6);
    WriteFile(Path("other"), old);
    for (const char* name : {"other", "OTHER", ".\\other"}) {
        const std::string same = std::string(name) == ".\\other" ? dir + "\\.\\other" : Path(name);
        EXPECT_EQ(decrypt(KOBENC_GUARD, 20, Path("container").c_str(), Path("other").c_str(), same.c_str()),
                  KOBENC_OUTPUT_CREATE_FAILED)
            << name;
        // Unchanged bytes show that the refusal comes before either output is opened for emptying.
        EXPECT_EQ(ReadFile(Path("other")), old) << name;
    }
}

// One file as both outputs would keep the data alone: refused whether it
// exists or not, by the folder it is in and its name without regard to
// letter case, before either output is touched.
TEST_F(KobEncDllTest, OneFileUnderTwoNamesIsRefusedExistingOrNot) {
    WriteFile(Path("source"), RandomBytes(50, 7));
    ASSERT_EQ(Encrypt("image", "source", "container"), KOBENC_OK);
    ASSERT_TRUE(::CreateDirectoryA(Path("sub").c_str(), nullptr));
    const Bytes old = RandomBytes(30, 8);
    WriteFile(Path("other"), old);
    // The first name is the header file, the second the data file. In these pairs new does not
    // exist and other does, so both ways of telling one file are covered.
    const char* const pairs[][2] = {
        {"new", "NEW"},          {"new", ".\\new"},  {"new", "sub\\..\\new"},
        {"New", "sub\\..\\nEW"}, {"other", "OTHER"}, {"other", "sub\\..\\other"},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(std::string(pair[0]) + " and " + pair[1]);
        EXPECT_EQ(decrypt(KOBENC_GUARD, 20, Path("container").c_str(), Path(pair[0]).c_str(), Path(pair[1]).c_str()),
                  KOBENC_OUTPUT_CREATE_FAILED);
        // Windows looks names up without regard to letter case, so this covers New and nEW too.
        EXPECT_FALSE(Exists(Path("new")));
        EXPECT_EQ(ReadFile(Path("other")), old);
    }
    // Two names in one folder still unpack.
    EXPECT_EQ(
        decrypt(KOBENC_GUARD, 20, Path("container").c_str(), Path("sub\\..\\header").c_str(), Path("data").c_str()),
        KOBENC_OK);
    EXPECT_EQ(ReadFile(Path("data")), ReadFile(Path("source")));
}

// Every way the data file can be refused is known before the header file is
// created or emptied: an existing header file keeps its bytes, a new one is
// not made; a refused header file leaves no data file made by the call.
TEST_F(KobEncDllTest, RefusedOutputLeavesTheOtherAsItWas) {
    WriteFile(Path("source"), RandomBytes(300, 9));
    ASSERT_EQ(Encrypt("image", "source", "container"), KOBENC_OK);
    // Kept for the last check, because the container is itself one of the refused outputs.
    const Bytes container = ReadFile(Path("container"));
    ASSERT_TRUE(::CreateDirectoryA(Path("folder").c_str(), nullptr));
    const std::string pipeName = "\\\\.\\pipe\\kobenc_dll_refused_" + std::to_string(::GetCurrentProcessId());
    HANDLE pipe = ::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 4096, 4096,
                                     0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    HANDLE writer = ::CreateFileA(Path("busy").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // In order: a missing folder, the input itself, a folder, a file held by another writer, a
    // pipe and a device.
    const std::string refused[] = {Path("nowhere\\file"), Path("container"), Path("folder"),
                                   Path("busy"),          pipeName,          std::string("NUL")};
    const Bytes old = RandomBytes(40, 10);
    for (const std::string& output : refused) {
        for (const bool otherExists : {false, true}) {
            SCOPED_TRACE(output + (otherExists ? ", the other output existing" : ", the other output new"));
            // Both files are set up before each pair of calls, so a file left by the previous
            // round cannot hide what this one does.
            for (const char* other : {"header", "data"}) {
                if (otherExists) {
                    WriteFile(Path(other), old);
                } else {
                    ::DeleteFileA(Path(other).c_str());
                }
            }
            // The data file is the refused side first, then the header file. A library that
            // created the header file before trying the data file would fail here, leaving a new
            // header or an emptied one.
            EXPECT_EQ(decrypt(KOBENC_GUARD, 20, Path("container").c_str(), Path("header").c_str(), output.c_str()),
                      KOBENC_OUTPUT_CREATE_FAILED);
            EXPECT_EQ(decrypt(KOBENC_GUARD, 20, Path("container").c_str(), output.c_str(), Path("data").c_str()),
                      KOBENC_OUTPUT_CREATE_FAILED);
            for (const char* other : {"header", "data"}) {
                if (otherExists) {
                    EXPECT_EQ(ReadFile(Path(other)), old) << other;
                } else {
                    EXPECT_FALSE(Exists(Path(other))) << other;
                }
            }
        }
    }
    ::CloseHandle(writer);
    ::CloseHandle(pipe);
    EXPECT_EQ(ReadFile(Path("container")), container);
}

TEST_F(KobEncDllTest, WorksAgainAfterUnloadAndReload) {
    ASSERT_TRUE(::FreeLibrary(library));
    // The pointers from SetUp end with the unload. Only encrypt is fetched again, so this test
    // must not call Decrypt.
    library = ::LoadLibraryA("KobEnc.dll");
    ASSERT_NE(library, nullptr);
    encrypt = reinterpret_cast<EncryptFunction>(::GetProcAddress(library, "MyEncryptFile"));
    ASSERT_NE(encrypt, nullptr);
    WriteFile(Path("source"), RandomBytes(10, 3));
    EXPECT_EQ(Encrypt("image", "source", "container"), KOBENC_OK);
}

}  // namespace
