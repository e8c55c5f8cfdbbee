/*
 * Drives the progress line of a processing batch and the height of the strip that holds it. The
 * preparation slot stores the file count and time estimate and builds a fresh line, the start,
 * progress and error slots feed that line, and the finish slots pick its end state and remove it
 * at once or after a delay. All of them share one guarded pointer to the line and one state
 * number, and the state outlives the line. A hide still waiting from an earlier batch has to be
 * discarded before a new line is built, or it would take the new line away.
 */
#include "modules/qvStandalone/mainWindow/BottomToolBar.h"

#include "modules/qvStandalone/Help/HelpToolTip.h"
#include "modules/qvStandalone/Help/ToolTipAction.h"
#include "modules/qvStandalone/aboutDlg/AboutDlg.h"
#include "modules/qvStandalone/commonUiControls/ProgressLine.h"
#include "modules/qvStandalone/estimations/ProcessingEstimationManager.h"
#include "modules/qvStandalone/mainWindow/win-specific/WindowNCAreaHandler.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/IconTextButton.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

using ORVO_Lumetrav1::CDelayedCall;
using ORVO_Lumetrav1::CIconTextButton;

namespace {
const char kSource[] = "BottomToolBar.cpp";
// The text names the slot hideProgressControls and is used both to schedule the late hide and to
// discard it. Rename the slot and this text together, since the compiler does not tie them.
const char kHideCall[] = "hideProgressControls";
// Held at file level, not in the bar, so the mark can still be cleared after exec() returns to a
// bar that no longer exists.
bool g_aboutDialogShown = false;

CDelayedCall* delayedCalls()
{
    return Singleton<CDelayedCall>::instance();
}
} // namespace

struct BottomToolBar::Private
{
    // Kept from preparation until the start slot, which receives no arguments and needs the total
    // again.
    int filesToBeOptimized = 0;
    double estimatedSeconds = 0.0;
    // Turns null by itself when removeProgressLines() deletes the widget, which is why the slots
    // test it before use.
    QPointer<ProgressLine> processingLine;
    // Keeps its last value after the line is gone, so a state of LineEndedWithMark does not prove
    // that a line is on screen.
    int processingLineState = LineCreated;
    QPropertyAnimation* heightAnimation = nullptr;
    // Not owned: the destructor leaves it alone. It is a plain pointer, so it must stay valid for
    // as long as the bar can be painted.
    CWindowNCAreaHandler* frameHandler = nullptr;

    // The form.
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* bottomBarContainer = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QWidget* wProductTitle = nullptr;
    CIconTextButton* logo = nullptr;
    QLabel* lbProductName = nullptr;
    QWidget* widget = nullptr;
    QWidget* progressContainer = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;

    // Builds the product mark on the left and an empty progress container on the right. The bar
    // starts at a fixed 115 pixels and goes to kRestingHeight, 80, the first time a line is
    // created or removed.
    void setupUi(QWidget* bar)
    {
        // A name given by the owner before this point is kept.
        if (bar->objectName().isEmpty())
            bar->setObjectName(QStringLiteral("BottomToolBar"));
        bar->resize(735, 115);
        bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        bar->setMinimumHeight(115);
        bar->setMaximumHeight(115);
        verticalLayout = new QVBoxLayout(bar);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        bottomBarContainer = new QWidget(bar);
        bottomBarContainer->setObjectName(QStringLiteral("bottomBarContainer"));
        horizontalLayout_2 = new QHBoxLayout(bottomBarContainer);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(59);
        horizontalLayout_2->setContentsMargins(26, 0, 44, 0);

        wProductTitle = new QWidget(bottomBarContainer);
        wProductTitle->setObjectName(QStringLiteral("wProductTitle"));
        auto* horizontalLayout = new QHBoxLayout(wProductTitle);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(8);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        logo = new CIconTextButton(wProductTitle);
        logo->setObjectName(QStringLiteral("logo"));
        logo->setIconSize(QSize(38, 35));
        horizontalLayout->addWidget(logo);
        auto* verticalLayout_1 = new QVBoxLayout();
        verticalLayout_1->setObjectName(QStringLiteral("verticalLayout_1"));
        verticalLayout_1->setSpacing(0);
        lbProductName = new QLabel(wProductTitle);
        lbProductName->setObjectName(QStringLiteral("lbProductName"));
        lbProductName->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        lbProductName->setAlignment(Qt::AlignCenter);
        verticalLayout_1->addWidget(lbProductName);
        horizontalLayout->addLayout(verticalLayout_1);
        horizontalLayout_2->addWidget(wProductTitle);

        widget = new QWidget(bottomBarContainer);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setMinimumSize(0, 0);
        auto* horizontalLayout_6 = new QHBoxLayout(widget);
        horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
        horizontalLayout_6->setSpacing(0);
        horizontalLayout_6->setContentsMargins(0, 0, 0, 0);
        progressContainer = new QWidget(widget);
        progressContainer->setObjectName(QStringLiteral("progressContainer"));
        verticalLayout_4 = new QVBoxLayout(progressContainer);
        verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
        verticalLayout_4->setSpacing(0);
        verticalLayout_4->setContentsMargins(0, 0, 0, 0);
        horizontalLayout_6->addWidget(progressContainer, 1);
        // The stretch of 1 gives this side the width left over by the product title, so the
        // progress line grows with the window.
        horizontalLayout_2->addWidget(widget, 1);
        verticalLayout->addWidget(bottomBarContainer);
    }
};

