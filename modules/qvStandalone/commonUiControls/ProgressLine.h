#pragma once

#include "modules/qvStandalone/commonUiControls/errorCollection.h"

#include <QColor>
#include <QWidget>

#include <memory>

class HelpToolTip;
class QLabel;
class QStackedWidget;
class QAbstractButton;
namespace ORVO_Lumetrav1 {
class CIconViewer;
}

/// One line of batch progress: "Optimizing 3 of 10", an optional help icon,
/// the remaining time, "Done" or an error link above a striped, animated bar
/// with a cell for the cancel button or the result mark. The shown progress
/// follows the reported one smoothly and never goes back.
class ProgressLine : public QWidget
{
    Q_OBJECT
public:
    enum CancelCellMode
    {
        EmptyCell = 0,
        CancelButtonCell = 1,
        ResultCell = 2,
    };

    ProgressLine(int kind, QWidget* parent);
    ~ProgressLine() override;

    void start(double estimatedSeconds);
    void finish();
    void setOperationNames(const QString& running, const QString& done);
    void retranslate();
    void setProgressColors(const QColor& light, const QColor& middle, const QColor& dark);
    void setCancelCellMode(int mode);
    int cancelCellMode() const;
    void setCancelToolTip(const QString& toolTip);
    ORVO_Lumetrav1::CIconViewer* helpIcon() const;
    HelpToolTip* helpMessage() const;
    int processedFiles() const;
    int filesToProcess() const;
    bool hasErrors() const;
    bool isErrorDialogShown() const;
    ErrorCollection* errorCollection() const;

    int kind() const;
    bool isRunning() const;
    bool isFinished() const;
    double shownProgress() const;
    double targetProgress() const;
    QString progressText() const;
    QString remainingTimeText() const;
    QString errorLinkText() const;
    /// Where the pattern of the bar repeats, and its colour at (x, y).
    QImage stripePixmap() const;
    int stripeOffset() const;

    static const char* errorLinkTarget();

public slots:
    void setHelpMessage(HelpToolTip* tip);
    void setValues(int processedFiles, int filesToProcess, double processingProgress);
    void onImageError(ErrorFile file, ImageSaveResult error);
    void onLinkActivated(QString link);
    void updateErrorString();
    void updateProgress();
    void updateRemainingTime(qlonglong avgEstimatedTimeMSec);
    void updateRemainingTime();
    void repaintProgress();
    void emitFinishSignal();

signals:
    void cancelClicked();
    void progressFinished();
    void errorDialogIsShown();
    void remainingTimeChanged(qlonglong nRemainigMs);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private slots:
    /// The delayed call's form of updateRemainingTime(qlonglong).
    void updateRemainingTime(const QVariant& avgEstimatedTimeMSec);

private:
    void updateProgressLabel();
    void applyHelpIconRule();
    void startRepeating(const char* member, int ms);

public:
    struct Impl;

private:
    std::unique_ptr<Impl> d;
};
