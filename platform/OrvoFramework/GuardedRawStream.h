#pragma once

#include <libraw/libraw.h>

#include <cstddef>

namespace Orvo {

/// A stream LibRaw reads from (`Stream`, one of LibRaw's own or ours) that stops
/// the decoder looping over a damaged file. A header whose directory lies beyond
/// the file's end can send LibRaw round a count of billions of entries, every one
/// of them read past the end, and no progress callback comes during the header
/// parsing that could cancel it. Sound files make a few short reads at most.
/// The bound is kept low: past the end every read costs the file stream a seek
/// and a read of the system, so a million of them hold a thread for seconds.
/// Past it the read throws LibRaw's own end-of-file exception, which LibRaw
/// turns into an I/O error.
template <class Stream> class GuardedRawStream final : public Stream
{
public:
    static constexpr unsigned kMaxShortReads = 1u << 14;

    using Stream::Stream;

    int read(void* data, std::size_t size, std::size_t count) override
    {
        const int got = Stream::read(data, size, count);
        if (count > 0 && (got < 0 || std::size_t(got) < count) && ++m_shortReads > kMaxShortReads)
            throw LIBRAW_EXCEPTION_IO_EOF;
        return got;
    }

private:
    unsigned m_shortReads = 0;
};

using GuardedFileStream = GuardedRawStream<LibRaw_file_datastream>;
using GuardedBufferStream = GuardedRawStream<LibRaw_buffer_datastream>;

} // namespace Orvo
