#include "modules/qvStandalone/FilePreview/FilePreviewContainer.h"

#include "RiVurezaDizev/modules/splittedPicture/SplittedPicture.h"
#include "RiVurezaDizev/modules/splittedPicture/graphicScene/GraphicScene.h"
#include "RiVurezaDizev/modules/splittedPicture/graphicView/DescriptionGraphicsView.h"
#include "modules/qvStandalone/Application.h"
#include "modules/qvStandalone/DirectManipulation/DirectManipulation.h"
#include "modules/qvStandalone/FilePreview/FilePreviewWidget.h"
#include "modules/qvStandalone/FilePreview/FilePreviewZoomLevel.h"
#include "modules/qvStandalone/FilePreview/FilePreviewsLayout.h"
#include "modules/qvStandalone/FilePreview/FilmStripWidget.h"
#include "modules/qvStandalone/FilePreview/NextPrevButton.h"
#include "modules/qvStandalone/FilePreview/PreviewCompareManager.h"
#include "modules/qvStandalone/FilePreview/PreviewStatisticsHandler.h"
#include "modules/qvStandalone/FilePreview/UiFileViewContainer.h"
#include "modules/qvStandalone/FilePreview/gestures/PreviewGestureManager.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelUtils.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserUtils.h"
#include "modules/qvStandalone/popupAlerter/PopupAlerter.h"
#include "modules/qvStandalone/processManager/ProcessManager.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/ComparisonModePainter.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/IconTextButton.h>
#include <UtilsDllLumetrav1/ProgressPainter.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/WindowUtils.h>
#include <UtilsDllLumetrav1/ZoomPainter.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextBoundaryFinder>

#include <functional>

// The page's icons live in this static library's resources.
static void initPreviewPageResources()
{
    Q_INIT_RESOURCE(previewPage);
}

using ORVO_Lumetrav1::CDelayedCall;
using ORVO_Lumetrav1::CIconTextButton;
using ORVO_Lumetrav1::ComparisonModePainter;
using ORVO_Lumetrav1::CSettings;
using ORVO_Lumetrav1::ProgressPainter;
using ORVO_Lumetrav1::ZoomPainter;

namespace {
const char kSource[] = "FilePreviewContainer.cpp";
const int kIndexNotShownLine = 412;
const int kSplitNotForcedLine = 1187;
const int kCompareDisabledLine = 1231;
const int kSelectionRefusedLine = 885;
const int kNoCurrentIndexLine = 871;
const int kFilmStripSelectionLine = 1032;
const int kDeleteWhileHiddenLine = 1071;
const int kEmptyLabelLine = 1262;

const char kFilmStripFoldedKey[] = "FilmStripFolded";
const char kShortcutToolTipFormat[] = "%1 (%2)";
const int kRightArrowKeyMessage = 0x27;
const int kLeftArrowKeyMessage = 0x25;
const unsigned kKeyDownMessage = 0x0100;

QKeySequence toggleShortcut()
{
    return QKeySequence(Qt::CTRL + Qt::Key_D);
}

/// Letting go of either key of the toggle shortcut ends the toggle, in
/// whichever order and whatever other modifiers are held.
bool endsToggleShortcut(int key)
{
    return key == (toggleShortcut()[0] & ~int(Qt::KeyboardModifierMask)) || key == Qt::Key_Control;
}

QString shortcutToolTip(const QString& toolTip, const QKeySequence& key)
{
    return QString::fromLatin1(kShortcutToolTipFormat).arg(toolTip, key.toString(QKeySequence::NativeText));
}

CDelayedCall* delayed()
{
    return Singleton<CDelayedCall>::instance();
}

/// Where to cut `text` at most `length` code units in without splitting what
/// reads as one character: a surrogate pair, a letter and its marks, a flag,
/// an emoji with its modifiers and joined parts.
int wholeCharactersCut(const QString& text, int length)
{
    if (length >= text.size())
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(length);
    if (finder.isAtBoundary())
        return length;
    return qMax(0, finder.toPreviousBoundary());
}

} // namespace

/// The page's private part; also the application event filter while the page
/// is shown (toggle shortcut, window moves, touches).
class FilePreviewContainer::Impl : public QObject
{
public:
    explicit Impl(FilePreviewContainer* owner);
    ~Impl() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    CFilePreviewWidget* currentPane() const { return panes->currentPane(); }
    QModelIndex currentIndex() const { return QModelIndex(currentPane()->sourceIndex()); }
    bool isSplitViewOn() const { return ui.splitViewButton->isEnabled() && ui.splitViewButton->isChecked(); }
    bool isCurrentPaneSplit() const { return currentPane()->isSplitPageCurrent(); }
    bool isToggleViewActive() const
    {
        CFilePreviewWidget* pane = currentPane();
        return ui.compareButton->isEnabled() &&
               pane->singleView()->scene() == static_cast<QGraphicsScene*>(pane->beforeScene());
    }
    CFilePreviewWidget* neighbourPane(bool next) const
    {
        return next ? panes->nextPane() : panes->previousPane();
    }
    QList<CFilePreviewWidget*> allPanes() const
    {
        return {panes->previousPane(), panes->currentPane(), panes->nextPane()};
    }

    void connectCurrentPane();
    void disconnectCurrentPane();
    void loadPanes(const QModelIndex& index);
    void syncSelectionFrames();
    void updateFileInfo(const QModelIndex& index, const FileSizeTextItem& sizes);
    void updateZoomButtons();
    void updateToggleToolTip();
    void updateSplitToolTip();
    void updateShortcutToolTips();
    void updateCompareButtonIcons();
    void setComparable();
    void setNotComparable();
    void forceSplit();
    void resetSplitters();
    void startSplitByTrigger();
    bool endToggleWithoutLabel();
    void placeCloseButton();
    void placeFilmStripToggle(bool keepIcons);
    void placeArrows();
    /// Whether showPreview would show `index`: it needs a size to write.
    static bool canShow(const QModelIndex& index);
    bool showNeighbour(bool next);
    bool finishSwipe(bool next);
    void stepAfterDelete(bool next);
    void rotatePanes(bool next);
    QModelIndex neighbourOf(const QModelIndex& index, bool next) const;
    /// The first item past `from` in the stepping direction that `accept`
    /// takes, or none.
    QModelIndex firstNeighbour(const QModelIndex& from, bool next,
                               const std::function<bool(const QModelIndex&)>& accept) const;
    /// The item a step from the shown one goes to: the nearest one that can
    /// be shown.
    QModelIndex stepTarget(bool next) const { return firstNeighbour(currentIndex(), next, canShow); }
    bool hasNeighbour(bool next) const;
    bool hasExistingFile(const QModelIndex& index) const;
    void startProgress();
    void stopProgressUnlessLoading();
    void initTouchpad();

    bool filmStripFolded = false;
    int closeButtonSize = 38;
    UiFileViewContainer ui;
    IPreviewInterface* previewInterface = nullptr;
    qint64 currentItemDate = 0;
    ZoomPainter* zoomPainter = nullptr;
    ProgressPainter* progressPainter = nullptr;
    ComparisonModePainter* comparisonPainter = nullptr;
    FilePreviewContainer* page = nullptr;
    CIconTextButton* closeButton = nullptr;
    CIconTextButton* filmStripToggle = nullptr;
    CPrevButton* prevButton = nullptr;
    CNextButton* nextButton = nullptr;
    int filmStripToggleWidth = 41;
    int filmStripToggleHeight = 11;
    PreviewCompareManager compareManager;
    PreviewStatisticsHandler statistics;
    IPreviewInterface::PreviewTrigger trigger = IPreviewInterface::FromBrowser;
    QList<CAbstractFileItemPtr> shownItems;
    CPreviewGestureManager* gestures = nullptr;
    CFilePreviewsLayout* panes = nullptr;
    DirectManipulation* touchpad = nullptr;
    // Since the last touch gesture ended; invalid when none was in progress.
    QElapsedTimer sinceTouchGesture;
};

