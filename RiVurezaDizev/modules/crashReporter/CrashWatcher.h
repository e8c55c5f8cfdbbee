#pragma once

#include <QString>

namespace ORVO_Lumetrav1 {

/// Records how each run of the application ends (under a settings key) and
/// puts the process-wide crash handlers in place.
class CCrashWatcher
{
public:
    static const QString StateAppStarted;  ///< "appStarted"
    static const QString StateAppFinished; ///< "appFinished"
    static const QString StateCrashed;     ///< "crashed"

    /// Names the module in crash reports and installs the crash handlers.
    explicit CCrashWatcher(const QString& moduleName);
    /// Records "appFinished" unless leaveStateAsFound() was called.
    virtual ~CCrashWatcher();

    /// Reads the state the previous run left under `key`, records
    /// "appStarted" and lets a crash record "crashed". Returns the previous
    /// state (empty on the very first run).
    QString start(const QString& key);
    /// For a later launch that hands over to a running instance: puts back
    /// the state found at start and records nothing more, so the running
    /// instance's record stays as it was.
    void leaveStateAsFound();

    QString key() const;
    QString readState() const;
    void writeState(const QString& key, const QString& value);

    static void setModuleName(const QString& name);
    static void setPreferencesFilePath(const QString& path);
    /// Process-wide handlers once, then the calling thread's.
    static void installHandlers();
    /// Whether SIGTERM or SIGINT asked for an orderly quit. The request ends
    /// every event loop running then; it stands until the process ends.
    static bool quitRequested();

private:
    QString m_key;
    QString m_previousState;
};

} // namespace ORVO_Lumetrav1
