#include "Destination.h"

#include "SaveRequest.h"

#include <UtilsDllLumetrav1/Log.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace LumetraSaver {
namespace Destination {
namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool isReadOnlyMount(const QString& path)
{
    struct statvfs info;
    return ::statvfs(native(path).constData(), &info) == 0 && (info.f_flag & ST_RDONLY);
}

bool isWriteProtected(const QString& folder)
{
    struct stat info;
    if (::stat(native(folder).constData(), &info) != 0)
        return false;
    // No write bit at all means the owner protected it; honour that even when
    // running with privileges that would ignore it.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    return ::access(native(folder).constData(), W_OK | X_OK) != 0 || isReadOnlyMount(folder);
}

QString nearestExistingAncestor(const QString& folder)
{
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

/// Whether `folder`, an output folder of the program's own making, stands in
/// a folder anyone may write in and keep things (such as /tmp) as a link or
/// another user's: put there to receive the photos' outputs.
bool isPlantedInSharedFolder(const QString& folder)
{
    struct stat parent;
    struct stat entry;
    if (::stat(native(QFileInfo(folder).path()).constData(), &parent) != 0 ||
        (parent.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return false;
    return ::lstat(native(folder).constData(), &entry) == 0 &&
           (S_ISLNK(entry.st_mode) || entry.st_uid != ::geteuid());
}

/// Tells the log why `folder` cannot take the outputs: the user is only
/// told that the photo could not be saved there.
int refused(int code, const QString& folder, const QString& reason)
{
    ORVO_LOG('E', "Output folder " << folder << " " << reason);
    return code;
}

} // namespace

int prepareFolder(const QString& folder, bool mayCreate, bool* created)
{
    if (created)
        *created = false;
    // A folder found or just made. One the program makes may have been put
    // there first by another user.
    const auto usable = [&] {
        if (mayCreate && isPlantedInSharedFolder(folder))
            return refused(
                SaveCode::DestinationNotCreated, folder,
                QStringLiteral("is a link or another user's folder in a folder anyone may write in"));
        return isWriteProtected(folder) ? refused(SaveCode::DestinationWriteProtected, folder,
                                                  QStringLiteral("is write-protected"))
                                        : 0;
    };
    const QFileInfo info(folder);
    if (info.exists()) {
        if (!info.isDir())
            return refused(SaveCode::DestinationNotCreated, folder, QStringLiteral("is not a folder"));
        return usable();
    }
    if (!mayCreate)
        return refused(SaveCode::DestinationNotFound, folder, QStringLiteral("does not exist"));
    const QString ancestor = nearestExistingAncestor(folder);
    if (!QFileInfo(ancestor).isDir())
        return refused(SaveCode::DestinationNotCreated, folder,
                       QStringLiteral("cannot be made: %1 is not a folder").arg(ancestor));
    if (isWriteProtected(ancestor))
        return refused(SaveCode::DestinationWriteProtected, folder,
                       QStringLiteral("cannot be made: %1 is write-protected").arg(ancestor));
    if (!QDir().mkpath(folder)) {
        const int error = errno;
        ORVO_LOG('E', "Cannot create destination folder " << folder << ": " << strerror(error));
        if (error == ENOSPC || error == EDQUOT)
            return SaveCode::NoSpaceLeft;
        return (error == EROFS || error == EACCES || error == EPERM) ? SaveCode::DestinationWriteProtected
                                                                     : SaveCode::DestinationNotCreated;
    }
    if (created)
        *created = true;
    return usable();
}

qint64 availableBytes(const QString& folder)
{
    struct statvfs info;
    if (::statvfs(native(folder).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

int codeForWriteErrno(int errnoValue)
{
    switch (errnoValue) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return SaveCode::NoSpaceLeft;
    case EROFS:
    case EACCES:
    case EPERM:
        return SaveCode::DestinationWriteProtected;
    case ENOENT: // the folder was removed or unmounted after it was checked
    case ENOTDIR:
        return SaveCode::DestinationNotFound;
    default:
        return SaveCode::ProcessingError;
    }
}

bool renameNoReplace(const QString& tempPath, const QString& finalPath)
{
    const QByteArray from = native(tempPath);
    const QByteArray to = native(finalPath);
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // File systems without the flag: a hard link fails on an existing name.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // Nor hard links (memory cards' FAT and exFAT through FUSE, some network
    // shares): the name is claimed by creating it exclusively, and the file
    // then takes the place of that empty claim.
    const int claim = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (claim < 0)
        return false;
    ::close(claim);
    if (::rename(from.constData(), to.constData()) == 0)
        return true;
    const int renameErrno = errno;
    ::unlink(to.constData());
    errno = renameErrno;
    return false;
}

} // namespace Destination
} // namespace LumetraSaver
