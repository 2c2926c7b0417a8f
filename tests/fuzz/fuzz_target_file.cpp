// Arbitrary target files through the search, the record read and the
// restore, against a plain model of each: the first signature is found,
// the record read is the bytes there descrambled, and a save changes the
// record's 73 bytes and nothing else. Between reading and saving the file
// may be cut or written over, as another program could; the save must then
// be refused when the record read is no longer there byte for byte, and the
// file left as it was.
//
// Input: one byte saying what happens to the file before the save (its
// top six bits: the block size of a second search), two bytes of where,
// then the file's bytes.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "memory_file.h"
#include "storage/target_file.h"

namespace {

void replaceFile(const std::vector<uint8_t>& bytes) {
    int fd = memoryFile();
    check(ftruncate(fd, 0) == 0, "truncate");
    check(pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()), "write");
}

std::vector<uint8_t> fileBytes() {
    int fd = memoryFile();
    off_t size = lseek(fd, 0, SEEK_END);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    check(pread(fd, bytes.data(), bytes.size(), 0) == size, "read");
    return bytes;
}

uint8_t descrambled(uint8_t stored, size_t offset) {
    return static_cast<uint8_t>(stored ^ static_cast<uint8_t>(offset - RESIDENT_DISPLACEMENT) ^ SCRAMBLE_KEY);
}

int32_t firstSignature(const std::vector<uint8_t>& bytes) {
    for (size_t p = 0; p + SIGNATURE_LENGTH <= bytes.size(); ++p) {
        size_t i = 0;
        while (i < SIGNATURE_LENGTH && descrambled(bytes[p + i], p + i) == static_cast<uint8_t>(SIGNATURE_TEXT[i])) ++i;
        if (i == SIGNATURE_LENGTH) return static_cast<int32_t>(p);
    }
    return NOT_FOUND;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    uint8_t change = data[0];
    size_t where = static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8;
    std::vector<uint8_t> original(data + 3, data + size);
    replaceFile(original);

    char name[64];
    snprintf(name, sizeof name, "/proc/self/fd/%d", memoryFile());
    TargetFile target{};
    check(fileOpen(name, &target.file), "open");
    int32_t expected = firstSignature(original);
    SearchResult found = findSignature(target);
    check(found == (expected == NOT_FOUND ? SearchResult::MISSING : SearchResult::FOUND), "search result");
    check(target.recordOffset == expected, "signature offset");
    // The same bytes in blocks of a size the input picks, as a read in
    // pieces would bring them: a signature across their ends is found too.
    size_t blockSize = 40 + static_cast<size_t>(change >> 2) * 37;
    SignatureSearch search{0, 0};
    int32_t inBlocks = NOT_FOUND;
    for (size_t at = 0; at < original.size() && inBlocks == NOT_FOUND; at += blockSize)
        inBlocks = searchBlock(search, original.data() + at, std::min(blockSize, original.size() - at));
    check(inBlocks == expected, "signature offset, in blocks");
    // And with a block that ends right at, or just inside, the signature.
    if (expected != NOT_FOUND) {
        for (size_t inside : {SIGNATURE_LENGTH, SIGNATURE_LENGTH - 1, size_t{1}}) {
            size_t cut = static_cast<size_t>(expected) + inside;
            SignatureSearch cutSearch{0, 0};
            int32_t first = searchBlock(cutSearch, original.data(), cut);
            if (first == NOT_FOUND) first = searchBlock(cutSearch, original.data() + cut, original.size() - cut);
            check(first == expected, "signature offset, a block ending at or in it");
        }
    }
    if (found != SearchResult::FOUND) {
        check(closeTarget(target) == FileResult::OK, "close");
        return 0;
    }
    size_t p = static_cast<size_t>(expected);
    FileResult read = readRecord(target);
    if (p + RECORD_SIZE > original.size()) {
        check(read == FileResult::CUT_SHORT, "record cut short by the end");
        check(closeTarget(target) == FileResult::OK, "close");
        return 0;
    }
    check(read == FileResult::OK, "record read");
    const uint8_t* plain = reinterpret_cast<const uint8_t*>(&target.record);
    for (size_t k = 0; k < RECORD_SIZE; ++k) check(plain[k] == descrambled(original[p + k], p + k), "descrambled");

    // Another program at work meanwhile.
    std::vector<uint8_t> before = original;
    switch (change % 4) {
        case 1: before.resize(where < before.size() ? where : before.size()); break;
        case 2:
            if (where < before.size()) before[where] = static_cast<uint8_t>(before[where] ^ (change | 1));
            break;
        default: break;
    }
    if (before != original) replaceFile(before);

    restoreDefaults(target.record);
    SettingsRecord saved = target.record;
    FileResult written = writeRecord(target);
    std::vector<uint8_t> after = fileBytes();
    bool recordKept = before.size() >= p + RECORD_SIZE &&
                      std::equal(before.begin() + p, before.begin() + p + RECORD_SIZE, original.begin() + p);
    if (!recordKept) {
        check(written == FileResult::FAILED, "save refused");
        check(after == before, "refused save leaves the file");
        return 0;
    }
    check(written == FileResult::OK, "save");
    check(after.size() == before.size(), "length kept");
    for (size_t i = 0; i < after.size(); ++i) {
        if (i < p || i >= p + RECORD_SIZE) {
            check(after[i] == before[i], "bytes outside the record kept");
        } else {
            check(descrambled(after[i], i) == reinterpret_cast<const uint8_t*>(&saved)[i - p], "record saved");
        }
    }
    return 0;
}
