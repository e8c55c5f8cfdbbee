/*
 * Keeps a registry that forwards launches by type number to the launchers it holds, and provides
 * helpers for passing a file list through a command file. The helpers form a chain:
 * commandFilePath() picks a place inside the folder that commandFileFolder() has checked,
 * writeCommandFile() fills it, and commandFileArguments() names it on the command line. An empty
 * path signals failure along the chain, so callers must test for it before going on.
 */
#include "modules/qvStandalone/externalAppsLauncher/HostApplications.h"

#include "modules/qvStandalone/externalAppsLauncher/HostApplicationLauncher.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
const char kSource[] = "modules/qvStandalone/externalAppsLauncher/HostApplications";
}

CHostApplications::~CHostApplications()
{
    qDeleteAll(m_launchers);
}

void CHostApplications::setLauncher(int type, CHostApplicationLauncher* launcher)
{
    if (launcher)
        m_launchers.insert(type, launcher);
    else
        m_launchers.remove(type);
}

bool CHostApplications::isInstalled(int type) const
{
    // value() yields null for a type that was never registered, so a lookup adds no entry to the
    // map.
    const CHostApplicationLauncher* launcher = m_launchers.value(type);
    if (!launcher)
        return false;
    const QString path = launcher->executablePath();
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool CHostApplications::launch(int type, const QList<QFileInfo>& files, const QVariant& datum) const
{
    CHostApplicationLauncher* launcher = m_launchers.value(type);
    if (!launcher) {
        ORVO_LOG('E', "Cannot find product");
        return false;
    }
    return launcher->launch(files, datum);
}

QString commandFileFolder()
{
    const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (temp.isEmpty())
        return QString();
    // The user id keeps users of one temporary folder apart: uid 1000 gets
    // "Lumetrav1-commands-1000".
    const QString folder = QDir(temp).filePath(QStringLiteral("Lumetrav1-commands-%1").arg(getuid()));
    const QFileDevice::Permissions ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // exists() follows links, so a dangling link counts as absent; mkdir() then fails on it and
    // the result is empty.
    if (!QFileInfo(folder).exists()) {
        if (!QDir().mkdir(folder)) {
            ORVO_LOG('E',
                     "Command file folder cannot be created: " << folder << ": " << std::strerror(errno));
            return QString();
        }
        QFile::setPermissions(folder, ownerOnly);
    }
    // Somebody else's folder (or a link to one) in the shared temporary folder is never used.
    const QFileInfo info(folder);
    // The link test has to be separate, since isDir() is also true for a link to a folder. A
    // folder created just above goes through these checks too.
    if (info.isSymLink() || !info.isDir() || info.ownerId() != getuid()) {
        ORVO_LOG('E', "Command file folder is not ours: " << folder);
        return QString();
    }
    // Qt reports the current user's rights in the User bits as well, so they are masked out along
    // with the owner's. Mode 0700 leaves nothing; 0755 leaves group and other bits, and the folder
    // is narrowed to the owner.
    if ((info.permissions() &
         ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)) &&
        !QFile::setPermissions(folder, ownerOnly)) {
        ORVO_LOG('E', "Command file folder is open to others and cannot be closed: " << folder);
        return QString();
    }
    return folder;
}

QString commandFilePath(const QString& name)
{
    const QString folder = commandFileFolder();
    if (folder.isEmpty()) {
        ORVO_ASSERT(false, kSource, __LINE__, "Temporary dir is inaccessible!!!");
        return QString();
    }
    // Keeps the last path component only, so "/a/b/list.txt" becomes "list.txt" and cannot lead
    // out of the folder; "b/" gives an empty name and falls through to the UUID.
    const QString fileName = QFileInfo(name).fileName();
    if (!fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..")) {
        const QString path = QDir(folder).filePath(fileName);
        QFile probe(path);
        // Opening is the test for a usable name, and it creates the file or empties an existing
        // one. The UUID path below is returned without being created.
        if (probe.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
            return path;
    }
    return QDir::toNativeSeparators(QDir(folder).filePath(QUuid::createUuid().toString()));
}

bool writeCommandFile(const QString& path, const QList<QFileInfo>& files)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    for (const QFileInfo& info : files)
        out << info.absoluteFilePath() << '\n';
    // The stream buffers text, so it must be flushed while the file is open; checking after
    // close() also catches a failed final write. An empty list gives an empty file and true.
    out.flush();
    file.close();
    return out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
}

QStringList commandFileArguments(const QString& executable, const QString& commandFile)
{
    ORVO_ASSERT(!executable.isEmpty(), kSource, __LINE__, "");
    ORVO_ASSERT(!commandFile.isEmpty(), kSource, __LINE__, "");
    return {executable, QStringLiteral("-filelist=%1").arg(commandFile)};
}
