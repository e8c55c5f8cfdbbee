#include "PendingOutput.h"

#include "Destination.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LumetraSaver {

PendingOutput::PendingOutput(const QString& folder)
{
#ifdef O_TMPFILE
    m_fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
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
    QFile::setPermissions(m_named->fileName(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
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
        if (!Destination::renameNoReplace(m_named->fileName(), finalPath))
            return false;
        m_named->setAutoRemove(false);
    }
    m_committed = true;
    return true;
}

} // namespace LumetraSaver
