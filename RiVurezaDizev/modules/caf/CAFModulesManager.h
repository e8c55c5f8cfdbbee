#pragma once

#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <QUrl>

class QFileInfo;
class CDownloadManager;
namespace ORVO_Lumetrav1 {
class QtSoapHttpTransport;
}
struct CAFModulesManagerPrivate;

namespace Orvo {
class Exif;
}

/// The optical-module manager, reached as Singleton<CAFModulesManager>::instance():
/// installs the shipped module database and modules, loads the database,
/// answers which modules match a photo and what they are called, and swaps in
/// a newer database that the daily update check downloads. Lives on the GUI
/// thread; modulesForImage may be called from any thread.
class CAFModulesManager : public QObject
{
    Q_OBJECT
public:
    struct ModuleInfo
    {
        QString cid;
        QString name;
    };

    /// Largest module database downloaded. The shipped one is under 1 MB; a
    /// database is loaded on the GUI thread at every start and after its
    /// download, so hundreds of megabytes would hold the window for seconds
    /// each time.
    static constexpr qint64 kMaxDatabaseBytes = 32LL * 1024 * 1024;

    CAFModulesManager();
    ~CAFModulesManager() override;

    /// Start-up: installs and loads the database. False when it cannot.
    static bool init();
    /// Releases the private data; later calls see an uninitialised manager.
    void finalize();
    bool loadCafDb(const QFileInfo& file);
    /// Applies a downloaded database and loads it again.
    void reloadCafDb();
    /// While blocked, a finished database download waits for the next start.
    void setCafDbReloadingBlocked(bool blocked);
    bool isCafDbReloadingBlocked() const;
    ModuleInfo getModuleInfo(const QString& id) const;
    /// Ids of the modules that match the photo; thread-safe.
    QStringList modulesForImage(const Orvo::Exif* exif) const;
    bool isProfileOutOfDate(const QString& cafId) const;
    /// The SHA-1 (hexadecimal) a downloaded module file must have; empty when
    /// the database names none.
    QByteArray moduleChecksum(const QString& cafId) const;
    QString cafDbVersion() const;
    void initData();
    /// Sends the module-database update request when one is due.
    void checkNewCafDbVersion();

    static bool installDefaultCafDb();
    static bool installDefaultCafModules();
    static bool replaceCafDbWithDownloaded();
    static bool isCafDbVersionLess(const QString& a, const QString& b);
    static QStringList cafModuleFileNames();
    /// Letters, digits, '.', '_' and '-', and not "." or "..".
    static bool isValidModuleId(const QString& id);

    /// The download manager and SOAP transport of the private data (null
    /// without it); for tests that watch them.
    CDownloadManager* downloadManager() const;
    ORVO_Lumetrav1::QtSoapHttpTransport* updateTransport() const;

public slots:
    void onDownloadManagerFinished(QString downloadId);
    void onCheckNewCafDbVersionFinished();

public:
    Q_INVOKABLE bool removeCafModules();
    Q_INVOKABLE bool addCafModule(QString filePathSrc, QString newFileName);
    Q_INVOKABLE bool addCafModules(QString folderPathSrc);

private:
    /// New private data, its transport and downloads connected.
    CAFModulesManagerPrivate* newData();
    /// Puts `data` in place of the current private data, which goes.
    void replaceData(CAFModulesManagerPrivate* data);
    void releaseData();

    mutable QReadWriteLock m_lock;
    CAFModulesManagerPrivate* d = nullptr;
};

/// The file of the optical module `cid` in the modules folder (whether or
/// not it exists).
QString cafModuleFilePath(const QString& cid);
bool cafModuleFileExists(const QString& cid);
/// Where a module is downloaded from: the module host (a setting; the module
/// store installed with the program by default) and "/Modules/<cid>.caf".
/// Empty for an invalid cid.
QUrl cafModuleDownloadUrl(const QString& cid);