BottomToolBar::BottomToolBar(QWidget* parent) : CQueueBrowserToolBar(parent), d(new Private)
{
    hideBottomLine();
    d->setupUi(this);
    // The animation writes through the height property that the class declares again with
    // setBarHeight as its setter; the height property of QWidget itself is read-only and could not
    // be animated.
    d->heightAnimation = new QPropertyAnimation(this, "height", this);
    d->heightAnimation->setDuration(200);
    d->logo->changeIcons(QStringLiteral(":/icons/app_icon/logo_40x36.svg"), QString(), QString(), QString(),
                         QString(), QString(), QString(), QString());
    d->lbProductName->setText(QStringLiteral("Orvo Lumetra"));
    connect(d->logo, &CIconTextButton::clicked, this, &BottomToolBar::onLogoClicked);
}

BottomToolBar::~BottomToolBar()
{
    // A delayed hide may still be waiting, up to five seconds after a batch. It is dropped before
    // d is deleted, because hideProgressControls() reads d.
    delayedCalls()->discard(this);
    delete d;
}

void BottomToolBar::setBarHeight(int height)
{
    // Sets the minimum and maximum together, so the surrounding layout has to follow each step of
    // the animation.
    setFixedHeight(height);
}

void BottomToolBar::setFrameHandler(CWindowNCAreaHandler* handler)
{
    d->frameHandler = handler;
}

ProgressLine* BottomToolBar::processingLine() const
{
    return d->processingLine.data();
}

int BottomToolBar::processingLineState() const
{
    return d->processingLineState;
}

double BottomToolBar::estimatedSeconds() const
{
    return d->estimatedSeconds;
}

QPropertyAnimation* BottomToolBar::heightAnimation() const
{
    return d->heightAnimation;
}

// Records the state and matches the cancel cell to it. Without a line the state is still stored.
// With a line, a repeated state returns early; for a new line in LineCreated that does no harm, as
// createProcessingLine() has already set the empty cell.
void BottomToolBar::setLineState(int state)
{
    if (d->processingLine && d->processingLineState == state)
        return;
    d->processingLineState = state;
    if (!d->processingLine)
        return;
    switch (state) {
    case LineRunning:
    case LineCancelRequested:
        d->processingLine->setCancelCellMode(ProgressLine::CancelButtonCell);
        break;
    case LineEndedWithMark:
        d->processingLine->setCancelCellMode(ProgressLine::ResultCell);
        break;
    default:
        d->processingLine->setCancelCellMode(ProgressLine::EmptyCell);
        break;
    }
}

void BottomToolBar::onProgressDataPrepared(int, int filesToBeOptimized, double mpxToBeOptimized,
                                           ProcessingOptions processingType,
                                           Orvo::FileFormat outputFileFormat)
{
    // The previous batch may have ended less than five seconds ago; its waiting hide would
    // otherwise remove the line made below.
    delayedCalls()->discard(this, kHideCall);
    d->filesToBeOptimized = filesToBeOptimized;
    d->estimatedSeconds =
        CProcessingEstimationManager::estimateSeconds(mpxToBeOptimized, processingType, outputFileFormat);
    createProgressLines(filesToBeOptimized > 0, processingType);
    if (d->processingLine) {
        setLineState(LineCreated);
        // The line appears with an estimate of 0 and no progress; the real estimate is handed over
        // in onOptimizingStarted(), when work begins.
        d->processingLine->start(0);
        d->processingLine->setValues(0, filesToBeOptimized, 0);
    }
}

