#include "OrvoFramework/private/FileMemo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvo {
namespace FileMemo {
namespace {

struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const Identity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

struct Slot
{
    std::string path;
    Identity identity;
    Entry entry;
};

// The last files this thread examined; two cover a photo and its output.
constexpr std::size_t kSlots = 2;
thread_local std::array<Slot, kSlots> t_slots;
thread_local std::size_t t_next = 0;

} // namespace

Entry* entryFor(const std::string& path)
{
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    Identity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modified = info.st_mtim;
    identity.changed = info.st_ctim;
    for (Slot& slot : t_slots) {
        if (slot.path == path) {
            if (!(slot.identity == identity)) {
                slot.identity = identity;
                slot.entry = Entry();
            }
            return &slot.entry;
        }
    }
    Slot& slot = t_slots[t_next];
    t_next = (t_next + 1) % kSlots;
    slot.path = path;
    slot.identity = identity;
    slot.entry = Entry();
    return &slot.entry;
}

} // namespace FileMemo

namespace {

/// This thread's buffer for files read whole; kept for the next file.
struct ReadBuffer
{
    std::unique_ptr<unsigned char[]> data;
    std::size_t capacity = 0;
    bool inUse = false;
};
thread_local ReadBuffer t_readBuffer;

} // namespace

MappedFile::MappedFile(const std::string& path, Mode mode)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        const std::size_t size = std::size_t(info.st_size);
        if (mode == ReadSmall && size <= kReadLimit && !t_readBuffer.inUse && readIntoBuffer(fd, size)) {
            ::close(fd);
            return;
        }
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            m_data = static_cast<unsigned char*>(mapped);
            m_size = size;
        }
    }
    ::close(fd);
}

bool MappedFile::readIntoBuffer(int fd, std::size_t size)
{
    ReadBuffer& buffer = t_readBuffer;
    if (buffer.capacity < size) {
        // Whole mebibytes, so that files of about one size share a buffer.
        const std::size_t capacity = std::min(kReadLimit, ((size >> 20) + 1) << 20);
        buffer.data.reset(new (std::nothrow) unsigned char[capacity]);
        buffer.capacity = buffer.data ? capacity : 0;
        if (!buffer.data)
            return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, buffer.data.get() + done, size - done, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        // A file that shrank meanwhile is mapped instead, as it is now.
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    buffer.inUse = true;
    m_buffered = true;
    m_data = buffer.data.get();
    m_size = size;
    return true;
}

MappedFile::~MappedFile()
{
    if (m_buffered)
        t_readBuffer.inUse = false;
    else if (m_data)
        ::munmap(m_data, m_size);
}

} // namespace Orvo
