/*
 * Wraps flock around an open file and remembers the mode held in m_lockMode. The file must be
 * opened before it is locked; asking for the mode already held returns at once without a system
 * call. The destructor unlocks a file that is still open.
 */
#include "modules/qvStandalone/singleApplication/QtLockedFile.h"

#include <QtGlobal>

#include <cerrno>
#include <sys/file.h>

namespace QtLP_Private {

QtLockedFile::QtLockedFile() = default;

QtLockedFile::QtLockedFile(const QString& name) : QFile(name) {}

QtLockedFile::~QtLockedFile()
{
    if (isOpen())
        unlock();
}

bool QtLockedFile::open(OpenMode mode)
{
    if (mode & QIODevice::Truncate) {
        qWarning("QtLockedFile::open(): Truncate mode not allowed.");
        return false;
    }
    return QFile::open(mode);
}

bool QtLockedFile::lock(LockMode mode, bool block)
{
    if (!isOpen()) {
        qWarning("QtLockedFile::lock(): file is not opened");
        return false;
    }
    if (mode == NoLock)
        return unlock();
    if (mode == m_lockMode)
        return true;

    // flock locks belong to the open file description, so two handles in
    // one process exclude each other just as two processes do.
    const int operation = (mode == WriteLock ? LOCK_EX : LOCK_SH) | (block ? 0 : LOCK_NB);
    int result;
    // A signal can interrupt a waiting flock; EINTR says nothing about the lock, so the call is
    // repeated.
    do {
        result = ::flock(handle(), operation);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // EWOULDBLOCK is the ordinary answer when another holder has the lock and `block` is
        // false, so it is not logged.
        if (errno != EWOULDBLOCK)
            qErrnoWarning("QtLockedFile::lock(): flock failed");
        return false;
    }
    // Recorded only after flock succeeded, so isLocked() does not report a lock that was refused.
    m_lockMode = mode;
    return true;
}

bool QtLockedFile::unlock()
{
    if (!isOpen()) {
        qWarning("QtLockedFile::unlock(): file is not opened");
        return false;
    }
    if (m_lockMode == NoLock)
        return true;
    if (::flock(handle(), LOCK_UN) != 0) {
        qErrnoWarning("QtLockedFile::unlock(): flock failed");
        return false;
    }
    m_lockMode = NoLock;
    return true;
}

bool QtLockedFile::isLocked() const
{
    return m_lockMode != NoLock;
}

} // namespace QtLP_Private