FilePreviewContainer::Impl::Impl(FilePreviewContainer* owner) : page(owner)
{
    filmStripFolded = CSettings().value(QString::fromLatin1(kFilmStripFoldedKey), false).toBool();
    gestures = new CPreviewGestureManager(this);
    touchpad = new DirectManipulation;
    ui.setupUi(page);
    auto* previous = new CFilePreviewWidget(ui.previewContainer);
    auto* current = new CFilePreviewWidget(ui.previewContainer);
    auto* next = new CFilePreviewWidget(ui.previewContainer);
    panes = new CFilePreviewsLayout(previous, current, next, ui.previewContainer);
    connectCurrentPane();
    gestures->addWidget(ui.previewContainer);
    const QList<CFilePreviewWidget*> all = allPanes();
    for (CFilePreviewWidget* from : all) {
        for (CFilePreviewWidget* to : all) {
            if (from != to)
                QObject::connect(from, &CFilePreviewWidget::splitterProportionsHasChanged, to,
                                 &CFilePreviewWidget::setSplitterProportions);
        }
    }
}

FilePreviewContainer::Impl::~Impl()
{
    delete touchpad;
}

void FilePreviewContainer::Impl::connectCurrentPane()
{
    CFilePreviewWidget* pane = currentPane();
    QObject::connect(pane, &CFilePreviewWidget::splitterHandleMousePress, page,
                     &FilePreviewContainer::onHandleSplitterHandlePress, Qt::UniqueConnection);
    QObject::connect(pane, &CFilePreviewWidget::previewStateChanged, page,
                     &FilePreviewContainer::onCurrentPreviewStateChanged, Qt::UniqueConnection);
    QObject::connect(pane, &CFilePreviewWidget::zoomChanged, page,
                     &FilePreviewContainer::onCurrentPreviewZoomChanged, Qt::UniqueConnection);
    QObject::connect(pane, &CFilePreviewWidget::mouseButtonPress, page,
                     &FilePreviewContainer::onCurrentPreviewMouseButtonPress, Qt::UniqueConnection);
    QObject::connect(pane, &CFilePreviewWidget::mouseButtonDblClick, page,
                     &FilePreviewContainer::onCurrentPreviewMouseButtonDblClick, Qt::UniqueConnection);
    QObject::connect(gestures, &CPreviewGestureManager::mouseButtonPress, page,
                     &FilePreviewContainer::onCurrentPreviewMouseButtonPress, Qt::UniqueConnection);
    // Only the shown photo's pane stops the render of its original: a
    // neighbour that stops its own rendering off screen must not.
    QObject::connect(pane, &CFilePreviewWidget::cancelLoading, &compareManager,
                     &PreviewCompareManager::cancelLoading, Qt::UniqueConnection);
}

void FilePreviewContainer::Impl::disconnectCurrentPane()
{
    CFilePreviewWidget* pane = currentPane();
    QObject::disconnect(pane, &CFilePreviewWidget::splitterHandleMousePress, page,
                        &FilePreviewContainer::onHandleSplitterHandlePress);
    QObject::disconnect(pane, &CFilePreviewWidget::previewStateChanged, page,
                        &FilePreviewContainer::onCurrentPreviewStateChanged);
    QObject::disconnect(pane, &CFilePreviewWidget::zoomChanged, page,
                        &FilePreviewContainer::onCurrentPreviewZoomChanged);
    QObject::disconnect(pane, &CFilePreviewWidget::mouseButtonPress, page,
                        &FilePreviewContainer::onCurrentPreviewMouseButtonPress);
    QObject::disconnect(pane, &CFilePreviewWidget::mouseButtonDblClick, page,
                        &FilePreviewContainer::onCurrentPreviewMouseButtonDblClick);
    QObject::disconnect(pane, &CFilePreviewWidget::cancelLoading, &compareManager,
                        &PreviewCompareManager::cancelLoading);
}

bool FilePreviewContainer::Impl::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) {
            if (type == QEvent::KeyPress) {
                if (!isToggleViewActive() &&
                    QKeySequence(key->key() | int(key->modifiers())) == toggleShortcut())
                    page->beginSingleViewCompare(2);
            } else if (isToggleViewActive() && endsToggleShortcut(key->key())) {
                page->endSingleViewCompare(ShowVisibleImageName);
            }
        }
    }
    switch (type) {
    case QEvent::Move:
        if (watched->objectName() == QLatin1String("CQueueBrowserWindowWindow"))
            progressPainter->moveToCenter(0);
        break;
    case QEvent::TouchBegin:
        emit page->prevNextButtonsStayHidden();
        break;
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        if (gestures->isGestureInProgress())
            sinceTouchGesture.start();
        else
            sinceTouchGesture.invalidate();
        page->checkNavigationButtonsAsync();
        break;
    default:
        break;
    }
    return false;
}

void FilePreviewContainer::Impl::initTouchpad()
{
    // The bridge watches the window the page is shown in. Asking a child
    // widget for its own window id would turn it and its ancestors into
    // native windows, which X11 does not need for touch input.
    if (touchpad->isInitialized())
        return;
    if (!touchpad->init(page->window()->winId()))
        return;
    QObject::connect(touchpad, &DirectManipulation::startGesture, gestures,
                     &CPreviewGestureManager::onDirectManipulationStartGesture);
    QObject::connect(touchpad, &DirectManipulation::processGesture, gestures,
                     &CPreviewGestureManager::onDirectManipulationProcessGesture);
    QObject::connect(touchpad, &DirectManipulation::finishGesture, gestures,
                     &CPreviewGestureManager::onDirectManipulationFinishGesture);
}

void FilePreviewContainer::Impl::startProgress()
{
    progressPainter->moveToCenter(0);
    progressPainter->onStartProgress(false);
}

void FilePreviewContainer::Impl::stopProgressUnlessLoading()
{
    if (currentPane()->previewState() != CFilePreviewWidget::FullPreviewLoading &&
        compareManager.state() != PreviewCompareManager::Loading)
        progressPainter->onStopProgress(false);
}

bool FilePreviewContainer::Impl::endToggleWithoutLabel()
{
    if (!isToggleViewActive())
        return false;
    currentPane()->setAfterImageForSingleMode(true);
    updateCompareButtonIcons();
    statistics.sendToggleComparisonStatistics();
    return true;
}

void FilePreviewContainer::Impl::loadPanes(const QModelIndex& index)
{
    zoomPainter->hide();
    endToggleWithoutLabel();
    comparisonPainter->hide();
    compareManager.setCurrentIndex(index);

    panes->previousPane()->setSourceIndex(neighbourOf(index, false));
    currentPane()->setSourceIndex(index);
    currentPane()->setBeforeDescription(PreviewCompareManager::beforeDescription());
    panes->nextPane()->setSourceIndex(neighbourOf(index, true));
    syncSelectionFrames();
    if (panes->isAnimating() || panes->xOffset() != 0)
        panes->resetXOffset();
}

