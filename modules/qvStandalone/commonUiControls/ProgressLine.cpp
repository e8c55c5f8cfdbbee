/*
 * Displays the progress of one operation as a striped bar with a file count, a remaining time and
 * a link to the failed files. start() resets the state and schedules two repeating calls, one for
 * the time and one for the stripes. setValues() raises targetProgress, and updateProgress() moves
 * shownProgress towards it in small steps. finish() sends the bar to 100, and progressFinished()
 * follows when it gets there. Errors are collected separately through onImageError(), survive a
 * new start(), and are listed in a popup when the link is clicked. The timed calls go through the
 * shared CDelayedCall, so the destructor must discard them.
 */
#include "modules/qvStandalone/commonUiControls/ProgressLine.h"

#include "modules/qvStandalone/Help/HelpToolTip.h"
#include "modules/qvStandalone/commonUiControls/ImageSaveErrorPopup.h"
#include "modules/qvStandalone/estimations/RemainingTimer.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/IconViewer.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

using ORVO_Lumetrav1::CDelayedCall;
using ORVO_Lumetrav1::CIconViewer;

namespace {
const char kSource[] = "ProgressLine.cpp";
const char kShowErrorsLink[] = "showErrorslink";
const char kLinkHoverColor[] = "#32e7de";
const char kLinkColor[] = "#999999";
// The stripe colours repeat after six pixels, so a pixmap this wide can tile the bar without a
// seam.
const int kStripePeriod = 6;
const int kBarHeight = 9;
// In percent for one updateProgress() call. With a call every 10 ms the bar needs 34 calls, about
// a third of a second, to go from 0 to 100.
const double kFollowStep = 3.0;

/// One error popup at a time, whichever line asks.
bool g_errorPopupShown = false;

CDelayedCall* delayedCalls()
{
    return Singleton<CDelayedCall>::instance();
}

bool fuzzyEqual(double a, double b)
{
    // qFuzzyCompare fails for values near 0; both sides are percents.
    return qFuzzyCompare(1.0 + a, 1.0 + b);
}
} // namespace

/// The striped bar: a black trough with a moving diagonal stripe fill.
class ProgressLineBar : public QWidget
{
public:
    // The bar does not own impl. It reads shownProgress from it at each paint, so callers change
    // the value and repaint.
    ProgressLineBar(ProgressLine::Impl* impl, QWidget* parent) : QWidget(parent), m_impl(impl)
    {
        setFixedHeight(kBarHeight);
    }

    void updateProgressPixmap(const QColor& light, const QColor& middle, const QColor& dark);
    // Runs the offset from 0 down to minus the pixmap's width and back to 0, which moves the
    // stripes one pixel to the left per call. Before the colours are set the pixmap is null with
    // width 0, and the offset stays 0.
    void shiftStripes()
    {
        --m_stripeOffset;
        if (m_stripeOffset < -m_stripes.width())
            m_stripeOffset = 0;
        repaint();
    }
    const QPixmap& stripes() const { return m_stripes; }
    int stripeOffset() const { return m_stripeOffset; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void fillProgressPixmap(const QColor& colour, int start, int step, int count, QVector<QColor>& table);

    ProgressLine::Impl* m_impl;
    // Half the height, which makes the ends of the bar semicircles.
    const double m_radius = kBarHeight / 2.0;
    QBrush m_trough{Qt::black, Qt::SolidPattern};
    QPixmap m_stripes;
    int m_stripeOffset = 0;
};

struct ProgressLine::Impl
{
    explicit Impl(int lineKind) : kind(lineKind) {}

    QString runningVerb;
    QString doneVerb;
    // Filled by retranslate(), which has to run before the label can show a count.
    QString progressFormat;
    // The percentage painted now. It trails targetProgress, the last value reported, so that jumps
    // in the input appear as a smooth motion.
    double shownProgress = 0.0;
    double targetProgress = 0.0;
    int filesToProcess = 0;
    int processedFiles = 0;
    int kind;
    QString errorLinkTemplate;
    QPointer<ProgressLineBar> progressBar;
    CRemainingTimer remainingTimer;
    ErrorCollection errors;
    // Remembered so that a link text rebuilt under the pointer can get the hover colour again.
    bool linkHovered = false;
    /// How many errors the list held when the user last opened it; -1
    /// before that.
    int errorsSeen = -1;
    bool finished = false;
    bool running = false;
    // Time from the start to the first tick that saw progress. updateRemainingTime() subtracts it
    // to learn how long real progress has been measured.
    qint64 firstProgressElapsedMs = 0;
    std::unique_ptr<HelpToolTip> helpToolTip;

