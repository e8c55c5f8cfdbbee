/*
 * Keeps the list of CAF modules in the user's data folder installed and loaded, and answers
 * lookups of module ids, names, checksums and file paths. init() builds the shared data, copies in
 * the bundled list and modules, applies a download left by an earlier run, and then loads the
 * database. checkNewCafDbVersion() later asks the update server; a newer version is downloaded to
 * a temporary path and then swapped in, or marked in the settings for the next init() while
 * reloading is blocked. The list, the download manager and the transport live in one heap object
 * behind d, guarded by m_lock, and a reload replaces that object as a whole.
 */
#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"

#include "RiVurezaDizev/modules/downloadManager/DownloadManager.h"

#include <OrvoFramework/CAFList.h>
#include <OrvoFramework/Exif.h>
#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/Soap.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QVersionNumber>

#include <cstdio>
#include <utility>

// Q_INIT_RESOURCE declares an external function, so it has to be expanded outside any namespace.
// Resources linked in from a static library may stay unregistered without it, and the
// ":/calibration" paths used below would then not be found.
static void initCafResources()
{
    Q_INIT_RESOURCE(cafResources);
}

using ORVO_Lumetrav1::CSettings;
using ORVO_Lumetrav1::CStorageLocation;
using ORVO_Lumetrav1::QtSoapHttpTransport;
using ORVO_Lumetrav1::QtSoapMessage;

// The state that a reload swaps in one piece. The struct does not delete its two QObjects itself:
// replaceData() disconnects them and hands them to the event loop.
struct CAFModulesManagerPrivate
{
    Orvo::CAFList list{std::string()};
    CDownloadManager* downloadManager = new CDownloadManager;
    QtSoapHttpTransport* transport = new QtSoapHttpTransport;
    // The id of the download last started by the update check. onDownloadManagerFinished() ignores
    // a finished download with another id.
    QString expectedDownloadId;
    // The absolute path of the database in the list; reloadCafDb() reads it to know which file to
    // load again.
    QString loadedDbPath;
    bool reloadingBlocked = false;
};

namespace {

const char kSource[] = "RiVurezaDizev/modules/caf/CAFModulesManager.cpp";
// Holds "true" while a downloaded database waits at the temporary path. It is removed once that
// download is installed or discarded as not newer; after other failures it stays, so the next
// init() tries again.
const QString kReplaceDbKey = QStringLiteral("CafRequestToReplaceDb");
const QString kUpdatePath = QStringLiteral("/CheckForUpdates/WSCheckForUpdates.asmx");

QString resourceDbPath()
{
    return QStringLiteral(":/calibration/db/") + CStorageLocation::getCafDbFileNameDefault();
}

QString modulesFolder()
{
    return CStorageLocation::getCafModulesPathCurrent();
}

// Sets exactly read and write for the owner, which drops the bits for group and others. It fails
// on a missing file, and the cleanup code below relies on being able to ignore that.
bool makeWritable(const QString& path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool isValidVersion(const QString& version)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,}\\.\\d{1,}\\.\\d{1,}\\.\\d{1,}$"));
    return pattern.match(version).hasMatch();
}

// Only the version: the rows are loaded once, by loadCafDb.
QString versionOf(const QString& dbPath)
{
    return QString::fromStdString(
        Orvo::CAFList::ReadVersion(QFileInfo(dbPath).absoluteFilePath().toStdString()));
}

// QFile::copy does not overwrite, so a caller that replaces a file has to remove the target first.
bool copyFile(const QString& from, const QString& to)
{
    if (!QFile::copy(from, to))
        return false;
    // Copies out of the resources are read-only; the module files are ours to replace.
    makeWritable(to);
    return true;
}