void FilePreviewContainer::Impl::syncSelectionFrames()
{
    for (CFilePreviewWidget* pane : {panes->previousPane(), currentPane(), panes->nextPane()}) {
        const QModelIndex shown(pane->sourceIndex());
        pane->setSelectionFrame(previewInterface && shown.isValid() && previewInterface->isSelected(shown));
    }
}

void FilePreviewContainer::Impl::updateFileInfo(const QModelIndex& index, const FileSizeTextItem& sizes)
{
    if (!index.isValid())
        return;
    const QString baseName = QFileInfo(CQueueBrowserUtils::imagePathForIndex(index)).completeBaseName();
    const QString shownName = baseName.size() > 12
                                  ? baseName.left(wholeCharactersCut(baseName, 12)) + QStringLiteral("...")
                                  : baseName;
    ui.lbFileName->setText(shownName);
    if (!baseName.isEmpty())
        ui.lbFileName->setToolTip(ORVO_Lumetrav1::plainTextToolTip(baseName));
    ui.wFileNameContainer->setVisible(!shownName.isEmpty());

    auto fill = [](QLabel* label, QWidget* container, const QString& text, const QString& toolTip) {
        label->setText(text);
        label->setToolTip(toolTip);
        container->setVisible(!text.isEmpty());
    };
    fill(ui.lbShootDate, ui.wShootDateContainer, index.data(ShootDateTextRole).toString(), QString());
    fill(ui.lbFileSizeInfo, ui.wFileSizeContainer, sizes.shortText(), sizes.longText());
    fill(ui.lbISOLevel, ui.wIsoLevelContainer, index.data(IsoTextRole).toString(), QString());
    fill(ui.lbExposureTime, ui.wExposureContainer, index.data(ExposureTimeTextRole).toString(), QString());
    fill(ui.lbAperture, ui.wApertureContainer, index.data(ApertureTextRole).toString(), QString());
    ui.filmStrip->setCurrentItem(index.data(FileItemRole).value<CAbstractFileItemPtr>());
}

void FilePreviewContainer::Impl::updateZoomButtons()
{
    CZoomController* zoom = currentPane()->zoomController();
    ui.fitToViewButton->setEnabled(!zoom->fitTracking());
    ui.zoom100Button->setEnabled(!qFuzzyCompare(zoom->zoom(), zoom->hundredPercentZoom()));
}

void FilePreviewContainer::Impl::updateToggleToolTip()
{
    if (ui.compareButton->isEnabled()) {
        ui.compareButton->setToolTip(shortcutToolTip(tr("Before/after toggle view"), toggleShortcut()));
    } else if (ui.splitViewButton->isEnabled()) {
        ORVO_ASSERT(ui.splitViewButton->isChecked(), kSource, kCompareDisabledLine, nullptr);
        ui.compareButton->setToolTip(tr("Exit split view to access toggle view"));
    } else {
        ui.compareButton->setToolTip(tr("Toggle view is only available for processed images"));
    }
}

void FilePreviewContainer::Impl::updateSplitToolTip()
{
    ui.splitViewButton->setToolTip(ui.splitViewButton->isEnabled()
                                       ? tr("Before/after processing split view")
                                       : tr("Split view is only available for processed images"));
}

void FilePreviewContainer::Impl::updateShortcutToolTips()
{
    ui.fitToViewButton->setToolTip(
        shortcutToolTip(ui.fitToViewButton->toolTip(), ui.fitToViewButton->shortcut()));
    ui.zoom100Button->setToolTip(
        shortcutToolTip(ui.zoom100Button->toolTip(), ui.zoom100Button->shortcut()) + QStringLiteral(" | ") +
        QCoreApplication::translate("FilePreviewContainer", "Scroll on photo to Zoom-In or Zoom-Out"));
}

void FilePreviewContainer::Impl::updateCompareButtonIcons()
{
    if (isToggleViewActive()) {
        ui.compareButton->changeIcons(QStringLiteral(":/icons/FilePreview/QC_Down.svg"),
                                      QStringLiteral(":/icons/FilePreview/QC_Down.svg"),
                                      QStringLiteral(":/icons/FilePreview/QC_Disabled.svg"),
                                      QStringLiteral(":/icons/FilePreview/QC_Down.svg"), QString(), QString(),
                                      QString(), QString());
    } else {
        ui.compareButton->changeIcons(QStringLiteral(":/icons/FilePreview/QC_Idle.svg"),
                                      QStringLiteral(":/icons/FilePreview/QC_Hover.svg"),
                                      QStringLiteral(":/icons/FilePreview/QC_Disabled.svg"),
                                      QStringLiteral(":/icons/FilePreview/QC_Down.svg"), QString(), QString(),
                                      QString(), QString());
    }
}

void FilePreviewContainer::Impl::setComparable()
{
    ui.splitViewButton->setEnabled(true);
    ui.splitViewButton->setChecked(isCurrentPaneSplit());
    updateSplitToolTip();
    ui.compareButton->setEnabled(!ui.splitViewButton->isChecked());
    updateToggleToolTip();
}

void FilePreviewContainer::Impl::setNotComparable()
{
    // A toggle held while the shown output turns out unreadable ends here:
    // with the compare button disabled it no longer counts as active, so
    // neither the release nor the next item would give the pane its after
    // scene back.
    if (endToggleWithoutLabel())
        comparisonPainter->hide();
    for (CFilePreviewWidget* pane : allPanes())
        pane->setSplittedMode(false);
    ui.splitViewButton->setChecked(false);
    ui.splitViewButton->setEnabled(false);
    ui.compareButton->setEnabled(false);
    updateToggleToolTip();
    updateSplitToolTip();
    resetSplitters();
}

void FilePreviewContainer::Impl::forceSplit()
{
    // The pane switches its page, tells its zoom controller, sets its default
    // zoom and shows its image page when it holds an item.
    currentPane()->setSplittedMode(true);
}

void FilePreviewContainer::Impl::resetSplitters()
{
    for (CFilePreviewWidget* pane : allPanes()) {
        if (pane)
            pane->splitView()->setSplitterProportions(0.5);
    }
}

void FilePreviewContainer::Impl::startSplitByTrigger()
{
    if (!isSplitViewOn())
        return;
    switch (trigger) {
    case IPreviewInterface::ResultsAfterProcessing:
        statistics.startSplitComparison(1);
        break;
    case IPreviewInterface::CompareFromContextMenu:
        statistics.startSplitComparison(2);
        break;
    case IPreviewInterface::NavigationInPreview:
        statistics.startSplitComparison(5);
        break;
    default:
        break;
    }
}

void FilePreviewContainer::Impl::placeCloseButton()
{
    const QRect area = ui.previewContainer->geometry();
    closeButton->move(area.right() - closeButton->width() - nextButton->width(),
                      area.top() + currentPane()->contentsMargins().top());
    closeButton->raise();
}

void FilePreviewContainer::Impl::placeFilmStripToggle(bool keepIcons)
{
    const int x = (page->width() - filmStripToggle->width()) / 2 + 2;
    const int y = filmStripFolded ? ui.wFilePreviewBottomPanel->geometry().top() - filmStripToggleHeight - 1
                                  : ui.previewContainer->geometry().bottom() - filmStripToggleHeight;
    filmStripToggle->move(x, y);
    filmStripToggle->raise();
    if (keepIcons)
        return;
    const QString icon = filmStripFolded
                             ? QStringLiteral(":/icons/FilePreview/filmstrip_arrow_upwardward.svg")
                             : QStringLiteral(":/icons/FilePreview/filmstrip_arrow_downward.svg");
    filmStripToggle->changeIcons(icon, icon, icon, icon, QString(), QString(), QString(), QString());
}

