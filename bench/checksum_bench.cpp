// Throughput of CRC-32 (ours beside zlib's) and MD5 over one in-memory buffer.
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "olvex/core/crc32.h"
#include "olvex/core/md5.h"

namespace {

// Four MiB (4 << 20 = 4,194,304 bytes) from a generator with a fixed seed. It is built once, on
// the first call, and all three benchmarks share it, so each one hashes the same input.
const std::vector<std::uint8_t>& Buffer() {
    static const std::vector<std::uint8_t> buffer = [] {
        std::vector<std::uint8_t> b(4 << 20);
        std::mt19937 rng(42);
        for (auto& x : b)
            x = static_cast<std::uint8_t>(rng());
        return b;
    }();
    return buffer;
}

void BM_Crc32(benchmark::State& state) {
    const auto& data = Buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(olvex::Crc32(data));
    // Bytes per iteration times the iteration count lets the library report throughput; 100
    // iterations over 4,194,304 bytes is 419,430,400 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Crc32);

void BM_ZlibCrc32(benchmark::State& state) {
    const auto& data = Buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, data.data(), static_cast<uInt>(data.size())));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ZlibCrc32);

void BM_Md5(benchmark::State& state) {
    const auto& data = Buffer();
    // The hasher and the digest are made outside the timed loop, so only HashBuffer and its result
    // are timed.
    olvex::CMD5Hasher hasher;
    olvex::Md5Digest digest;
    for (auto _ : state) {
        hasher.HashBuffer(data, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Md5);

}  // namespace
