#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace Orvo_IPC_Protocol {

/// One run of the saver process: stops a saver of ours left behind by an
/// application run that is gone, starts the saver found beside the
/// application's executable and reports how the run ends.
class CImageSaverProcess : public QObject
{
    Q_OBJECT
public:
    explicit CImageSaverProcess(QObject* parent = nullptr);
    ~CImageSaverProcess() override;

    /// Stops stale savers, then starts the saver and waits (bounded) until it
    /// runs; the caller checks isRunning() afterwards.
    void launch();
    bool isRunning() const { return m_pProcess->state() == QProcess::Running; }
    qint64 processId() const { return m_pProcess->processId(); }
    /// Blocks up to `ms` for the saver to end; true once it is not running.
    bool waitForEnd(int ms);
    /// Whether the saver is at work though silent: running, waiting on its
    /// disk, or having used processor time since `cpuTicks` was taken, which
    /// is brought up to date. A stopped or idly waiting saver is not.
    bool isAtWork(quint64& cpuTicks) const;

    static QString programName();
    /// The saver's absolute path: beside the application's executable unless
    /// another program was set.
    static QString programPath();
    /// Starts another program in place of the saver (an empty path restores
    /// the default); for tests and relocated installs.
    static void setProgramPath(const QString& path);
    /// The saver's command line: empty, or in the settings store's test mode
    /// the mode and the current preferences file.
    static QStringList arguments();

    /// Folder of the records of running savers (per user, private).
    static QString recordFolder();
    /// Stops every saver recorded by an application run that has ended, as
    /// long as the recorded process is still our own user's saver; waits up
    /// to `timeoutMs` in all.
    static void stopStaleSavers(int timeoutMs);

signals:
    void closed();
    void crashed();

private slots:
    void onStateChanged(QProcess::ProcessState s);
    void onErrorOccurred(QProcess::ProcessError e);

private:
    void makeProcess();
    /// Puts aside a process object whose child never came to be.
    void abandonProcess();
    void writeRecord();
    void removeRecord();

    QProcess* m_pProcess = nullptr;
    QString m_recordPath;
    qint64 m_pid = 0;
};

} // namespace Orvo_IPC_Protocol