void FilePreviewContainer::Impl::placeArrows()
{
    prevButton->updatePosition();
    nextButton->updatePosition();
    prevButton->raise();
    nextButton->raise();
    closeButton->raise();
}

bool FilePreviewContainer::Impl::hasExistingFile(const QModelIndex& index) const
{
    // The existing-file role names only processed files for a source photo;
    // an unprocessed photo whose own file is there can be shown as well.
    const QString path = index.data(ExistingFileRole).toString();
    if (!path.isEmpty() && QFileInfo::exists(path))
        return true;
    const QString shown = CQueueBrowserUtils::imagePathForIndex(index);
    return !shown.isEmpty() && QFileInfo::exists(shown);
}

QModelIndex FilePreviewContainer::Impl::neighbourOf(const QModelIndex& index, bool next) const
{
    // At either end of its list the browser answers with no index; an answer
    // naming the item itself is taken as none too.
    if (!index.isValid() || !previewInterface)
        return QModelIndex();
    const QModelIndex answer =
        next ? previewInterface->nextItemIndex(index) : previewInterface->previousItemIndex(index);
    return answer == index ? QModelIndex() : answer;
}

QModelIndex
FilePreviewContainer::Impl::firstNeighbour(const QModelIndex& from, bool next,
                                           const std::function<bool(const QModelIndex&)>& accept) const
{
    // The walk is bounded by the rows, whatever the browser answers.
    const int rows = from.isValid() ? from.model()->rowCount() : 0;
    QModelIndex candidate = neighbourOf(from, next);
    for (int steps = 0; candidate.isValid() && steps < rows;
         ++steps, candidate = neighbourOf(candidate, next)) {
        if (accept(candidate))
            return candidate;
    }
    return QModelIndex();
}

bool FilePreviewContainer::Impl::hasNeighbour(bool next) const
{
    return stepTarget(next).isValid();
}

void FilePreviewContainer::Impl::rotatePanes(bool next)
{
    // A comparison held while stepping on ends on the pane it was held on:
    // that pane would show the original as its own picture when it comes
    // back.
    endToggleWithoutLabel();
    comparisonPainter->hide();
    disconnectCurrentPane();
    currentPane()->deActivate();
    if (next)
        panes->rotateToNext();
    else
        panes->rotateToPrevious();
    panes->update();
    panes->resetXOffset();
    currentPane()->activate();
    connectCurrentPane();
}

bool FilePreviewContainer::Impl::canShow(const QModelIndex& index)
{
    return !CQueueBrowserUtils::fileSizesText(index).isEmpty();
}

bool FilePreviewContainer::Impl::showNeighbour(bool next)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        if (next)
            page->processDeleteToNext();
        else
            page->processDeleteToPrev();
        return false;
    }
    // Neighbours whose files are gone (a card pulled out) cannot be shown:
    // the step goes past them. With none left the panes stay, so that the bar
    // keeps naming the photo on screen.
    const QModelIndex answer = stepTarget(next);
    if (!answer.isValid()) {
        panes->resetXOffset();
        return false;
    }
    const double ratio = currentPane()->splitView()->splitterProportions();
    // Past such a gap the neighbour pane holds the wrong photo: showPreview
    // loads the panes afresh instead.
    if (QModelIndex(neighbourPane(next)->sourceIndex()) == answer)
        rotatePanes(next);
    const bool shown = page->showPreview(answer, IPreviewInterface::NavigationInPreview, isSplitViewOn());
    if (isSplitViewOn())
        currentPane()->splitView()->setSplitterProportions(ratio);
    return shown;
}

bool FilePreviewContainer::Impl::finishSwipe(bool next)
{
    if (!page->isVisible() || !currentPane()->zoomController()->fitTracking())
        return false;
    const int offset = panes->xOffset();
    if (offset != 0) {
        // The carousel slides on only onto the photo the step shows.
        if (((next && offset < 0) || (!next && offset > 0)) &&
            QModelIndex(neighbourPane(next)->sourceIndex()) == stepTarget(next))
            panes->animateTo(next ? -currentPane()->width() : currentPane()->width());
        else
            panes->resetXOffset();
    }
    return showNeighbour(next);
}

void FilePreviewContainer::Impl::stepAfterDelete(bool next)
{
    ORVO_ASSERT_X_RETURN(page->isVisible(), kSource, kDeleteWhileHiddenLine,
                         "File preview must be visible!!!", Q_FUNC_INFO);
    if (previewInterface) {
        const QModelIndex at = next ? previewInterface->indexAtOrBeforeDate(currentItemDate)
                                    : previewInterface->indexAtOrAfterDate(currentItemDate);
        if (at.isValid() && hasExistingFile(at) &&
            page->showPreview(at, IPreviewInterface::NavigationInPreview, false))
            return;
        // Stepping from a vanished item would come straight back here.
        if (currentIndex().isValid() && showNeighbour(next))
            return;
        // The item at that date may have lost its files as well: the nearest
        // one that still has them, on the stepping side first.
        for (const bool forward : {next, !next}) {
            if (firstNeighbour(at, forward, [this](const QModelIndex& candidate) {
                    return hasExistingFile(candidate) &&
                           page->showPreview(candidate, IPreviewInterface::NavigationInPreview, false);
                }).isValid())
                return;
        }
    }
    page->returnToFB();
}

// --- The page ---------------------------------------------------------------

