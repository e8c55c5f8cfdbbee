#pragma once

#include <libraw/libraw_datastream.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Orvo {

/// A file as the raw decoder reads it, through positioned reads into a few
/// cached blocks. Reading a preview touches only the headers and the preview
/// bytes; a mapping of the file would have to be unmapped after each photo,
/// which stalls every core the process runs on while their address
/// translations are flushed, and turns a file cut short meanwhile into a
/// crash instead of a short read. Reads past the end are short, as from the
/// decoder's own memory stream.
class RawFileStream : public LibRaw_abstract_datastream
{
public:
    explicit RawFileStream(const std::string& path);
    ~RawFileStream() override;
    RawFileStream(const RawFileStream&) = delete;
    RawFileStream& operator=(const RawFileStream&) = delete;

    int valid() override;
    int read(void* data, size_t size, size_t count) override;
    int seek(INT64 offset, int whence) override;
    INT64 tell() override;
    INT64 size() override;
    int get_char() override;
    char* gets(char* text, int capacity) override;
    int scanf_one(const char* format, void* value) override;
    int eof() override;
    void* make_jas_stream() override;

private:
    static constexpr std::size_t kBlockSize = std::size_t(16) << 10;
    static constexpr int kBlockCount = 6;

    struct Block
    {
        std::int64_t index = -1; ///< which block of the file, -1 for none
        std::size_t length = 0;  ///< bytes read (short at the end of the file)
        std::uint64_t used = 0;  ///< when last read from, for replacement
    };

    /// The cached block holding the byte at m_position, read when missing;
    /// null at the end of the file or when the file cannot be read there.
    const unsigned char* bytesAtPosition(std::size_t& available);
    /// Reads `length` bytes at `offset` straight into `data`; the bytes read.
    std::size_t readAt(std::int64_t offset, unsigned char* data, std::size_t length) const;

    int m_fd = -1;
    std::int64_t m_size = 0;
    std::int64_t m_position = 0;
    std::uint64_t m_clock = 0;
    std::array<Block, kBlockCount> m_blocks;
    std::unique_ptr<unsigned char[]> m_storage;
};

} // namespace Orvo
