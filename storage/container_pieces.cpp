#include "container_pieces.h"

#if DGSETUP_DISK_IMAGES

namespace {

FileResult unreadable(ContainerFile& container) {
    container.fault = "the image can not be read";
    return FileResult::FAILED;
}

bool insideDisk(const ContainerFile& container, uint64_t position, size_t length) {
    return position <= container.diskSize && length <= container.diskSize - position;
}

size_t pieceLength(const Piece& piece, size_t left) {
    return piece.length < left ? static_cast<size_t>(piece.length) : left;
}

}  // namespace

FileResult readPieces(ContainerFile& container, MapPiece map, void* state, uint64_t position, void* buffer,
                      size_t length) {
    if (!insideDisk(container, position, length)) return FileResult::FAILED;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // A run of units that lie one after another in the file, not read yet.
    uint8_t* runOut = out;
    uint64_t runPosition = 0;
    size_t runLength = 0;
    size_t done = 0;
    while (done < length) {
        Piece piece;
        if (!map(state, position + done, false, piece)) return FileResult::FAILED;
        const size_t take = pieceLength(piece, length - done);
        if (piece.position != ZERO_PIECE && runLength > 0 && runPosition + runLength == piece.position) {
            runLength += take;
        } else {
            if (runLength > 0 && fileReadAtPosition(container.handle, runPosition, runOut, runLength) != FileResult::OK)
                return unreadable(container);
            runLength = 0;
            if (piece.position == ZERO_PIECE) {
                for (size_t k = 0; k < take; ++k) out[done + k] = 0;
            } else {
                runOut = out + done;
                runPosition = piece.position;
                runLength = take;
            }
        }
        done += take;
    }
    if (runLength > 0 && fileReadAtPosition(container.handle, runPosition, runOut, runLength) != FileResult::OK)
        return unreadable(container);
    container.fault = nullptr;
    return FileResult::OK;
}

bool piecesWritable(ContainerFile& container, MapPiece map, void* state, uint64_t position, size_t length) {
    if (!insideDisk(container, position, length)) return false;
    for (size_t done = 0; done < length;) {
        Piece piece;
        if (!map(state, position + done, true, piece)) return false;
        if (piece.unwritable != nullptr || piece.position == ZERO_PIECE) {
            container.fault = piece.unwritable != nullptr ? piece.unwritable : "a block of the disk is not allocated";
            return false;
        }
        done += pieceLength(piece, length - done);
    }
    container.fault = nullptr;
    return true;
}

FileResult writePieces(ContainerFile& container, MapPiece map, void* state, uint64_t position, const void* buffer,
                       size_t length) {
    if (!piecesWritable(container, map, state, position, length)) return FileResult::FAILED;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    for (size_t done = 0; done < length;) {
        // Mapped again as just checked: the write's own checks not made twice.
        Piece piece;
        if (!map(state, position + done, false, piece)) return FileResult::FAILED;
        const size_t take = pieceLength(piece, length - done);
        if (fileWriteAtPosition(container.handle, piece.position, in + done, take) != FileResult::OK) {
            container.fault = "the image can not be written";
            return FileResult::FAILED;
        }
        done += take;
    }
    container.fault = nullptr;
    return FileResult::OK;
}

const uint8_t* tableEntry(FileHandle file, TableSlice& slice, uint64_t tableStart, uint64_t tableEnd, uint64_t position,
                          uint32_t size) {
    if (position < tableStart || position >= tableEnd || tableEnd - position < size ||
        (position - tableStart) % size != 0)
        return nullptr;
    if (slice.length == 0 || position < slice.start || position - slice.start + size > slice.length) {
        const uint64_t start = tableStart + (position - tableStart) / SLICE_SIZE * SLICE_SIZE;
        const uint64_t left = tableEnd - start;
        const uint32_t length = left < SLICE_SIZE ? static_cast<uint32_t>(left) : SLICE_SIZE;
        slice.length = 0;
        if (fileReadAtPosition(file, start, slice.bytes, length) != FileResult::OK) return nullptr;
        slice.start = start;
        slice.length = length;
    }
    return slice.bytes + (position - slice.start);
}

#endif
