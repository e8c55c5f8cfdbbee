#include "PendingOutput.h"

#include "Destination.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LumetraSaver {
namespace {

/// What any new file asks for: the user's file-creation mask, or a
/// folder's default access list, then decides, as for the files of every
/// other program (a group that shares the folder may write them too).
constexpr mode_t kOutputMode = 0666;

/// A hidden name of its own in `folder`, open for reading and writing from
/// its creation, so that a mask that takes the owner's own right to write
/// does not keep the output from being written.
int createNamed(const QString& folder, QString* path)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = QStringLiteral(".lumetra-");
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
        *path = QDir(folder).filePath(name + QStringLiteral(".part"));
        const int fd =
            ::open(QFile::encodeName(*path).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, kOutputMode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

/// Whether the unnamed attempt failed only because the file system has no
/// unnamed files; the named attempt then tells why the folder refused.
bool unnamedFilesUnsupported(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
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
    QString named;
    m_fd = createNamed(folder, &named);
    if (m_fd >= 0)
        m_namedPath = named;
    else if (!unnamedFilesUnsupported(savedErrno))
        errno = savedErrno;
}

PendingOutput::~PendingOutput()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed && !m_namedPath.isEmpty())
        QFile::remove(m_namedPath);
}

bool PendingOutput::isValid() const
{
    return m_fd >= 0;
}

QString PendingOutput::path() const
{
    if (m_fd < 0)
        return QString();
    if (!m_namedPath.isEmpty())
        return m_namedPath;
    return QStringLiteral("/proc/self/fd/") + QString::number(m_fd);
}

bool PendingOutput::store(const void* data, size_t size)
{
    if (m_committed || !isValid()) {
        errno = EINVAL;
        return false;
    }
    bool ok = ::ftruncate(m_fd, 0) == 0;
    const char* bytes = static_cast<const char*>(data);
    // Writes may be cut short (a file system that fills, a signal); each one
    // goes on where the last stopped, at an explicit offset.
    constexpr size_t kMaxWrite = size_t(1) << 30;
    for (size_t done = 0; ok && done < size;) {
        const ssize_t written = ::pwrite(m_fd, bytes + done, std::min(size - done, kMaxWrite), off_t(done));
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
    return ok && ::fsync(m_fd) == 0;
}

bool PendingOutput::commit(const QString& finalPath)
{
    if (m_committed || !isValid()) {
        errno = EINVAL;
        return false;
    }
    if (m_namedPath.isEmpty()) {
        if (::linkat(AT_FDCWD, QFile::encodeName(path()).constData(), AT_FDCWD,
                     QFile::encodeName(finalPath).constData(), AT_SYMLINK_FOLLOW) != 0)
            return false;
    } else if (!Destination::renameNoReplace(m_namedPath, finalPath)) {
        return false;
    }
    m_committed = true;
    return true;
}

} // namespace LumetraSaver
