/*
 * Reads pieces of an open file by absolute offset and deciphers them in the caller's buffer.
 */
#include "resources/ResourceFile.h"

#include "resources/Cipher.h"

#include <algorithm>
#include <cerrno>
#include <span>

#include <unistd.h>

namespace krw {

ResourceFile::ResourceFile(int fd, uint64_t size, int64_t cipherCount, NFilepath path)
    : _fd(fd), _size(size), _cipherCount(cipherCount), _path(std::move(path))
{
}

ResourceFile::~ResourceFile()
{
    if (_fd >= 0)
        close(_fd);
}

size_t ResourceFile::ReadAt(uint64_t offset, void* to, size_t count) const
{
    if (_fd < 0 || offset >= _size)
        return 0;
    // With _size 100, offset 90 and count 64 this leaves 10.
    count = size_t(std::min<uint64_t>(count, _size - offset));
    size_t done = 0;
    while (done < count)
    {
        const ssize_t got = pread(_fd, static_cast<char*>(to) + done, count - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // An error or an early end of the file keeps the bytes already read.
        if (got <= 0)
            break;
        done += size_t(got);
    }
    // The window starts at offset, not offset + done, because the buffer holds the piece from its
    // start.
    if (_cipherCount != 0 && done > 0)
        crypt_file_window(std::span(static_cast<std::byte*>(to), done), offset, _size, _cipherCount);
    return done;
}

} // namespace krw