    // The form.
    QVBoxLayout* verticalLayout = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* lbProgressLabel = nullptr;
    CIconViewer* wHelpWidget = nullptr;
    QLabel* lbRemainingTime = nullptr;
    QLabel* lbDoneLabel = nullptr;
    QLabel* lbErrorLabel = nullptr;
    QWidget* widget = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QStackedWidget* swCancelWidgetContainer = nullptr;
    QWidget* wCancelButtonPage = nullptr;
    QPushButton* pbCancelButton = nullptr;
    QWidget* wCancelLabelPage = nullptr;
    QLabel* lbError = nullptr;
    QLabel* lbDone = nullptr;
    QWidget* wEmptyPage = nullptr;
    int cancelCellMode = ProgressLine::ResultCell;

    void setupUi(QWidget* line);
};

void ProgressLine::Impl::setupUi(QWidget* line)
{
    line->setObjectName(QStringLiteral("uiProgressLine"));
    line->resize(555, 182);
    verticalLayout = new QVBoxLayout(line);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(0);
    gridLayout->setVerticalSpacing(3);
    gridLayout->setContentsMargins(0, 0, 0, 0);

    auto* verticalLayout_3 = new QVBoxLayout();
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(15);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    lbProgressLabel = new QLabel(line);
    lbProgressLabel->setObjectName(QStringLiteral("lbProgressLabel"));
    horizontalLayout->addWidget(lbProgressLabel);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    wHelpWidget = new CIconViewer(line);
    wHelpWidget->setObjectName(QStringLiteral("wHelpWidget"));
    wHelpWidget->setFixedSize(16, 16);
    horizontalLayout->addWidget(wHelpWidget);
    lbRemainingTime = new QLabel(line);
    lbRemainingTime->setObjectName(QStringLiteral("lbRemainingTime"));
    horizontalLayout->addWidget(lbRemainingTime);
    lbDoneLabel = new QLabel(line);
    lbDoneLabel->setObjectName(QStringLiteral("lbDoneLabel"));
    horizontalLayout->addWidget(lbDoneLabel);
    lbErrorLabel = new QLabel(line);
    lbErrorLabel->setObjectName(QStringLiteral("lbErrorLabel"));
    lbErrorLabel->setCursor(Qt::PointingHandCursor);
    // The keyboard's only way to the list of failed photos.
    ORVO_Lumetrav1::acceptKeyboardLinks(lbErrorLabel);
    horizontalLayout->addWidget(lbErrorLabel);
    verticalLayout_3->addLayout(horizontalLayout);
    // The label row and the bar span columns 0 to 2, column 3 is a 13 pixel gap and column 4 holds
    // the cancel cell. Column 0 alone stretches, so the cell stays at the right edge.
    gridLayout->addLayout(verticalLayout_3, 0, 0, 1, 3);
    gridLayout->addItem(new QSpacerItem(13, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 3);
    gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 4);

    widget = new QWidget(line);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setFixedHeight(16);
    verticalLayout_2 = new QVBoxLayout(widget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    // The constructor inserts the bar at index 1, between these two stretches, which centres its 9
    // pixels in the 16 pixel row.
    verticalLayout_2->addStretch();
    verticalLayout_2->addStretch();
    gridLayout->addWidget(widget, 1, 0, 1, 3);

    swCancelWidgetContainer = new QStackedWidget(line);
    swCancelWidgetContainer->setObjectName(QStringLiteral("swCancelWidgetContainer"));
    swCancelWidgetContainer->setFixedSize(16, 16);
    wCancelButtonPage = new QWidget();
    wCancelButtonPage->setObjectName(QStringLiteral("wCancelButtonPage"));
    auto* cancelLayout = new QVBoxLayout(wCancelButtonPage);
    cancelLayout->setContentsMargins(0, 0, 0, 0);
    pbCancelButton = new QPushButton(wCancelButtonPage);
    pbCancelButton->setObjectName(QStringLiteral("pbCancelButton"));
    pbCancelButton->setFixedSize(16, 16);
    cancelLayout->addWidget(pbCancelButton);
    swCancelWidgetContainer->addWidget(wCancelButtonPage);
    wCancelLabelPage = new QWidget();
    wCancelLabelPage->setObjectName(QStringLiteral("wCancelLabelPage"));
    auto* labelLayout = new QHBoxLayout(wCancelLabelPage);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(0);
    lbError = new QLabel(wCancelLabelPage);
    lbError->setObjectName(QStringLiteral("lbError"));
    lbError->setFixedSize(16, 16);
    labelLayout->addWidget(lbError);
    lbDone = new QLabel(wCancelLabelPage);
    lbDone->setObjectName(QStringLiteral("lbDone"));
    lbDone->setFixedSize(16, 16);
    labelLayout->addWidget(lbDone);
    swCancelWidgetContainer->addWidget(wCancelLabelPage);
    wEmptyPage = new QWidget();
    wEmptyPage->setObjectName(QStringLiteral("wEmptyPage"));
    swCancelWidgetContainer->addWidget(wEmptyPage);
    swCancelWidgetContainer->setCurrentWidget(wCancelLabelPage);
    gridLayout->addWidget(swCancelWidgetContainer, 1, 4);
    gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 4);
    gridLayout->setColumnStretch(0, 1);
    verticalLayout->addLayout(gridLayout);
}

// Writes runs of count entries, step apart, beginning at start, and cuts them off at the table's
// end. Start 2, step 3 and count 1 colour the entries 2, 5, 8, 11 and 14 of a table of 15.
void ProgressLineBar::fillProgressPixmap(const QColor& colour, int start, int step, int count,
                                        QVector<QColor>& table)
{
    ORVO_ASSERT(start < table.size(), kSource, 330, "");
    for (int first = start; first < table.size(); first += step) {
        for (int i = first; i < first + count && i < table.size(); ++i)
            table[i] = colour;
    }
}

void ProgressLineBar::updateProgressPixmap(const QColor& light, const QColor& middle, const QColor& dark)
{
    QPixmap pixmap(kStripePeriod, kBarHeight);
    pixmap.fill(Qt::transparent);
    // One entry for each diagonal that crosses the pixmap, 6 + 9 = 15. The three fills leave no
    // gap: the pattern is light, light, middle, dark, dark, middle.
    QVector<QColor> table(kStripePeriod + kBarHeight);
    fillProgressPixmap(light, 0, 6, 2, table);
    fillProgressPixmap(middle, 2, 3, 1, table);
    fillProgressPixmap(dark, 3, 6, 2, table);
    QPainter painter(&pixmap);
    for (int i = 0; i < table.size(); ++i) {
        painter.setPen(table.at(i));
        // Diagonal i joins the points where x + y equals i: for 3 it runs from (0, 3) to (3, 0),
        // for 12 from (3, 9) to (12, 0). What lies outside the pixmap is clipped. The colour
        // depends on x + y, so columns six apart are equal and the tile repeats cleanly.
        painter.drawLine(QPoint(qMax(0, i - kBarHeight), qMin(i, kBarHeight)), QPoint(i, 0));
    }
    // Ends painting before the pixmap is shared with m_stripes.
    painter.end();
    m_stripes = pixmap;
    update();
}

void ProgressLineBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::transparent);
    painter.setBrush(m_trough);
    painter.drawRoundedRect(QRectF(0, 0, width(), kBarHeight), m_radius, m_radius);
    // At 25 percent a bar 400 wide is filled for 100 pixels. A fill of one pixel or less is not
    // drawn.
    const double fill = m_impl->shownProgress / 100.0 * width();
    if (fill > 1.0 && !m_stripes.isNull()) {
        painter.setBrush(QBrush(m_stripes));
        // The translation moves the brush pattern, and the rectangle is shifted back by the same
        // amount. With an offset of -2 it starts at x = 2 and lands on 0, so the stripes move
        // while the fill stays in place.
        painter.translate(m_stripeOffset, 0);
        painter.drawRoundedRect(QRectF(-m_stripeOffset, 0, fill, kBarHeight), m_radius, m_radius);
    }
}

