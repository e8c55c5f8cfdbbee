/*
 * Keeps one settings value that tells how the last run ended, and passes signal handling to a
 * single shared POSIX object. The constructor installs the handlers, but the record is kept only
 * once start() has been given a key. start() turns a crash marker into "crashed", reads the old
 * state, then stores "appStarted". The destructor closes the record unless m_key is empty, and
 * leaveStateAsFound() empties it for that purpose.
 */
#include "RiVurezaDizev/modules/crashReporter/CrashWatcher.h"

#include "RiVurezaDizev/modules/crashReporter/posix/PosixCrashWatcherImplementation.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QFile>

namespace ORVO_Lumetrav1 {
namespace {
CPosixCrashWatcherImplementation* implementation()
{
    return Singleton<CPosixCrashWatcherImplementation>::instance();
}
} // namespace

const QString CCrashWatcher::StateAppStarted = QStringLiteral("appStarted");
const QString CCrashWatcher::StateAppFinished = QStringLiteral("appFinished");
const QString CCrashWatcher::StateCrashed = QStringLiteral("crashed");

CCrashWatcher::CCrashWatcher(const QString& moduleName)
{
    setModuleName(moduleName);
    installHandlers();
}

CCrashWatcher::~CCrashWatcher()
{
    // Detaching comes first: a crash from here on leaves no marker that would turn this finished
    // run into "crashed" at the next start.
    implementation()->detachWatcher(this);
    if (!m_key.isEmpty())
        writeState(m_key, StateAppFinished);
}

QString CCrashWatcher::start(const QString& key)
{
    m_key = key;
    // A crash cannot reach the settings store safely; it leaves a marker
    // that is folded into the record here.
    const QString marker = CPosixCrashWatcherImplementation::crashedMarkerPath(key);
    if (!key.isEmpty() && QFile::exists(marker)) {
        // This must precede readState(): a crashed run left "appStarted" stored, and only the
        // marker turns that into the "crashed" returned below.
        writeState(key, StateCrashed);
        QFile::remove(marker);
    }
    m_previousState = readState();
    writeState(m_key, StateAppStarted);
    // Attached after m_key is set, because the marker's file name is built from the watcher's key.
    implementation()->attachWatcher(this);
    return m_previousState;
}

void CCrashWatcher::leaveStateAsFound()
{
    implementation()->detachWatcher(this);
    if (m_key.isEmpty())
        return;
    CSettings settings;
    // An empty state means nothing was stored, so the key is removed rather than left with an
    // empty value.
    if (m_previousState.isEmpty())
        settings.remove(m_key);
    else
        settings.setValue(m_key, m_previousState);
    settings.sync();
    m_key.clear();
}

QString CCrashWatcher::key() const
{
    return m_key;
}

QString CCrashWatcher::readState() const
{
    ORVO_ASSERT_X_RETURN_VALUE(!m_key.isEmpty(), "CrashWatcher", 70, "", "QString CCrashWatcher::readState()",
                               QString());
    CSettings settings;
    settings.sync();
    return settings.value(m_key).toString();
}

void CCrashWatcher::writeState(const QString& key, const QString& value)
{
    ORVO_ASSERT_X_RETURN(!key.isEmpty(), "CrashWatcher", 27, "",
                         "void CCrashWatcher::writeState(const QString& key, const QString& value)");
    CSettings settings;
    settings.setValue(key, value);
    settings.sync();
}

void CCrashWatcher::setModuleName(const QString& name)
{
    implementation()->setModuleName(name);
}

void CCrashWatcher::setPreferencesFilePath(const QString& path)
{
    implementation()->setPreferencesFilePath(path);
}

void CCrashWatcher::installHandlers()
{
    implementation()->installProcessHandlers();
    implementation()->installThreadHandlers();
}

bool CCrashWatcher::quitRequested()
{
    return CPosixCrashWatcherImplementation::quitRequested();
}

} // namespace ORVO_Lumetrav1
