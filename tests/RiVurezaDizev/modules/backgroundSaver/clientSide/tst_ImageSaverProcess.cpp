#include "support/LogSearch.h"
#include "support/TestMain.h"

#include "SaverClientTestSupport.h"

#include "RiVurezaDizev/modules/backgroundSaver/clientSide/ImageSaverProcess.h"

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/TransportFactory.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/TcpSocketFactory.h"

#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>

#include "support/SyscallFilter.h"

using Orvo_IPC_Protocol::CImageSaverProcess;
using namespace SaverClientTest;

namespace {
constexpr unsigned kClonePidFd = 0x1000;

/// From here on, this process may not start a process the way Qt 5 does
/// (clone with a pidfd fails as under a full process table), and a signal to
/// pid 0 or below ends it at once instead of reaching anyone.
bool refuseForksAndGroupSignals()
{
#ifdef LUM_SYSCALL_FILTER
    // Jump operands count the instructions to skip when the test is true or false, so adding or
    // removing a line means recounting them. A clone call with the pidfd bit reaches the EAGAIN
    // return, while one without it, such as a new thread, skips six to the final allow. For kill,
    // the low 32 bits of the pid are tested: 0 matches directly, and -1 is 0xffffffff, whose sign
    // bit is set, so both end the process. A positive pid is allowed.
    return LumTest::installSyscallFilter(
        {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kClonePidFd, 0, 6),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_kill, 0, 4),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, 0x80000000u, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        },
        /*allThreads=*/true);
#else
    // Makes the QVERIFY in launchWithForksRefused fail if it runs without a filter;
    // refusedForkSignalsNobody skips before it gets that far.
    return false;
#endif
}
} // namespace