const char* ProgressLine::errorLinkTarget()
{
    return kShowErrorsLink;
}

ProgressLine::ProgressLine(int kind, QWidget* parent) : QWidget(parent), d(new Impl(kind))
{
    d->setupUi(this);
    d->wHelpWidget->hide();
    d->wHelpWidget->setMandatoryImageSize(d->wHelpWidget->size());
    d->progressBar = new ProgressLineBar(d.get(), this);
    d->verticalLayout_2->insertWidget(1, d->progressBar);
    // The arg() call belongs to the middle piece alone and puts the colour there. The last %1 is
    // left open for updateErrorString() to fill with the link's words.
    d->errorLinkTemplate = ORVO_Lumetrav1::keyboardLinkLead() + QStringLiteral("<a href=\"") +
                           QLatin1String(kShowErrorsLink) +
                           QStringLiteral("\"><span style=\"text-decoration:underline;color:%1;font-size:")
                               .arg(QLatin1String(kLinkColor)) +
                           QStringLiteral("12") + QStringLiteral("px;font-family:RobotoLight;\">%1</a>");
    d->lbErrorLabel->installEventFilter(this);
    d->lbErrorLabel->hide();
    d->lbDoneLabel->hide();
    connect(d->lbErrorLabel, &QLabel::linkActivated, this, &ProgressLine::onLinkActivated);
    connect(d->pbCancelButton, &QPushButton::clicked, this, &ProgressLine::cancelClicked);
}

