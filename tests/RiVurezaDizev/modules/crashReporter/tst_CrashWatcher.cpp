/*
 * Runs a helper program that starts, hangs, crashes or quits on request, and checks what it leaves
 * behind: the record of the last run in the settings and the report files in the crash folder. The
 * helper and the tests share both, so init() clears them before each test. A further start of the
 * helper tells how the previous run ended, but it is a run of its own and replaces the record. The
 * last test instead installs the signal handlers in the test process itself and has to put them
 * back.
 */
#include "support/HelperProcess.h"
#include "support/TestMain.h"

#include "RiVurezaDizev/modules/crashReporter/CrashWatcher.h"
#include "RiVurezaDizev/modules/crashReporter/posix/PosixCrashWatcherImplementation.h"

#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QDir>
#include <QRegularExpression>

#include <csignal>
#include <sys/stat.h>

using LumTest::HelperProcess;
using ORVO_Lumetrav1::CPosixCrashWatcherImplementation;

namespace {
// Serves as the settings key of the run record and as the module name, which also begins the name
// of each report file.
const QString kKey = QStringLiteral("Orvo Lumetra");
const int kWait = LumTest::kWaitMs;

// Does nothing when called. Its address alone matters, as a handler the last test can recognise.
void recordingHandler(int) {}

// Asking changes the answer: the helper reports the record it found and then ends in order, so a
// second call returns "appFinished". Failures give texts in angle brackets that match no real
// state, while an empty string means that no record was found.
QString stateOfNextStart()
{
    HelperProcess next(QStringLiteral("instanceHelper"));
    if (next.run({QStringLiteral("state")}) != 0)
        return QStringLiteral("<failed>");
    const QByteArrayList lines = next.lines();
    return lines.size() == 1 ? QString::fromUtf8(lines.first()) : QStringLiteral("<no answer>");
}

// Returns bare file names, so callers have to put the folder in front.
QStringList crashReports()
{
    return QDir(ORVO_Lumetrav1::CStorageLocation::crashTempFilesPath())
        .entryList({QStringLiteral("*.dmp")}, QDir::Files);
}
} // namespace

class tst_CrashWatcher : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Without this, the state and the number of reports would depend on which tests ran
        // before.
        ORVO_Lumetrav1::CSettings().remove(kKey);
        for (const QString& name : crashReports())
            QFile::remove(ORVO_Lumetrav1::CStorageLocation::crashTempFilesPath() + QLatin1Char('/') + name);
    }

    void runStateAcrossStarts()
    {
        QCOMPARE(stateOfNextStart(), QString()); // very first run
        QCOMPARE(stateOfNextStart(), QStringLiteral("appFinished"));

        HelperProcess hung(QStringLiteral("instanceHelper"));
        hung.start({QStringLiteral("hang")});
        // The helper prints "ready" once it is up. Killing it earlier could hit it before it had
        // recorded its start.
        QTRY_VERIFY_WITH_TIMEOUT(hung.hasLine("ready"), kWait);
        // Sends SIGKILL, which no handler can catch. The record therefore stays at "appStarted"
        // and no report is written, which is how a killed run differs from a crashed one.
        hung.process().kill();
        QVERIFY(hung.process().waitForFinished(kWait));
        QCOMPARE(stateOfNextStart(), QStringLiteral("appStarted"));
        QVERIFY(crashReports().isEmpty());
    }

    void crashLeavesReport_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("address"); // only a fault the kernel raised has one
        QTest::newRow("segmentation fault")
            << QStringLiteral("segv") << QStringLiteral("SIGSEGV\naddress: 0x0\n") << true;
        // The address is not predictable here, so only the signal name is compared and the address
        // line merely has to exist. A handler can run after an overflow only on a separate signal
        // stack, as the normal one is used up.
        QTest::newRow("stack overflow") << QStringLiteral("overflow") << QStringLiteral("SIGSEGV\n") << true;
#if defined(__x86_64__)
        // Expects SIGSEGV without an address line, unlike the two rows above.
        QTest::newRow("wild pointer") << QStringLiteral("wild") << QStringLiteral("SIGSEGV\n") << false;
