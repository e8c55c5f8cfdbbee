/*
 * Puts the painted frame on the main window and shows a batch's progress in the task bar. The
 * constructor builds the frame handler only if the setting and the platform both allow it;
 * otherwise the handler stays null and the standard frame remains. The progress object lives from
 * onProcessingStarted() to onProcessingFinished(), and its QPointer turns null on deletion, so
 * progress reported outside a batch is dropped.
 */
#include "modules/qvStandalone/mainWindow/win-specific/QueueBrowserWindowWin.h"

#include "modules/qvStandalone/mainWindow/BottomToolBar.h"
#include "modules/qvStandalone/mainWindow/win-specific/QueueBrowserNCAreaPainter.h"
#include "modules/qvStandalone/mainWindow/win-specific/WindowNCAreaHandler.h"
#include "modules/qvStandalone/taskBarManager/win-specific/TaskBarProgressWin.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QGuiApplication>
#include <QStackedWidget>

namespace {
const char kSource[] = "QueueBrowserWindowWin.cpp";
}

QString CQueueBrowserWindowWin::customFrameKey()
{
    return QStringLiteral("MainWindow/customWindowFrame");
}

bool CQueueBrowserWindowWin::platformSupportsCustomFrame()
{
    // Only real window systems move a frameless window for us; offscreen
    // and the like keep the standard frame.
    const QString platform = QGuiApplication::platformName();
    // The prefix test also accepts names such as `wayland-egl`; xcb has to match exactly.
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

CQueueBrowserWindowWin::CQueueBrowserWindowWin(Qt::WindowFlags flags) : CQueueBrowserWindowAbstract(flags)
{
    const bool wanted = ORVO_Lumetrav1::CSettings().value(customFrameKey(), true).toBool();
    if (!wanted || !platformSupportsCustomFrame())
        return;
    m_frameHandler = new CWindowNCAreaHandler(this);
    m_frameHandler->setParent(this);
    auto* painter = new CQueueBrowserNCAreaPainter(this);
    // This call makes the window frameless and installs the handler's event filter, so the handler
    // needs its painter before it does anything.
    m_frameHandler->setPainterCallback(painter);
    // Queued, so the repaint is requested from the event loop, after the page switch has finished.
    connect(ui->mainStackedWidget, &QStackedWidget::currentChanged, m_frameHandler,
            &CWindowNCAreaHandler::forceRepaint, Qt::QueuedConnection);
    connect(ui->swFileModeStackedWidget, &QStackedWidget::currentChanged, m_frameHandler,
            &CWindowNCAreaHandler::forceRepaint, Qt::QueuedConnection);
    ui->bottomToolBar->setFrameHandler(m_frameHandler);
}

CQueueBrowserWindowWin::~CQueueBrowserWindowWin()
{
    delete m_taskBarProgress;
    if (m_frameHandler) {
        // The tool bar is detached first so that it is not left with a pointer to a deleted
        // handler.
        ui->bottomToolBar->setFrameHandler(nullptr);
        delete m_frameHandler;
        m_frameHandler = nullptr;
    }
}

bool CQueueBrowserWindowWin::isFullScreenMode()
{
    return false;
}

bool CQueueBrowserWindowWin::canChangeScreenMode()
{
    return false;
}

void CQueueBrowserWindowWin::setFullScreenMode(bool) {}

void CQueueBrowserWindowWin::setScreenModeText(const QString&) {}

void CQueueBrowserWindowWin::onOptimizingProgressChanged(int, int, double currentProgress)
{
    if (m_taskBarProgress)
        m_taskBarProgress->setOptimizationProgress(currentProgress);
}

void CQueueBrowserWindowWin::onProcessingStarted(bool bCopyAndOptimization)
{
    // A plain start replaces any indicator left from an earlier batch; a copy-and-optimisation
    // start keeps the current one and expects it to exist.
    if (!bCopyAndOptimization) {
        delete m_taskBarProgress;
        m_taskBarProgress = new CWinTaskBarLinearProgress(this);
        m_taskBarProgress->setParent(this);
        connect(ui->bottomToolBar, &BottomToolBar::cancelOptimizing, m_taskBarProgress.data(),
                &CWinTaskBarProgress::notifyAboutOptimizationCanceled);
    } else if (!m_taskBarProgress) {
        ORVO_ASSERT(false, kSource, 84, "");
    }
}

void CQueueBrowserWindowWin::onProcessingFinished()
{
    delete m_taskBarProgress;
}