FilePreviewContainer::FilePreviewContainer(QWidget* parent) : QWidget(parent), d(nullptr)
{
    initPreviewPageResources();
    d = new Impl(this);

    // Close button, Escape, film-strip fold button with Up and Down.
    d->closeButton = new CIconTextButton(this);
    d->closeButton->setObjectName(QStringLiteral("closeButton"));
    d->closeButton->setIconTextStyle(2);
    d->closeButton->setContentsMargins(0, 0, 0, 0);
    d->closeButton->setSpacing(0);
    d->closeButton->setFixedSize(d->closeButtonSize, d->closeButtonSize);
    d->closeButton->setIconSize(QSize(d->closeButtonSize, d->closeButtonSize));
    d->closeButton->changeIcons(QStringLiteral(":/icons/FilePreview/close_out.svg"),
                                QStringLiteral(":/icons/FilePreview/close_hover.svg"),
                                QStringLiteral(":/icons/FilePreview/close_out.svg"),
                                QStringLiteral(":/icons/FilePreview/close_down.svg"), QString(), QString(),
                                QString(), QString());
    connect(d->closeButton, &QAbstractButton::clicked, this, &FilePreviewContainer::returnToFB);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &FilePreviewContainer::returnToFB);
    connect(escape, &QShortcut::activatedAmbiguously, this, &FilePreviewContainer::returnToFB);

    d->filmStripToggle = new CIconTextButton(this);
    d->filmStripToggle->setObjectName(QStringLiteral("filmStripToggle"));
    d->filmStripToggle->setIconTextStyle(0);
    d->filmStripToggle->setTextIsActive(true);
    d->filmStripToggle->setContentsMargins(0, 0, 0, 0);
    d->filmStripToggle->setSpacing(0);
    d->filmStripToggle->setFixedSize(d->filmStripToggleWidth, d->filmStripToggleHeight);
    d->filmStripToggle->setIconSize(QSize(11, 5));
    connect(d->filmStripToggle, &QAbstractButton::clicked, this, &FilePreviewContainer::toggleFilmStrip);
    auto* up = new QShortcut(QKeySequence(Qt::Key_Up), this, nullptr, nullptr, Qt::ApplicationShortcut);
    up->setAutoRepeat(false);
    connect(up, &QShortcut::activated, this, &FilePreviewContainer::unfoldFilmStrip);
    auto* down = new QShortcut(QKeySequence(Qt::Key_Down), this, nullptr, nullptr, Qt::ApplicationShortcut);
    down->setAutoRepeat(false);
    connect(down, &QShortcut::activated, this, &FilePreviewContainer::foldFilmStrip);

    // The arrows with Left and Right.
    d->prevButton = new CPrevButton(d->ui.previewContainer, this);
    d->prevButton->setObjectName(QStringLiteral("prevButton"));
    d->nextButton = new CNextButton(d->ui.previewContainer, this);
    d->nextButton->setObjectName(QStringLiteral("nextButton"));
    connect(d->prevButton->button(), &QAbstractButton::clicked, this, &FilePreviewContainer::onPrevClicked);
    connect(d->nextButton->button(), &QAbstractButton::clicked, this, &FilePreviewContainer::onNextClicked);
    connect(this, &FilePreviewContainer::prevNextButtonsStayHidden, d->prevButton,
            &CNextPrevButton::stayHidden);
    connect(this, &FilePreviewContainer::prevNextButtonsStayHidden, d->nextButton,
            &CNextPrevButton::stayHidden);
    auto* left = new QShortcut(QKeySequence(Qt::Key_Left), this, nullptr, nullptr, Qt::ApplicationShortcut);
    connect(left, &QShortcut::activated, this, &FilePreviewContainer::onPrevClicked);
    auto* right = new QShortcut(QKeySequence(Qt::Key_Right), this, nullptr, nullptr, Qt::ApplicationShortcut);
    connect(right, &QShortcut::activated, this, &FilePreviewContainer::onNextClicked);

    // The four buttons of the bottom bar.
    UiFileViewContainer& ui = d->ui;
    for (CIconTextButton* button :
         {ui.splitViewButton, ui.fitToViewButton, ui.zoom100Button, ui.compareButton}) {
        button->setContentsMargins(0, 0, 0, 0);
        button->setSpacing(0);
        button->setIconTextStyle(2);
    }
    ui.splitViewButton->changeIcons(QStringLiteral(":/icons/FilePreview/compare_out.svg"),
                                    QStringLiteral(":/icons/FilePreview/compare_hover.svg"),
                                    QStringLiteral(":/icons/FilePreview/compare_na.svg"),
                                    QStringLiteral(":/icons/FilePreview/compare_down.svg"),
                                    QStringLiteral(":/icons/FilePreview/compare_active.svg"),
                                    QStringLiteral(":/icons/FilePreview/compare-active_hover.svg"),
                                    QStringLiteral(":/icons/FilePreview/compare_na.svg"),
                                    QStringLiteral(":/icons/FilePreview/compare-active_down.svg"));
    connect(ui.splitViewButton, &QAbstractButton::clicked, this, &FilePreviewContainer::onSplitViewClicked);
    connect(ui.splitViewButton, &QAbstractButton::toggled, this, &FilePreviewContainer::onSplitViewToggled);
    ui.fitToViewButton->changeIcons(
        QStringLiteral(":/icons/FilePreview/fit_out.svg"),
        QStringLiteral(":/icons/FilePreview/fit_hover.svg"), QStringLiteral(":/icons/FilePreview/fit_na.svg"),
        QStringLiteral(":/icons/FilePreview/fit_down.svg"), QString(), QString(), QString(), QString());
    connect(ui.fitToViewButton, &QAbstractButton::clicked, this, &FilePreviewContainer::fitToView);
    ui.zoom100Button->changeIcons(
        QStringLiteral(":/icons/FilePreview/100_out.svg"),
        QStringLiteral(":/icons/FilePreview/100_hover.svg"), QStringLiteral(":/icons/FilePreview/100_na.svg"),
        QStringLiteral(":/icons/FilePreview/100_down.svg"), QString(), QString(), QString(), QString());
    connect(ui.zoom100Button, &QAbstractButton::clicked, this, &FilePreviewContainer::set100PercentZoom);
    d->updateCompareButtonIcons();
    connect(ui.compareButton, &QAbstractButton::pressed, this,
            &FilePreviewContainer::beginSingleViewCompareFromButton);
    connect(ui.compareButton, &QAbstractButton::released, this,
            &FilePreviewContainer::onSingleViewShowProcessed);

    // The before image of the shown item (its pane's cancel is connected
    // with the pane's other signals).
    CFilePreviewWidget* pane = d->currentPane();
    connect(&d->compareManager, &PreviewCompareManager::currentTextChanged, pane,
            &CFilePreviewWidget::setBeforeDescription);
    connect(&d->compareManager, &PreviewCompareManager::currentCompareDataChanged, this,
            &FilePreviewContainer::onInitialImageChanged);
    connect(&d->compareManager, &PreviewCompareManager::imageLoaded, this,
            &FilePreviewContainer::onInitialLoadingFinished);

    if (auto* app = qobject_cast<CApplication*>(QCoreApplication::instance())) {
        connect(app, &QCoreApplication::aboutToQuit, this, &FilePreviewContainer::onAppAboutToBeQuit);
        d->statistics.setStatisticHandler(app->statisticsHandler());
    }

    ui.fitToViewButton->setShortcut(QKeySequence(Qt::Key_F3));
    ui.zoom100Button->setShortcut(QKeySequence(Qt::Key_F4));
    d->updateShortcutToolTips();
    d->setNotComparable();

    d->zoomPainter = new ZoomPainter(this, ui.previewContainer);
    d->progressPainter = new ProgressPainter(this, ui.previewContainer);
    d->comparisonPainter = new ComparisonModePainter(this, ui.previewContainer);

    connect(ui.filmStrip, &CFilmStripWidget::itemClicked, this,
            &FilePreviewContainer::onFilmStripItemClicked);
    connect(d->gestures, &CPreviewGestureManager::swipeToLeft, this, &FilePreviewContainer::onSwipePrev);
    connect(d->gestures, &CPreviewGestureManager::swipeToRight, this, &FilePreviewContainer::onSwipeNext);
    connect(d->gestures, &CPreviewGestureManager::panBy, this, &FilePreviewContainer::onPan);
    connect(d->gestures, &CPreviewGestureManager::potentialSwipe, this,
            &FilePreviewContainer::onPotentialSwipe);
    connect(d->gestures, &CPreviewGestureManager::pinchBy, this, &FilePreviewContainer::onPinch);

    // A page of its own gets its touchpad bridge now; a page inside a window
    // when it is first shown (see initTouchpad).
    if (isWindow())
        d->initTouchpad();

    ui.filmStripContainer->setVisible(!d->filmStripFolded);
    d->placeFilmStripToggle(false);
}

FilePreviewContainer::~FilePreviewContainer()
{
    qApp->removeEventFilter(d);
    qApp->removeNativeEventFilter(this);
    delete d;
}

