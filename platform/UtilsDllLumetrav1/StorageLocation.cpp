#include "UtilsDllLumetrav1/StorageLocation.h"

#include "UtilsDllLumetrav1/Log.h"
#include "UtilsDllLumetrav1/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace ORVO_Lumetrav1 {
namespace {

const QString kProductFolder = QStringLiteral("Lumetrav1");

// The folders made here hold the user's settings, logs and the paths of
// their photos: as the XDG base directory rules ask, one that does not exist
// yet is made for its owner alone. Folders already there keep their mode.
QString ensured(const QString& path)
{
    if (QFileInfo(path).isDir())
        return path;
    const QString clean = QDir::cleanPath(path);
    for (int slash = clean.indexOf(QLatin1Char('/'), 1);;
         slash = clean.indexOf(QLatin1Char('/'), slash + 1)) {
        const QString part = slash < 0 ? clean : clean.left(slash);
        ::mkdir(QFile::encodeName(part).constData(), 0700); // one already there is kept
        if (slash < 0)
            break;
    }
    return path;
}

QString homeBaseFolder(QStandardPaths::StandardLocation location)
{
    switch (location) {
    case QStandardPaths::GenericConfigLocation:
        return QDir::homePath() + QStringLiteral("/.config");
    case QStandardPaths::GenericCacheLocation:
        return QDir::homePath() + QStringLiteral("/.cache");
    default:
        return QDir::homePath() + QStringLiteral("/.local/share");
    }
}

// The XDG rules make a relative path in a base-folder variable count as
// unset. Qt 5 takes it as given, relative to the folder the program was
// started in: each start folder would get its own settings.
QString baseFolder(QStandardPaths::StandardLocation location)
{
    const QString folder = QStandardPaths::writableLocation(location);
    return QDir::isAbsolutePath(folder) ? folder : homeBaseFolder(location);
}

/// Links followed on one path before it counts as a loop, as the kernel's limit.
constexpr int kMaxLinks = 40;

// A group of the user's alone: their own private group, named after them,
// listing nobody else (with it, folders are made open to the group).
bool isOwnPrivateGroup(gid_t gid)
{
    if (gid != ::getegid())
        return false;
    // Looked up once: the look-up's answers live in shared buffers, and
    // folders are judged from several threads.
    static const bool isPrivate = [] {
        const struct passwd* user = ::getpwuid(::geteuid());
        const struct group* group = ::getgrgid(::getegid());
        if (!user || !group || std::strcmp(user->pw_name, group->gr_name) != 0)
            return false;
        for (char** member = group->gr_mem; member && *member; ++member)
            if (std::strcmp(*member, user->pw_name) != 0)
                return false;
        return true;
    }();
    return isPrivate;
}

// Whether others may add, remove or swap entries of the folder: one open to
// all, or to a group that may hold someone else, without the sticky bit
// (such as /tmp's), which keeps entries to their owners.
bool isSharedFolder(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && !(info.st_mode & S_ISVTX) &&
           ((info.st_mode & S_IWOTH) || ((info.st_mode & S_IWGRP) && !isOwnPrivateGroup(info.st_gid)));
}

// Whether each folder on `path`, from the root down, is the user's or the
// system's and stands in no shared folder. A link on the way is judged as an
// entry, and where it leads is walked the same way: a link further on may be
// another user's to re-aim.
bool isOwnedAllTheWay(const QString& path, int links = 0)
{
    if (links > kMaxLinks)
        return false;
    // Walked as the kernel resolves it: ".." leads up from the folder really
    // reached so far, which holds no links, not from the path as written.
    QString real;
    bool parentShared = false;
    for (const QString& name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (name == QLatin1String("."))
            continue;
        struct stat info = {};
        if (name == QLatin1String("..")) {
            real = real.left(qMax(0, real.lastIndexOf(QLatin1Char('/'))));
            if (::stat(real.isEmpty() ? "/" : QFile::encodeName(real).constData(), &info) != 0)
                return false;
            parentShared = isSharedFolder(info);
            continue;
        }
        const QString part = real + QLatin1Char('/') + name;
        const QByteArray native = QFile::encodeName(part);
        if (::lstat(native.constData(), &info) != 0 || parentShared ||
            (info.st_uid != ::geteuid() && info.st_uid != 0))
            return false;
        if (S_ISLNK(info.st_mode)) {
            QByteArray target(PATH_MAX, Qt::Uninitialized);
            const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
            if (length <= 0 || length >= target.size())
                return false;
            target.truncate(int(length));
            QString next = QFile::decodeName(target);
            if (!QDir::isAbsolutePath(next))
                next = real + QLatin1Char('/') + next;
            if (!isOwnedAllTheWay(next, links + 1))
                return false;
            real = QFileInfo(part).canonicalFilePath();
            if (real == QLatin1String("/"))
                real.clear();
        } else {
            real = part;
        }
        if (::stat(native.constData(), &info) != 0)
            return false;
        parentShared = isSharedFolder(info);
    }
    return true;
}

// Whether the program's folder under `base` (a variable set to /tmp or a
// folder in it, say) may have been put there or linked elsewhere by another
// user: the settings, logs and caches would be written through it, into
// files of the user's that someone else chose. Made for the user when missing.
bool isPlantedInSharedBase(const QString& base)
{
    const QString product =
        ensured(base + QLatin1Char('/') + kProductFolder); // one already there is judged here
    struct stat parent = {};
    struct stat entry = {};
    if (::stat(QFile::encodeName(base).constData(), &parent) != 0 ||
        ::lstat(QFile::encodeName(product).constData(), &entry) != 0)
        return true;
    // A link in a folder others may write in may be theirs to aim.
    if (S_ISLNK(entry.st_mode) && (parent.st_mode & (S_IWGRP | S_IWOTH)))
        return true;
    // The walk follows each link it meets, so the real folder is judged too.
    return !QFileInfo(product).isDir() || !isOwnedAllTheWay(product);
}

QString under(QStandardPaths::StandardLocation location, const QString& sub = QString())
{
    QString root = baseFolder(location);
    if (isPlantedInSharedBase(root))
        root = homeBaseFolder(location);
    QString base = root + QLatin1Char('/') + kProductFolder;
    if (!sub.isEmpty())
        base += QLatin1Char('/') + sub;
    return ensured(base);
}

/// Whether `path` is a folder of this user's that nobody else may enter:
/// created so when missing; an existing one must be a real folder (not a
/// link), owned by the user, with no access for group or others.
bool isPrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const bool created = ::mkdir(native.constData(), S_IRWXU) == 0;
    if (!created && errno != EEXIST)
        return false;
    struct stat info = {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if (created && (info.st_mode & 07777) != S_IRWXU)
        return ::chmod(native.constData(), S_IRWXU) == 0;
    return (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

QMutex g_preferencesMutex;
QString g_preferencesPath;

} // namespace

QString CStorageLocation::configFolder()
{
    return under(QStandardPaths::GenericConfigLocation);
}

QString CStorageLocation::logFolder()
{
    return under(QStandardPaths::GenericDataLocation, QStringLiteral("logs"));
}

QString CStorageLocation::sessionSingleAppDirectory()
{
    // The lock and the socket that decide which instance runs, and whom the
    // paths a later launch opens are sent to, live here: only in folders of
    // this user's alone. A folder under the shared temporary folder may have
    // been made by someone else beforehand.
    // A relative XDG_RUNTIME_DIR counts as unset, and Qt is not asked: it
    // would make that folder in the start folder, so each start folder would
    // run an instance of its own.
    const QString variable = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString runtime;
    if (variable.isEmpty() || QDir::isAbsolutePath(variable))
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath() + QStringLiteral("/runtime-") + QString::number(::geteuid());
    const QString path = runtime + QLatin1Char('/') + kProductFolder;
    if (isPrivateFolder(runtime) && isPrivateFolder(path))
        return path;
    const QString fallback = under(QStandardPaths::GenericDataLocation) + QStringLiteral("/runtime");
    if (!isPrivateFolder(fallback))
        ORVO_LOG('E', "No private single instance folder: " << fallback);
    return fallback;
}

QString CStorageLocation::crashTempFilesPath()
{
    return under(QStandardPaths::GenericDataLocation, QStringLiteral("crashes"));
}

QString CStorageLocation::dbDataPath()
{
    return under(QStandardPaths::GenericDataLocation);
}

QString CStorageLocation::diskCacheLocation()
{
    return under(QStandardPaths::GenericCacheLocation, QStringLiteral("thumbnails"));
}

void CStorageLocation::logInformation()
{
    ORVO_LOG('I', "Config folder: " << configFolder());
    ORVO_LOG('I', "Log folder: " << logFolder());
    ORVO_LOG('I', "Single instance folder: " << sessionSingleAppDirectory());
    ORVO_LOG('I', "Crash folder: " << crashTempFilesPath());
    ORVO_LOG('I', "Database folder: " << dbDataPath());
    ORVO_LOG('I', "Disk cache folder: " << diskCacheLocation());
    ORVO_LOG('I', "Preferences file: " << getCurrentPreferencesFilePath());
}

QString CStorageLocation::cafModulesPath()
{
    return under(QStandardPaths::GenericDataLocation, QStringLiteral("caf"));
}

QString CStorageLocation::getCafModulesPathCurrent()
{
    return cafModulesPath();
}

QString CStorageLocation::getCafDbFileNameDefault()
{
    return QStringLiteral("CAFList.db");
}

QString CStorageLocation::getCafDbFilePathDefault()
{
    return cafModulesPath() + QLatin1Char('/') + getCafDbFileNameDefault();
}

QString CStorageLocation::getCafDbFilePathCurrent()
{
    return getCafDbFilePathDefault();
}

QString CStorageLocation::getCafDbFilePathTemporary()
{
    return cafModulesPath() + QStringLiteral("/CAFList.download");
}

QString CStorageLocation::getCafDbLastCheckForUpdateTimeKeyName()
{
    return QStringLiteral("CafDbLastCheckForUpdateTime");
}

QString CStorageLocation::getCafDbCheckForUpdateProductName()
{
    return QStringLiteral("Lumetra CAF database");
}

QString CStorageLocation::CAFUserDecisionsStorageFilePath()
{
    return under(QStandardPaths::GenericDataLocation) + QStringLiteral("/CAFUserDecisions.dat");
}

QString CStorageLocation::cafDataPathOfKorrinLatestVersion()
{
    return QString();
}

QString CStorageLocation::cafDataPathOfVantor2()
{
    return QString();
}

QString CStorageLocation::installedModuleStorePath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/Lumetrav1/modulestore"));
}

QString CStorageLocation::getDefaultPreferencesFilePath()
{
    return configFolder() + QStringLiteral("/preferences.ini");
}

void CStorageLocation::initializeFromPreferencesFile(const QString& path)
{
    QMutexLocker lock(&g_preferencesMutex);
    g_preferencesPath = path;
}

QString CStorageLocation::getCurrentPreferencesFilePath()
{
    QMutexLocker lock(&g_preferencesMutex);
    return g_preferencesPath.isEmpty() ? getDefaultPreferencesFilePath() : g_preferencesPath;
}

} // namespace ORVO_Lumetrav1
