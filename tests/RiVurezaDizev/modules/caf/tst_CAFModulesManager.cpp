/*
 * Drives the module database manager through its shared singleton, with real files, settings and
 * log output: installing the shipped database, matching photos, replacing the list by version and
 * handling module files. Qt Test calls init() ahead of every test, which finalizes the manager and
 * empties the modules folder, so a test that needs data loads it itself, through
 * CAFModulesManager::init() or through initData() followed by loadCafDb(). Results are read from
 * cafDbVersion(), from the files left on disk and from the log.
 */
#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"
#include "RiVurezaDizev/modules/caf/CafTestDb.h"
#include "RiVurezaDizev/modules/correctionEngine/ExifFixture.h"
#include "support/LogSearch.h"
#include "support/TestMain.h"

#include <OrvoFramework/Dictionary.h>
#include <OrvoFramework/Exif.h>
#include <OrvoFramework/Image.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

using ORVO_Lumetrav1::CSettings;
using ORVO_Lumetrav1::CStorageLocation;

namespace {
CAFModulesManager* manager()
{
    return Singleton<CAFModulesManager>::instance();
}

QString modulesFolder()
{
    return CStorageLocation::getCafModulesPathCurrent();
}

// The manager is finalized before the files go, so it does not keep a list whose file has been
// deleted. Subfolders stay, as the filter lists files only.
void clearModulesFolder()
{
    manager()->finalize();
    QDir folder(modulesFolder());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        QFile::setPermissions(folder.filePath(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(folder.filePath(name));
    }
    // A request left by one test would make the next CAFModulesManager::init() look for a
    // downloaded list.
    CSettings().remove(QStringLiteral("CafRequestToReplaceDb"));
}
} // namespace

/// Installing, loading, replacing and answering from the module database.
class tst_CAFModulesManager : public QObject
{
    Q_OBJECT

    LumTest::AppLogReader m_log;
    // Kept apart from the modules folder and as long-lived as the test object, so the clearing
    // between tests does not touch the photos and the probe database.
    QTemporaryDir m_dir;

    // Writes a JPEG with the given tags and loads it back, so matching works on Exif data parsed
    // from a file. Gives null when writing or loading fails.
    std::unique_ptr<Orvo::Exif> exifFor(std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        // The counter outlives the call, so each photo gets its own file: shot1.jpg, then
        // shot2.jpg.
        static int counter = 0;
        const QString path = m_dir.filePath(QStringLiteral("shot%1.jpg").arg(++counter));
        if (!writeJpegWithExif(path, entries))
            return nullptr;
        auto exif = std::make_unique<Orvo::Exif>();
        Orvo::LoadStatus status;
        if (!exif->Load(path.toStdString(), -1, Orvo::Dictionary(), status, nullptr))
            return nullptr;
        return exif;
    }

    // Learns the shipped version by loading a copy from the temporary folder. It leaves the
    // manager finalized, so callers have to load a database again before asking for a version.
    QString resourceVersion()
    {
        const QString path = m_dir.filePath(QStringLiteral("probe.db"));
        // QFile::copy does not overwrite, so the probe of an earlier call has to be removed first.
        QFile::remove(path);
        QFile::copy(QStringLiteral(LUM_CAF_DB), path);
        manager()->initData();
        manager()->loadCafDb(QFileInfo(path));
        const QString version = manager()->cafDbVersion();
        manager()->finalize();
        return version;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_log.start());
        QVERIFY(m_dir.isValid());
    }

    // Runs before each data row as well, so rows of one test do not see each other's databases.
    void init() { clearModulesFolder(); }

