/*
 * Turns batch fractions into a percent on the desktop's launcher button. CWinTaskBarProgress
 * clamps and rounds a fraction, then hands value and visibility to its child
 * CLauncherEntryProgress, which broadcasts both in one D-Bus signal. In the linear variant, import
 * and optimization feed the same value, so the one further ahead is what shows.
 */
#include "modules/qvStandalone/taskBarManager/win-specific/TaskBarProgressWin.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#include <QWidget>
#include <QtGlobal>

namespace {
const char kSource[] = "TaskBarProgressWin.cpp";
const char kDesktopEntry[] = "lumetrav1.desktop";
const char kInterface[] = "com.canonical.Unity.LauncherEntry";
const char kPath[] = "/com/canonical/unity/launcherentry/lumetrav1";
} // namespace

CLauncherEntryProgress::CLauncherEntryProgress(const QString& appUri, QObject* parent)
    : QObject(parent), m_appUri(appUri)
{
}

QString CLauncherEntryProgress::applicationUri()
{
    return QStringLiteral("application://") + QLatin1String(kDesktopEntry);
}

const char* CLauncherEntryProgress::objectPath()
{
    return kPath;
}

// Sends nothing by itself: the new bounds take effect on the bus with the next announcement. A
// maximum below the minimum collapses the range to a single value.
void CLauncherEntryProgress::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = qMax(minimum, maximum);
    m_value = qBound(m_minimum, m_value, m_maximum);
}

void CLauncherEntryProgress::setValue(int value)
{
    value = qBound(m_minimum, value, m_maximum);
    if (value == m_value)
        return;
    m_value = value;
    if (m_visible)
        announce();
}

void CLauncherEntryProgress::setVisible(bool visible)
{
    if (visible == m_visible && m_announced)
        return;
    m_visible = visible;
    // A first hide is announced too, so a dock that kept the progress of a
    // run that died clears it.
    announce();
}

void CLauncherEntryProgress::announce()
{
    // Set before the bus is tested, so without a session bus a repeated call with the same
    // visibility still returns early in setVisible().
    m_announced = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        static bool logged = false;
        if (!logged) {
            logged = true;
            ORVO_LOG('W',
                     "No session bus: the task bar shows no progress (" << bus.lastError().message() << ")");
        }
        return;
    }
    const int span = m_maximum - m_minimum;
    // A range of 0..100 at 37 sends 0.37; an empty range sends 0 instead of dividing by zero.
    const double fraction = span > 0 ? double(m_value - m_minimum) / span : 0.0;
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), fraction);
    properties.insert(QStringLiteral("progress-visible"), m_visible);
    QDBusMessage signal =
        QDBusMessage::createSignal(QLatin1String(kPath), QLatin1String(kInterface), QStringLiteral("Update"));
    signal << m_appUri << properties;
    bus.send(signal);
}

CWinTaskBarProgress::CWinTaskBarProgress(QWidget* window)
{
    ORVO_ASSERT(window, kSource, 31, "");
    // windowHandle() is null until the widget has a native window. Constructed before that, this
    // object has no progress, ignores values and reports -1.
    if (window && window->windowHandle()) {
        m_progress = new CLauncherEntryProgress(CLauncherEntryProgress::applicationUri(), this);
        m_progress->setRange(0, 100);
    } else {
        ORVO_ASSERT(false, kSource, 40, "");
    }
}

CWinTaskBarProgress::~CWinTaskBarProgress()
{
    // The child still exists here, as QObject deletes its children only after this body.
    if (m_progress)
        m_progress->hide();
}

void CWinTaskBarProgress::setProgressValue(double fraction, bool onlyForward)
{
    if (!m_progress)
        return;
    // The negated test for the lower bound also catches NaN, which becomes 0.
    if (fraction > 1.0)
        fraction = 1.0;
    else if (!(fraction > 0.0))
        fraction = 0.0;
    const int value = qRound(fraction * 100.0);
    // Equal values are dropped too: a first 0 shows nothing, and the progress appears at 1
    // percent.
    if (onlyForward && m_progress->value() >= value)
        return;
    // The value goes first: while hidden it is only stored, so show() announces once, with the new
    // percent. 0.996 rounds to 100 and hides.
    m_progress->setValue(value);
    if (value == m_progress->maximum())
        m_progress->hide();
    else
        m_progress->show();
}

int CWinTaskBarProgress::progressValue() const
{
    return m_progress ? m_progress->value() : -1;
}

bool CWinTaskBarProgress::isProgressVisible() const
{
    return m_progress && m_progress->isVisible();
}

void CWinTaskBarLinearProgress::setOptimizationProgress(double fraction)
{
    setProgressValue(fraction, true);
}

void CWinTaskBarLinearProgress::setImportProgress(double fraction)
{
    setProgressValue(fraction, true);
}

void CWinTaskBarLinearProgress::notifyAboutImportCanceled()
{
    setProgressValue(1.0, true);
}

void CWinTaskBarLinearProgress::notifyAboutOptimizationCanceled()
{
    setProgressValue(1.0, true);
}