ProgressLine::~ProgressLine()
{
    // The scheduler is shared by the process and holds calls to this object, which must not run
    // after it is gone.
    delayedCalls()->discard(this);
}

void ProgressLine::startRepeating(const char* member, int ms)
{
    // The last argument false asks for a repeating call. It goes on until discard() removes it.
    delayedCalls()->invoke(ms, this, member, false);
}

// Begins a new run from zero. The collected errors and errorsSeen are left alone, so errors of an
// earlier run keep their link.
void ProgressLine::start(double estimatedSeconds)
{
    d->remainingTimer.reset();
    d->shownProgress = d->targetProgress = 0.0;
    d->filesToProcess = d->processedFiles = 0;
    // Removes the calls of a previous run, including an updateProgress() still on its way to the
    // old target. It has to come before the new calls are scheduled.
    delayedCalls()->discard(this);
    d->lbDoneLabel->hide();
    d->lbRemainingTime->hide();
    d->wHelpWidget->hide();
    d->finished = false;
    d->firstProgressElapsedMs = 0;

    d->lbRemainingTime->clear();
    d->lbRemainingTime->show();
    // The time text has just been cleared, so the help icon stays hidden until a remaining time is
    // known.
    applyHelpIconRule();
    d->remainingTimer.start(0.0);
    d->running = true;
    d->progressBar->repaint();
    updateProgressLabel();
    // The estimate travels in milliseconds inside a QVariant, so 90 seconds becomes 90000. Zero
    // stands for no estimate.
    delayedCalls()->invokeWithArgs(500, this, "updateRemainingTime",
                                   QVariant(qlonglong(qRound64(estimatedSeconds * 1000.0))), false);
    startRepeating("repaintProgress", 50);
}

// Takes a new state and lets the bar follow it. Unchanged values return early, and a count above
// the number of files is rejected before a field changes.
void ProgressLine::setValues(int processedFiles, int filesToProcess, double processingProgress)
{
    if (processedFiles == d->processedFiles && filesToProcess == d->filesToProcess &&
        fuzzyEqual(processingProgress, d->targetProgress))
        return;
    if (processedFiles > filesToProcess) {
        ORVO_ASSERT(false, kSource, 420, "");
        qDebug("void ProgressLine::setValues(int, int, double)");
        return;
    }
    d->processedFiles = processedFiles;
    d->filesToProcess = filesToProcess;
    // With no files there is nothing to animate, and the bar is full at once.
    if (filesToProcess < 1) {
        d->shownProgress = d->targetProgress = 100.0;
        d->progressBar->repaint();
    } else if (processingProgress > d->targetProgress) {
        d->targetProgress = processingProgress;
        d->progressBar->repaint();
        // The follower may still be running from the last value. It reads targetProgress on each
        // call and needs no second schedule.
        if (!delayedCalls()->isActive(this, "updateProgress"))
            startRepeating("updateProgress", 10);
    }
    updateProgressLabel();
}

