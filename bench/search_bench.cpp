// How fast the signature search streams through large files with no
// signature, ordinary ones and ones made to look like the signature
// everywhere, as a multiple of the best plain read of the same file; and the
// scan of a whole real-mode address space with no resident copy.
//
// The files are made and read once before anything is timed, so every
// figure is of the work alone with the file in the page cache. The plain
// reads and the search take turns, round by round, so a load that comes and
// goes on the machine falls on all of them alike; each figure is the best
// of its rounds.
//
// DGSETUP_BENCH_MIB (default 256) sets the size of the made-up files; the
// random ones also come at 1 and 2 GiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "resident/resident_copy.h"
#include "storage/target_file.h"
#include "tests/common/search_shapes.h"

namespace {

constexpr size_t MIB = size_t{1} << 20;
constexpr size_t RANDOM_SIZES[] = {1024 * MIB, 2048 * MIB};
constexpr size_t READ_SIZES[] = {64 * 1024, 256 * 1024, 1024 * 1024};
constexpr int ROUNDS = 5;
constexpr size_t IMAGE_SIZE = 0x100000 + 0x10000;

std::string benchPath(const std::string& name) {
    const char* dir = getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

// The shape's bytes, the same every time; a file of the right size from an
// earlier run is kept.
std::string makeFile(const std::string& name, SearchShape shape, size_t size) {
    std::string path = benchPath(name);
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && static_cast<size_t>(info.st_size) == size) return path;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        exit(1);
    }
    std::vector<uint8_t> block(MIB);
    for (size_t done = 0; done < size; done += block.size()) {
        fillShape(shape, block.data(), block.size(), done);
        fwrite(block.data(), 1, std::min(block.size(), size - done), f);
    }
    if (fclose(f) != 0) {
        perror(path.c_str());
        exit(1);
    }
    return path;
}

// Page-aligned, as the kernel's copy out of the page cache runs fastest
// into such a buffer; the plain read is to be the best there is.
struct ReadBuffer {
    explicit ReadBuffer(size_t bytes) : size(bytes), data(static_cast<char*>(aligned_alloc(4096, bytes))) {
        memset(data, 0, size);
    }
    ~ReadBuffer() { free(data); }
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;
    size_t size;
    char* data;
};

size_t plainRead(const std::string& path, ReadBuffer& buffer) {
    int fd = open(path.c_str(), O_RDONLY);
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    size_t total = 0;
    for (ssize_t n; (n = read(fd, buffer.data, buffer.size)) > 0;) total += static_cast<size_t>(n);
    close(fd);
    return total;
}

bool searchMisses(const std::string& path) {
    TargetFile target{};
    if (!fileOpen(path.c_str(), &target.file)) return false;
    SearchResult result = findSignature(target);
    closeTarget(target);
    return result == SearchResult::MISSING;
}

template <typename Work>
double secondsOf(Work work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct BenchFile {
    std::string name;
    size_t size;
    std::string path;
};

void printRatios() {
    size_t shapeSize = 256 * MIB;
    if (const char* mib = getenv("DGSETUP_BENCH_MIB")) shapeSize = strtoull(mib, nullptr, 10) * MIB;
    std::vector<BenchFile> files;
    for (const SearchShapeInfo& shape : SEARCH_SHAPES) {
        std::string name = std::string(shape.name) + "-" + std::to_string(shapeSize / MIB) + "m";
        files.push_back({name, shapeSize, makeFile("dgsetup-bench-" + name + ".bin", shape.shape, shapeSize)});
    }
    for (size_t size : RANDOM_SIZES) {
        if (size == shapeSize) continue;
        std::string name = "random-" + std::to_string(size / MIB) + "m";
        files.push_back({name, size, makeFile("dgsetup-bench-" + name + ".bin", SearchShape::RANDOM, size)});
    }
    std::vector<std::unique_ptr<ReadBuffer>> buffers;
    for (size_t r : READ_SIZES) buffers.push_back(std::make_unique<ReadBuffer>(r));

    printf("%-28s %-22s %-22s %-22s %-22s %s\n", "file", "read 64 KiB", "read 256 KiB", "read 1 MiB", "search",
           "search / best read");
    double worst = 0;
    for (const BenchFile& file : files) {
        plainRead(file.path, *buffers[0]);  // into the page cache
        std::vector<double> reads(buffers.size(), 1e30);
        double search = 1e30;
        for (int round = 0; round < ROUNDS; ++round) {
            for (size_t b = 0; b < buffers.size(); ++b) {
                size_t total = 0;
                reads[b] = std::min(reads[b], secondsOf([&] { total = plainRead(file.path, *buffers[b]); }));
                if (total != file.size) {
                    fprintf(stderr, "%s: read %zu bytes\n", file.path.c_str(), total);
                    exit(1);
                }
            }
            bool missed = false;
            search = std::min(search, secondsOf([&] { missed = searchMisses(file.path); }));
            if (!missed) {
                fprintf(stderr, "%s: the search did not end with no signature\n", file.path.c_str());
                exit(1);
            }
        }
        auto cell = [&](double seconds) {
            char text[40];
            snprintf(text, sizeof text, "%7.2f ms %5.1f GB/s", seconds * 1e3,
                     static_cast<double>(file.size) / seconds / 1e9);
            return std::string(text);
        };
        double best = 1e30;
        printf("%-28s", file.name.c_str());
        for (double r : reads) {
            best = std::min(best, r);
            printf(" %-22s", cell(r).c_str());
        }
        worst = std::max(worst, search / best);
        printf(" %-22s %.2f\n", cell(search).c_str(), search / best);
        fflush(stdout);
    }
    printf(
        "(best of %d interleaved rounds each; the search reads through the platform's own buffer; "
        "worst: %.2f times the best read)\n\n",
        ROUNDS, worst);
    fflush(stdout);
}

void residentScan(benchmark::State& state) {
    static const std::string image = makeFile("dgsetup-bench-memory.img", SearchShape::RANDOM, IMAGE_SIZE);
    setenv("DGSETUP_MEMORY", image.c_str(), 1);
    if (memoryOpen() != MemoryResult::OK) state.SkipWithError("cannot open the image");
    uint16_t segment = 0;
    for (auto _ : state) benchmark::DoNotOptimize(findResidentCopy(&segment));
}

BENCHMARK(residentScan)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    printRatios();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