// The launcher runs the fake saver of this folder in place of the real one.
class tst_ImageSaverProcess : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    QString logPath() const { return m_dir.filePath(QStringLiteral("saver.log")); }
    QStringList logLines() const
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The file name carries the pid of the application that launched the saver; the file's content
    // is the saver's own pid.
    static QString recordPath(qint64 owner)
    {
        return CImageSaverProcess::recordFolder() + QStringLiteral("/saver-%1.pid").arg(owner);
    }
    // A failed QVERIFY here returns from this helper only: the test is marked as failed, but its
    // caller carries on. The same holds for startHolder.
    static void writeRecord(qint64 owner, const QByteArray& content)
    {
        QFile file(recordPath(owner));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // Reads the state letter from /proc. A process that has ended but has not been reaped still
    // has an entry there, with state Z, and counts as not alive.
    static bool isAlive(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray fields = stat.readAll();
        // The program name stands in parentheses and may itself contain spaces or a ')', so the
        // last ')' is the one that closes it. In "42 (saver) S 1" it is at index 9 and the state
        // letter at 11.
        const int end = fields.lastIndexOf(')');
        return end > 0 && fields.size() > end + 2 && fields.at(end + 2) != 'Z';
    }
    // A process that runs until its standard input closes: a copy of this
    // test (an "application instance") or of the fake saver.
    static void startHolder(QProcess& process, const QString& program)
    {
        // Both variables are set whichever program is started: the fake saver is told to hang, and
        // a copy of this test is told to hold. Naming the slot on the command line keeps the copy
        // from running the whole suite.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUM_FAKE_SAVER"), QStringLiteral("hang"));
        env.insert(QStringLiteral("LUM_HOLD_UNTIL_STDIN_CLOSES"), QStringLiteral("1"));
        env.remove(QStringLiteral("LUM_FAKE_SAVER_LOG"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program,
                      program == fakeSaverPath() ? QStringList() : QStringList{"holdUntilStdinCloses"});
        QVERIFY(process.waitForStarted());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFile::exists(fakeSaverPath()), qPrintable(fakeSaverPath()));
        useFakeSaver(logPath());
    }

    // Runs before each test function and each data row. Variables set with qputenv last as long as
    // the process, so without this a behaviour chosen by one test would leak into the next, and
    // logLines() could return an earlier launch's lines.
    void init()
    {
        QFile::remove(logPath());
        qunsetenv("LUM_FAKE_SAVER");
    }

    // Run by a copy of this test as a stand-in application instance.
    void holdUntilStdinCloses()
    {
        if (!qEnvironmentVariableIsSet("LUM_HOLD_UNTIL_STDIN_CLOSES"))
            return;
        QFile in;
        QVERIFY(in.open(stdin, QIODevice::ReadOnly));
        // Blocks until the other end of the pipe is closed, which happens when the parent closes
        // the write channel or ends; the copy then finishes by itself.
        in.readAll();
    }

    // Run by a copy of this test: a launch the system refuses is a saver
    // that does not run, and nothing is signalled for it.
    void launchWithForksRefused()
    {
        // An ordinary run of the suite reaches this slot too and must leave before the filter goes
        // in: an installed filter cannot be removed and would break the later tests that start
        // processes.
        if (!qEnvironmentVariableIsSet("LUM_REFUSE_FORKS"))
            return;
        QVERIFY(refuseForksAndGroupSignals());
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        {
            // The inner scope has the saver destroyed while the filter is active, so a signal sent
            // from its destructor would be caught as well. A process that never started has pid 0,
            // and kill() with 0 reaches the caller's whole process group.
            CImageSaverProcess saver;
            saver.launch();
            QVERIFY(!saver.isRunning());
        }
        QCoreApplication::processEvents();
        QVERIFY(LumTest::logShows(log, QStringLiteral("not started: the system refused a new process")));
    }

    void refusedForkSignalsNobody()
    {
#ifndef LUM_SYSCALL_FILTER
        QSKIP("the filter is written for x86-64 Linux");
#endif
        QProcess copy;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUM_REFUSE_FORKS"), QStringLiteral("1"));
        copy.setProcessEnvironment(env);
        copy.setProcessChannelMode(QProcess::ForwardedChannels);
        copy.start(QCoreApplication::applicationFilePath(), {QStringLiteral("launchWithForksRefused")});
        QVERIFY(copy.waitForFinished(LumTest::kWaitMs));
        // A signal to pid 0 or below makes the filter kill the copy, which shows up here as a
        // crash exit. The exit code then covers the copy's own checks, as QtTest returns the
        // number of failures.
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.exitCode(), 0);
    }

    void savedPathIsAbsoluteBesideTheApplication()
    {
        // An empty path selects the default beside the application. The setting is static, so the
        // fake saver is put back for the tests that follow.
        CImageSaverProcess::setProgramPath(QString());
        QCOMPARE(CImageSaverProcess::programPath(),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/Lumetrav1_saver"));
        CImageSaverProcess::setProgramPath(fakeSaverPath());
    }

    void commandLineFollowsTheStorageMode()
    {
        QStandardPaths::setTestModeEnabled(false);
        const QStringList normal = CImageSaverProcess::arguments();
        // Switched back on before the compare, because a failing QCOMPARE returns at once and
        // would leave later tests working in the normal profile.
        QStandardPaths::setTestModeEnabled(true);
        QCOMPARE(normal, QStringList());

        const QStringList expected{"--mode", "test", "--preferences",
                                   ORVO_Lumetrav1::CStorageLocation::getCurrentPreferencesFilePath()};
        QCOMPARE(CImageSaverProcess::arguments(), expected);
        CImageSaverProcess saver;
        QSignalSpy closed(&saver, &CImageSaverProcess::closed);
        qputenv("LUM_FAKE_SAVER", "exit:0");
        saver.launch();
        QVERIFY(closed.wait(LumTest::kWaitMs));
        // The fake saver's first log line holds its arguments joined with '|', as in "args
        // --mode|test|--preferences|" and then the path. value(0) gives an empty string when
        // nothing was logged, so that case fails the compare.
        QCOMPARE(logLines().value(0), QStringLiteral("args ") + expected.join(QLatin1Char('|')));
    }

    void endOfRunIsReported_data()
    {
        QTest::addColumn<QByteArray>("behaviour");
        QTest::addColumn<QStringList>("expected");
        // What the log says of the end: no crash report is sent from here.
        QTest::addColumn<QString>("logged");
        // An empty last column means that no error line may appear. A non-zero exit code is
        // reported like a crash, and "crashed" has to come before "closed".
        QTest::newRow("exit 0") << QByteArray("exit:0") << QStringList{"closed"} << QString();
        QTest::newRow("exit 3") << QByteArray("exit:3") << QStringList{"crashed", "closed"}
                                << QStringLiteral(" ended with exit code 3");
        QTest::newRow("crash") << QByteArray("crash") << QStringList{"crashed", "closed"}
                               << QStringLiteral(" crashed (signal ");
    }

    void endOfRunIsReported()
    {
        QFETCH(QByteArray, behaviour);
        QFETCH(QStringList, expected);
        QFETCH(QString, logged);
        qputenv("LUM_FAKE_SAVER", behaviour);
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        CImageSaverProcess saver;
        QStringList seen;
        connect(&saver, &CImageSaverProcess::crashed, [&] { seen << "crashed"; });
        connect(&saver, &CImageSaverProcess::closed, [&] { seen << "closed"; });
        saver.launch();
        // Runs the event loop until the list matches, so a row that expects two signals passes
        // through the state with only "crashed".
        QTRY_COMPARE(seen, expected);
        // Nothing more arrives once the process is gone.
        QCoreApplication::processEvents();
        QCOMPARE(seen, expected);
        QVERIFY(!QFile::exists(recordPath(QCoreApplication::applicationPid())));
        const QStringList errors = log.take().filter(QRegularExpression(QStringLiteral("^E Image saver ")));
        if (logged.isEmpty())
            QCOMPARE(errors, QStringList());
        else
            QVERIFY2(errors.size() == 1 && errors.first().contains(logged), qPrintable(errors.join('\n')));
    }

    void runningSaverIsRecordedUntilItEnds()
    {
        qputenv("LUM_FAKE_SAVER", "hang");
        CImageSaverProcess saver;
        QSignalSpy closed(&saver, &CImageSaverProcess::closed);
        saver.launch();
        QVERIFY(saver.isRunning());
        QFile record(recordPath(QCoreApplication::applicationPid()));
        QVERIFY(record.open(QIODevice::ReadOnly));
        // The record must name the saver's pid, not that of this process, which is already in the
        // file name.
        QCOMPARE(record.readAll().trimmed().toLongLong(), saver.processId());
        record.close();

        ::kill(pid_t(saver.processId()), SIGTERM);
        QVERIFY(closed.wait(LumTest::kWaitMs));
        QVERIFY(!record.exists());
    }

    // The saver reads its port from the settings file: when the file cannot
    // be written, the port this side calls stays the one the file names.
    void saverPortIsTheOneTheSaverReads()
    {
        qputenv("LUM_FAKE_SAVER", "hang");
        const QString store = ORVO_Lumetrav1::CSettings::storeFilePath();
        for (const bool writable : {true, false}) {
            // A folder where the store's file should be: no one can write
            // it, root included.
            if (!writable) {
                QFile::remove(store);
                QVERIFY(QDir().mkpath(store));
            }
            // Runs at the end of each pass and also when a check fails and returns early; a folder
            // left there would block the settings of later tests. In the writable pass the store
            // is a file, so there is no folder to remove and the file stays.
            const auto restore = qScopeGuard([&] { QDir(store).removeRecursively(); });
            const quint16 before = IPC::readPeerPort(IPC::saverPeerId());
            CImageSaverProcess saver;
            QSignalSpy closed(&saver, &CImageSaverProcess::closed);
            saver.launch();
            QVERIFY(saver.isRunning());
            const quint16 called = IPC::readPeerPort(IPC::saverPeerId());
            if (writable) {
                QVERIFY(called != before);
                // Read straight from the file, since the saver is a separate process and sees only
                // what was really written there.
                QSettings file(store, QSettings::IniFormat);
                QCOMPARE(file.value(IPC::peerPortKey(IPC::saverPeerId())).toInt(), int(called));
            } else {
                QCOMPARE(called, before);
            }
            ::kill(pid_t(saver.processId()), SIGTERM);
            QVERIFY(closed.wait(LumTest::kWaitMs));
        }
    }

    void missingSaverDoesNotRun()
    {
        CImageSaverProcess::setProgramPath(m_dir.filePath(QStringLiteral("missing/Lumetrav1_saver")));
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        CImageSaverProcess saver;
        QSignalSpy crashed(&saver, &CImageSaverProcess::crashed);
        saver.launch();
        // Restored before the checks, as a failing one returns at once and would leave the missing
        // path in place for the next tests.
        CImageSaverProcess::setProgramPath(fakeSaverPath());
        QVERIFY(!saver.isRunning());
        QCOMPARE(crashed.count(), 0);
        // With the system's reason, beside the fixed assertion line.
        QVERIFY(LumTest::logShows(log, QStringLiteral("missing/Lumetrav1_saver not started: ")));
    }

    // Only a saver of ours that an ended application run left behind is
    // stopped; the records of running instances and other processes stay.
    void onlyStaleSaversAreStopped_data()
    {
        QTest::addColumn<bool>("ownerRuns");
        QTest::addColumn<bool>("targetIsSaver");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("owner gone, saver") << false << true << true;
        QTest::newRow("owner runs, saver") << true << true << false;
        QTest::newRow("owner gone, other program") << false << false << false;
    }

    // Builds one record, named after the owner and holding the target's pid, then checks the
    // target and the record separately. In the last row the owner 2147483000 is gone and the
    // target is a copy of this test: the target must live on, yet its record is removed.
    void onlyStaleSaversAreStopped()
    {
        QFETCH(bool, ownerRuns);
        QFETCH(bool, targetIsSaver);
        QFETCH(bool, stopped);

        QProcess owner;
        qint64 ownerPid = 2147483000; // above any pid the kernel hands out
        if (ownerRuns) {
            startHolder(owner, QCoreApplication::applicationFilePath());
            ownerPid = owner.processId();
        }
        QProcess target;
        startHolder(target, targetIsSaver ? fakeSaverPath() : QCoreApplication::applicationFilePath());
        writeRecord(ownerPid, QByteArray::number(target.processId()) + '\n');

        CImageSaverProcess::stopStaleSavers(30000);

        if (stopped)
            QVERIFY(target.waitForFinished(30000));
        else
            QVERIFY(isAlive(target.processId()));
        QCOMPARE(QFile::exists(recordPath(ownerPid)), ownerRuns);
        // In the rows without a running owner that QProcess was never started, and these calls
        // then have no effect on it.
        for (QProcess* process : {&owner, &target}) {
            process->closeWriteChannel();
            process->kill();
            process->waitForFinished();
        }
        QFile::remove(recordPath(ownerPid));
    }

    void unreadableRecordIsDropped()
    {
        writeRecord(2147483001, "not a pid");
        // A readable pid of a live process that is not a saver: this test itself. If the program
        // were not checked before stopping it, the test run would end here.
        writeRecord(2147483002, QByteArray::number(QCoreApplication::applicationPid()));
        CImageSaverProcess::stopStaleSavers(30000);
        QVERIFY(!QFile::exists(recordPath(2147483001)));
        QVERIFY(!QFile::exists(recordPath(2147483002)));
    }
};

LUM_TEST_GUILESS_MAIN(tst_ImageSaverProcess)
#include "tst_ImageSaverProcess.moc"