/// Keeps a copy of a file while it is replaced and puts it back unless the
/// replacement was committed.
class CCafBackuper
{
public:
    // The copy lies beside the file, with "backUp" appended to its name. m_backupPath is set only
    // when this object made the copy, so the destructor does not touch a backup it did not create.
    explicit CCafBackuper(const QString& filePath) : m_filePath(filePath)
    {
        if (QFile::exists(filePath) && QFile::copy(filePath, filePath + QStringLiteral("backUp")))
            m_backupPath = filePath + QStringLiteral("backUp");
    }
    ~CCafBackuper()
    {
        // Not committed: whatever now stands at the path is removed first, because the copy back
        // would not overwrite it. The backup itself goes last, whether or not it was needed.
        if (m_restore) {
            makeWritable(m_filePath);
            QFile::remove(m_filePath);
            if (!m_backupPath.isEmpty())
                QFile::copy(m_backupPath, m_filePath);
        }
        if (!m_backupPath.isEmpty()) {
            makeWritable(m_backupPath);
            QFile::remove(m_backupPath);
        }
    }
    void commit() { m_restore = false; }

private:
    // True from the start, so leaving the scope early or after a failed copy rolls back without
    // further code.
    bool m_restore = true;
    QString m_filePath;
    QString m_backupPath;
};

} // namespace

CAFModulesManager::CAFModulesManager() = default;

CAFModulesManager::~CAFModulesManager()
{
    releaseData();
}

// Ids become file names in the modules folder, so slashes and backslashes are not in the accepted
// set. "." and ".." consist of accepted characters and therefore need their own test.
bool CAFModulesManager::isValidModuleId(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return id != QLatin1String(".") && id != QLatin1String("..") && pattern.match(id).hasMatch();
}

// The order matters. The data object comes first because loadCafDb() needs it, and the database
// files are settled before the list is read. A missing database ends the start with false, while
// missing module files are only logged.
bool CAFModulesManager::init()
{
    initCafResources();
    CAFModulesManager* self = Singleton<CAFModulesManager>::instance();
    self->initData();
    // These copies come before the bundled modules, and neither step overwrites: of two files with
    // the same name, the one copied first stays.
    if (ORVO_Lumetrav1::isFirstLaunch()) {
        const QString korrin = CStorageLocation::cafDataPathOfKorrinLatestVersion();
        if (!korrin.isEmpty()) {
            ORVO_LOG('D',
                     QStringLiteral("Attempts to copy CAFs from latest version of Korrin (%1)").arg(korrin));
            self->addCafModules(korrin);
        }
        const QString vantor = CStorageLocation::cafDataPathOfVantor2();
        if (!vantor.isEmpty()) {
            ORVO_LOG('D', QStringLiteral("Attempts to copy CAFs from Vantor 2 (%1)").arg(vantor));
            self->addCafModules(vantor);
        }
    }
    if (!installDefaultCafDb()) {
        ORVO_LOG('E', "Cannot copy CAF list to user data directory");
        return false;
    }
    if (!installDefaultCafModules())
        ORVO_LOG('E', "Cannot copy CAF modules to user data directory");
    // The result is not needed: when the replacement fails or is discarded, the database already
    // in place is the one loaded below.
    if (CSettings().value(kReplaceDbKey, QString()).toString() == QLatin1String("true"))
        replaceCafDbWithDownloaded();
    return self->loadCafDb(QFileInfo(CStorageLocation::getCafDbFilePathCurrent()));
}

void CAFModulesManager::initData()
{
    replaceData(newData());
}

// Builds a complete object that lookups cannot see until replaceData() puts it in place. Both
// signals are connected to this manager, and replaceData() undoes that when the object is retired.
CAFModulesManagerPrivate* CAFModulesManager::newData()
{
    auto* data = new CAFModulesManagerPrivate;
    data->downloadManager->setMaxBytes(kMaxDatabaseBytes);
    connect(data->transport, SIGNAL(responseReady()), this, SLOT(onCheckNewCafDbVersionFinished()));
    connect(data->downloadManager, SIGNAL(downloaded(QString)), this,
            SLOT(onDownloadManagerFinished(QString)));
    return data;
}

void CAFModulesManager::releaseData()
{
    replaceData(nullptr);
}

