/*
 * Checks CSettingsManager and the statistics opt-in functions against the stored settings, the
 * file system and the log. Values set through the manager are read back through a fresh CSettings,
 * and some are planted there directly to see how the manager reads them. initTestCase() opens the
 * log once, and log() rereads the whole file whenever a test looks for a message. init() clears
 * the stored keys and the default folder before each test and data row, so none depends on what
 * ran earlier.
 */
#include "support/TestMain.h"

#include "modules/qvStandalone/settingsManager/SettingsManager.h"

#include <UtilsDllLumetrav1/Logger.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

using ORVO_Lumetrav1::CSettings;

// Q_OBJECT in a .cpp file needs the generated .moc included at the end, or the test slots are not
// found.
class tst_SettingsManager : public QObject
{
    Q_OBJECT
private:
    // Shared by all tests and removed with the test object, so a folder made by one test is still
    // there for the next.
    QTemporaryDir m_dir;

    static QString log()
    {
        // A log that cannot be opened reads as empty, so the contains() checks fail.
        QFile file(ORVO_Lumetrav1::loggerInstance()->filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static QString picturesDir()
    {
        // The slash is part of the expected value, since the manager returns its folders with a
        // trailing separator.
        return QStandardPaths::standardLocations(QStandardPaths::PicturesLocation).first() + '/';
    }

private slots:
    void initTestCase() { QVERIFY(ORVO_Lumetrav1::initLogger("tst_SettingsManager.txt")); }

    void init()
    {
        CSettings settings;
        // Removing the keys, not writing defaults, lets the tests see what the manager does when
        // nothing is stored.
        for (const char* key :
             {"uploadDirectory", "FolderHierarchy", "RawToJpegProcessingDefault", "OrvoSendStat"})
            settings.remove(key);
        // Deletes the folder with its contents; defaultFolderIsThePicturesFolder() needs it absent
        // to tell naming it from creating it.
        QDir(picturesDir()).removeRecursively();
    }

    void defaultFolderIsThePicturesFolder()
    {
        CSettingsManager manager;
        QCOMPARE(manager.getPicturesDir(), picturesDir());
        QCOMPARE(manager.getPicturesDestDir(false), picturesDir());
        // Asking with false only names the folder. Asking with true, on the next line, also
        // creates it.
        QVERIFY(!QFileInfo::exists(picturesDir()));
        QCOMPARE(manager.getPicturesDestDir(true), picturesDir());
        QVERIFY(QFileInfo(picturesDir()).isDir());
    }

    void storedFolderRoundTrips()
    {
        CSettingsManager manager;
        // The folder ends in a slash and exists, so it should come back unchanged, with neither a
        // separator added nor a fallback.
        const QString folder = m_dir.filePath("out") + '/';
        QVERIFY(QDir().mkpath(folder));
        manager.setUploadDirectory(folder);
        QCOMPARE(CSettings().value("uploadDirectory").toString(), folder);
        QCOMPARE(manager.getPicturesDestDir(false), folder);
        manager.setProcessingEnabled(true);
        QCOMPARE(CSettings().value("RawToJpegProcessingDefault").toBool(), true);
        manager.setProcessingEnabled(false);
        QCOMPARE(CSettings().value("RawToJpegProcessingDefault").toBool(), false);
    }

    void deletedFolderFallsBack()
    {
        CSettingsManager manager;
        // This folder must never be created under m_dir by any test, or the fallback would not
        // happen.
        const QString folder = m_dir.filePath("gone");
        manager.setUploadDirectory(folder);
        QCOMPARE(manager.getPicturesDestDir(false), picturesDir());
        // The text between the two pieces varies from run to run, so they are looked for
        // separately.
        QVERIFY(log().contains("E [") &&
                log().contains("] Directory " + folder + " doesn't exist. Switching to default directory"));
        // The choice itself stays.
        QCOMPARE(CSettings().value("uploadDirectory").toString(), folder);
    }

    void dateSubfolders_data()
    {
        QTest::addColumn<int>("hierarchy");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("subfolder");
        QTest::newRow("year-month-day") << 0 << QDate(2021, 4, 9) << "2021-04-09/";
        QTest::newRow("year-month") << 1 << QDate(2021, 4, 9) << "2021-04/";
        // "" makes an empty but non-null string, unlike the QString() of the invalid date;
        // dateSubfolders() tells the two rows apart by that.
        QTest::newRow("none") << 2 << QDate(2021, 4, 9) << "";
        QTest::newRow("early year") << 0 << QDate(987, 12, 31) << "0987-12-31/";
        QTest::newRow("invalid date") << 0 << QDate() << QString();
    }

    void dateSubfolders()
    {
        QFETCH(int, hierarchy);
        QFETCH(QDate, date);
        QFETCH(QString, subfolder);
        CSettingsManager manager;
        const QString folder = m_dir.filePath("Out");
        QVERIFY(QDir().mkpath(folder));
        manager.setUploadDirectory(folder); // no trailing separator: one is added
        manager.setFolderHierarhy(hierarchy);
        QCOMPARE(CSettings().value("FolderHierarchy").toInt(), hierarchy);
        // A null subfolder means no path at all is expected. An empty one still gives the folder
        // with its separator, so hierarchy 2 yields ".../Out/" and hierarchy 0 yields
        // ".../Out/2021-04-09/".
        const QString expected = subfolder.isNull() ? QString() : folder + '/' + subfolder;
        QCOMPARE(manager.hierarchyExportPath(date), expected);
    }

    void hierarchyOutOfRange_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("3") << 3;
        QTest::newRow("-1") << -1;
    }

    void hierarchyOutOfRange()
    {
        QFETCH(int, value);
        CSettingsManager manager;
        manager.setFolderHierarhy(1);
        // The valid 1 goes in first, so the check below shows that a refused 3 or -1 leaves the
        // earlier choice in place.
        manager.setFolderHierarhy(value);
        QCOMPARE(CSettings().value("FolderHierarchy").toInt(), 1);
        // The match is on literal text, number included, so a change to either in the logged
        // message must be repeated here.
        QVERIFY(log().contains(
            "] ASSERT_X_RETURN in modules/qvStandalone/settingsManager/SettingsManager 83: Bug!!!"));

        // A bad stored value is reported and never used.
        CSettings().setValue("FolderHierarchy", value);
        // The value was written through CSettings because the setter refuses it, so the reading
        // side has to check the range itself.
        QCOMPARE(manager.hierarchyExportPath(QDate(2021, 4, 9)), QString());
        QVERIFY(log().contains(
            "] ASSERT_X_RETURN_VALUE in modules/qvStandalone/settingsManager/SettingsManager 112: Bug!!!"));
    }

    void statisticsOptIn_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("enabled");
        // An invalid QVariant stands for no stored key: the test then writes nothing and relies on
        // init() having removed it.
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("0") << QVariant("0") << false;
        QTest::newRow("1") << QVariant("1") << true;
        QTest::newRow("other text") << QVariant("no") << true;
    }

    void statisticsOptIn()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, enabled);
        if (stored.isValid())
            CSettings().setValue("OrvoSendStat", stored);
        QCOMPARE(isStatisticsSendingEnabled(), enabled);
        setStatisticsSendingEnabled(!enabled);
        // The setter replaces whatever form was stored, so after "no", which reads as enabled,
        // switching off leaves plain "0".
        QCOMPARE(CSettings().value("OrvoSendStat").toString(), QString(enabled ? "0" : "1"));
        QCOMPARE(isStatisticsSendingEnabled(), !enabled);
    }
};

LUM_TEST_GUILESS_MAIN(tst_SettingsManager)
#include "tst_SettingsManager.moc"