    void firstStartInstallsAndLoads()
    {
        // Without this check the test could pass on a database that was there before init().
        QVERIFY(!QFile::exists(CStorageLocation::getCafDbFilePathDefault()));
        QVERIFY(CAFModulesManager::init());
        QVERIFY(QFile::exists(CStorageLocation::getCafDbFilePathDefault()));
        QCOMPARE(LumTest::readFile(CStorageLocation::getCafDbFilePathDefault()),
                 LumTest::readFile(QStringLiteral(LUM_CAF_DB)));
        QVERIFY(!manager()->cafDbVersion().isEmpty());
        QVERIFY(
            LumTest::logShows(m_log, QStringLiteral("I Loaded CafDb version ") + manager()->cafDbVersion()));

        auto g2 = exifFor({{"Exif.Image.Make", "Canon"}, {"Exif.Image.Model", "Canon PowerShot G2"}});
        QVERIFY(g2);
        const QStringList ids = manager()->modulesForImage(g2.get());
        // The list comparison covers order too, and the first id is used below.
        QCOMPARE(ids, (QStringList{"canon-powershot-g2_fixed-lens-canong2",
                                   "canon-powershot-g2_fixed-lens-with-geobartic-0.5x-converter-canong2"}));
        const CAFModulesManager::ModuleInfo info = manager()->getModuleInfo(ids.first());
        QCOMPARE(info.cid, QStringLiteral("fixed-lens-canong2"));
        QCOMPARE(info.name, QStringLiteral("Canon PowerShot G2 + fixed lens"));
        QVERIFY2(info.name.startsWith(QStringLiteral("Canon PowerShot G2 + ")), qPrintable(info.name));
        // A well-formed id that is not in the list, and an empty one, give empty fields.
        QCOMPARE(manager()->getModuleInfo(QStringLiteral("canon-eos-6d_unknown")).cid, QString());
        QCOMPARE(manager()->getModuleInfo(QString()).name, QString());
    }

    // Matches on a worker thread while this thread replaces the list. The first half goes through
    // finalize(), where a gap is allowed; the second uses reloadCafDb(), where it is not.
    void matchingFromWorkerThreadsWhileReloading()
    {
        QVERIFY(CAFModulesManager::init());
        auto g2 = exifFor({{"Exif.Image.Make", "Canon"}, {"Exif.Image.Model", "Canon PowerShot G2"}});
        std::atomic_bool stop{false};
        QFuture<int> reader = QtConcurrent::run([&] {
            int answers = 0;
            while (!stop) {
                const QStringList ids = manager()->modulesForImage(g2.get());
                // No list exists between finalize() and loadCafDb(), so an empty answer is fine. A
                // single id would mean that a half-loaded list was visible, and ends the loop with
                // -1.
                if (!ids.isEmpty() && ids.size() != 2)
                    return -1;
                ++answers;
            }
            return answers;
        });
        for (int i = 0; i < 20; ++i) {
            manager()->finalize();
            manager()->initData();
            manager()->loadCafDb(QFileInfo(CStorageLocation::getCafDbFilePathCurrent()));
        }
        // Has to come before result(), which blocks until the worker returns; the worker also uses
        // stop and g2 by reference.
        stop = true;
        QVERIFY(reader.result() >= 0);

        // A database swapped in as a download's end does leaves no moment
        // without modules: a photo matched then would keep none for good.
        stop = false;
        QFuture<int> matcher = QtConcurrent::run([&] {
            int answers = 0;
            while (!stop) {
                // Here an empty answer fails too, because both ids must be found at every moment
                // of the reload.
                if (manager()->modulesForImage(g2.get()).size() != 2)
                    return -1;
                ++answers;
            }
            return answers;
        });
        for (int i = 0; i < 20; ++i)
            manager()->reloadCafDb();
        stop = true;
        // Zero is refused as well, so at least one match must have been answered.
        QVERIFY(matcher.result() > 0);
        QCOMPARE(manager()->modulesForImage(g2.get()).size(), 2);
    }

