#pragma once

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QString>

#include <csignal>
#include <exception>

class QSocketNotifier;

namespace ORVO_Lumetrav1 {

class CCrashWatcher;

/// The process's crash handling: fatal signals and std::terminate write a
/// text crash report into the crash folder and mark the run as crashed;
/// SIGTERM and SIGINT ask the application to quit. Only the thread that
/// installs the handlers (the main one) has an alternate stack for them, so
/// a stack overflow on another thread ends the process without a report.
/// Reached through Singleton<CPosixCrashWatcherImplementation>::instance().
class CPosixCrashWatcherImplementation
{
public:
    /// What the calling thread's handlers replaced.
    struct ThreadHandlers
    {
        std::terminate_handler terminateHandler = nullptr;
        struct sigaction fpe = {};
        struct sigaction ill = {};
        struct sigaction segv = {};
        struct sigaction bus = {};
    };

    CPosixCrashWatcherImplementation();
    virtual ~CPosixCrashWatcherImplementation();

    void setModuleName(const QString& name);
    void setPreferencesFilePath(const QString& path);
    /// The module and preferences options, as a report program would take them.
    QByteArray crashReportArguments() const;

    /// The watcher whose key a crash marks "crashed"; null detaches.
    void attachWatcher(CCrashWatcher* watcher);
    void detachWatcher(CCrashWatcher* watcher);

    /// SIGABRT, SIGINT and SIGTERM, once per process.
    void installProcessHandlers();
    /// std::terminate and the fault signals, for the first caller only:
    /// answers false when it installed them or when they were already taken.
    bool installThreadHandlers();
    /// The record of the calling thread, or null.
    const ThreadHandlers* threadHandlers() const;
    void restoreHandlers();

    /// The crash path (async-signal-safe). Returns false when the process
    /// goes on to the previous handler.
    bool handleCrash(const char* text, const siginfo_t* info = nullptr);
    /// Writes the report file and the crashed marker from what was prepared
    /// beforehand; async-signal-safe.
    static void writeCrashReport(const char* text, const siginfo_t* info);

    /// Whether SIGTERM or SIGINT asked for an orderly quit.
    static bool quitRequested();
    /// File the crash path creates to say a run under `key` crashed.
    static QString crashedMarkerPath(const QString& key);

private:
    void publishArguments();
    void prepareCrashFolder();
    void listenForQuit();

    mutable QMutex m_mutex;
    QByteArray m_arguments;
    bool m_threadHandlersSet = false;
    bool m_processHandlersSet = false;
    QMap<quint64, ThreadHandlers> m_threadHandlers;
    struct sigaction m_savedAbort = {};
    struct sigaction m_savedInt = {};
    struct sigaction m_savedTerm = {};
    CCrashWatcher* m_watcher = nullptr;
    QPointer<QSocketNotifier> m_quitNotifier;
};

} // namespace ORVO_Lumetrav1
