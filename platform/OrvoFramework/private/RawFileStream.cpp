/*
 * Serves LibRaw's reads of a regular file through a small cache of fixed-size blocks, filled with
 * positioned reads. The constructor opens the file and allocates the cache, and callers check
 * valid() before using the stream. One logical position, m_position, is shared by the calls that
 * read, seek and parse; the descriptor's own offset is never used. Small reads and single
 * characters go through bytesAtPosition, while reads of a block or more bypass the cache. Since
 * the position and cache are changed without a lock, one stream must not be used from two threads
 * at once.
 */
#include "OrvoFramework/private/RawFileStream.h"

#include "OrvoFramework/ClassicLocale.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvo {

RawFileStream::RawFileStream(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    m_storage.reset(new (std::nothrow) unsigned char[kBlockSize * kBlockCount]);
    if (!m_storage) {
        ::close(fd);
        return;
    }
    // Set last, after the file proved regular and the cache was allocated, because valid() tests
    // nothing but the descriptor.
    m_fd = fd;
    m_size = std::int64_t(info.st_size);
}

RawFileStream::~RawFileStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int RawFileStream::valid()
{
    return m_fd >= 0 ? 1 : 0;
}

std::size_t RawFileStream::readAt(std::int64_t offset, unsigned char* data, std::size_t length) const
{
    std::size_t done = 0;
    // pread may return fewer bytes than asked, so it is repeated from where it stopped. A result
    // below length means the end of the file or a read error.
    while (done < length) {
        const ssize_t got = ::pread(m_fd, data + done, length - done, off_t(offset + std::int64_t(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    return done;
}

// Finds the block holding m_position, or refills the least recently used slot with it. The pointer
// is good only until the next call, which may overwrite that slot, so callers copy what they need
// first.
const unsigned char* RawFileStream::bytesAtPosition(std::size_t& available)
{
    available = 0;
    if (m_fd < 0 || m_position >= m_size)
        return nullptr;
    const std::int64_t index = m_position / std::int64_t(kBlockSize);
    const std::size_t offset = std::size_t(m_position % std::int64_t(kBlockSize));
    int slot = 0;
    for (int i = 0; i < kBlockCount; ++i) {
        if (m_blocks[std::size_t(i)].index == index) {
            slot = i;
            break;
        }
        if (m_blocks[std::size_t(i)].used < m_blocks[std::size_t(slot)].used)
            slot = i;
    }
    Block& block = m_blocks[std::size_t(slot)];
    unsigned char* bytes = m_storage.get() + std::size_t(slot) * kBlockSize;
    if (block.index != index) {
        block.index = index;
        block.length = readAt(index * std::int64_t(kBlockSize), bytes, kBlockSize);
    }
    block.used = ++m_clock;
    if (offset >= block.length)
        return nullptr;
    available = block.length - offset;
    return bytes + offset;
}

int RawFileStream::read(void* data, size_t size, size_t count)
{
    if (size == 0 || count == 0 || m_position >= m_size)
        return 0;
    std::size_t wanted = std::size_t(m_size - m_position);
    // Dividing avoids an overflow in size * count. With 10 bytes left, 3 elements of 4 bytes
    // exceed 10 / 4 = 2, so wanted stays 10 and the result is (10 + 3) / 4 = 3.
    if (count <= wanted / size)
        wanted = size * count;
    auto* out = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    if (wanted >= kBlockSize) {
        // Large reads (the preview itself) go straight to the caller.
        done = readAt(m_position, out, wanted);
        m_position += std::int64_t(done);
    } else {
        while (done < wanted) {
            std::size_t available = 0;
            const unsigned char* bytes = bytesAtPosition(available);
            if (!bytes)
                break;
            const std::size_t take = std::min(available, wanted - done);
            std::memcpy(out + done, bytes, take);
            done += take;
            m_position += std::int64_t(take);
        }
    }
    // A last element read in part counts, as in the decoder's memory stream.
    return int((done + size - 1) / size);
}

int RawFileStream::seek(INT64 offset, int whence)
{
    std::int64_t base = 0;
    switch (whence) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        base = m_position;
        break;
    case SEEK_END:
        base = m_size;
        break;
    default:
        return 0;
    }
    // Clamped to the file, as the decoder's memory stream does.
    if (offset < 0)
        m_position = offset < -base ? 0 : base + offset;
    else
        m_position = offset > m_size - base ? m_size : base + offset;
    return 0;
}

INT64 RawFileStream::tell()
{
    return m_position;
}

INT64 RawFileStream::size()
{
    return m_size;
}

int RawFileStream::get_char()
{
    std::size_t available = 0;
    const unsigned char* bytes = bytesAtPosition(available);
    if (!bytes)
        return -1;
    ++m_position;
    return *bytes;
}

char* RawFileStream::gets(char* text, int capacity)
{
    // As fgets: at most capacity - 1 bytes, up to and with a line end.
    if (capacity < 1 || m_position >= m_size)
        return nullptr;
    int done = 0;
    while (done < capacity - 1) {
        const int c = get_char();
        if (c < 0)
            break;
        text[done++] = char(c);
        if (c == '\n')
            break;
    }
    // With a capacity of 1 the text is left empty and null is returned.
    text[done] = 0;
    return done > 0 ? text : nullptr;
}

int RawFileStream::scanf_one(const char* format, void* value)
{
    // One number in text, as fscanf reads it; the bytes it took are used up.
    char text[64];
    const std::int64_t start = m_position;
    const int length = int(read(text, 1, sizeof text - 1));
    m_position = start;
    text[length] = 0;
    // %n stores how many characters were consumed and does not count in sscanf's result. For "0.5
    // 12" read as one float at position 200, used is 3 and the position becomes 203; without a
    // match it stays at 200.
    const std::string withEnd = std::string(format) + "%n";
    int used = 0;
    int result = 0;
    {
        // Numbers in raw files are written the C way ("0.5"); LibRaw's own
        // file stream reads them so too.
        ClassicLocaleScope classic;
        result = std::sscanf(text, withEnd.c_str(), value, &used);
    }
    if (result > 0)
        m_position = start + used;
    return result;
}

// True as soon as the position reaches the end, without a failed read first, unlike feof.
int RawFileStream::eof()
{
    return m_position >= m_size ? 1 : 0;
}

void* RawFileStream::make_jas_stream()
{
    return nullptr;
}

} // namespace Orvo