void BottomToolBar::createProgressLines(bool processing, int processingType)
{
    // The old line goes first, so the container holds at most one, even when two batches follow
    // each other closely.
    removeProgressLines();
    if (processing) {
        createProcessingLine(processingType);
        animateHeight(kRestingHeight);
        createSingleLayout(d->processingLine);
    } else {
        ORVO_ASSERT(false, kSource, 160, "Bug!!!");
    }
    retranslateLines();
}

void BottomToolBar::animateHeight(int h)
{
    // Stopping before height() is read makes a new run begin where the old one was. Interrupted at
    // 100 on the way from 115 to 80, it continues from 100 without a jump.
    d->heightAnimation->stop();
    if (height() == h)
        return;
    d->heightAnimation->setStartValue(height());
    d->heightAnimation->setEndValue(h);
    d->heightAnimation->start();
}

void BottomToolBar::createSingleLayout(QPointer<ProgressLine> line)
{
    if (!line) {
        ORVO_ASSERT(false, kSource, 180, "Bug!!!");
        qDebug("void BottomToolBar::createSingleLayout(QPointer<ProgressLine>)");
        return;
    }
    // Adding the line to this layout moves it from the bar to the progress container, its parent
    // from here on.
    d->verticalLayout_4->addWidget(line);
}

void BottomToolBar::createProcessingLine(int processingType)
{
    auto* line = new ProgressLine(0, this);
    d->processingLine = line;
    line->setProgressColors(QColor(50, 231, 222), QColor(56, 196, 190), QColor(72, 156, 152));
    line->setCancelToolTip(tr("Cancel processing"));
    line->setCancelCellMode(ProgressLine::EmptyCell);
    // Only these two modes get an estimation tip; for another mode the line is left without a help
    // message. The casts give both branches of the choice one common pointer type, which two
    // sibling classes do not have by themselves.
    if (processingType == Stilla || processingType == Noctis) {
        ToolTipAction* action = processingType == Stilla
                                    ? static_cast<ToolTipAction*>(new EstimationTimeToolTipActionStilla())
                                    : static_cast<ToolTipAction*>(new EstimationTimeToolTipActionNoctis());
        auto* tip = new HelpToolTip(line->helpIcon(), this, action,
                                    QStringLiteral("://icons/Message/process_info_idle.svg"),
                                    QStringLiteral("://icons/Message/process_info_hover.svg"));
        tip->setBackgroundBrush(QColor(QStringLiteral("#eeeeee")));
        line->setHelpMessage(tip);
    }
    connect(line, &ProgressLine::cancelClicked, this, &BottomToolBar::onCancelOptimizing);
    connect(line, &ProgressLine::errorDialogIsShown, this, &BottomToolBar::onOptimizeErrorDialogShown);
}

