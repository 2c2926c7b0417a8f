// How fast the signature search streams through a large file with no
// signature, beside a plain read of the same file with a 64 KiB buffer; and
// the scan of a whole real-mode address space with no resident copy.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "resident/resident_copy.h"
#include "storage/target_file.h"

namespace {

constexpr size_t BIG_FILE_SIZE = 256u << 20;
constexpr size_t IMAGE_SIZE = 0x100000 + 0x10000;

std::string makeFile(const char* name, size_t size) {
    const char* dir = getenv("TMPDIR");
    std::string path = std::string(dir ? dir : "/tmp") + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    std::vector<uint8_t> block(1 << 20);
    uint32_t x = 12345;
    for (size_t done = 0; done < size; done += block.size()) {
        for (uint8_t& b : block) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        fwrite(block.data(), 1, std::min(block.size(), size - done), f);
    }
    fclose(f);
    return path;
}

const std::string& bigFile() {
    static const std::string path = makeFile("dgsetup-bench-256m.bin", BIG_FILE_SIZE);
    return path;
}

void plainRead(benchmark::State& state) {
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        int fd = open(bigFile().c_str(), O_RDONLY);
        size_t total = 0;
        for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<size_t>(n);
        close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BIG_FILE_SIZE));
}

void signatureSearch(benchmark::State& state) {
    for (auto _ : state) {
        TargetFile target{};
        if (!fileOpen(bigFile().c_str(), &target.file)) state.SkipWithError("cannot open the file");
        SearchResult result = findSignature(target);
        if (result != SearchResult::MISSING) state.SkipWithError("expected no signature");
        closeTarget(target);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BIG_FILE_SIZE));
}

void residentScan(benchmark::State& state) {
    static const std::string image = makeFile("dgsetup-bench-memory.img", IMAGE_SIZE);
    setenv("DGSETUP_MEMORY", image.c_str(), 1);
    if (memoryOpen() != MemoryResult::OK) state.SkipWithError("cannot open the image");
    uint16_t segment = 0;
    for (auto _ : state) benchmark::DoNotOptimize(findResidentCopy(&segment));
}

BENCHMARK(plainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(signatureSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(residentScan)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