IPreviewInterface* FilePreviewContainer::previewInterface() const
{
    return d->previewInterface;
}
CFilmStripWidget* FilePreviewContainer::filmStrip() const
{
    return d->ui.filmStrip;
}
CPreviewGestureManager* FilePreviewContainer::gestureManager() const
{
    return d->gestures;
}
UiFileViewContainer* FilePreviewContainer::form() const
{
    return &d->ui;
}
CFilePreviewsLayout* FilePreviewContainer::panes() const
{
    return d->panes;
}
PreviewCompareManager* FilePreviewContainer::compareManager() const
{
    return &d->compareManager;
}
PreviewStatisticsHandler* FilePreviewContainer::statistics() const
{
    return &d->statistics;
}
DirectManipulation* FilePreviewContainer::touchpad() const
{
    return d->touchpad;
}
CNextPrevButton* FilePreviewContainer::prevButton() const
{
    return d->prevButton;
}
CNextPrevButton* FilePreviewContainer::nextButton() const
{
    return d->nextButton;
}
CIconTextButton* FilePreviewContainer::closeButton() const
{
    return d->closeButton;
}
CIconTextButton* FilePreviewContainer::filmStripToggleButton() const
{
    return d->filmStripToggle;
}
ComparisonModePainter* FilePreviewContainer::comparisonPainter() const
{
    return d->comparisonPainter;
}
ProgressPainter* FilePreviewContainer::progressPainter() const
{
    return d->progressPainter;
}
ZoomPainter* FilePreviewContainer::zoomPainter() const
{
    return d->zoomPainter;
}
QModelIndex FilePreviewContainer::currentIndex() const
{
    return d->currentIndex();
}
IPreviewInterface::PreviewTrigger FilePreviewContainer::trigger() const
{
    return d->trigger;
}
qint64 FilePreviewContainer::currentItemDate() const
{
    return d->currentItemDate;
}
QList<CAbstractFileItemPtr> FilePreviewContainer::shownItems() const
{
    return d->shownItems;
}
bool FilePreviewContainer::isFilmStripFolded() const
{
    return d->filmStripFolded;
}
bool FilePreviewContainer::isComparable() const
{
    return d->ui.splitViewButton->isEnabled();
}
bool FilePreviewContainer::isSplitViewOn() const
{
    return d->isSplitViewOn();
}
bool FilePreviewContainer::isToggleViewActive() const
{
    return d->isToggleViewActive();
}

void FilePreviewContainer::setSelectionText(const QString& text)
{
    d->ui.filePreviewSelectionLabel->setText(text);
}

void FilePreviewContainer::setPreviewInterface(IPreviewInterface* p)
{
    if (p == d->previewInterface)
        return;
    if (d->previewInterface) {
        if (QAbstractItemModel* old = d->previewInterface->model()) {
            delayed()->discard(this, "checkNavigationButtons");
            disconnect(old, nullptr, this, nullptr);
        }
    }
    d->previewInterface = p;
    if (!p)
        return;
    if (QAbstractItemModel* model = p->model()) {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                &FilePreviewContainer::checkNavigationButtonsAsync);
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                &FilePreviewContainer::checkNavigationButtonsAsync);
        connect(model, &QAbstractItemModel::dataChanged, this, &FilePreviewContainer::onQBrowserDataChanged);
    }
}

bool FilePreviewContainer::showPreview(const QModelIndex& index, IPreviewInterface::PreviewTrigger trigger,
                                       bool bForceSplitMode)
{
    const FileSizeTextItem sizes = CQueueBrowserUtils::fileSizesText(index);
    if (sizes.isEmpty())
        return false;
    delayed()->discard(this, nullptr);
    if (!d->filmStripFolded)
        d->ui.filmStripContainer->show();
    d->trigger = trigger;
    if (d->isSplitViewOn() && trigger == IPreviewInterface::NavigationInPreview)
        d->statistics.sendSplitComparisonStatistics(false);

    d->currentItemDate = captureClockMSecs(index.data(GroupDateRole).toDateTime());
    d->shownItems.clear();
    if (const CAbstractFileItemPtr item = index.data(FileItemRole).value<CAbstractFileItemPtr>()) {
        d->shownItems.append(item);
        if (const QSharedPointer<CFileItem> buddy = item->currentBuddy())
            d->shownItems.append(buddy);
    }

    d->updateCompareButtonIcons();
    emit requestShow();
    d->loadPanes(index);
    ORVO_ASSERT(d->currentIndex() == index, kSource, kIndexNotShownLine, nullptr);

    d->updateFileInfo(index, sizes);

    UiFileViewContainer& ui = d->ui;
    for (CIconTextButton* button :
         {ui.fitToViewButton, ui.zoom100Button, ui.splitViewButton, ui.compareButton})
        button->setVisible(true);
    d->updateZoomButtons();

    if (d->compareManager.canCompare()) {
        if (bForceSplitMode) {
            d->forceSplit();
            ORVO_ASSERT(d->isCurrentPaneSplit(), kSource, kSplitNotForcedLine, nullptr);
            ui.compareButton->setEnabled(false);
        }
        d->setComparable();
        d->startSplitByTrigger();
    } else {
        d->setNotComparable();
    }

    d->currentPane()->showFullPreview();
    d->comparisonPainter->hide();
    ui.filmStrip->centerView();
    checkNavigationButtons();
    return true;
}

void FilePreviewContainer::returnToFB()
{
    if (d->previewInterface) {
        delayed()->invokeWithArgs(50, this, "restoreScrollPosition",
                                  QVariant::fromValue(QPersistentModelIndex(d->currentIndex())));
    }
    delayed()->discard(this, "checkNavigationButtons");
    if (d->isSplitViewOn())
        d->statistics.sendSplitComparisonStatistics(false);
    d->progressPainter->onStopProgress(false);
    d->compareManager.setCurrentIndex(QModelIndex());
    d->loadPanes(QModelIndex());
    emit requestClose();
    for (CFilePreviewWidget* pane : d->allPanes())
        pane->setSplittedMode(false);
    d->resetSplitters();
    FilePreviewZoomLevel::reset();
    d->comparisonPainter->hide();
    d->currentItemDate = 0;
    d->shownItems.clear();
    d->gestures->setEnabled(false);
}

void FilePreviewContainer::restoreScrollPosition(QPersistentModelIndex index)
{
    if (d->previewInterface && index.isValid())
        d->previewInterface->scrollTo(QModelIndex(index));
}

// --- Film strip ---------------------------------------------------------------

void FilePreviewContainer::toggleFilmStrip()
{
    d->filmStripFolded = !d->filmStripFolded;
    CSettings().setValue(QString::fromLatin1(kFilmStripFoldedKey), d->filmStripFolded);
    d->ui.filmStripContainer->setVisible(!d->filmStripFolded);
    if (QLayout* layout = this->layout())
        layout->activate();
    d->placeFilmStripToggle(false);
    d->filmStripToggle->clearHoverState();
    QCoreApplication::processEvents();
    if (d->currentPane()->zoomController()->fitTracking())
        d->currentPane()->updateMinimumZoom();
    d->placeArrows();
}

void FilePreviewContainer::foldFilmStrip()
{
    if (!d->filmStripFolded)
        toggleFilmStrip();
}

void FilePreviewContainer::unfoldFilmStrip()
{
    if (d->filmStripFolded)
        toggleFilmStrip();
}

// --- Selection and context menu --------------------------------------------------

