#include "OrvoFramework/private/FileMemo.h"

#include <array>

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

MappedFile::MappedFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        void* mapped = ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            m_data = static_cast<unsigned char*>(mapped);
            m_size = std::size_t(info.st_size);
        }
    }
    ::close(fd);
}

MappedFile::~MappedFile()
{
    if (m_data)
        ::munmap(m_data, m_size);
}

} // namespace Orvo