// Moves the shown value one step and stops exactly on the target: from 10 towards 11 a step of 3
// would give 13, which is set back to 11.
void ProgressLine::updateProgress()
{
    // A target a rounding step away (the batch's sums and the saver's differ
    // in their last digit) is reached at once: stepping on would never end.
    bool reachedEnd = fuzzyEqual(d->shownProgress, d->targetProgress);
    if (reachedEnd) {
        d->shownProgress = d->targetProgress;
    } else {
        const double step = d->targetProgress > d->shownProgress ? kFollowStep : -kFollowStep;
        d->shownProgress += step;
        if ((step > 0 && d->shownProgress >= d->targetProgress) ||
            (step < 0 && d->shownProgress <= d->targetProgress)) {
            d->shownProgress = d->targetProgress;
            reachedEnd = true;
        } else if (d->shownProgress >= 100.0) {
            reachedEnd = true;
        }
    }
    if (reachedEnd) {
        // The follower stops whenever it catches up, also in the middle of a run, and setValues()
        // or finish() starts it again. Arrival means the end just when finish() has cleared
        // running.
        delayedCalls()->discard(this, "updateProgress");
        if (!d->running)
            emit progressFinished();
    }
    d->progressBar->repaint();
    updateProgressLabel();
}

// Ends the run but lets the bar reach 100 first. If it has some way to go, updateProgress() emits
// progressFinished() on arrival; if it is already full, the signal is emitted here.
void ProgressLine::finish()
{
    delayedCalls()->discard(this, "updateRemainingTime");
    delayedCalls()->discard(this, "repaintProgress");
    d->remainingTimer.reset();
    // Cleared before the follower is started, because updateProgress() emits the final signal just
    // when running is false.
    d->running = false;
    d->lbRemainingTime->hide();
    d->wHelpWidget->hide();
    // Snaps a value that is a rounding error away from 100, so that the comparison below takes the
    // branch for a full bar.
    if (fuzzyEqual(d->shownProgress, 100.0))
        d->shownProgress = d->targetProgress = 100.0;
    if (d->targetProgress < 100.0 || d->shownProgress < 100.0) {
        d->targetProgress = 100.0;
        if (!delayedCalls()->isActive(this, "updateProgress"))
            startRepeating("updateProgress", 10);
    } else {
        d->progressBar->repaint();
        delayedCalls()->discard(this, "updateProgress");
        emit progressFinished();
    }
    // A run without files does not count as finished, and its "Done" label stays hidden.
    d->finished = d->filesToProcess > 0;
    d->lbDoneLabel->setVisible(d->finished && !d->errors.hasErrors());
    updateProgressLabel();
}

// While files are being processed the label names the current file and not the completed count:
// with 2 of 10 processed and some progress made it says 3 of 10. The number stays at 10 for the
// last one. After the end it shows the real count.
void ProgressLine::updateProgressLabel()
{
    const QString& format = d->progressFormat;
    QString text;
    if (d->filesToProcess <= 0)
        text = format.arg(d->doneVerb).arg(0).arg(0);
    else if (d->finished)
        text = format.arg(d->doneVerb).arg(d->processedFiles).arg(d->filesToProcess);
    else {
        const int current = (d->targetProgress > 0.0 && d->processedFiles < d->filesToProcess)
                                ? d->processedFiles + 1
                                : d->processedFiles;
        text = format.arg(d->runningVerb).arg(current).arg(d->filesToProcess);
    }
    d->lbProgressLabel->setText(text);
}

void ProgressLine::retranslate()
{
    d->progressFormat = tr("%1 %2 of %3");
    d->lbDoneLabel->setText(tr("Done"));
    updateProgressLabel();
    updateErrorString();
}

// Stores the verbs without refreshing the label. They appear at the next updateProgressLabel(),
// for example through retranslate().
void ProgressLine::setOperationNames(const QString& running, const QString& done)
{
    d->runningVerb = running;
    d->doneVerb = done;
}

void ProgressLine::setProgressColors(const QColor& light, const QColor& middle, const QColor& dark)
{
    d->progressBar->updateProgressPixmap(light, middle, dark);
}

