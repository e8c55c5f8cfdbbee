/*
 * Shows files in the desktop's file manager, and compares paths and finds the pictures folder for
 * callers. A request first drops empty paths and cleans the rest, then measures how many folders
 * and file systems they span, and only then contacts the session bus. The D-Bus call is
 * asynchronous, so its failure is handled later by a callback that falls back to opening a folder.
 * Without a usable bus service the same fallback runs at once.
 */
#include "UtilsDllLumetrav1/ShellUtils.h"

#include "UtilsDllLumetrav1/Log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>

namespace ORVO_Lumetrav1 {
namespace {
QString cleanAbsolute(const QFileInfo& info)
{
    return QDir::cleanPath(info.absoluteFilePath());
}

int folderDepth(const QString& folder)
{
    return folder.split(QLatin1Char('/'), Qt::SkipEmptyParts).size();
}

// Compares whole folder names, not characters: "/p/ab" and "/p/ac" share "/p". With nothing in
// common the result is "/", whose depth is 0.
QString commonFolder(const QString& a, const QString& b)
{
    const QStringList x = a.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList y = b.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList common;
    for (int i = 0; i < qMin(x.size(), y.size()) && x[i] == y[i]; ++i)
        common << x[i];
    return QLatin1Char('/') + common.join(QLatin1Char('/'));
}

bool openFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // An argument list, never a shell.
    const bool started = QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
    if (!started)
        ORVO_LOG('W', "Cannot open folder in the file manager: " << folder);
    return started;
}
} // namespace

OpenInShellInfo openInShellInfo(const QStringList& paths)
{
    OpenInShellInfo info;
    QSet<QString> folders;
    QSet<QString> disks;
    QString common;
    bool first = true;
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        const QString folder = QDir::cleanPath(QFileInfo(path).absolutePath());
        // Once per folder: each look-up reads the mount table and the folder
        // itself, which on a slow share holds the window per photo.
        if (!folders.contains(folder)) {
            folders.insert(folder);
            QStorageInfo storage(folder);
            // A folder whose file system cannot be determined is counted as being on the root one.
            disks.insert(storage.isValid() ? storage.rootPath() : QStringLiteral("/"));
        }
        // Narrowed path by path: "/home/u/a/1.jpg" and "/home/u/b/2.jpg" leave "/home/u", so the
        // depth is 2 with two different folders. The first path has nothing to be compared with
        // and sets the start value.
        common = first ? folder : commonFolder(common, folder);
        first = false;
    }
    info.differentFolders = folders.size();
    info.differentDisks = disks.size();
    info.parentFolderDepth = first ? 0 : folderDepth(common);
    return info;
}

bool selectFilesInShellEx(const QStringList& paths, OpenInShellInfo* info)
{
    QStringList existing;
    for (const QString& path : paths) {
        // Only empty entries are dropped; whether a path is on disk is not tested here.
        if (!path.isEmpty())
            existing << QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    }
    // Filled before the early return, so an empty request still gives the caller zeros rather than
    // old figures.
    if (info)
        *info = openInShellInfo(existing);
    if (existing.isEmpty())
        return false;

    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    // File managers are started on demand: while none has a window open the
    // name has no owner, and the call itself starts one.
    if (daemon && (daemon->isServiceRegistered(service).value() ||
                   daemon->activatableServiceNames().value().contains(service))) {
        QStringList uris;
        for (const QString& path : existing)
            uris << QUrl::fromLocalFile(path).toString();
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/freedesktop/FileManager1"), service, QStringLiteral("ShowItems"));
        call << uris << QString();
        // Not waited for: starting the file manager may take seconds. When it
        // cannot be started or refuses, the folder is opened instead.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
        // Captured by value, as the callback runs after this function has returned and its lists
        // are gone.
        const QString first = existing.first();
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [first](QDBusPendingCallWatcher* self) {
            if (self->isError()) {
                ORVO_LOG('W', "FileManager1 call failed: " << self->error().message());
                openFolderOf(first);
            }
            self->deleteLater();
        });
        // Means that the call was sent, not that a window appeared; a later failure shows only in
        // the log and in the fallback.
        return true;
    }
    return openFolderOf(existing.first());
}

bool isEqualFileOrDirNames(const QFileInfo& a, const QFileInfo& b, int condition)
{
    const Qt::CaseSensitivity cs = condition == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Two empty names are equal, and an empty one equals nothing else. Decided first, before
    // either is turned into an absolute path.
    if (a.filePath().isEmpty() || b.filePath().isEmpty())
        return a.filePath().isEmpty() && b.filePath().isEmpty();
    if (cleanAbsolute(a).compare(cleanAbsolute(b), cs) == 0)
        return true;
    // Catches one file reached by two spellings, such as through a symbolic link. A canonical path
    // exists only for what is on disk; it can still come back empty if the file goes away after
    // the check, and two empty results must not count as equal.
    if (a.exists() && b.exists()) {
        const QString ca = a.canonicalFilePath();
        const QString cb = b.canonicalFilePath();
        return !ca.isEmpty() && ca.compare(cb, cs) == 0;
    }
    return false;
}

QString getWindowsMyPicturesFolderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

QString getWindowsMyPicturesFolderName()
{
    const QString path = getWindowsMyPicturesFolderPath();
    // An empty path is caught first because QDir takes it for the current folder, which would then
    // lend its name.
    return path.isEmpty() ? QString() : QDir(path).dirName();
}

} // namespace ORVO_Lumetrav1