void BottomToolBar::removeProgressLines()
{
    // takeAt() gives up the item without deleting anything, and deleting a layout item leaves its
    // widget alive, so both are deleted here. Deleting the widget also clears the processingLine
    // pointer.
    while (QLayoutItem* item = d->verticalLayout_4->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Besides language changes, this gives a new line its operation names, which
// createProcessingLine() does not set. With no line there is nothing to translate.
void BottomToolBar::retranslateLines()
{
    if (!d->processingLine)
        return;
    d->processingLine->setOperationNames(tr("Optimizing"), tr("Optimized"));
    d->processingLine->retranslate();
}

void BottomToolBar::onOptimizingStarted()
{
    ORVO_ASSERT(d->processingLineState == LineCreated, kSource, 230, "");
    if (d->processingLine && d->processingLineState != LineRunning)
        setLineState(LineRunning);
    if (d->processingLine) {
        // Starts the line a second time, now with the estimate worked out during preparation, and
        // sets the counters back to zero of the stored total.
        d->processingLine->start(d->estimatedSeconds);
        d->processingLine->setValues(0, d->filesToBeOptimized, 0);
    }
}

void BottomToolBar::onOptimizingProgressChanged(int processedCount, int totalCount, double progress)
{
    ORVO_ASSERT(totalCount != 0, kSource, 242, "");
    // The progress arrives as a fraction and is shown in percent: 0.25 becomes 25.
    if (d->processingLine)
        d->processingLine->setValues(processedCount, totalCount, progress * 100.0);
}

void BottomToolBar::onOptimizingError(QString file, ImageSaveResult error)
{
    ORVO_ASSERT(error != ImageSaveResult(0), kSource, 249, "");
    // The error text is rebuilt only if the collection reports that it took the entry.
    if (d->processingLine && d->processingLine->errorCollection()->add(error, errorFileFromPath(file)))
        d->processingLine->updateErrorString();
}

// Chooses between a marked end that stays visible and a quiet end that disappears at once. A
// running batch ending at 3 of 5 files is marked. One cancelled at 2 of 5 without errors ends
// quietly, but cancelled at 5 of 5, or with an error collected, it is marked as well.
void BottomToolBar::onOptimizingFinished()
{
    bool allDone = false;
    if (d->processingLine) {
        ORVO_ASSERT(d->processingLine->filesToProcess() >= 1, kSource, 258, "");
        allDone = d->processingLine->processedFiles() >= d->processingLine->filesToProcess();
        d->processingLine->finish();
    }
    const int s = d->processingLineState;
    const bool hasErrors = d->processingLine && d->processingLine->errorCollection()->hasErrors();
    if ((s != LineCancelRequested && s != LineCreated) || allDone || hasErrors) {
        setLineState(LineEndedWithMark);
    } else {
        setLineState(LineEndedQuietly);
        hideProgressControls();
    }
}

void BottomToolBar::onProcessingFinished()
{
    // A batch that ended without its finish report (the saver was lost, or
    // nothing was started) still ends its line, so the user is never left
    // with a line that waits forever.
    if (d->processingLine && d->processingLineState <= LineCancelRequested)
        onOptimizingFinished();
    // After a quiet end the line is normally gone already, so the delayed branch runs and finds
    // little to do. After a marked end that branch leaves the result readable for kHideDelayMs,
    // five seconds.
    if (d->processingLineState == LineEndedQuietly && d->processingLine)
        hideProgressControls();
    else
        delayedCalls()->invoke(kHideDelayMs, this, kHideCall, true);
}

void BottomToolBar::hideProgressControls()
{
    // A line with errors stays until its error dialog has been shown, so the delayed hide cannot
    // remove errors the user has not opened.
    if (d->processingLine && d->processingLine->hasErrors() && !d->processingLine->isErrorDialogShown())
        return;
    removeProgressLines();
    animateHeight(kRestingHeight);
}

void BottomToolBar::onCancelOptimizing()
{
    ORVO_ASSERT(d->processingLineState == LineCreated || d->processingLineState == LineRunning, kSource, 290,
                "");
    // The state changes before the signal goes out, so a receiver that ends the batch during the
    // emit is already judged as cancelled in onOptimizingFinished().
    if (d->processingLine && d->processingLineState != LineCancelRequested)
        setLineState(LineCancelRequested);
    emit cancelOptimizing();
}

void BottomToolBar::onOptimizeErrorDialogShown()
{
    // While the batch still runs the line has to remain for further progress; only an ended one
    // may go once its errors have been opened.
    if (d->processingLineState == LineEndedQuietly || d->processingLineState == LineEndedWithMark)
        hideProgressControls();
}

void BottomToolBar::onLogoClicked()
{
    // The card leaves the window usable, so the logo can be clicked again
    // while it is up.
    if (g_aboutDialogShown)
        return;
    // Set before exec(), whose own event loop can deliver another click on the logo. The lines
    // after exec() read no member of the bar, and deleting a dialog pointer that has become null
    // does nothing.
    g_aboutDialogShown = true;
    // Guarded: the bar, and the dialog with it, may be destroyed while it runs.
    QPointer<CAboutDlg> dialog = new CAboutDlg(this);
    dialog->exec();
    delete dialog;
    g_aboutDialogShown = false;
}

void BottomToolBar::paintEvent(QPaintEvent* event)
{
    CQueueBrowserToolBar::paintEvent(event);
    // The borders are drawn after the base class has painted, so that its painting does not cover
    // them, and only while a mouse button is held and the handler has a painter callback.
    if (d->frameHandler && d->frameHandler->painterCallback() &&
        QGuiApplication::mouseButtons() != Qt::NoButton)
        d->frameHandler->drawSideAndBottomBorders();
}

void BottomToolBar::changeEvent(QEvent* event)
{
    // Qt sends this event when a translator is installed or removed, so a line already on screen
    // changes language during a batch.
    if (event->type() == QEvent::LanguageChange)
        retranslateLines();
    CQueueBrowserToolBar::changeEvent(event);
}