void ProgressLine::setCancelCellMode(int mode)
{
    d->cancelCellMode = mode;
    switch (mode) {
    case EmptyCell:
        d->swCancelWidgetContainer->setCurrentWidget(d->wEmptyPage);
        break;
    case CancelButtonCell:
        d->swCancelWidgetContainer->setCurrentWidget(d->wCancelButtonPage);
        break;
    default:
        // The result icon is chosen from the errors held at this moment. An error arriving later
        // changes it at the next call with this mode.
        d->lbDone->setVisible(!d->errors.hasErrors());
        d->lbError->setVisible(d->errors.hasErrors());
        d->swCancelWidgetContainer->setCurrentWidget(d->wCancelLabelPage);
        break;
    }
}

int ProgressLine::cancelCellMode() const
{
    return d->cancelCellMode;
}

void ProgressLine::setCancelToolTip(const QString& toolTip)
{
    d->pbCancelButton->setToolTip(toolTip);
}

CIconViewer* ProgressLine::helpIcon() const
{
    return d->wHelpWidget;
}

HelpToolTip* ProgressLine::helpMessage() const
{
    return d->helpToolTip.get();
}

int ProgressLine::processedFiles() const
{
    return d->processedFiles;
}

int ProgressLine::filesToProcess() const
{
    return d->filesToProcess;
}

bool ProgressLine::hasErrors() const
{
    return d->errors.hasErrors();
}

// Answers whether the errors held now have been seen, not whether the popup is open. Opened at 3
// errors it is true, and a fourth makes it false again.
bool ProgressLine::isErrorDialogShown() const
{
    // Errors that came after the user looked make the list unseen again:
    // the line keeps them until they are seen.
    return d->errorsSeen >= 0 && d->errorsSeen == d->errors.count();
}

ErrorCollection* ProgressLine::errorCollection() const
{
    return &d->errors;
}

int ProgressLine::kind() const
{
    return d->kind;
}

bool ProgressLine::isRunning() const
{
    return d->running;
}

bool ProgressLine::isFinished() const
{
    return d->finished;
}

double ProgressLine::shownProgress() const
{
    return d->shownProgress;
}

double ProgressLine::targetProgress() const
{
    return d->targetProgress;
}

QString ProgressLine::progressText() const
{
    return d->lbProgressLabel->text();
}

QString ProgressLine::remainingTimeText() const
{
    // isVisibleTo() ignores whether the line itself is on screen, so the text can be read while
    // its window is hidden.
    return d->lbRemainingTime->isVisibleTo(const_cast<ProgressLine*>(this)) ? d->lbRemainingTime->text()
                                                                            : QString();
}

QString ProgressLine::errorLinkText() const
{
    return d->lbErrorLabel->text();
}

QImage ProgressLine::stripePixmap() const
{
    return d->progressBar->stripes().toImage();
}

int ProgressLine::stripeOffset() const
{
    return d->progressBar->stripeOffset();
}

// Takes ownership of the tip and deletes the one before it. A null tip is refused and the current
// one stays.
void ProgressLine::setHelpMessage(HelpToolTip* tip)
{
    if (!tip) {
        ORVO_ASSERT(false, kSource, 620, "");
        qDebug("void ProgressLine::setHelpMessage(HelpToolTip*)");
        return;
    }
    // Resetting the pointer to the object it already holds would delete that object and keep a
    // dangling pointer.
    if (tip == d->helpToolTip.get())
        return;
    d->helpToolTip.reset(tip);
}

// This can show the icon but does not hide it. Hiding is done by start() and finish().
void ProgressLine::applyHelpIconRule()
{
    if (d->helpToolTip && !d->lbRemainingTime->text().isEmpty())
        d->wHelpWidget->show();
}

void ProgressLine::updateRemainingTime(const QVariant& avgEstimatedTimeMSec)
{
    updateRemainingTime(avgEstimatedTimeMSec.toLongLong());
}

void ProgressLine::updateRemainingTime()
{
    updateRemainingTime(qlonglong(0));
}