    void invalidIdsAreUnknown_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("parent") << "..";
        QTest::newRow("path") << "../../etc/passwd";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("space") << "a b";
    }

    // An id becomes part of a file path and of a download address, so one with a slash or a space,
    // or just "..", is refused by each function called here. For "a/b" the cid, the path and the
    // URL all come back empty.
    void invalidIdsAreUnknown()
    {
        QFETCH(QString, id);
        QVERIFY(CAFModulesManager::init());
        QCOMPARE(manager()->getModuleInfo(id).cid, QString());
        QCOMPARE(cafModuleFilePath(id), QString());
        QVERIFY(!cafModuleFileExists(id));
        QVERIFY(cafModuleDownloadUrl(id).isEmpty());
        QVERIFY(!CAFModulesManager::isValidModuleId(id));
    }

    void moduleFilePathsAndDownloadUrl()
    {
        QCOMPARE(cafModuleFilePath(QStringLiteral("lens.1")),
                 modulesFolder() + QStringLiteral("/lens.1.caf"));
        // An empty id is not handled like an invalid one: its path is just the suffix inside the
        // modules folder.
        QCOMPARE(cafModuleFilePath(QString()), modulesFolder() + QStringLiteral("/.caf"));
        // With no host set, the URL points to a local file of the installed share folder.
        const QUrl url = cafModuleDownloadUrl(QStringLiteral("lens.1"));
        QVERIFY(url.isLocalFile());
        QVERIFY(
            url.toLocalFile().endsWith(QStringLiteral("/share/Lumetrav1/modulestore/Modules/lens.1.caf")));
        // The setting is a base whose own path is kept: "/base" is followed by
        // "/Modules/lens.1.caf".
        CSettings().setValue(QStringLiteral("CAF/ModuleDownloadHost"),
                             QStringLiteral("http://127.0.0.1:8/base"));
        QCOMPARE(cafModuleDownloadUrl(QStringLiteral("lens.1")),
                 QUrl(QStringLiteral("http://127.0.0.1:8/base/Modules/lens.1.caf")));
        // init() does not clear this setting, so it would reach the later tests.
        CSettings().remove(QStringLiteral("CAF/ModuleDownloadHost"));
    }

    void versionOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("less");
        // As text "10" sorts before "9"; as numbers 9 is less than 10, so the first version is the
        // lesser.
        QTest::newRow("numbers not text") << "1.2.3.9"
                                          << "1.2.3.10" << true;
        QTest::newRow("equal") << "1.2.3.4"
                               << "1.2.3.4" << false;
        QTest::newRow("greater") << "2.0.0.0"
                                 << "1.9.9.9" << false;
        QTest::newRow("first part decides") << "1.9.9.9"
                                            << "2.0.0.0" << true;
        QTest::newRow("no version is zero") << "junk"
                                            << "0.0.0.1" << true;
    }

    void versionOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, less);
        QCOMPARE(CAFModulesManager::isCafDbVersionLess(a, b), less);
    }

    void installedDatabaseReplacedOnlyByNewer_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("older") << "0.0.0.1" << true;
        QTest::newRow("newer download stays") << "99.0.0.0" << false;
        // Three parts where the other versions have four: such a file gives way to the shipped
        // one.
        QTest::newRow("invalid version") << "1.2.3" << true;
    }

    void installedDatabaseReplacedOnlyByNewer()
    {
        QFETCH(QString, installed);
        QFETCH(bool, replaced);
        // Asked before the database is written, because it loads its own probe and finalizes the
        // manager.
        const QString shipped = resourceVersion();
        QVERIFY(LumTest::writeCafDb(CStorageLocation::getCafDbFilePathDefault(), installed));
        QVERIFY(CAFModulesManager::installDefaultCafDb());
        // The manager is still finalized from resourceVersion(), so the file that
        // installDefaultCafDb() left in place is loaded by hand.
        manager()->initData();
        manager()->loadCafDb(QFileInfo(CStorageLocation::getCafDbFilePathDefault()));
        QCOMPARE(manager()->cafDbVersion(), replaced ? shipped : installed);
        // Neither the backup nor the unpacked copy may stay behind, whether or not the installed
        // file was replaced.
        QVERIFY(!QFile::exists(CStorageLocation::getCafDbFilePathDefault() + QStringLiteral("backUp")));
        QVERIFY(!QFile::exists(modulesFolder() + QStringLiteral("/ResourceCAFList.db")));
    }

    // A download waiting for the next start replaces only an older list: a
    // newer program may have installed a newer one meanwhile.
    void pendingDownloadAppliedAtStartWhenNewer_data()
    {
        QTest::addColumn<QString>("pending");
        QTest::addColumn<bool>("applied");
        QTest::newRow("newer") << "99.1.2.3" << true;
        QTest::newRow("older than the shipped one") << "0.0.0.2" << false;
    }

    void pendingDownloadAppliedAtStartWhenNewer()
    {
        QFETCH(QString, pending);
        QFETCH(bool, applied);
        const QString shipped = resourceVersion();
        CSettings().setValue(QStringLiteral("CafRequestToReplaceDb"), QStringLiteral("true"));
        QVERIFY(CAFModulesManager::init());
        QVERIFY(LumTest::logShows(m_log, QStringLiteral("E New caf list should be exists!!!")));
        // The request survives a start that finds no file, so the second init() below can still
        // act on it.
        QCOMPARE(CSettings().value(QStringLiteral("CafRequestToReplaceDb")).toString(),
                 QStringLiteral("true"));

        // The list of the program that downloaded it, older than both.
        QVERIFY(LumTest::writeCafDb(CStorageLocation::getCafDbFilePathDefault(), QStringLiteral("0.0.0.1")));
        QVERIFY(LumTest::writeCafDb(CStorageLocation::getCafDbFilePathTemporary(), pending));
        QVERIFY(CAFModulesManager::init());
        QCOMPARE(manager()->cafDbVersion(), applied ? pending : shipped);
        // Request and file are gone even when the download was too old, so it is not considered
        // again at the next start.
        QVERIFY(!CSettings().contains(QStringLiteral("CafRequestToReplaceDb")));
        QVERIFY(!QFile::exists(CStorageLocation::getCafDbFilePathTemporary()));
    }

    // Modules come through the same download manager: only the list's own
    // download, not any finished one, replaces the list in use.
    void otherDownloadLeavesTheListAlone()
    {
        QVERIFY(CAFModulesManager::init());
        const QString version = manager()->cafDbVersion();
        // The waiting list is far newer than the installed one, so an unchanged version shows that
        // the finished download was ignored, not that it lost the comparison.
        QVERIFY(
            LumTest::writeCafDb(CStorageLocation::getCafDbFilePathTemporary(), QStringLiteral("99.1.2.3")));
        manager()->onDownloadManagerFinished(QStringLiteral("a-module-download"));
        QCOMPARE(manager()->cafDbVersion(), version);
        QVERIFY(QFile::exists(CStorageLocation::getCafDbFilePathTemporary()));
        QVERIFY(QFile::remove(CStorageLocation::getCafDbFilePathTemporary()));
    }

    void corruptDownloadIsNotApplied()
    {
        QVERIFY(CAFModulesManager::init());
        const QString version = manager()->cafDbVersion();
        QFile temporary(CStorageLocation::getCafDbFilePathTemporary());
        QVERIFY(temporary.open(QIODevice::WriteOnly));
        temporary.write("garbage");
        temporary.close();
        QVERIFY(!CAFModulesManager::replaceCafDbWithDownloaded());
        QVERIFY(LumTest::logShows(m_log, QStringLiteral("E downloaded corrupted caf list!!!")));
        // Loading again from disk shows that the database file itself is intact, not just the list
        // already in memory.
        manager()->loadCafDb(QFileInfo(CStorageLocation::getCafDbFilePathCurrent()));
        QCOMPARE(manager()->cafDbVersion(), version);
    }

    // Adding a folder takes only its .caf files, so c.txt is left out of the names.
    void moduleFileOperations()
    {
        QVERIFY(CAFModulesManager::init());
        QTemporaryDir source;
        for (const char* name : {"a.caf", "b.caf", "c.txt"}) {
            QFile file(source.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name);
        }
        QVERIFY(manager()->addCafModules(source.path()));
        QStringList names = CAFModulesManager::cafModuleFileNames();
        names.sort();
        QCOMPARE(names, (QStringList{"a.caf", "b.caf"}));
        QVERIFY(!manager()->addCafModules(source.path())); // present files are not replaced
        QVERIFY(cafModuleFileExists(QStringLiteral("a")));
        // The second argument is the target name. "../c.caf" would land outside the modules folder
        // and is refused, while the same source is accepted as "c.caf": its own extension does not
        // matter.
        QVERIFY(!manager()->addCafModule(source.filePath("c.txt"), QStringLiteral("../c.caf")));
        QVERIFY(manager()->addCafModule(source.filePath("c.txt"), QStringLiteral("c.caf")));
        QVERIFY(manager()->removeCafModules());
        QVERIFY(CAFModulesManager::cafModuleFileNames().isEmpty());
    }

    void withoutInitialisation()
    {
        manager()->finalize();
        // A second finalize() in a row has to be harmless.
        manager()->finalize();
        m_log.take();
        manager()->setCafDbReloadingBlocked(true);
        QVERIFY(LumTest::logShows(m_log, QStringLiteral("Not initialized CAFModuelsManager data")));
        // The same null photo is logged differently before and after init(): first the missing
        // data is reported, then the invalid Exif. So the data is checked before the argument.
        QVERIFY(manager()->modulesForImage(nullptr).isEmpty());
        QVERIFY(LumTest::logShows(m_log, QStringLiteral("Bug!!!")));
        QVERIFY(CAFModulesManager::init());
        QVERIFY(manager()->modulesForImage(nullptr).isEmpty());
        QVERIFY(LumTest::logShows(m_log, QStringLiteral("Invalid exif")));
        // An empty id is logged and counts as not out of date.
        QVERIFY(!manager()->isProfileOutOfDate(QString()));
        QVERIFY(LumTest::logShows(m_log, QStringLiteral("cafId is empty")));
    }

    // init() finalizes only ahead of a test, so the data of the last one is released here.
    void cleanupTestCase() { manager()->finalize(); }
};

LUM_TEST_MAIN(tst_CAFModulesManager)
#include "tst_CAFModulesManager.moc"
