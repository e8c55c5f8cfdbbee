#include "PendingOutput.h"

#include "Destination.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LumetraSaver {
namespace {

constexpr mode_t kOutputMode = 0644;

/// The process's file-creation mask. It is read from the kernel's status
/// rather than set and put back, which would open a moment in which files
/// other threads create get no mask at all.
mode_t creationMask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    return 022;
}

} // namespace

PendingOutput::PendingOutput(const QString& folder)
{
#ifdef O_TMPFILE
    m_fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, kOutputMode);
    if (m_fd >= 0)
        return;
#endif
    const int savedErrno = errno;
    m_named = std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral(".lumetra-XXXXXX.part")));
    if (!m_named->open()) {
        m_named.reset();
        errno = savedErrno;
        return;
    }
    m_named->close();
    // Its owner's alone and writable by them, whatever the mask took from
    // its creation.
    ::chmod(QFile::encodeName(m_named->fileName()).constData(), S_IRUSR | S_IWUSR);
}

PendingOutput::~PendingOutput()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool PendingOutput::isValid() const
{
    return m_fd >= 0 || m_named;
}

QString PendingOutput::path() const
{
    if (m_fd >= 0)
        return QStringLiteral("/proc/self/fd/") + QString::number(m_fd);
    return m_named ? m_named->fileName() : QString();
}

bool PendingOutput::store(const void* data, size_t size)
{
    if (m_committed || !isValid()) {
        errno = EINVAL;
        return false;
    }
    const int fd =
        m_fd >= 0 ? m_fd : ::open(QFile::encodeName(m_named->fileName()).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::ftruncate(fd, 0) == 0;
    const char* bytes = static_cast<const char*>(data);
    // Writes may be cut short (a file system that fills, a signal); each one
    // goes on where the last stopped, at an explicit offset.
    constexpr size_t kMaxWrite = size_t(1) << 30;
    for (size_t done = 0; ok && done < size;) {
        const ssize_t written = ::pwrite(fd, bytes + done, std::min(size - done, kMaxWrite), off_t(done));
        if (written > 0) {
            done += size_t(written);
        } else if (written == 0) {
            errno = ENOSPC;
            ok = false;
        } else if (errno != EINTR) {
            ok = false;
        }
    }
    // Space a file system only allots when the data is written out, and
    // errors of devices that write late, show here.
    ok = ok && ::fsync(fd) == 0;
    if (fd != m_fd) {
        const int storeErrno = errno;
        const bool closed = ::close(fd) == 0;
        if (!ok)
            errno = storeErrno;
        ok = ok && closed;
    }
    return ok;
}

bool PendingOutput::commit(const QString& finalPath)
{
    if (m_committed || !isValid()) {
        errno = EINVAL;
        return false;
    }
    if (m_fd >= 0) {
        if (::linkat(AT_FDCWD, QFile::encodeName(path()).constData(), AT_FDCWD,
                     QFile::encodeName(finalPath).constData(), AT_SYMLINK_FOLLOW) != 0)
            return false;
    } else {
        // The output gets what a new file gets, as through the unnamed file
        // above. Given only now, since a mask may take the owner's own right
        // to write.
        const QByteArray name = QFile::encodeName(m_named->fileName());
        if (::chmod(name.constData(), kOutputMode & ~creationMask()) != 0 ||
            !Destination::renameNoReplace(m_named->fileName(), finalPath))
            return false;
        m_named->setAutoRemove(false);
    }
    m_committed = true;
    return true;
}

} // namespace LumetraSaver
