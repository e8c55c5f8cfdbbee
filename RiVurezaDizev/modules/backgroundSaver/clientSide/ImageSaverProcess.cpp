#include "RiVurezaDizev/modules/backgroundSaver/clientSide/ImageSaverProcess.h"

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/TransportFactory.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/TcpSocketFactory.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace Orvo_IPC_Protocol {
namespace {

const char kSource[] = "ImageSaverProcess.cpp";
constexpr int kStopTimeoutMs = 30000;
constexpr int kStartTimeoutMs = 30000;
constexpr int kPollMs = 20;
const QString kRecordPrefix = QStringLiteral("saver-");
const QString kRecordSuffix = QStringLiteral(".pid");

QString g_programPath;

/// The executable a process runs, from procfs; empty when it cannot be read
/// (gone, a zombie, or not ours to read).
QString executableOf(qint64 pid)
{
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    char buffer[4096];
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return QString();
    return QFile::decodeName(QByteArray(buffer, int(length)));
}

/// Whether `pid` is a live process of our own user running `executable`
/// (also when that file was replaced since it started).
bool isOwnProcessOf(qint64 pid, const QString& executable)
{
    if (pid <= 1 || executable.isEmpty())
        return false;
    const QFileInfo procEntry(QStringLiteral("/proc/") + QString::number(pid));
    if (!procEntry.exists() || procEntry.ownerId() != ::geteuid())
        return false;
    const QString running = executableOf(pid);
    return running == executable || running == executable + QStringLiteral(" (deleted)");
}

QString canonicalOrAbsolute(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

/// The saver pid a record holds, 0 when it holds none.
qint64 readRecord(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 pid = file.read(32).trimmed().toLongLong(&ok);
    return ok && pid > 1 ? pid : 0;
}

QString ownRecordPath()
{
    return CImageSaverProcess::recordFolder() + QLatin1Char('/') + kRecordPrefix +
           QString::number(QCoreApplication::applicationPid()) + kRecordSuffix;
}

} // namespace

CImageSaverProcess::CImageSaverProcess(QObject* parent) : QObject(parent)
{
    makeProcess();
}

void CImageSaverProcess::makeProcess()
{
    m_pProcess = new QProcess(this);
    connect(m_pProcess, &QProcess::stateChanged, this, &CImageSaverProcess::onStateChanged);
    connect(m_pProcess, &QProcess::errorOccurred, this, &CImageSaverProcess::onErrorOccurred);
}

void CImageSaverProcess::abandonProcess()
{
    // Kept, never destroyed: its destructor would kill the child it thinks
    // it has, and reading its end would read a descriptor it does not own.
    // The list itself outlives exit, so leak checkers see them kept.
    static auto* const abandoned = new QList<QProcess*>;
    m_pProcess->disconnect();
    for (QSocketNotifier* notifier : m_pProcess->findChildren<QSocketNotifier*>())
        notifier->setEnabled(false);
    m_pProcess->setParent(nullptr);
    *abandoned << m_pProcess;
    makeProcess();
}

CImageSaverProcess::~CImageSaverProcess()
{
    // QProcess kills a saver that still runs; its record goes with it.
    m_pProcess->disconnect(this);
    if (m_pProcess->state() != QProcess::NotRunning) {
        m_pProcess->kill();
        m_pProcess->waitForFinished(kStopTimeoutMs);
    }
    removeRecord();
}

QString CImageSaverProcess::programName()
{
    return QStringLiteral("Lumetrav1_saver");
}

QString CImageSaverProcess::programPath()
{
    if (!g_programPath.isEmpty())
        return g_programPath;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + programName();
}

void CImageSaverProcess::setProgramPath(const QString& path)
{
    g_programPath = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

QStringList CImageSaverProcess::arguments()
{
    if (ORVO_Lumetrav1::CSettings::storageMode() != 1)
        return {};
    return {QStringLiteral("--%1").arg(QStringLiteral("mode")), QStringLiteral("test"),
            QStringLiteral("--%1").arg(ORVO_Lumetrav1::CSettings::preferencesFilePathCommandLineOption()),
            ORVO_Lumetrav1::CStorageLocation::getCurrentPreferencesFilePath()};
}

QString CImageSaverProcess::recordFolder()
{
    return ORVO_Lumetrav1::CStorageLocation::sessionSingleAppDirectory();
}

void CImageSaverProcess::stopStaleSavers(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const QString saver = canonicalOrAbsolute(programPath());
    const QString application = executableOf(QCoreApplication::applicationPid());
    const qint64 ownPid = QCoreApplication::applicationPid();

    QList<qint64> stopping;
    const QDir folder(recordFolder());
    const QStringList records =
        folder.entryList({kRecordPrefix + QLatin1Char('*') + kRecordSuffix}, QDir::Files);
    for (const QString& name : records) {
        bool ok = false;
        const qint64 owner =
            name.mid(kRecordPrefix.size(), name.size() - kRecordPrefix.size() - kRecordSuffix.size())
                .toLongLong(&ok);
        // A saver of another running instance of the application is not stale.
        if (ok && owner != ownPid && isOwnProcessOf(owner, application))
            continue;
        const QString path = folder.filePath(name);
        const qint64 pid = readRecord(path);
        if (isOwnProcessOf(pid, saver)) {
            ORVO_LOG('W', "Stopping stale image saver " << pid);
            if (::kill(pid_t(pid), SIGTERM) == 0)
                stopping << pid;
        }
        QFile::remove(path);
    }

    // Asked politely for half the time, then killed.
    bool killed = false;
    while (!stopping.isEmpty()) {
        for (int i = stopping.size() - 1; i >= 0; --i) {
            if (!isOwnProcessOf(stopping.at(i), saver))
                stopping.removeAt(i);
        }
        if (stopping.isEmpty())
            break;
        if (deadline.hasExpired()) {
            ORVO_LOG('E', "Stale image saver did not stop: " << stopping.first());
            break;
        }
        if (!killed && deadline.remainingTime() <= timeoutMs / 2) {
            for (qint64 pid : qAsConst(stopping))
                ::kill(pid_t(pid), SIGKILL);
            killed = true;
        }
        QThread::msleep(kPollMs);
    }
}

void CImageSaverProcess::launch()
{
    stopStaleSavers(kStopTimeoutMs);

    // The saver listens where it is told: on a port the kernel picked just
    // now. A port read from the settings may still be held by another
    // saver (of an earlier run, or of another application using the same
    // port keys), and our link would reach that one instead.
    if (const quint16 port = IPC::pickFreeLoopbackPort())
        IPC::publishPeerPort(IPC::saverPeerId(), port);

    const QString path = programPath();
    const QStringList args = arguments();
    if (args.isEmpty())
        ORVO_LOG('D', "Launch " << path);
    else
        ORVO_LOG('D', "Launch " << path << ' ' << args.join(QLatin1Char(' ')));
    // The saver's output goes where ours goes, so no pipe fills up unread.
    m_pProcess->setProcessChannelMode(QProcess::ForwardedChannels);
    m_pProcess->start(path, args, QIODevice::ReadWrite);
    if (!m_pProcess->waitForStarted(kStartTimeoutMs)) {
        ORVO_LOG('E', "Image saver " << path << " not started: " << m_pProcess->errorString());
        const QByteArray message = "Unnable to start child process: " + programName().toUtf8();
        ORVO_ASSERT(false, kSource, __LINE__, message.constData());
        return;
    }
    if (m_pProcess->processId() <= 0) {
        // Qt 5 takes a fork that the system refused (no room for another
        // process) for a started child without a process id; a kill of it
        // would signal every process of the user.
        ORVO_LOG('E', "Image saver " << path << " not started: the system refused a new process");
        abandonProcess();
        return;
    }
    writeRecord();
}

bool CImageSaverProcess::waitForEnd(int ms)
{
    if (m_pProcess->state() == QProcess::NotRunning)
        return true;
    return m_pProcess->waitForFinished(ms) || m_pProcess->state() == QProcess::NotRunning;
}

bool CImageSaverProcess::isAtWork(quint64& cpuTicks) const
{
    const qint64 pid = processId();
    if (pid <= 0)
        return false;
    // The state and, for the process as a whole, the processor time, from
    // the fields that follow the command name in parentheses.
    const auto statFields = [](const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QList<QByteArray>();
        const QByteArray stat = file.readAll();
        const int nameEnd = stat.lastIndexOf(')');
        return nameEnd < 0 ? QList<QByteArray>() : stat.mid(nameEnd + 2).split(' ');
    };
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    const QList<QByteArray> process = statFields(proc + QStringLiteral("/stat"));
    if (process.size() < 13)
        return false;
    const quint64 ticks = process.at(11).toULongLong() + process.at(12).toULongLong();
    bool atWork = ticks != cpuTicks;
    cpuTicks = ticks;
    // Its worker may be writing while the main thread waits for commands.
    const QStringList threads =
        QDir(proc + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        const QList<QByteArray> fields =
            statFields(proc + QStringLiteral("/task/") + thread + QStringLiteral("/stat"));
        if (!fields.isEmpty() && (fields.first() == "R" || fields.first() == "D"))
            atWork = true;
    }
    return atWork;
}

void CImageSaverProcess::writeRecord()
{
    m_pid = processId();
    m_recordPath = ownRecordPath();
    // Unbuffered, so that commit() sees a failed write.
    QSaveFile file(m_recordPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(QByteArray::number(m_pid) + '\n') < 0 || !file.commit()) {
        ORVO_LOG('W', "Cannot record the image saver in " << m_recordPath);
        m_recordPath.clear();
    }
}

void CImageSaverProcess::removeRecord()
{
    if (m_recordPath.isEmpty())
        return;
    // A later saver of this application may have taken the record over.
    if (readRecord(m_recordPath) == m_pid)
        QFile::remove(m_recordPath);
    m_recordPath.clear();
}

void CImageSaverProcess::onStateChanged(QProcess::ProcessState s)
{
    if (s != QProcess::NotRunning)
        return;
    removeRecord();
    if (m_pProcess->error() == QProcess::Crashed)
        return;
    if (m_pProcess->exitCode() != 0) {
        ORVO_LOG('E', "Image saver " << m_pid << " ended with exit code " << m_pProcess->exitCode());
        emit crashed();
    }
    emit closed();
}

void CImageSaverProcess::onErrorOccurred(QProcess::ProcessError e)
{
    if (e != QProcess::Crashed)
        return;
    // No crash report is sent from this platform: the log is all there is.
    ORVO_LOG('E', "Image saver " << m_pid << " crashed (signal " << m_pProcess->exitCode() << ")");
    removeRecord();
    emit crashed();
    emit closed();
}

} // namespace Orvo_IPC_Protocol
