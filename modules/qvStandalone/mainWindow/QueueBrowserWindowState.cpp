#include "modules/qvStandalone/mainWindow/QueueBrowserWindowState.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QMainWindow>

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
            result = mainWindow ? mainWindow->restoreState(state, 0) : true;
        }
        if (result)
            showAs(false);
    }
    settings.endGroup();
    return result;
}

void QueueBrowserWindowState::showAs(bool maximized)
{
    if (maximized)
        m_window->showMaximized();
    else
        m_window->show();
    ORVO_ASSERT(m_window->isMaximized() == maximized, kSource, 95, "");
}
