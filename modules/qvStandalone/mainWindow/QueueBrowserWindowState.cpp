/*
 * Stores a top-level window's placement in the settings and brings it back at the next start.
 * save() and restore() share a settings group named after the window's object name, so that name
 * must be set before and stay the same between runs. A restored normal window is shown first and
 * then fitted to the screens present now.
 */
#include "modules/qvStandalone/mainWindow/QueueBrowserWindowState.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QMainWindow>
#include <QRegion>
#include <QScreen>

namespace {
const char kSource[] = "QueueBrowserWindowState.cpp";
const char kGeometry[] = "app_mwGeometry";
const char kState[] = "app_mwState";
const char kMaximized[] = "app_mwIsMaximized";
} // namespace

QueueBrowserWindowState::QueueBrowserWindowState(QWidget* window) : m_window(window)
{
    ORVO_ASSERT(window, kSource, 22, "");
    if (window) {
        ORVO_ASSERT(window->windowType() == Qt::Window, kSource, 25, "");
        ORVO_ASSERT(window->isTopLevel(), kSource, 26, "");
    }
}

bool QueueBrowserWindowState::isMaximizedOrFullScreen() const
{
    return m_window && (m_window->isMaximized() || m_window->isFullScreen());
}

void QueueBrowserWindowState::save()
{
    if (!m_window) {
        ORVO_ASSERT(false, kSource, 40, "");
        return;
    }
    ORVO_Lumetrav1::CSettings settings;
    settings.beginGroup(m_window->objectName());
    bool maximized = false;
    // Full screen is stored as maximised and comes back that way. The old geometry is removed, so
    // no outdated rectangle stays behind.
    if (isMaximizedOrFullScreen()) {
        settings.remove(QLatin1String(kGeometry));
        settings.remove(QLatin1String(kState));
        maximized = true;
    } else {
        settings.setValue(QLatin1String(kGeometry), m_window->saveGeometry());
        auto* mainWindow = qobject_cast<QMainWindow*>(m_window);
        settings.setValue(QLatin1String(kState), mainWindow ? mainWindow->saveState(0) : QByteArray());
    }
    settings.setValue(QLatin1String(kMaximized), maximized);
    settings.endGroup();
}

// Shows the window only when it returns true. On a first run the flag reads as false and the
// geometry is empty, so the result is false and the caller has to show the window.
bool QueueBrowserWindowState::restore()
{
    if (!m_window) {
        ORVO_ASSERT(false, kSource, 62, "");
        return false;
    }
    ORVO_Lumetrav1::CSettings settings;
    settings.beginGroup(m_window->objectName());
    bool result = false;
    if (settings.value(QLatin1String(kMaximized)).toBool()) {
        showAs(true);
        result = true;
    } else {
        const QByteArray geometry = settings.value(QLatin1String(kGeometry)).toByteArray();
        if (!geometry.isEmpty() && m_window->restoreGeometry(geometry)) {
            const QByteArray state = settings.value(QLatin1String(kState)).toByteArray();
            auto* mainWindow = qobject_cast<QMainWindow*>(m_window);
            // The version 0 must match the one given to saveState(), or Qt refuses the state.
            result = mainWindow ? mainWindow->restoreState(state, 0) : true;
        }
        if (result) {
            showAs(false);
            fitToScreen();
        }
    }
    settings.endGroup();
    return result;
}

void QueueBrowserWindowState::fitToScreen()
{
    // Qt brings a geometry saved on another screen layout onto a screen but
    // keeps its size: from a larger monitor the caption's buttons or the
    // bottom bar would lie off this one. Done once shown, when the window
    // system's frame is known.
    const QScreen* screen = m_window->screen();
    if (!screen)
        return;
    const QRect frame = m_window->frameGeometry();
    // A window laid over several monitors stays as it was.
    QRegion onScreens;
    for (const QScreen* sibling : screen->virtualSiblings())
        onScreens += sibling->availableGeometry();
    if ((QRegion(frame) - onScreens).isEmpty())
        return;
    const QRect available = screen->availableGeometry();
    const QSize margins = frame.size() - m_window->size();
    // With 1280 x 680 available and margins of 16 x 39, a size of 1500 x 900 becomes 1264 x 641.
    // The minimum size is applied last and wins over the screen.
    const QSize size =
        m_window->size().boundedTo(available.size() - margins).expandedTo(m_window->minimumSize());
    const QSize outer = size + margins;
    // The + 1 is there because QRect::right() is left + width - 1. For a screen from 0 to 1279 and
    // an outer width of 800, x = 1000 becomes 480. The outer qMax keeps the left and top edges
    // visible if the window is too large.
    const int x = qMax(available.left(), qMin(frame.x(), available.right() - outer.width() + 1));
    const int y = qMax(available.top(), qMin(frame.y(), available.bottom() - outer.height() + 1));
    if (size != m_window->size())
        m_window->resize(size);
    if (QPoint(x, y) != frame.topLeft())
        m_window->move(x, y);
}

void QueueBrowserWindowState::showAs(bool maximized)
{
    if (maximized)
        m_window->showMaximized();
    else
        m_window->show();
    ORVO_ASSERT(m_window->isMaximized() == maximized, kSource, 95, "");
}
