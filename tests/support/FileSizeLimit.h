#pragma once

#include <QtGlobal>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace LumTest {

/// While it lives, this process cannot write past `bytes` of any file: such
/// a write fails with EFBIG, as one on a full disk fails with ENOSPC. The
/// signal the kernel also sends is ignored. Limits every thread of the
/// process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        m_saved.rlim_cur = m_saved.rlim_max = RLIM_INFINITY;
        const bool read = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        rlimit limit = m_saved;
        limit.rlim_cur = rlim_t(std::max<qint64>(0, bytes));
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_set = read && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    /// False when the limit could not be set (a lower hard limit).
    bool isSet() const { return m_set; }

private:
    rlimit m_saved{};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_set = false;
};

} // namespace LumTest