#endif
        QTest::newRow("abort") << QStringLiteral("abort") << QStringLiteral("SIGABRT\n") << false;
        // std::terminate ends in abort, yet the report must name the first cause and not SIGABRT.
        QTest::newRow("uncaught exception")
            << QStringLiteral("terminate") << QStringLiteral("TERMINATE_CALL\n") << false;
    }

    void crashLeavesReport()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, address);

        HelperProcess crashing(QStringLiteral("instanceHelper"));
        crashing.start({QStringLiteral("crash"), kind});
        QVERIFY(crashing.process().waitForFinished(kWait));
        // Writing the report must not swallow the crash: the process still has to die from a
        // signal, so that its parent sees it.
        QCOMPARE(crashing.process().exitStatus(), QProcess::CrashExit);

        const QStringList reports = crashReports();
        QCOMPARE(reports.size(), 1); // one report, even when abort follows terminate
        QVERIFY2(QRegularExpression(QStringLiteral("^Orvo Lumetra_\\d{13}\\.dmp$"))
                     .match(reports.first())
                     .hasMatch(),
                 qPrintable(reports.first()));
        QFile report(ORVO_Lumetrav1::CStorageLocation::crashTempFilesPath() + QLatin1Char('/') +
                     reports.first());
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(report.readAll());
        QVERIFY2(content.startsWith(QStringLiteral("===================Crash====================\n") + text),
                 qPrintable(content));
        // The line break in front ties the match to the start of a line after the first.
        QCOMPARE(content.contains(QStringLiteral("\naddress: ")), address);
        QVERIFY(content.contains(QStringLiteral("arguments: -m=\"Orvo Lumetra\"\n")));
        QVERIFY(content.contains(QStringLiteral("backtrace:\n")));

        // The start that reads "crashed" replaces it with its own orderly end, so one crash is
        // reported to one start only.
        QCOMPARE(stateOfNextStart(), QStringLiteral("crashed"));
        QCOMPARE(stateOfNextStart(), QStringLiteral("appFinished"));
    }

    // The crash folder removed while the program runs is made again, so
    // the crash still leaves its report and is taken for a crash.
    void crashAfterCrashFolderRemoved()
    {
        HelperProcess crashing(QStringLiteral("instanceHelper"));
        crashing.start({QStringLiteral("hang")});
        QTRY_VERIFY_WITH_TIMEOUT(crashing.hasLine("ready"), kWait);
        const QString folder = ORVO_Lumetrav1::CStorageLocation::crashTempFilesPath();
        // Removed only after the helper is ready, so the folder it prepared at its start is gone
        // when the signal arrives.
        QVERIFY(QDir(folder).removeRecursively());
        // The signal is sent from outside, so there is no faulty memory access behind it, and
        // still it must count as a crash.
        QCOMPARE(::kill(pid_t(crashing.process().processId()), SIGSEGV), 0);
        QVERIFY(crashing.process().waitForFinished(kWait));
        QCOMPARE(crashing.process().exitStatus(), QProcess::CrashExit);

        struct stat info = {};
        // lstat does not follow links, so a symbolic link put in place of the folder would fail
        // the directory check.
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        // The mask drops the file type and keeps the permission bits along with setuid, setgid and
        // sticky. The result must be exactly 0700, which leaves the folder to its owner.
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
        const QStringList reports = crashReports();
        QCOMPARE(reports.size(), 1);
        QFile report(folder + QLatin1Char('/') + reports.first());
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(report.readAll());
        QVERIFY2(
            content.startsWith(QStringLiteral("===================Crash====================\nSIGSEGV\n")),
            qPrintable(content));
        QCOMPARE(stateOfNextStart(), QStringLiteral("crashed"));
    }

    // A later instance only hands its files to the running one: the record
    // of the last run stays as that instance found it, none included.
    void laterInstanceLeavesTheRecordAsFound_data()
    {
        QTest::addColumn<QString>("found");
        QTest::newRow("none") << QString();
        QTest::newRow("finished") << QStringLiteral("appFinished");
    }
    void laterInstanceLeavesTheRecordAsFound()
    {
        QFETCH(QString, found);
        HelperProcess first(QStringLiteral("instanceHelper"));
        first.start({QStringLiteral("first")});
        QTRY_VERIFY_WITH_TIMEOUT(first.hasLine("ready"), kWait);
        // Done once the first instance is ready, so that its own start cannot overwrite the value
        // the row asks for.
        if (found.isEmpty())
            ORVO_Lumetrav1::CSettings().remove(kKey);
        else
            ORVO_Lumetrav1::CSettings().setValue(kKey, found);

        HelperProcess later(QStringLiteral("instanceHelper"));
        QCOMPARE(later.run({QStringLiteral("send")}), 0);
        ORVO_Lumetrav1::CSettings settings;
        // Brings in what the helper processes may have written to the settings, as this object
        // would otherwise judge by its own view.
        settings.sync();
        // Checked apart from the value, because an absent key and an empty one both read as an
        // empty string.
        QCOMPARE(settings.contains(kKey), !found.isEmpty());
        QCOMPARE(settings.value(kKey).toString(), found);

        first.process().terminate();
        QVERIFY(first.process().waitForFinished(kWait));
    }

    void terminationSignalQuitsInOrder()
    {
        HelperProcess running(QStringLiteral("instanceHelper"));
        running.start({QStringLiteral("first")});
        QTRY_VERIFY_WITH_TIMEOUT(running.hasLine("ready"), kWait);
        // Sends SIGTERM. The program has to turn it into a normal quit with exit code 0, so there
        // is no report and the next start finds "appFinished".
        running.process().terminate();
        QVERIFY(running.process().waitForFinished(kWait));
        QCOMPARE(running.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(running.process().exitCode(), 0);
        QVERIFY(crashReports().isEmpty());
        QCOMPARE(stateOfNextStart(), QStringLiteral("appFinished"));
    }

    // The program sets its handlers up before its log exists: a crash
    // folder it cannot use is told on standard error.
    void unusableCrashFolderIsReported()
    {
        const QString folder = ORVO_Lumetrav1::CStorageLocation::crashTempFilesPath();
        QVERIFY(QDir(folder).removeRecursively());
        // A plain file takes the folder's name, so opening it as a folder fails with "Not a
        // directory".
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        HelperProcess starting(QStringLiteral("instanceHelper"));
        starting.process().setProcessChannelMode(QProcess::SeparateChannels);
        // The exit code is kept for later, and the program must still start normally without a
        // usable crash folder.
        const int code = starting.run({QStringLiteral("state")});
        const QString errors = QString::fromUtf8(starting.process().readAllStandardError());
        // The folder is put back before any result is judged, since a failing check returns at
        // once and would leave the blocking file in the way of later tests.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(code, 0);
        QVERIFY2(errors.contains(
                     QStringLiteral("Crash folder cannot be opened, no crash report will be written: ") +
                     folder + QStringLiteral(": Not a directory")),
                 qPrintable(errors));
    }

    void handlersInstalledOnceAndPutBack()
    {
        struct sigaction before = {};
        // A known handler is installed for SIGTERM, so that replacing it and putting it back can
        // both be seen.
        before.sa_handler = recordingHandler;
        sigemptyset(&before.sa_mask);
        struct sigaction testLibrarySegv = {};
        QCOMPARE(::sigaction(SIGTERM, &before, nullptr), 0);
        // Only reads the present SIGSEGV handler, which Qt Test may have installed for itself, to
        // compare it after the restore.
        QCOMPARE(::sigaction(SIGSEGV, nullptr, &testLibrarySegv), 0);

        CPosixCrashWatcherImplementation watcher;
        watcher.setModuleName(kKey);
        // The space in the path shows that the argument is quoted and would not be split in two.
        watcher.setPreferencesFilePath(QStringLiteral("/p/my prefs.ini"));
        QCOMPARE(watcher.crashReportArguments(),
                 QByteArray("-m=\"Orvo Lumetra\" --preferences \"/p/my prefs.ini\""));

        watcher.installProcessHandlers();
        // installProcessHandlers() has already provided for the calling thread, so false here
        // means that the handlers exist, as threadHandlers() confirms, and not that installing
        // failed.
        QCOMPARE(watcher.installThreadHandlers(), false);
        QVERIFY(watcher.threadHandlers());
        QCOMPARE(watcher.installThreadHandlers(), false); // only the first caller gets them
        struct sigaction during = {};
        ::sigaction(SIGTERM, nullptr, &during);
        QVERIFY(during.sa_handler != recordingHandler);

        // Must bring back whatever was in force before, both the test's own SIGTERM handler and
        // the SIGSEGV handler it did not set, rather than the system defaults.
        watcher.restoreHandlers();
        struct sigaction after = {};
        ::sigaction(SIGTERM, nullptr, &after);
        QVERIFY(after.sa_handler == recordingHandler);
        ::sigaction(SIGSEGV, nullptr, &after);
        QVERIFY(after.sa_sigaction == testLibrarySegv.sa_sigaction);
        QVERIFY(!watcher.threadHandlers());
        ::signal(SIGTERM, SIG_DFL);
    }
};

LUM_TEST_GUILESS_MAIN(tst_CrashWatcher)
#include "tst_CrashWatcher.moc"
