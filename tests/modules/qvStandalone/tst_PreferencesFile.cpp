/*
 * Checks that values in a preferences INI file reach the functions that act on them: whether
 * onboarding is shown and which statistics token is used. Each data row gets a fresh file,
 * initializeFromPreferencesFile makes it the current one, and the reader is then called without a
 * path. The chosen file is therefore shared state and must be set before the reader runs.
 */
#include "support/TestMain.h"

#include "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler.h"
#include "modules/qvStandalone/onboarding/OnboardingDialog.h"

#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QSettings>
#include <QTemporaryDir>

using ORVO_Lumetrav1::CSettings;
using ORVO_Lumetrav1::CStorageLocation;

// The keys read from the preferences file, as their readers see them.
class tst_PreferencesFile : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // A preferences file holding `key` = `value` (an invalid value: absent).
    QString preferences(const QString& key, const QVariant& value)
    {
        // Numbers the files preferences1.ini, preferences2.ini and so on, so no row finds a key
        // left by an earlier one.
        static int count = 0;
        const QString path = m_dir.filePath(QString("preferences%1.ini").arg(++count));
        // The destructor writes the file as the function returns, before a caller can open the
        // path.
        QSettings file(path, QSettings::IniFormat);
        // Keeps the file present when the value is invalid, so "absent" tests a missing key and
        // not a missing file.
        file.setValue("Other/Key", "x");
        if (value.isValid())
            file.setValue(key, value);
        return path;
    }

private slots:
    void onboardingSwitch_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("0") << QVariant("0") << true;
        QTest::newRow("1") << QVariant("1") << false;
        // The text is not read as a boolean: "false" disables onboarding just as "1" does.
        QTest::newRow("false") << QVariant("false") << false;
        QTest::newRow("yes") << QVariant("yes") << false;
    }

    void onboardingSwitch()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, enabled);
        CStorageLocation::initializeFromPreferencesFile(preferences("Onboarding/Disable", value));
        QCOMPARE(isOnboardingEnabled(), enabled);
    }

    void missingFileReadsDefaults()
    {
        CStorageLocation::initializeFromPreferencesFile(m_dir.filePath("absent.ini"));
        QCOMPARE(CSettings::getStringFromPreferencesFile("Onboarding/Disable", "0"), QStringLiteral("0"));
        QVERIFY(isOnboardingEnabled());
        // Reading a default must not create the file.
        QVERIFY(!QFileInfo::exists(m_dir.filePath("absent.ini")));
    }

    void statisticsProjectChoice_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("token");
        QTest::newRow("absent") << QVariant() << "production";
        QTest::newRow("0") << QVariant("0") << "production";
        QTest::newRow("1") << QVariant("1") << "sandbox";
        QTest::newRow("any other text") << QVariant("no") << "sandbox";
    }

    void statisticsProjectChoice()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, token);
        // The tokens live in the settings; the preferences file only picks between them.
        CSettings().setValue("Statistic/ProductionToken", "production");
        CSettings().setValue("Statistic/SandboxToken", "sandbox");
        CStorageLocation::initializeFromPreferencesFile(preferences("Statistic/UseSandbox", value));
        QCOMPARE(statisticsProjectToken(), token);
    }
};

LUM_TEST_GUILESS_MAIN(tst_PreferencesFile)
#include "tst_PreferencesFile.moc"