void FilePreviewContainer::setSelectionForCurrentItem(bool select)
{
    const QModelIndex current = d->currentIndex();
    ORVO_ASSERT(current.isValid(), kSource, kNoCurrentIndexLine, nullptr);
    if (!d->previewInterface)
        return;
    if (d->previewInterface->isSelected(current) == select)
        return;
    if (d->previewInterface->setSelected(select, current)) {
        d->currentPane()->setSelectionFrame(select);
        Singleton<CPopupAlerter>::instance()->showMessage(select ? tr("Selected") : tr("Unselected"), 500);
    } else {
        ORVO_ASSERT(false, kSource, kSelectionRefusedLine, nullptr);
    }
}

void FilePreviewContainer::syncSelectionFrames()
{
    d->syncSelectionFrames();
}

void FilePreviewContainer::invertSelectionByMouseClick()
{
    if (!d->previewInterface || !d->previewInterface->isSelectable(d->currentIndex()))
        return;
    setSelectionForCurrentItem(d->currentPane()->toggleSelectionFrame());
}

void FilePreviewContainer::showContextMenu()
{
    const QModelIndex current = d->currentIndex();
    if (!d->previewInterface || !d->previewInterface->isSelectable(current))
        return;
    setSelectionForCurrentItem(true);
    ContextMenuRequest request;
    request.index = current;
    request.globalPos = QCursor::pos();
    request.comparisonShown = d->isSplitViewOn();
    if (d->previewInterface->showContextMenu(request) == IPreviewInterface::CompareResults) {
        d->statistics.startSplitComparison(3);
        d->ui.splitViewButton->toggle();
    }
}

// --- Mouse, zoom and loading feedback ------------------------------------------

void FilePreviewContainer::onCurrentPreviewMouseButtonPress(Qt::MouseButtons buttons, bool bPress)
{
    if (buttons == Qt::MiddleButton) {
        if (d->isCurrentPaneSplit())
            return;
        if (bPress)
            beginSingleViewCompare(3);
        else
            endSingleViewCompare(ShowVisibleImageName);
    } else if (buttons == Qt::RightButton) {
        if (!bPress && !Singleton<CProcessManager>::instance()->isProcessingInprogress())
            delayed()->invoke(200, this, "showContextMenu");
    } else if (buttons == Qt::LeftButton) {
        // Measured on a clock the wall clock's steps leave alone.
        if (!bPress && (!d->sinceTouchGesture.isValid() || d->sinceTouchGesture.elapsed() > 500))
            delayed()->invoke(200, this, "invertSelectionByMouseClick");
    }
}

void FilePreviewContainer::onCurrentPreviewMouseButtonDblClick(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        delayed()->discard(this, "invertSelectionByMouseClick");
}

void FilePreviewContainer::fitToView()
{
    d->currentPane()->fitToView();
}

void FilePreviewContainer::set100PercentZoom()
{
    d->currentPane()->set100PercentZoom();
}

void FilePreviewContainer::onCurrentPreviewZoomChanged(bool bShowInZoomPainter)
{
    d->updateZoomButtons();
    if (bShowInZoomPainter) {
        const double zoom = d->currentPane()->zoomController()->zoom();
        d->zoomPainter->showZoom(qRound(zoom * devicePixelRatioF()), 15);
    }
}

void FilePreviewContainer::onCurrentPreviewStateChanged()
{
    switch (d->currentPane()->previewState()) {
    case CFilePreviewWidget::FullPreviewLoading:
        d->startProgress();
        return;
    case CFilePreviewWidget::FullPreviewShown:
        if (!d->isToggleViewActive() && !d->isSplitViewOn())
            d->stopProgressUnlessLoading();
        d->updateZoomButtons();
        d->compareManager.startLoading();
        break;
    case CFilePreviewWidget::PreviewUnavailable:
        d->setNotComparable();
        d->stopProgressUnlessLoading();
        break;
    default:
        break;
    }
}

void FilePreviewContainer::onInitialImageChanged(QPixmap pixmap, QSize imageSize)
{
    if (d->compareManager.state() == PreviewCompareManager::Loading &&
        (d->isToggleViewActive() || d->isSplitViewOn()))
        d->startProgress();
    else
        d->updateZoomButtons();
    d->currentPane()->setInitialCompareImage(pixmap, imageSize);
    update();
}

void FilePreviewContainer::onInitialLoadingFinished()
{
    // Without an original the before scene holds nothing: until the original
    // arrives it holds the thumbnail, which for a processed photo is made
    // from the output and would pass the output off as the original.
    if (d->compareManager.state() == PreviewCompareManager::LoadFailed)
        d->currentPane()->setInitialCompareImage(QPixmap(), QSize());
    if (d->currentPane()->previewState() == CFilePreviewWidget::FullPreviewLoading)
        return;
    if (d->compareManager.state() != PreviewCompareManager::Loading) {
        d->progressPainter->onStopProgress(false);
        update();
    }
}

// --- Comparison modes -------------------------------------------------------------

void FilePreviewContainer::onSplitViewToggled(bool on)
{
    if (on == d->isCurrentPaneSplit())
        return;
    if (on) {
        d->endToggleWithoutLabel();
        d->comparisonPainter->hide();
        d->forceSplit();
        if (d->compareManager.startLoading())
            d->startProgress();
        d->ui.compareButton->setEnabled(false);
        d->updateToggleToolTip();
    } else {
        for (CFilePreviewWidget* pane : d->allPanes())
            pane->setSplittedMode(false);
        d->ui.compareButton->setEnabled(d->ui.splitViewButton->isEnabled());
        d->updateToggleToolTip();
        d->statistics.sendSplitComparisonStatistics(false);
    }
}

void FilePreviewContainer::onSplitViewClicked(bool on)
{
    if (on)
        d->statistics.startSplitComparison(4);
}

bool FilePreviewContainer::beginSingleViewCompare(int method)
{
    if (method == 0 || d->isToggleViewActive() || !d->ui.splitViewButton->isEnabled() ||
        d->isCurrentPaneSplit())
        return false;
    const QString label = PreviewCompareManager::beforeDescription();
    ORVO_ASSERT_X_RETURN_VALUE(!label.isEmpty(), kSource, kEmptyLabelLine, nullptr, Q_FUNC_INFO, false);
    if (d->compareManager.startLoading())
        d->startProgress();
    d->currentPane()->setAfterImageForSingleMode(false);
    d->updateCompareButtonIcons();
    d->statistics.startToggleComparison(method);
    d->comparisonPainter->show(label);
    delayed()->discard(d->comparisonPainter, nullptr);
    return true;
}

bool FilePreviewContainer::beginSingleViewCompareFromButton()
{
    return beginSingleViewCompare(1);
}

void FilePreviewContainer::onSingleViewShowProcessed()
{
    endSingleViewCompare(ShowVisibleImageName);
}

void FilePreviewContainer::endSingleViewCompare(HideComparisonPainter hideComparisionPainter)
{
    if (d->endToggleWithoutLabel() && hideComparisionPainter == ShowVisibleImageName) {
        const CAbstractFileItemPtr item = d->currentIndex().data(FileItemRole).value<CAbstractFileItemPtr>();
        const QString name = CFilePreviewWidget::descriptionText(item ? item->currentBuddyType() : 0);
        d->comparisonPainter->show(tr(name.toUtf8().constData()));
        delayed()->invoke(1000, d->comparisonPainter, "startHiding");
        return;
    }
    if (hideComparisionPainter == HidePainterNow)
        d->comparisonPainter->hide();
}