// Before the bar has moved, the time left is the estimate minus the elapsed time: 90000 ms after
// 2000 ms gives 88000. Once it moves, the timer calculates from the progress, and an estimate, if
// there is one, is blended in.
void ProgressLine::updateRemainingTime(qlonglong estimateMs)
{
    if (!d->running)
        return;
    qint64 remaining = 0;
    if (!qFuzzyIsNull(d->shownProgress)) {
        const qint64 elapsed = d->remainingTimer.elapsedMs();
        // The timer's progress is still zero on the first tick that sees movement, so this test
        // must come before setProgress(). If that was at 4000 ms, a tick at 9000 ms passes 5000 to
        // the blend.
        if (estimateMs > 0 && qFuzzyIsNull(d->remainingTimer.progress()))
            d->firstProgressElapsedMs = elapsed;
        d->remainingTimer.setProgress(d->shownProgress);
        remaining = d->remainingTimer.remainingMs();
        if (estimateMs > 0)
            remaining = CRemainingTimer::blendWithEstimate(remaining, estimateMs,
                                                           elapsed - d->firstProgressElapsedMs);
    } else {
        if (estimateMs <= 0) {
            applyHelpIconRule();
            return;
        }
        remaining = estimateMs - d->remainingTimer.elapsedMs();
    }
    // When the calculation reaches zero or below, the last text is kept and no signal is sent.
    if (remaining > 0) {
        d->lbRemainingTime->setText(CRemainingTimer::remainingText(remaining));
        emit remainingTimeChanged(remaining);
    }
    applyHelpIconRule();
}

void ProgressLine::repaintProgress()
{
    d->progressBar->shiftStripes();
}

void ProgressLine::emitFinishSignal()
{
    emit progressFinished();
}

void ProgressLine::onImageError(ErrorFile file, ImageSaveResult error)
{
    // The link is rebuilt just when the collection reports that it took the error.
    if (d->errors.add(error, file))
        updateErrorString();
}

void ProgressLine::updateErrorString()
{
    QString text;
    if (d->errors.hasErrors()) {
        const int n = d->errors.count();
        // The first arg() inserts words that contain a %1 of their own, and the second fills that
        // with the number, giving "Show 3 errors". The order of the two calls therefore matters.
        text = d->errorLinkTemplate.arg(n == 1 ? tr("Show %1 error") : tr("Show %1 errors")).arg(n);
        // The template has the normal colour, so an error arriving while the pointer rests on the
        // link would drop the highlight without this.
        if (d->linkHovered)
            text.replace(text.indexOf(QLatin1String(kLinkColor)), int(qstrlen(kLinkColor)),
                         QLatin1String(kLinkHoverColor));
    }
    d->lbErrorLabel->setText(text);
    d->lbErrorLabel->setVisible(d->errors.hasErrors());
    update();
}

// Watches the error label for hovering. The colour is part of the rich text, so it is swapped
// inside the string. Enter and Leave still go on to the base class.
bool ProgressLine::eventFilter(QObject* object, QEvent* event)
{
    if (object != d->lbErrorLabel || d->lbErrorLabel->text().isEmpty())
        return QWidget::eventFilter(object, event);
    if (!event) {
        ORVO_ASSERT(false, kSource, 700, "");
        return false;
    }
    switch (event->type()) {
    case QEvent::Enter: {
        QString text = d->lbErrorLabel->text();
        d->lbErrorLabel->setText(text.replace(QLatin1String(kLinkColor), QLatin1String(kLinkHoverColor)));
        d->linkHovered = true;
        break;
    }
    case QEvent::Leave: {
        QString text = d->lbErrorLabel->text();
        d->lbErrorLabel->setText(text.replace(QLatin1String(kLinkHoverColor), QLatin1String(kLinkColor)));
        d->linkHovered = false;
        break;
    }
    case QEvent::ContextMenu:
        // Returning true keeps the label from opening its own link menu, and the ignored event is
        // offered to the parent widget.
        event->ignore();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(object, event);
}

void ProgressLine::onLinkActivated(QString link)
{
    ORVO_ASSERT(link == QLatin1String(kShowErrorsLink), kSource, 730, "");
    if (g_errorPopupShown)
        return;
    // Set before the popup opens, because events go on while it is shown and another line's link
    // could be clicked.
    g_errorPopupShown = true;
    // The line may be destroyed while the popup is open. The process-wide flag is cleared first in
    // either case, and members are used only if the line still exists.
    QPointer<ProgressLine> self(this);
    CImageSaveErrorPopup::showErrors(d->lbErrorLabel, &d->errors, false);
    g_errorPopupShown = false;
    if (!self)
        return;
    // Counted after closing, because the open popup also lists errors that arrive meanwhile, and
    // those count as seen.
    d->errorsSeen = d->errors.count();
    emit errorDialogIsShown();
}
