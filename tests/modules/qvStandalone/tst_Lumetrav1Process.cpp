#include "support/TestData.h"
#include "support/TestMain.h"

#include "modules/qvStandalone/diskCache/QImageDiskCache.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

// Runs the real executable with its own HOME, offscreen or on an X display
// of the test's own.
class tst_Lumetrav1Process : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_display; ///< X display the program runs on; offscreen when empty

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
        if (m_display.isEmpty()) {
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            environment.insert("QT_QPA_PLATFORM", "xcb");
            environment.insert("DISPLAY", m_display);
        }
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_home->path());
        process.start(program, arguments);
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    }

    // The exit code once the process ends, -101 for a crash; a stuck run
    // fails the test instead of hanging it (-100).
    static int finish(QProcess& process, int waitMs = 20000)
    {
        if (!process.waitForFinished(waitMs)) {
            process.kill();
            process.waitForFinished();
            return -100;
        }
        return process.exitStatus() == QProcess::NormalExit ? qint8(process.exitCode()) : -101;
    }

    // Runs to its end.
    int run(const QStringList& arguments, QByteArray* output = nullptr) const
    {
        QProcess process;
        start(process, arguments);
        const int code = finish(process);
        if (output)
            *output = process.readAllStandardOutput();
        return code;
    }

    // An X server of the test's own for the program, on a free display it
    // picks and writes; m_display stays empty when it gives none.
    void startDisplay(QProcess& server, const QString& xvfb)
    {
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
        QVERIFY2(server.waitForStarted(), qPrintable(server.errorString()));
        while (!server.canReadLine())
            QVERIFY2(server.waitForReadyRead(LumTest::kWaitMs), "Xvfb gave no display number");
        m_display = ':' + QString::fromLatin1(server.readLine().trimmed());
    }

private slots:
    void init()
    {
        m_display.clear();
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
        LUM_REQUIRE_TESTDATA();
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
        // The update check's timer fires from the running event loop, so the first window
        // can answer the hand-over within the later launch's wait even on a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("Automatic update check skipped"), 30000);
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

    // Qt ends the program with code 1 when the X server goes away (the
    // session ends). With a folder scan and its thumbnails under way, that
    // end stays a plain one: no crash, no crash report, no marker.
    void displayGoingAwayDuringAScan()
    {
        LUM_REQUIRE_TESTDATA();
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            QSKIP("Xvfb is not installed");
        // Many photos keep the scan busy: links to one copied raw are cheap.
        QVERIFY(QDir(m_home->path()).mkpath("photos"));
        const QByteArray photo = QFile::encodeName(m_home->filePath("photos/photo0.NEF"));
        QVERIFY(QFile::copy(LumTest::testDataFile("raw/RAW_NIKON_D1.NEF"), QFile::decodeName(photo)));
        for (int i = 1; i < 2000; ++i) {
            const QByteArray link = QFile::encodeName(m_home->filePath(QString("photos/photo%1.NEF").arg(i)));
            QVERIFY2(::link(photo.constData(), link.constData()) == 0, link.constData());
        }
        QProcess server;
        startDisplay(server, xvfb);
        QVERIFY(!m_display.isEmpty());

        QProcess process;
        start(process, {"--preferences", preferencesFile(), m_home->filePath("photos")});
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("] onActionQueueBrowser 1"), 30000);
        server.terminate();
        QVERIFY(server.waitForFinished(LumTest::kWaitMs));
        QCOMPARE(finish(process, LumTest::kWaitMs), 1);
        QCOMPARE(QDir(m_home->filePath(".local/share/Lumetrav1/crashes")).entryList(QDir::Files),
                 QStringList());
    }

    // The thumbnails stored before the display went away are found by the
    // next start: the cache's index, which lives in memory while the program
    // runs, reaches its file on that end too.
    void displayGoingAwayKeepsStoredThumbnails()
    {
        LUM_REQUIRE_TESTDATA();
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            QSKIP("Xvfb is not installed");
        const QStringList names{"RAW_NIKON_D1.NEF", "Canon_EOS_D30.CRW", "Canon_PowerShot_G2_CRW_0304.CRW"};
        QVERIFY(QDir(m_home->path()).mkpath("photos"));
        for (const QString& name : names)
            QVERIFY(QFile::copy(LumTest::testDataFile("raw/" + name), m_home->filePath("photos/" + name)));
        QProcess server;
        startDisplay(server, xvfb);
        QVERIFY(!m_display.isEmpty());

        QProcess process;
        start(process, {"--preferences", preferencesFile(), m_home->filePath("photos")});
        // The data file grows under the lock that also records the entry, so
        // an index saved from then on holds it.
        const QDir thumbnails(m_home->filePath(".cache/Lumetrav1/thumbnails"));
        const QString base = QString::number(qHash(QStringLiteral("Lumetrav1"), 0u));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(thumbnails.filePath(base + ".idb")).size() > 0, 30000);
        server.terminate();
        QVERIFY(server.waitForFinished(LumTest::kWaitMs));
        QCOMPARE(finish(process, LumTest::kWaitMs), 1);

        // The cache as the program's next start opens it.
        const QString testName = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("Lumetrav1"));
        DiskCache::CQImageDiskCache cache(thumbnails, 3000);
        QCoreApplication::setApplicationName(testName);
        QVERIFY(cache.isOpen());
        QStringList found;
        for (const QString& name : names)
            if (!cache.read(QFileInfo(m_home->filePath("photos/" + name))).isNull())
                found << name;
        QVERIFY2(!found.isEmpty(), "no stored thumbnail is in the index");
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
