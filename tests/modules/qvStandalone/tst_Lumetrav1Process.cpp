#include "support/TestData.h"
#include "support/TestMain.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

// Runs the real executable with its own HOME, offscreen.
class tst_Lumetrav1Process : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_home;

    QString configFile() const { return m_home->filePath(".config/Lumetrav1/Lumetrav1.conf"); }
    QString logFile() const { return m_home->filePath(".local/share/Lumetrav1/logs/Lumetrav1.txt"); }

    QString preferencesFile() const
    {
        const QString path = m_home->filePath("preferences.ini");
        QSettings preferences(path, QSettings::IniFormat);
        preferences.setValue("Onboarding/Disable", "1");
        return path;
    }

    void setSetting(const QString& key, const QVariant& value) const
    {
        QSettings settings(configFile(), QSettings::IniFormat);
        settings.setValue(key, value);
    }

    QString setting(const QString& key) const
    {
        return QSettings(configFile(), QSettings::IniFormat).value(key).toString();
    }

    QString log() const
    {
        QFile file(logFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void start(QProcess& process, const QStringList& arguments,
               const QString& program = QDir(LumTest::binaryDir()).filePath("Lumetrav1")) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", m_home->path());
        environment.insert("XDG_RUNTIME_DIR", m_home->filePath("runtime"));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.remove(name);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_home->path());
        process.start(program, arguments);
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    }

    // Runs to its end; a stuck run fails the test instead of hanging it.
    int run(const QStringList& arguments, QByteArray* output = nullptr) const
    {
        QProcess process;
        start(process, arguments);
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
            return -100;
        }
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? qint8(process.exitCode()) : -101;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QDir(m_home->path()).mkpath("runtime");
        QFile::setPermissions(m_home->filePath("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void startsUpAndShowsTheWindow()
    {
        const QString preferences = preferencesFile();
        QProcess process;
        start(process, {"--preferences", preferences});
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("D [") && log().contains("] onActionQueueBrowser 1"), 30000);
        const QString text = log();
        QVERIFY(text.indexOf("Preferences file: " + preferences) < text.indexOf("onActionQueueBrowser 1"));
        QVERIFY(!text.contains("Could not initialize engine."));
        QCOMPARE(setting("Orvo Lumetra"), QStringLiteral("appStarted"));
        QCOMPARE(process.state(), QProcess::Running);
        process.kill();
        process.waitForFinished();
    }

    // A link or a wrapper may start the program under another name: the
    // thumbnail cache stays the one of the program, not one per name.
    void thumbnailCacheIsTheSameUnderAnyName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("the executable") << QString();
        QTest::newRow("a link named otherwise") << QStringLiteral("lumetra");
    }

    void thumbnailCacheIsTheSameUnderAnyName()
    {
        QFETCH(QString, name);
        QString program = QDir(LumTest::binaryDir()).filePath("Lumetrav1");
        if (!name.isEmpty()) {
            const QString link = m_home->filePath(name);
            QVERIFY(QFile::link(program, link));
            program = link;
        }
        const QString photo = m_home->filePath("photo.NEF");
        QVERIFY(QFile::copy(LumTest::testDataFile("raw/RAW_NIKON_D1.NEF"), photo));
        QProcess process;
        start(process, {"--preferences", preferencesFile(), photo}, program);
        // Once a thumbnail is stored, whatever the cache is named, the
        // index is written as the program ends.
        const QDir thumbnails(m_home->filePath(".cache/Lumetrav1/thumbnails"));
        const auto stored = [&] {
            for (const QFileInfo& file : thumbnails.entryInfoList({"*.idb"}, QDir::Files))
                if (file.size() > 0)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(stored(), 30000);
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(LumTest::kWaitMs));
        const QString base = QString::number(qHash(QStringLiteral("Lumetrav1"), 0u));
        QCOMPARE(thumbnails.entryList(QDir::Files, QDir::Name), (QStringList{base + ".idb", base + ".idx"}));
    }

    // A later launch hands its file (named relative to where it was typed)
    // to the running window and ends at once; the run record stays the
    // running one's.
    void secondLaunchHandsItsFilesOver()
    {
        LUM_REQUIRE_TESTDATA();
        QProcess first;
        start(first, {"--preferences", preferencesFile()});
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("] onActionQueueBrowser 1"), 30000);
        QVERIFY(QFile::copy(LumTest::testDataFile("raw/RAW_NIKON_D1.NEF"), m_home->filePath("photo.NEF")));
        QCOMPARE(run({"photo.NEF"}), 0);
        QCOMPARE(setting("Orvo Lumetra"), QStringLiteral("appStarted"));
        // The running window took the file: its thumbnail gets stored.
        const QDir thumbnails(m_home->filePath(".cache/Lumetrav1/thumbnails"));
        QTRY_VERIFY_WITH_TIMEOUT(thumbnails.entryInfoList({"*.idb"}, QDir::Files).value(0).size() > 0, 30000);
        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(LumTest::kWaitMs));
        QCOMPARE(setting("Orvo Lumetra"), QStringLiteral("appFinished"));
    }

    // The first run shows the onboarding dialog from start-up, before the
    // main loop runs: a quit signal then must still end the run in order.
    void quitSignalDuringTheFirstRunDialog()
    {
        QProcess process;
        start(process, {});
        QTRY_VERIFY(log().contains("] onActionQueueBrowser 1"));
        QVERIFY(process.state() == QProcess::Running);
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(LumTest::kWaitMs)) {
            process.kill();
            process.waitForFinished();
            QFAIL("the run went on after the quit signal");
        }
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(setting("Orvo Lumetra"), QStringLiteral("appFinished"));
    }

    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("engineFails");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("engine cannot start") << QStringList() << true << -1;
        QTest::newRow("unknown option") << QStringList{"--no-such-option"} << false << 1;
        QTest::newRow("mkcrm without value") << QStringList{"--mkcrm"} << false << 1;
        QTest::newRow("mkcrm with one dash") << QStringList{"-mkcrm", "true"} << false << 1;
    }

    void exitCodes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, engineFails);
        QFETCH(int, exitCode);
        if (engineFails)
            setSetting("OrvoTitlePoolMaxRAM64", 0);
        QCOMPARE(run(QStringList{"--preferences", preferencesFile()} + arguments), exitCode);
        if (exitCode == -1) {
            QVERIFY(log().contains("] Could not initialize engine."));
            QCOMPARE(setting("Orvo Lumetra"), QStringLiteral("appFinished"));
        }
    }

    void optionsAreEchoed_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("lines");
        const QString preferences = "@PREFS@";
        QTest::newRow("none") << QStringList() << QStringList();
        QTest::newRow("in the order given")
            << QStringList{"--mkcrm=true", "--preferences", preferences}
            << QStringList{"parsed cmdline item :mkcrm: val  :true:",
                           "parsed cmdline item :preferences: val  :" + preferences + ":"};
        QTest::newRow("preferences first")
            << QStringList{"--preferences", preferences, "--mkcrm", "False"}
            << QStringList{"parsed cmdline item :preferences: val  :" + preferences + ":",
                           "parsed cmdline item :mkcrm: val  :False:"};
    }

    void optionsAreEchoed()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, lines);
        const QString preferences = preferencesFile();
        arguments.replaceInStrings("@PREFS@", preferences);
        lines.replaceInStrings("@PREFS@", preferences);
        // A failing engine ends the run right after the command line.
        setSetting("OrvoTitlePoolMaxRAM64", 0);
        QByteArray output;
        QCOMPARE(run(arguments, &output), -1);
        const QString text = QString::fromLocal8Bit(output);
        QCOMPARE(text.split('\n', Qt::SkipEmptyParts), lines);
        // The chosen preferences file is the one in use.
        if (arguments.contains(preferences))
            QVERIFY(log().contains("Preferences file: " + preferences));
        else
            QVERIFY(
                log().contains("Preferences file: " + m_home->filePath(".config/Lumetrav1/preferences.ini")));
    }
};

LUM_TEST_GUILESS_MAIN(tst_Lumetrav1Process)
#include "tst_Lumetrav1Process.moc"
