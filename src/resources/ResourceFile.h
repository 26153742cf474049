#pragma once
// ResourceFile: one resource file opened for reading in pieces, for data too long to be
// loaded whole (streamed music). The stream loader opens it where it would have read the
// file (the ciphered layout's path map, the patch overlay, the folder itself); the stored
// files of the ciphered layout are deciphered as their pieces are read.
//
// ReadAt does not move a shared position, so several readers (each with its own offset)
// may use one file, from any thread.

#include "resources/NFilepath.h"

#include <cstddef>
#include <cstdint>

namespace krw {

class ResourceFile
{
public:
    // Takes the open descriptor (closed with the object); cipherCount is the count the
    // whole file was ciphered with, 0 for a plain file.
    ResourceFile(int fd, uint64_t size, int64_t cipherCount, NFilepath path);
    ~ResourceFile();
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;

    // The size the file had when it was opened.
    uint64_t Size() const { return _size; }
    const NFilepath& filepath() const { return _path; }
    // Up to count bytes from offset; fewer at the end of the file, 0 past it or when the
    // read fails.
    size_t ReadAt(uint64_t offset, void* to, size_t count) const;

private:
    int _fd;
    uint64_t _size;
    int64_t _cipherCount;
    NFilepath _path;
};

} // namespace krw