// Puts the replacement in place, or nothing for null, and retires the old object. Lookups use the
// list while holding the read lock, so once the write lock has been granted and the pointer
// exchanged, none of them still works on the old list and it can be deleted outside the lock.
void CAFModulesManager::replaceData(CAFModulesManagerPrivate* replacement)
{
    CAFModulesManagerPrivate* data = nullptr;
    {
        QWriteLocker locker(&m_lock);
        data = std::exchange(d, replacement);
    }
    if (!data)
        return;
    // Disconnecting comes before cancelling, so that a signal raised by the cancelled download
    // cannot reach our slots.
    data->downloadManager->disconnect(this);
    data->downloadManager->cancelAll();
    // Deletion is deferred because a reload runs inside the slot that this very download manager
    // called; deleting it at once would destroy the sender in the middle of its signal.
    data->downloadManager->deleteLater();
    data->transport->disconnect(this);
    data->transport->deleteLater();
    delete data;
}

void CAFModulesManager::finalize()
{
    releaseData();
}

// Copies the bundled database into place when none is installed, when the installed one has no
// readable version, or when the bundled one is newer. An installed database of the same or a later
// version stays.
bool CAFModulesManager::installDefaultCafDb()
{
    const QString folder = modulesFolder();
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        ORVO_LOG('D', "Cannot create CAF modules folder");
        return false;
    }
    const QString defaultDb = CStorageLocation::getCafDbFilePathDefault();
    if (!QFile::exists(defaultDb))
        return copyFile(resourceDbPath(), defaultDb);
    const QString installed = versionOf(defaultDb);
    // Without a valid version there is nothing to compare, so the file is replaced outright and,
    // unlike in the upgrade below, no backup is kept.
    if (!isValidVersion(installed)) {
        makeWritable(defaultDb);
        QFile::remove(defaultDb);
        return copyFile(resourceDbPath(), defaultDb);
    }
    // The bundled version is read from a scratch copy on disk, since ReadVersion() gets a plain
    // path string and ":/" paths are resolved only by Qt's own file classes.
    const QString scratch = folder + QDir::separator() + QStringLiteral("ResourceCAFList.db");
    // A scratch file left by an interrupted run would make the copy fail, so it is removed first.
    makeWritable(scratch);
    QFile::remove(scratch);
    if (copyFile(resourceDbPath(), scratch)) {
        const QString shipped = versionOf(scratch);
        ORVO_ASSERT(isValidVersion(shipped), kSource, __LINE__, "invalid version of the shipped CAF list");
        makeWritable(scratch);
        QFile::remove(scratch);
        if (isCafDbVersionLess(installed, shipped)) {
            // If the copy below fails, the backup returns to its place at the end of this block
            // and the function still reports success.
            CCafBackuper backuper(defaultDb);
            makeWritable(defaultDb);
            QFile::remove(defaultDb);
            ORVO_LOG('I', "Replacing old CafDb version " << installed << " with the newer one " << shipped);
            if (copyFile(resourceDbPath(), defaultDb))
                backuper.commit();
        }
    }
    return true;
}

bool CAFModulesManager::isCafDbVersionLess(const QString& a, const QString& b)
{
    static const QRegularExpression pattern(QStringLiteral("(\\d+).(\\d+).(\\d+).(\\d+)"));
    auto numbers = [](const QString& text) {
        // Text that does not match keeps these zeros after the assert, so it ranks below any
        // version with a group above zero.
        QList<qulonglong> parts{0, 0, 0, 0};
        const QRegularExpressionMatch match = pattern.match(text);
        ORVO_ASSERT(match.hasMatch(), kSource, __LINE__, "not a CAF list version");
        if (match.hasMatch()) {
            for (int i = 0; i < 4; ++i)
                parts[i] = match.captured(i + 1).toULongLong();
        }
        return parts;
    };
    const QList<qulonglong> left = numbers(a), right = numbers(b);
    for (int i = 0; i < 4; ++i) {
        if (right[i] > left[i])
            return true;
        if (right[i] < left[i])
            return false;
    }
    return false;
}

