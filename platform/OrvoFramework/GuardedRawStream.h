#pragma once

#include <libraw/libraw.h>

#include <cstddef>

namespace Orvo {

/// Reads of a LibRaw stream that stop a decoder looping over a damaged file.
/// A header whose directory lies beyond the file's end can send LibRaw round a
/// count of billions of entries, every one of them read past the end, and no
/// progress callback comes during the header parsing that could cancel it.
/// No sound file comes near the bound on short reads; past it the read throws
/// LibRaw's own end-of-file exception, which LibRaw turns into an I/O error.
class ShortReadBudget
{
public:
    static constexpr unsigned kMaxShortReads = 1u << 20;

    /// Counts a read that gave `got` of `wanted` items; throws past the bound.
    void count(int got, std::size_t wanted)
    {
        if (wanted > 0 && (got < 0 || std::size_t(got) < wanted) && ++m_shortReads > kMaxShortReads)
            throw LIBRAW_EXCEPTION_IO_EOF;
    }

private:
    unsigned m_shortReads = 0;
};

/// A LibRaw stream (`Stream` is one of LibRaw's own) whose reads are budgeted.
template <class Stream> class GuardedRawStream final : public Stream
{
public:
    using Stream::Stream;

    int read(void* data, std::size_t size, std::size_t count) override
    {
        const int got = Stream::read(data, size, count);
        m_budget.count(got, count);
        return got;
    }

private:
    ShortReadBudget m_budget;
};

using GuardedFileStream = GuardedRawStream<LibRaw_file_datastream>;
using GuardedBufferStream = GuardedRawStream<LibRaw_buffer_datastream>;

} // namespace Orvo