// --- Navigation -------------------------------------------------------------------

void FilePreviewContainer::onNextClicked()
{
    d->showNeighbour(true);
}

void FilePreviewContainer::onPrevClicked()
{
    d->showNeighbour(false);
}

bool FilePreviewContainer::onSwipeNext()
{
    return d->finishSwipe(true);
}

bool FilePreviewContainer::onSwipePrev()
{
    return d->finishSwipe(false);
}

void FilePreviewContainer::onPotentialSwipe(double dx)
{
    if (!isVisible() || !d->currentPane()->zoomController()->fitTracking())
        return;
    if (dx == 0.0) {
        d->panes->animateTo(0);
        return;
    }
    const int old = d->panes->xOffset();
    if (d->hasNeighbour(dx < 0))
        d->panes->setXOffset(qRound(d->ui.previewContainer->width() * dx));
    else
        d->panes->resetXOffset();
    if (d->panes->xOffset() != old)
        d->panes->update();
}

void FilePreviewContainer::onPan(int dx, int dy)
{
    if (isVisible() && d->panes->xOffset() == 0)
        d->currentPane()->scrollPreview(dx, dy);
}

void FilePreviewContainer::onPinch(double factor)
{
    if (!isVisible() || d->panes->xOffset() != 0)
        return;
    CFilePreviewWidget* pane = d->currentPane();
    pane->zoomAt(factor, pane->mapFromGlobal(QCursor::pos()), nullptr);
}

void FilePreviewContainer::onHandleSplitterHandlePress(bool bPress)
{
    if (bPress) {
        d->gestures->setEnabled(false);
    } else {
        d->gestures->setEnabled(true);
        d->statistics.onSplitterHandleMouseRelease();
    }
}

void FilePreviewContainer::onFilmStripItemClicked(CAbstractFileItemPtr item, bool selRegClicked)
{
    if (!d->previewInterface)
        return;
    const QModelIndex index = d->previewInterface->indexOfItem(item);
    if (!index.isValid())
        return;
    if (index != d->currentIndex()) {
        if (!selRegClicked) {
            // The strip marked the clicked photo already: a photo that cannot
            // be shown (its files gone) gives the mark back to the shown one.
            if (!showPreview(index, IPreviewInterface::NavigationInPreview, false) &&
                d->currentIndex().isValid())
                d->ui.filmStrip->setCurrentItem(
                    d->currentIndex().data(FileItemRole).value<CAbstractFileItemPtr>());
            return;
        }
        if (!d->previewInterface->isSelectable(index))
            return;
        const bool select = !d->previewInterface->isSelected(index);
        if (d->previewInterface->setSelected(select, index)) {
            for (CFilePreviewWidget* pane : d->allPanes()) {
                if (QModelIndex(pane->sourceIndex()) == index)
                    pane->setSelectionFrame(select);
            }
        } else {
            ORVO_ASSERT(false, kSource, kFilmStripSelectionLine, nullptr);
        }
    } else if (selRegClicked) {
        invertSelectionByMouseClick();
    }
}

void FilePreviewContainer::checkNavigationButtons()
{
    if (d->hasNeighbour(true))
        d->nextButton->stayVisible();
    else
        d->nextButton->stayHidden();
    if (d->hasNeighbour(false))
        d->prevButton->stayVisible();
    else
        d->prevButton->stayHidden();
}

void FilePreviewContainer::checkNavigationButtonsAsync()
{
    if (isVisible())
        delayed()->invoke(1000, this, "checkNavigationButtons");
    else
        delayed()->discard(this, "checkNavigationButtons");
}

void FilePreviewContainer::onQBrowserDataChanged(QModelIndex, QModelIndex, QVector<int> roles)
{
    if (!isVisible())
        return;
    if (roles.isEmpty() || roles.contains(ProcessedPathRole))
        checkNavigationButtonsAsync();
}

void FilePreviewContainer::processDeleteToNext()
{
    d->stepAfterDelete(true);
}

void FilePreviewContainer::processDeleteToPrev()
{
    d->stepAfterDelete(false);
}

void FilePreviewContainer::invalidate()
{
    if (d->shownItems.isEmpty())
        return;
    const QModelIndex current = d->currentIndex();
    QModelIndex last;
    for (const CAbstractFileItemPtr& item : d->shownItems) {
        last = d->previewInterface ? d->previewInterface->indexOfItem(item) : QModelIndex();
        if (last.isValid() && last == current) {
            if (!d->hasExistingFile(last))
                processDeleteToNext();
            return;
        }
    }
    if (!last.isValid())
        processDeleteToNext();
    else if (d->hasExistingFile(last))
        showPreview(last, IPreviewInterface::NavigationInPreview, false);
    else
        processDeleteToNext();
}

// --- Quitting, events -------------------------------------------------------------

void FilePreviewContainer::onAppAboutToBeQuit()
{
    if (d->isSplitViewOn())
        d->statistics.sendSplitComparisonStatistics(true);
}

bool FilePreviewContainer::nativeEventFilter(const QByteArray& eventType, void* message, long* result)
{
    Q_UNUSED(result)
    // Touchpad arrow-key messages are a Windows notion; X11 and Wayland
    // deliver nothing of the kind, so only that message form is looked at.
    if (eventType != "windows_generic_MSG" || !message)
        return false;
    struct WindowsMessage
    {
        void* window;
        unsigned message;
        quintptr wParam;
        qintptr lParam;
    };
    const auto* msg = static_cast<const WindowsMessage*>(message);
    if (msg->message != kKeyDownMessage || msg->lParam != 1 ||
        (msg->wParam != quintptr(kLeftArrowKeyMessage) && msg->wParam != quintptr(kRightArrowKeyMessage)))
        return false;
    if (d->currentPane()->zoomController()->fitTracking())
        d->touchpad->processInput(message);
    return true;
}

void FilePreviewContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    d->zoomPainter->moveToCenter(15);
    d->progressPainter->moveToCenter(0);
    d->comparisonPainter->moveToCenter(1);
    d->placeCloseButton();
    d->placeArrows();
    d->placeFilmStripToggle(true);
    d->touchpad->resize();
}

void FilePreviewContainer::showEvent(QShowEvent* event)
{
    d->initTouchpad();
    qApp->installEventFilter(d);
    d->currentPane()->activate();
    qApp->installNativeEventFilter(this);
    QWidget::showEvent(event);
    if (QLayout* layout = this->layout())
        layout->activate();
    d->placeCloseButton();
    d->placeArrows();
    d->placeFilmStripToggle(true);
    // Hiding stopped the indicator; the current pane resumes its rendering.
    if (d->currentPane()->previewState() == CFilePreviewWidget::FullPreviewLoading)
        d->startProgress();
}

void FilePreviewContainer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    d->progressPainter->onStopProgress(false);
    d->currentPane()->deActivate();
    qApp->removeEventFilter(d);
    qApp->removeNativeEventFilter(this);
}

void FilePreviewContainer::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && d) {
        d->ui.retranslateUi(this);
        d->updateShortcutToolTips();
        d->updateToggleToolTip();
        d->updateSplitToolTip();
        const QModelIndex current = d->currentIndex();
        d->updateFileInfo(current, CQueueBrowserUtils::fileSizesText(current));
    }
    QWidget::changeEvent(event);
}
