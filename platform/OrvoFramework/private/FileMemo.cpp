#include "OrvoFramework/private/FileMemo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

#include <fcntl.h>
#include <signal.h>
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

/// The mappings this thread is reading, the latest first.
thread_local MappedFile* t_mappings = nullptr;

struct sigaction g_previousBusAction;
std::once_flag g_busHandlerInstalled;
std::uintptr_t g_pageSize = 4096;

void onBusError(int signal, siginfo_t* info, void* context)
{
    if (info && MappedFile::recoverLostPage(info->si_addr))
        return;
    // Not ours: as before the handler was installed (the crash report).
    const struct sigaction& previous = g_previousBusAction;
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
        previous.sa_handler(signal);
        return;
    }
    // The fault comes again on return, and ends the process.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
}

/// Installed once, the first time a file is mapped: after the crash
/// watcher's, which it hands the other faults on to.
void installBusHandler()
{
    g_pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    struct sigaction action = {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_previousBusAction);
}

} // namespace

bool MappedFile::recoverLostPage(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (MappedFile* file = t_mappings; file; file = file->m_outer) {
        const auto begin = reinterpret_cast<std::uintptr_t>(file->m_data);
        if (file->m_buffered || at < begin || at - begin >= file->m_size)
            continue;
        const std::uintptr_t page = g_pageSize;
        const std::uintptr_t from = at & ~(page - 1);
        const std::uintptr_t end = (begin + file->m_size + page - 1) & ~(page - 1);
        // From the lost page to the end: the rest of a shrunk file is gone
        // too, and one replacement spares a fault a page.
        void* zeros = ::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED)
            return false;
        file->m_readFailed = 1;
        return true;
    }
    return false;
}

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
        std::call_once(g_busHandlerInstalled, installBusHandler);
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            m_data = static_cast<unsigned char*>(mapped);
            m_size = size;
            m_outer = t_mappings;
            t_mappings = this;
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
    if (m_buffered) {
        t_readBuffer.inUse = false;
    } else if (m_data) {
        for (MappedFile** link = &t_mappings; *link; link = &(*link)->m_outer) {
            if (*link == this) {
                *link = m_outer;
                break;
            }
        }
        ::munmap(m_data, m_size);
    }
}

} // namespace Orvo