// Adds the bundled modules that are not in the folder yet. A failed copy does not stop the others;
// it only turns the result to false.
bool CAFModulesManager::installDefaultCafModules()
{
    const QString folder = modulesFolder();
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        ORVO_LOG('D', "Cannot create caf data folder: " << folder);
        return false;
    }
    const QString resources = QStringLiteral(":/calibration/caf");
    bool ok = true;
    for (const QString& name : QDir(resources).entryList(
             {QStringLiteral("*.caf")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        const QString source = resources + QLatin1Char('/') + name;
        const QString target = folder + QDir::separator() + name;
        // Existence alone decides: a file of that name is kept whatever its content.
        if (QFile::exists(target))
            continue;
        if (!copyFile(source, target)) {
            ORVO_LOG('D', "Cannot copy \"" << source << "\" to \"" << target << "\"");
            ok = false;
        }
    }
    return ok;
}

// Works on the files and the settings only; the list in memory stays as it was until the caller
// loads it again. False also covers a download that was discarded as not newer.
bool CAFModulesManager::replaceCafDbWithDownloaded()
{
    ORVO_LOG('I', "Finish replacing of the old CafDb with the downloaded one");
    const QString temporary = CStorageLocation::getCafDbFilePathTemporary();
    if (!QFile::exists(temporary)) {
        ORVO_LOG('E', "New caf list should be exists!!!");
        return false;
    }
    if (!QFile::setPermissions(temporary, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        ORVO_LOG('E', "Downloaded caf db should be writable!!!");
        return false;
    }
    const QString downloaded = versionOf(temporary);
    // Tested before the current database is touched, so a download without a readable version
    // cannot take its place.
    if (!isValidVersion(downloaded)) {
        ORVO_LOG('E', "downloaded corrupted caf list!!!");
        return false;
    }
    const QString current = CStorageLocation::getCafDbFilePathCurrent();
    // A download left for the next start may be older than the list a newer
    // program installed meanwhile: that one stays.
    const QString installed = versionOf(current);
    if (isValidVersion(installed) && !isCafDbVersionLess(installed, downloaded)) {
        ORVO_LOG('I', "Discarding downloaded CafDb version " << downloaded << ", the installed one is "
                                                             << installed);
        // The file and the settings key go together, otherwise the next start would look for a
        // download that is gone.
        QFile::remove(temporary);
        CSettings().remove(kReplaceDbKey);
        return false;
    }
    if (QFile::exists(current) && !makeWritable(current)) {
        ORVO_LOG('E', "Old bd file should be removable!!!");
        return false;
    }
    // rename() replaces the old database in one step: a reader sees the old
    // file or the new one, never none.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(current).constData()) != 0) {
        ORVO_LOG('E', "Could not rename temp CafDb into the final CafDb");
        return false;
    }
    CSettings().remove(kReplaceDbKey);
    ORVO_LOG('I', "Done replacing already downloaded caf from " << temporary);
    return true;
}

// Loads into the object already in place, holding the write lock throughout, so lookups wait until
// the list is complete. init() uses it for the first load; reloadCafDb() builds a new object
// instead.
bool CAFModulesManager::loadCafDb(const QFileInfo& file)
{
    QString version;
    {
        QWriteLocker locker(&m_lock);
        if (!d) {
            // The lock is released before the assert, so whatever the assert does runs without it.
            // The lookups below follow the same pattern.
            locker.unlock();
            ORVO_ASSERT(false, kSource, __LINE__, "Bug!!!");
            return false;
        }
        d->list.LoadDB(file.absoluteFilePath().toStdString());
        d->loadedDbPath = file.absoluteFilePath();
        version = QString::fromStdString(d->list.GetVersion());
    }
    ORVO_LOG('I', "Loaded CafDb version " << version);
    return true;
}

// Installs the downloaded database if there is one and loads the file again. The path is copied
// out first because the object holding it is replaced at the end.
void CAFModulesManager::reloadCafDb()
{
    QString path;
    {
        QReadLocker locker(&m_lock);
        if (d)
            path = d->loadedDbPath;
    }
    if (path.isEmpty() && !downloadManager()) {
        ORVO_ASSERT(false, kSource, __LINE__, "Bug!!!");
        return;
    }
    // A failure here does not stop the reload: the database still on disk is then loaded again.
    replaceCafDbWithDownloaded();
    // The new list is loaded aside and takes the old one's place in one
    // step: photos the scan matches meanwhile get the old list's modules,
    // never none (they keep what they got).
    CAFModulesManagerPrivate* data = newData();
    const QFileInfo file(path);
    data->list.LoadDB(file.absoluteFilePath().toStdString());
    data->loadedDbPath = file.absoluteFilePath();
    const QString version = QString::fromStdString(data->list.GetVersion());
    // The download manager, the transport, the expected download id and the blocked flag are
    // replaced along with the list, so the latter two start from their defaults.
    replaceData(data);
    ORVO_LOG('I', "Loaded CafDb version " << version);
}

// Decides what happens when a download finishes. Lifting the block does not itself install a
// download that was put off; the settings key brings that about at the next init().
void CAFModulesManager::setCafDbReloadingBlocked(bool blocked)
{
    QWriteLocker locker(&m_lock);
    if (!d) {
        locker.unlock();
        ORVO_ASSERT(false, kSource, __LINE__, "Not initialized CAFModuelsManager data");
        return;
    }
    d->reloadingBlocked = blocked;
}

bool CAFModulesManager::isCafDbReloadingBlocked() const
{
    QReadLocker locker(&m_lock);
    return d && d->reloadingBlocked;
}

// Looks up one module; an empty, malformed or unknown id gives an empty ModuleInfo.
CAFModulesManager::ModuleInfo CAFModulesManager::getModuleInfo(const QString& id) const
{
    Orvo::Dictionary info;
    {
        QReadLocker locker(&m_lock);
        if (!d) {
            locker.unlock();
            ORVO_ASSERT(false, kSource, __LINE__, "Bug!!!");
            return ModuleInfo();
        }
        if (id.isEmpty())
            return ModuleInfo();
        if (!isValidModuleId(id)) {
            locker.unlock();
            ORVO_LOG('W', "Unknown CAF module id " << id.left(200));
            return ModuleInfo();
        }
        info = d->list.GetModuleInfo(id.toStdString());
    }
    if (info.Empty())
        return ModuleInfo();
    ModuleInfo result;
    result.cid = QString::fromUtf8(info.GetValueForKey("cid").AsCStr());
    // The cid comes out of the database and is later turned into a file name, so it has to pass
    // the same test as an id given by a caller.
    if (!isValidModuleId(result.cid)) {
        ORVO_LOG('W', "CAF module " << id << " has an invalid cid");
        return ModuleInfo();
    }
    // The three values go into one arg() call, which fills all places at once. With chained calls,
    // a "%2" inside a maker's name would be taken for a place to fill.
    result.name = QStringLiteral("%1 %2 + %3")
                      .arg(QString::fromUtf8(info.GetValueForKey("maker").AsCStr()),
                           QString::fromUtf8(info.GetValueForKey("model").AsCStr()),
                           QString::fromUtf8(info.GetValueForKey("lens").AsCStr()));
    return result;
}

// Gives the ids the list matches to the photo's exif, in the list's order. The strings are
// collected under the read lock and checked after it is released. Malformed ids are dropped one by
// one, without losing the rest.
QStringList CAFModulesManager::modulesForImage(const Orvo::Exif* exif) const
{
    std::vector<std::string> ids;
    bool matched = false;
    {
        QReadLocker locker(&m_lock);
        if (!d) {
            locker.unlock();
            ORVO_ASSERT(false, kSource, __LINE__, "Bug!!!");
            return QStringList();
        }
        if (!exif) {
            locker.unlock();
            ORVO_ASSERT(false, kSource, __LINE__, "Invalid exif");
            return QStringList();
        }
        matched = d->list.GetMatchingModules(exif, ids);
    }
    if (!matched)
        ORVO_LOG('W', "CAFModulesManager::modulesForImage"
                          << ": Error getting matching modules from exif");
    QStringList result;
    for (const std::string& id : ids) {
        const QString text = QString::fromStdString(id);
        if (isValidModuleId(text))
            result.append(text);
        else
            ORVO_LOG('W', "Ignoring invalid CAF module id " << text.left(200));
    }
    return result;
}

// False also stands for a malformed id or for no loaded data, so it does not prove that a profile
// is current.
bool CAFModulesManager::isProfileOutOfDate(const QString& cafId) const
{
    if (cafId.isEmpty()) {
        ORVO_ASSERT(false, kSource, __LINE__, "cafId is empty");
        return false;
    }
    if (!isValidModuleId(cafId))
        return false;
    QReadLocker locker(&m_lock);
    return d && d->list.IsProfileOutOfDate(cafId.toStdString());
}

// An empty array is returned for a malformed id and when there is no data.
QByteArray CAFModulesManager::moduleChecksum(const QString& cafId) const
{
    if (!isValidModuleId(cafId))
        return QByteArray();
    QReadLocker locker(&m_lock);
    return d ? QByteArray::fromStdString(d->list.GetModuleChecksum(cafId.toStdString())) : QByteArray();
}

QString CAFModulesManager::cafDbVersion() const
{
    QReadLocker locker(&m_lock);
    return d ? QString::fromStdString(d->list.GetVersion()) : QString();
}

// The lock covers only reading the pointer. The object belongs to the current data and is retired
// by the next reload, so callers should fetch it anew instead of keeping it.
CDownloadManager* CAFModulesManager::downloadManager() const
{
    QReadLocker locker(&m_lock);
    return d ? d->downloadManager : nullptr;
}

QtSoapHttpTransport* CAFModulesManager::updateTransport() const
{
    QReadLocker locker(&m_lock);
    return d ? d->transport : nullptr;
}

QStringList CAFModulesManager::cafModuleFileNames()
{
    return QDir(modulesFolder())
        .entryList({QStringLiteral("*.caf")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
}

// Copies the modules of another folder without overwriting. A name that is already present counts
// as a failure, so false can mean that only some files were copied.
bool CAFModulesManager::addCafModules(QString folderPathSrc)
{
    bool ok = true;
    const QDir source(folderPathSrc);
    for (const QString& name : source.entryList({QStringLiteral("*.caf")}, QDir::NoFilter, QDir::Unsorted)) {
        if (!QFile::copy(source.filePath(name), modulesFolder() + QDir::separator() + name))
            ok = false;
    }
    return ok;
}

// The new name is used as given: ".caf" is not appended, and without it cafModuleFileNames() would
// not list the file.
bool CAFModulesManager::addCafModule(QString filePathSrc, QString newFileName)
{
    if (!isValidModuleId(newFileName)) {
        ORVO_LOG('E', "Invalid CAF module file name " << newFileName.left(200));
        return false;
    }
    return QFile::copy(filePathSrc, modulesFolder() + QDir::separator() + newFileName);
}

// Permissions are set before each removal because Windows refuses to delete a read-only file. The
// loop goes on after a failure and reports it at the end.
bool CAFModulesManager::removeCafModules()
{
    bool ok = true;
    for (const QString& name : cafModuleFileNames()) {
        const QString path = modulesFolder() + QDir::separator() + name;
        QFile::setPermissions(path, QFileDevice::ReadUser | QFileDevice::WriteUser);
        if (!QFile::remove(path))
            ok = false;
    }
    return ok;
}

// Sends at most one request a day, and only when the check is enabled and a host is configured.
// The answer arrives later in onCheckNewCafDbVersionFinished().
void CAFModulesManager::checkNewCafDbVersion()
{
    if (CSettings().value(QStringLiteral("CafDbCfuEnabled"), QStringLiteral("1")).toString() !=
        QLatin1String("1")) {
        ORVO_LOG('D', "CafDb check for update is disabled");
        return;
    }
    QtSoapHttpTransport* transport = updateTransport();
    if (!transport) {
        ORVO_ASSERT(false, kSource, __LINE__, "Bug!!!");
        return;
    }
    const QString lastCheckKey = CStorageLocation::getCafDbLastCheckForUpdateTimeKeyName();
    const QDateTime lastCheck =
        QDateTime::fromString(CSettings().value(lastCheckKey).toString(), Qt::ISODate);
    const QDateTime now = QDateTime::currentDateTime();
    // A missing or unreadable time is not valid and does not hold the check back. After a check on
    // Monday at 10:00, Tuesday 9:00 is skipped and Tuesday 10:00 goes ahead.
    if (lastCheck.isValid() && now < lastCheck.addDays(1)) {
        ORVO_LOG('I', "No CafDb update needed, last check " << lastCheck.toString(Qt::TextDate));
        return;
    }
    const QString host =
        CSettings::getStringFromPreferencesFile(QStringLiteral("CAF/CafModuleHost"), QString()).trimmed();
    if (host.isEmpty()) {
        ORVO_LOG('I', "CafDb check for update skipped: no update host is configured");
        return;
    }
    // Stored before the request goes out, so a failed request also uses up the day. The returns
    // above leave the time alone, and a host configured later is asked at once.
    CSettings().setValue(lastCheckKey, now.toString(Qt::ISODate));

    // The namespace only identifies the method and is built from the default host, while the
    // request itself goes to the configured host. The action set below has to be this namespace
    // plus the method name.
    const QString methodNamespace = QStringLiteral("http://") + ORVO_Lumetrav1::defaultUpdateServiceHost() +
                                    QStringLiteral("/CheckForUpdates");
    QtSoapMessage request;
    request.setMethod(QStringLiteral("FindUpdate"), methodNamespace);
    request.addMethodArgument(QStringLiteral("product"), QString(),
                              CStorageLocation::getCafDbCheckForUpdateProductName());
    request.addMethodArgument(QStringLiteral("platform"), QString(), QStringLiteral("Win"));
    request.addMethodArgument(QStringLiteral("version"), QString(), cafDbVersion());
    ORVO_LOG('I', "Checking for CafDb update: " << request.toXmlString(0));
    transport->setHost(host, false, 0);
    transport->setAction(methodNamespace + QStringLiteral("/FindUpdate"));
    transport->submitRequest(request, kUpdatePath);
}

// Takes the server's answer through a row of tests: no error, a newer version, a usable address.
// Only then does the download start.
void CAFModulesManager::onCheckNewCafDbVersionFinished()
{
    QtSoapHttpTransport* transport = updateTransport();
    CDownloadManager* downloads = downloadManager();
    if (!transport || !downloads) {
        ORVO_ASSERT(false, kSource, __LINE__, "Bug!!!");
        return;
    }
    // A cancelled request has no answer to judge, so it ends here without a warning.
    if (transport->networkReply() &&
        transport->networkReply()->error() == QNetworkReply::OperationCanceledError)
        return;
    const QtSoapMessage& response = transport->getResponse();
    const QString result = response.method()[QStringLiteral("FindUpdateResult")].toString();
    if (result != QLatin1String("NoError")) {
        ORVO_LOG('W', "No update after quering CafDb update server: "
                          << (response.isFault() ? response.faultString() : result));
        return;
    }
    const QString offeredText = response.method()[QStringLiteral("newVersion")].toString();
    const QVersionNumber offered = QVersionNumber::fromString(offeredText);
    const QVersionNumber loaded = QVersionNumber::fromString(cafDbVersion());
    if (offeredText.isEmpty() || !(offered > loaded)) {
        ORVO_LOG('I', "Up-to-date version of CafDb is installed "
                          << loaded.toString() << ", version on the server is " << offered.toString());
        return;
    }
    const QString address = response.method()[QStringLiteral("downloadURL")].toString();
    if (address.isEmpty()) {
        ORVO_LOG('E', "Cannot update CafDb. New version of CafDb detected, but download URL is empty!");
        return;
    }
    // fromUserInput() completes a bare "host/file.db" to an http address, but it can also turn a
    // local path into a file URL. The scheme test below rejects that.
    const QUrl url = QUrl::fromUserInput(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        ORVO_LOG('E', "Cannot update CafDb: the download URL is not an http or https address");
        return;
    }
    ORVO_LOG('I', "Newer version " << offered.toString() << " of CafDb than installed " << loaded.toString()
                                   << " detected, proceding to download and update.");
    CDownloadManager::DownloadStatus status = CDownloadManager::eNoError;
    // The download goes to the temporary path, so the current database stays usable until
    // replaceCafDbWithDownloaded() has checked the new file.
    const QString id =
        downloads->downloadFromUrl(url, CStorageLocation::getCafDbFilePathTemporary(), &status);
    {
        QWriteLocker locker(&m_lock);
        // A later check overwrites this id, and the end of an earlier download is then ignored.
        if (d)
            d->expectedDownloadId = id;
    }
    if (status != CDownloadManager::eNoError)
        ORVO_LOG('E', "Cannot start loading CAF database in function "
                          << "CAFModulesManager::onCheckNewCafDbVersionFinished"
                          << ": " << int(status));
}

// Either reloads at once or, while reloading is blocked, leaves a note for the next start. Both
// values are copied out under the lock, because reloadCafDb() takes the same lock itself.
void CAFModulesManager::onDownloadManagerFinished(QString downloadId)
{
    QString expected;
    bool blocked = false;
    {
        QReadLocker locker(&m_lock);
        if (!d) {
            locker.unlock();
            ORVO_ASSERT(false, kSource, __LINE__, "Bug!!!");
            return;
        }
        expected = d->expectedDownloadId;
        blocked = d->reloadingBlocked;
    }
    ORVO_LOG('I', "Cafdb Download finished for " << downloadId << " expecting id " << expected);
    if (downloadId != expected)
        return;
    if (blocked) {
        // Kept in the settings, not in memory, so that it outlives the program; init() reads it.
        CSettings().setValue(kReplaceDbKey, QStringLiteral("true"));
        ORVO_LOG('I', "CafDb is blocked, setting " << kReplaceDbKey << " will reload later");
        return;
    }
    reloadCafDb();
}

// A malformed id gives an empty path. An empty id is let through and gives the folder followed by
// ".caf", so callers that need a real module test the id first, as cafModuleFileExists() does.
QString cafModuleFilePath(const QString& cid)
{
    if (!cid.isEmpty() && !CAFModulesManager::isValidModuleId(cid)) {
        ORVO_LOG('E', "Invalid CAF module id " << cid.left(200));
        return QString();
    }
    return CStorageLocation::getCafModulesPathCurrent() + QDir::separator() + cid + QStringLiteral(".caf");
}

bool cafModuleFileExists(const QString& cid)
{
    return CAFModulesManager::isValidModuleId(cid) && QFile::exists(cafModuleFilePath(cid));
}

// Without a configured host the address is a file URL of the local module store, so the caller can
// fetch both kinds in the same way. A malformed id gives an empty URL.
QUrl cafModuleDownloadUrl(const QString& cid)
{
    if (!CAFModulesManager::isValidModuleId(cid))
        return QUrl();
    const QString host =
        CSettings()
            .value(QStringLiteral("CAF/ModuleDownloadHost"),
                   QUrl::fromLocalFile(CStorageLocation::installedModuleStorePath()).toString())
            .toString();
    QUrl url(host);
    url.setPath(url.path() + QStringLiteral("/Modules/") + cid + QStringLiteral(".caf"));
    return url;
}
