#pragma once

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ImageSaveResult.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserToolBar.h"
#include "modules/qvStandalone/processManager/ProcessManagerUtils.h"

#include <OrvoFramework/FileFormat.h>

#include <QPointer>

class CWindowNCAreaHandler;
class ProgressLine;
class QPropertyAnimation;

/// The strip along the bottom of the browser page: the product mark on the
/// left and, while a batch runs and a while after, its progress line on the
/// right, from which the user can cancel the batch and open its errors.
class BottomToolBar : public CQueueBrowserToolBar
{
    Q_OBJECT
    Q_PROPERTY(int height READ height WRITE setBarHeight)
public:
    /// States of the processing line.
    enum LineState
    {
        LineCreated = 0,
        LineRunning = 1,
        LineCancelRequested = 2,
        LineEndedQuietly = 3,
        LineEndedWithMark = 4,
    };

    explicit BottomToolBar(QWidget* parent = nullptr);
    ~BottomToolBar() override;

    void setBarHeight(int height);
    void setFrameHandler(CWindowNCAreaHandler* handler);
    void retranslateLines();

    ProgressLine* processingLine() const;
    int processingLineState() const;
    double estimatedSeconds() const;
    QPropertyAnimation* heightAnimation() const;

    static const int kRestingHeight = 80;
    static const int kHideDelayMs = 5000;

public slots:
    void onProgressDataPrepared(int aboutToBeImported, int filesToBeOptimized, double mpxToBeOptimized,
                                ProcessingOptions processingType, Orvo::FileFormat outputFileFormat);
    void onOptimizingStarted();
    void onOptimizingProgressChanged(int processedCount, int totalCount, double progress);
    void onOptimizingError(QString file, ImageSaveResult error);
    void onOptimizingFinished();
    void onProcessingFinished();
    void onCancelOptimizing();
    void onOptimizeErrorDialogShown();
    void hideProgressControls();
    void onLogoClicked();

signals:
    void cancelOptimizing();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setLineState(int state);
    void createProgressLines(bool processing, int processingType);
    void animateHeight(int height);
    void createProcessingLine(int processingType);
    void removeProgressLines();
    void createSingleLayout(QPointer<ProgressLine> line);

    struct Private;
    Private* d;
};
