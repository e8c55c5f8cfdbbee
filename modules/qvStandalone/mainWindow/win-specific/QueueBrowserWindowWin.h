#pragma once

#include "modules/qvStandalone/mainWindow/QueueBrowserWindowAbstract.h"
#include "modules/qvStandalone/taskBarManager/win-specific/TaskBarProgressWin.h"

#include <QPointer>

class CQueueBrowserNCAreaPainter;
class CWindowNCAreaHandler;

/// The main window's second level: the painted window frame and the task
/// bar progress of a running batch; the window never switches to full
/// screen.
class CQueueBrowserWindowWin : public CQueueBrowserWindowAbstract
{
    Q_OBJECT
public:
    explicit CQueueBrowserWindowWin(Qt::WindowFlags flags = {});
    ~CQueueBrowserWindowWin() override;

    CWindowNCAreaHandler* frameHandler() const { return m_frameHandler; }
    CWinTaskBarLinearProgress* taskBarProgress() const { return m_taskBarProgress.data(); }

    /// The settings key that turns the painted frame off when false.
    static QString customFrameKey();
    /// Whether this session can move and resize a frameless window.
    static bool platformSupportsCustomFrame();

public slots:
    bool isFullScreenMode() override;
    bool canChangeScreenMode() override;
    void setFullScreenMode(bool) override;
    void setScreenModeText(const QString&) override;
    void onOptimizingProgressChanged(int processedCount, int totalCount, double currentProgress) override;
    void onProcessingStarted(bool bCopyAndOptimization) override;
    void onProcessingFinished() override;

private:
    CWindowNCAreaHandler* m_frameHandler = nullptr;
    QPointer<CWinTaskBarLinearProgress> m_taskBarProgress;
};
