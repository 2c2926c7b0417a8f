#include "sample_maker.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "resident/resident_copy.h"
#include "storage/target_file.h"

SettingsRecord defaultRecord() {
    SettingsRecord record{};
    memcpy(record.signature, SIGNATURE_TEXT, sizeof SIGNATURE_TEXT);
    restoreDefaults(record);
    return record;
}

std::vector<uint8_t> standInProgram() {
    // mov ah,9 / mov dx,0108h / int 21h / ret, then the message.
    const std::string program =
        std::string("\xB4\x09\xBA\x08\x01\xCD\x21\xC3") + "DIMGUARD stand-in: it only carries a settings record.\r\n$";
    return std::vector<uint8_t>(program.begin(), program.end());
}

std::vector<uint8_t> makeSample(const SettingsRecord& record, const SampleLayout& layout) {
    std::vector<uint8_t> bytes = layout.base.empty() ? standInProgram() : layout.base;
    size_t end = static_cast<size_t>(layout.recordOffset) + RECORD_SIZE;
    if (bytes.size() < end) bytes.resize(end, 0);
    if (layout.marker && layout.recordOffset >= RESIDENT_MARKER_LENGTH)
        memcpy(&bytes[static_cast<size_t>(layout.recordOffset) - RESIDENT_MARKER_LENGTH], RESIDENT_MARKER,
               RESIDENT_MARKER_LENGTH);
    uint8_t* place = &bytes[static_cast<size_t>(layout.recordOffset)];
    memcpy(place, &record, RECORD_SIZE);
    scrambleBytes(place, RECORD_SIZE, layout.recordOffset - RESIDENT_DISPLACEMENT);
    // Comes last, so a small size can cut the record: offset 177 with size 100 leaves none of it.
    if (layout.size >= 0) bytes.resize(static_cast<size_t>(layout.size), 0);
    return bytes;
}

std::vector<uint8_t> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing first makes a failed buffered write count in the result, as does a failed open.
    return static_cast<bool>(out.flush());
}
