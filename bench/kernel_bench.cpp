/*
 * Measures the throughput of the checksum kernels and the word cipher, with zlib's CRC-32 and a
 * plain memory copy as yardsticks. Each benchmark takes its buffer length in bytes from
 * state.range(0), fills the buffer before the timed loop and reports through SetThroughput after
 * it. The single checksum kernels go through one shared runner, and every benchmark is registered
 * for two sizes, one that fits the caches and one that does not.
 */
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "crc32.h"
#include "file_cipher.h"

namespace {

// The fixed seed gives every run the same data, so results can be compared. The length must be a
// multiple of 4, or the buffer would be shorter than what the benchmarks read from it; 256 << 10
// bytes give exactly 65536 words.
std::vector<uint32_t> RandomWords(size_t bytes) {
    std::mt19937 generator(1);
    std::vector<uint32_t> words(bytes / 4);
    for (auto& w : words) {
        w = generator();
    }
    return words;
}

void SetThroughput(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void CalcCrc(benchmark::State& state) {
    const auto words = RandomWords(static_cast<size_t>(state.range(0)));
    kobenc::CCrc32 crc;
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc.CalcCrc(words.data(), static_cast<uint32_t>(state.range(0))));
    }
    SetThroughput(state);
}

// One kernel by name; a kernel the processor lacks is skipped.
void CrcKernelRun(benchmark::State& state, kobenc::CrcKernel kernel) {
    // UpdateCrc falls back to a slower kernel without saying so, so without this check the figure
    // would appear under the wrong name.
    if (!kobenc::IsCrcKernelAvailable(kernel)) {
        state.SkipWithError("not available on this processor");
        return;
    }
    const auto words = RandomWords(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(kobenc::UpdateCrc(kernel, 0, reinterpret_cast<const uint8_t*>(words.data()),
                                                   static_cast<size_t>(state.range(0))));
    }
    SetThroughput(state);
}

void CalcCrcSliceBy8(benchmark::State& state) { CrcKernelRun(state, kobenc::CrcKernel::sliceBy8); }

void CalcCrcFolding128(benchmark::State& state) { CrcKernelRun(state, kobenc::CrcKernel::folding); }

void CalcCrcFolding256(benchmark::State& state) { CrcKernelRun(state, kobenc::CrcKernel::wideFolding); }

void CalcCrcFolding512(benchmark::State& state) { CrcKernelRun(state, kobenc::CrcKernel::folding512); }

void ZlibCrc32(benchmark::State& state) {
    const auto words = RandomWords(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            crc32(0, reinterpret_cast<const Bytef*>(words.data()), static_cast<uInt>(state.range(0))));
    }
    SetThroughput(state);
}

void EncryptWords(benchmark::State& state) {
    auto words = RandomWords(static_cast<size_t>(state.range(0)));
    kobenc::CFileCipher cipher;
    for (auto _ : state) {
        // The buffer is not refilled between iterations: each call works on what the one before
        // left there.
        cipher.EncryptWords(0x12345678, words.data(), static_cast<int32_t>(state.range(0)));
        benchmark::ClobberMemory();
    }
    SetThroughput(state);
}

void DecryptWords(benchmark::State& state) {
    auto words = RandomWords(static_cast<size_t>(state.range(0)));
    kobenc::CFileCipher cipher;
    for (auto _ : state) {
        cipher.DecryptWords(0x12345678, words.data(), static_cast<int32_t>(state.range(0)));
        benchmark::ClobberMemory();
    }
    SetThroughput(state);
}

void Memcpy(benchmark::State& state) {
    const auto source = RandomWords(static_cast<size_t>(state.range(0)));
    std::vector<uint32_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), static_cast<size_t>(state.range(0)));
        // Makes the compiler treat the copied bytes as used; otherwise it could drop the copy.
        benchmark::ClobberMemory();
    }
    SetThroughput(state);
}

// 256 KiB stays in the caches, 64 MiB goes to memory.
constexpr int64_t cached = 256 << 10;
// 67108864 bytes, still within the int32_t and uint32_t that the lengths are cast to.
constexpr int64_t uncached = 64 << 20;

}  // namespace

BENCHMARK(CalcCrc)->Arg(cached)->Arg(uncached);
BENCHMARK(CalcCrcSliceBy8)->Arg(cached)->Arg(uncached);
BENCHMARK(CalcCrcFolding128)->Arg(cached)->Arg(uncached);
BENCHMARK(CalcCrcFolding256)->Arg(cached)->Arg(uncached);
BENCHMARK(CalcCrcFolding512)->Arg(cached)->Arg(uncached);
BENCHMARK(ZlibCrc32)->Arg(cached)->Arg(uncached);
BENCHMARK(EncryptWords)->Arg(cached)->Arg(uncached);
BENCHMARK(DecryptWords)->Arg(cached)->Arg(uncached);
BENCHMARK(Memcpy)->Arg(cached)->Arg(uncached);

BENCHMARK_MAIN();
