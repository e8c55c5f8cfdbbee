#pragma once

#include "OrvoFramework/FileFormat.h"
#include "OrvoFramework/private/MetaData.h"
#include "OrvoFramework/private/RawDecoder.h"

#include <cstddef>
#include <string>

namespace Orvo {

/// What this thread last read from a few files: their format, their EXIF and
/// the raw decoder's header reading. One photo is asked about several times
/// in a row (support check, size, metadata), and each answer would otherwise
/// open the file again. An entry holds only while the file keeps its device,
/// inode, size and change times.
namespace FileMemo {

struct Entry
{
    bool hasFormat = false;
    FileFormat format = kFileFormatNone;
    bool hasExif = false;
    bool exifRead = false;
    std::string exifError;
    MetaData exif;  ///< the standard tags
    MetaData notes; ///< what the makers' notes add
    bool hasProbe = false;
    RawDecoder::Info probe;
};

/// This thread's entry for `path`: the remembered one while the file is
/// unchanged, else a fresh empty one; null when the file cannot be examined.
Entry* entryFor(const std::string& path);

} // namespace FileMemo

/// A file mapped read-only as a whole, for readers that take their bytes from
/// memory: one open serves them all.
///
/// A file that shrinks or cannot be read while it is mapped (a card pulled,
/// a share gone, a file rewritten) would end the whole process with SIGBUS
/// when a reader touches the lost pages. On the thread that mapped it, those
/// pages read as zeros instead, and readFailed() tells: the readers parse
/// damaged files safely, and the caller refuses what they made of it.
class MappedFile
{
public:
    enum Mode
    {
        Map,
        /// A file of at most kReadLimit bytes is read into this thread's
        /// buffer instead: many threads mapping and unmapping files at once
        /// queue on the process's address-space lock and interrupt each
        /// other to flush unmapped pages, whereas reads run side by side.
        /// Only one such file per thread at a time; another is mapped.
        ReadSmall
    };
    static constexpr std::size_t kReadLimit = std::size_t(16) << 20;

    explicit MappedFile(const std::string& path, Mode mode = Map);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool isMapped() const { return m_data != nullptr; }
    /// Whether part of the mapping could not be read and read as zeros.
    bool readFailed() const { return m_readFailed != 0; }

    /// For the bus-error handler only: puts zero pages in place of the
    /// lost ones if `address` lies in a mapping this thread is reading.
    static bool recoverLostPage(const void* address);

private:
    bool readIntoBuffer(int fd, std::size_t size);

    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_buffered = false;
    volatile int m_readFailed = 0;
    /// The mapping this thread made before this one, still in use.
    MappedFile* m_outer = nullptr;
};

} // namespace Orvo
