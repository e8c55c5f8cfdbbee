/*
 * Shows one picture either on a single page or on a split page with before and after views; two
 * scenes hold the images and m_zoom holds the scale. Setting a source index empties both scenes,
 * then shows a fast preview, and showFullPreview later replaces the after image from a thread-pool
 * loader. Scene size changes go to m_zoom, whose zoomChanged signal comes back and scales all
 * three views. Zoom level and scroll centre are shared between panes through FilePreviewZoomLevel,
 * which just the active pane writes here. The active pane also filters the mouse, wheel and key
 * events of the three surfaces.
 */
#include "modules/qvStandalone/FilePreview/FilePreviewWidget.h"

#include "RiVurezaDizev/modules/splittedPicture/SplittedPicture.h"
#include "RiVurezaDizev/modules/splittedPicture/graphicScene/GraphicScene.h"
#include "RiVurezaDizev/modules/splittedPicture/graphicView/DescriptionGraphicsView.h"
#include "modules/qvStandalone/FilePreview/FilePreviewZoomLevel.h"
#include "modules/qvStandalone/FilePreview/ImagePreviewLoader.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QThreadPool>

#include <QVBoxLayout>
#include <utility>

#include <cmath>

using ORVO_Lumetrav1::CDelayedCall;

namespace {

// Passed to ORVO_ASSERT together with the numbers below as the place of a failed check. They are
// fixed constants, so moving code in this file doesn't change what an assert reports.
constexpr const char* kSource = "modules/qvStandalone/FilePreview/FilePreviewWidget";
constexpr int kMissingSizeLine = 402;
constexpr int kSingleShowsAfterLine = 520;
constexpr int kRelativeXLine = 611;
constexpr int kRelativeYLine = 612;
constexpr int kDragRunningLine = 780;
constexpr int kWheelSourceLine = 745;
constexpr int kToggleSourceLine = 853;

constexpr int kSmoothRenderFlags = CGraphicScene::RenderSmooth;
constexpr int kFastRenderFlags = 0;
// How long after the last zoom step or scroll the views return to smooth rendering.
constexpr int kSmoothDelayMs = 100;
constexpr int kToggleDelayMs = 100;
/// Angle delta of one mouse wheel notch.
constexpr int kWheelNotch = 120;

// One pointer shared by all panes, null when none is active. As a QPointer it also turns null by
// itself when the pane it points to is destroyed.
QPointer<CFilePreviewWidget>& activePanePointer()
{
    static QPointer<CFilePreviewWidget> pane;
    return pane;
}

// Puts the hot spot in the middle of the picture, so a 32 x 32 pixmap points with its pixel (16,
// 16).
QCursor centredCursor(const QString& path)
{
    const QPixmap pixmap(path);
    return QCursor(pixmap, pixmap.width() / 2, pixmap.height() / 2);
}

/// Restores the zoom-painter flag when it leaves scope.
class ZoomPainterQuiet
{
public:
    // Saves the value it finds instead of assuming true, so guards can nest. showFastPreview holds
    // one while setPreviewImage and setDefaultZoom create their own: each inner guard puts back
    // false, and the outermost one puts back the value from before them all.
    explicit ZoomPainterQuiet(bool& flag) : m_flag(flag), m_saved(flag) { m_flag = false; }
    ~ZoomPainterQuiet() { m_flag = m_saved; }

private:
    bool& m_flag;
    bool m_saved;
};

// Brings a scroll fraction into 0..1. NaN needs its own test because comparisons with it are
// false: std::min(1.0, NaN) yields 1.0, and the view would jump to the far end instead of the
// start.
double clampedRelative(double value)
{
    if (std::isnan(value))
        return 0;
    return std::max(0.0, std::min(1.0, value));
}

// Turns a fraction into a bar value: on a bar running from 0 to 400, 0.25 gives 100. The result
// depends on the bar's current range, so scale and scene size have to be set before this is
// called.
void setBarFraction(QScrollBar* bar, double fraction)
{
    bar->setValue(int((bar->maximum() - bar->minimum()) * fraction));
}

} // namespace

/// Cursors and film-strip icons: a static library's resources register only when asked.
void initFilePreviewResources()
{
    // This macro can't be used inside a namespace, which is why the function stands outside the
    // anonymous one above.
    Q_INIT_RESOURCE(filePreview);
}

// The order matters: setupUi creates the views and pages that everything after it uses, and the
// pages are registered with m_zoom before the signals are connected. The scenes are children of
// the pane, since a QGraphicsView doesn't take ownership of the scene it shows.
CFilePreviewWidget::CFilePreviewWidget(QWidget* parent) : QWidget(parent)
{
    initFilePreviewResources();
    setupUi();
    m_beforeScene = new CGraphicScene(1, this);
    m_afterScene = new CGraphicScene(0, this);
    for (CGraphicScene* scene : {m_beforeScene, m_afterScene})
        scene->setBackgroundBrush(Qt::black);
    m_splitView->setBeforeScene(m_beforeScene);
    m_splitView->setAfterScene(m_afterScene);
    m_singleView->setScene(m_afterScene);

    // The pages differ in what their zoom is based on: the single page uses the after scene alone,
    // the split page the larger of both. Page numbers come from indexOf, so they stay right if the
    // order in setupUi changes.
    m_zoom.registerPage(m_pageImage->indexOf(m_singleView), {m_singleView}, CZoomController::AfterOnly);
    m_zoom.registerPage(m_pageImage->indexOf(m_splitView), {m_splitView}, CZoomController::LargestOfBoth);
    m_zoom.setCurrentPage(m_pageImage->currentIndex());

    connect(m_splitView, &CSplittedPicture::splitterHandleMousePress, this,
            &CFilePreviewWidget::onSplitterHandleMousePress);
    connect(m_splitView, &CSplittedPicture::splitterHandleMouseRelease, this,
            &CFilePreviewWidget::onSplitterHandleMouseRelease);
    // This closes the zoom loop: changeSceneSize on either scene may lead m_zoom to a new zoom,
    // which then arrives in handleZoomChanges. Code that changes scene sizes must therefore expect
    // the views to be rescaled during the call.
    connect(m_beforeScene, &QGraphicsScene::sceneRectChanged, &m_zoom,
            &CZoomController::onBeforeSceneRectChanged);
    connect(m_afterScene, &QGraphicsScene::sceneRectChanged, &m_zoom,
            &CZoomController::onAfterSceneRectChanged);
    connect(&m_zoom, &CZoomController::zoomChanged, this,
            static_cast<void (CFilePreviewWidget::*)(double)>(&CFilePreviewWidget::handleZoomChanges));
    connect(m_splitView, &CSplittedPicture::splitterProportionsHasChanged, this,
            &CFilePreviewWidget::splitterProportionsHasChanged);

    setDefaultGraphicsSceneOptions(true);
    // Leaves a one pixel edge that the layout doesn't cover. The pane paints below its children,
    // so the selection frame drawn in paintEvent is visible just there.
    setContentsMargins(1, 1, 1, 1);
    m_descriptionType = 0;
    applyDescription();
}

CFilePreviewWidget::~CFilePreviewWidget()
{
    // Has to leave no trace in the shared pointer, but only if this pane is the active one;
    // another pane's entry must survive.
    if (activePanePointer() == this)
        activePanePointer() = nullptr;
    // Drag and pen are plain objects without a Qt parent, so they are deleted by hand, while
    // scenes, layout and pages go with the pane as its children. Deleting null is harmless when no
    // drag runs or no frame is set.
    delete m_drag;
    delete m_framePen;
}

void CFilePreviewWidget::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("FilePreviewWidget"));
    resize(463, 303);
    m_layout = new QVBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("FilePreviewWidgetLayout"));
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_stackedPages = new QStackedWidget(this);
    m_stackedPages->setObjectName(QStringLiteral("stackedPages"));
    m_pageImage = new QStackedWidget();
    m_pageImage->setObjectName(QStringLiteral("pageImage"));
    m_singleView = new DescriptionGraphicsView(m_pageImage);
    m_singleView->setObjectName(QStringLiteral("wSinglePicture"));
    // The bars are hidden but still keep the scroll position: setRelativeScrollPosition,
    // scrollPreview and resizeEvent all work through their values.
    m_singleView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_singleView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_singleView->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // addWidget makes the stack the parent of the page. The single view becomes page 0 and the
    // split view page 1, and the pane starts on page 0.
    m_pageImage->addWidget(m_singleView);
    m_splitView = new CSplittedPicture();
    m_splitView->setObjectName(QStringLiteral("wSplittedPicture"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHeightForWidth(m_splitView->sizePolicy().hasHeightForWidth());
    m_splitView->setSizePolicy(policy);
    m_pageImage->addWidget(m_splitView);
    m_stackedPages->addWidget(m_pageImage);
    m_layout->addWidget(m_stackedPages);
    m_pageImage->setCurrentIndex(0);
    QMetaObject::connectSlotsByName(this);
}

CZoomController* CFilePreviewWidget::zoomController()
{
    return &m_zoom;
}

CFilePreviewWidget* CFilePreviewWidget::activePane()
{
    return activePanePointer().data();
}

int CFilePreviewWidget::previewState() const
{
    return m_state;
}

QPersistentModelIndex CFilePreviewWidget::sourceIndex() const
{
    return m_sourceIndex;
}

double CFilePreviewWidget::splitterProportions() const
{
    return m_splitView->splitterProportions();
}

DescriptionGraphicsView* CFilePreviewWidget::singleView() const
{
    return m_singleView;
}

CSplittedPicture* CFilePreviewWidget::splitView() const
{
    return m_splitView;
}

QStackedWidget* CFilePreviewWidget::pageImage() const
{
    return m_pageImage;
}

CGraphicScene* CFilePreviewWidget::beforeScene() const
{
    return m_beforeScene;
}

CGraphicScene* CFilePreviewWidget::afterScene() const
{
    return m_afterScene;
}

bool CFilePreviewWidget::isSplitPageCurrent() const
{
    return m_pageImage->currentWidget() == m_splitView;
}

// Text for the kind of image in the after scene: 0 until something is shown, 1 for the fast
// preview, 2 for a full preview whose path ends in .dng and 3 for other full previews. The text is
// translated on each call, so changeEvent can refresh it by calling applyDescription again.
QString CFilePreviewWidget::descriptionText(int buddyType)
{
    switch (buddyType) {
    case 0:
        return tr("Not Processed");
    case 1:
        return tr("Raw image");
    case 2:
        return tr("Processed DNG");
    case 3:
        return tr("Processed Jpeg");
    default:
        return QStringLiteral("Should never arrive here");
    }
}

void CFilePreviewWidget::applyDescription()
{
    m_splitView->setAfterDescription(descriptionText(m_descriptionType));
}

// Setting the current state again does nothing, so previewStateChanged goes out for real changes
// only. The new value is stored before the signal, and a listener that calls previewState already
// gets it.
void CFilePreviewWidget::setState(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    m_pageImage->setVisible(state != PreviewUnavailable);
    // The stack covers the whole pane and the application's style sheet gives
    // every widget a background, which would hide the black screen and its
    // message painted by the pane itself.
    m_stackedPages->setVisible(state != PreviewUnavailable);
    update();
    emit previewStateChanged();
}

// ---- Zoom -------------------------------------------------------------------

void CFilePreviewWidget::fitToView(QSize imageSize)
{
    updateMinimumZoom();
    m_zoom.onFit(imageSize);
    storeZoomLevel();
}

void CFilePreviewWidget::fitToView()
{
    updateMinimumZoom();
    m_zoom.onFit();
    storeZoomLevel();
}

// The zoom is set first because the scroll ranges follow from the scale; the shared centre can be
// applied to the bars only after that. Storing comes last, so that it records the final zoom and
// position.
void CFilePreviewWidget::set100PercentZoom()
{
    m_zoom.setZoom(m_zoom.hundredPercentZoom());
    setRelativeScrollPosition(FilePreviewZoomLevel::centerX(), FilePreviewZoomLevel::centerY());
    storeZoomLevel();
}

// Does nothing while the after scene has no pixmap, as there is nothing to fit. The guard makes a
// zoomChanged emitted during the refit carry false, marking it as a change the user didn't make.
void CFilePreviewWidget::updateMinimumZoom()
{
    if (m_afterScene->pixmap().isNull())
        return;
    ZoomPainterQuiet quiet(m_showZoomPainter);
    m_zoom.refitIfTracking();
}

// Takes over the level and centre last stored by the active pane, which is how a pane that shows a
// new picture or switches its page keeps the common zoom. The level goes first, because the scroll
// ranges depend on it.
void CFilePreviewWidget::setDefaultZoom()
{
    ZoomPainterQuiet quiet(m_showZoomPainter);
    FilePreviewZoomLevel::apply(&m_zoom);
    setRelativeScrollPosition(FilePreviewZoomLevel::centerX(), FilePreviewZoomLevel::centerY());
    updateCursor();
}

// m_zoom counts in percent while the views need a factor: 50 becomes 0.5.
void CFilePreviewWidget::handleZoomChanges(double fZoomVal)
{
    handleNormalizedZoomChanges(fZoomVal / 100.0);
}

QList<QGraphicsView*> CFilePreviewWidget::views() const
{
    return {m_singleView, m_splitView->beforeView(), m_splitView->afterView()};
}

// Replaces just the two scale factors of the transform and sets changed to true only if the view
// didn't have that scale yet. The caller passes the same flag for all views and thereby learns
// whether at least one was altered.
void CFilePreviewWidget::applyScale(QGraphicsView* view, double scale, bool& changed)
{
    QTransform t = view->transform();
    if (CZoomController::fuzzyEqual(t.m11(), scale) && CZoomController::fuzzyEqual(t.m22(), scale))
        return;
    // With static contents Qt repaints only newly exposed parts on a resize. That doesn't suit the
    // fitted scale, where a resize alters the whole picture, so the attribute is off there and on
    // at other scales.
    view->viewport()->setAttribute(Qt::WA_StaticContents,
                                   !CZoomController::fuzzyEqual(scale, m_zoom.fitZoom() / 100.0));
    t.setMatrix(scale, t.m12(), t.m13(), t.m21(), scale, t.m23(), t.m31(), t.m32(), t.m33());
    view->setTransform(t);
    // The two split views are drawn through their pane widgets, so the repaint must be asked of
    // those. For the single view this stays null and the view itself is updated.
    QWidget* surface = view == m_splitView->beforeView()  ? m_splitView->beforePaneWidget()
                       : view == m_splitView->afterView() ? m_splitView->afterPaneWidget()
                                                          : nullptr;
    if (surface) {
        surface->setAttribute(Qt::WA_StaticContents, false);
        surface->update();
    } else {
        view->update();
    }
    changed = true;
}

// All three views get the scale, including those on the hidden page, so switching pages finds them
// ready. If none of them changed, no cursor update and no signal follow.
void CFilePreviewWidget::handleNormalizedZoomChanges(double fZoomVal)
{
    bool changed = false;
    for (QGraphicsView* view : views())
        applyScale(view, fZoomVal, changed);
    if (!changed)
        return;
    // The split picture paints both views itself, across the split line
    // too, which neither pane's widget covers.
    m_splitView->splitter()->update();
    updateCursor();
    emit zoomChanged(m_showZoomPainter);
}

// Reads the size and scroll fractions of the page being shown. If neither page is current, the
// size is (-1, -1) and both fractions are 0.
void CFilePreviewWidget::visibleViewState(QSize& size, double& x, double& y) const
{
    if (m_pageImage->currentWidget() == m_singleView) {
        size = m_singleView->size();
        x = horizontalScrollFraction(m_singleView);
        y = verticalScrollFraction(m_singleView);
    } else if (m_pageImage->currentWidget() == m_splitView) {
        size = m_splitView->afterViewSize();
        x = m_splitView->horizontalScrollFraction();
        y = m_splitView->verticalScrollFraction();
    } else {
        size = QSize(-1, -1);
        x = y = 0;
    }
}

// Finds the scroll fractions that keep the picture point under the pointer in place after a zoom,
// or with centre set, bring it to the middle of the view. Example for one axis: scene 2000, view
// 800, zoom 50 to 100, fraction 0.5, pointer at 600. Content grows from 1000 to 2000; the view's
// middle lies at 200 * 0.5 + 400 = 500, the pointer at 700, which becomes 1400. Keeping it in
// place gives (1400 - 600) / 1200 = 0.67, centring it gives (1400 - 400) / 1200 = 0.83.
QPointF CFilePreviewWidget::keepPointRelative(double oldZoom, double newZoom, QSizeF scene, QSize view,
                                              double rx, double ry, QPointF pointer, bool centre) const
{
    auto axis = [&](double sceneSide, double viewSide, double relative, double at) {
        const double c = oldZoom / 100.0 * sceneSide;
        const double n = newZoom / 100.0 * sceneSide;
        // Content that fits into the view has nothing to scroll. Returning here also keeps n -
        // viewSide above zero in the division below.
        if (n <= viewSide)
            return 0.5;
        // Content smaller than the view is shown centred, so the middle of the view is the middle
        // of the content whatever the fraction says. A pointer beside the picture then gives a
        // place outside it, which clampedRelative brings back into range.
        const double centreContent = c <= viewSide ? c / 2 : (c - viewSide) * relative + viewSide / 2;
        const double underPointer = centreContent + (at - viewSide / 2);
        const double scaled = underPointer * n / c;
        return clampedRelative((scaled - (centre ? viewSide / 2 : at)) / (n - viewSide));
    };
    return QPointF(axis(scene.width(), view.width(), rx, pointer.x()),
                   axis(scene.height(), view.height(), ry, pointer.y()));
}

// One zoom step around the pointer. Old zoom, view size and fractions are read before
// onScrollEvent, because that call rescales the views and the old position would be lost. If it
// reports no change, the scroll position is left alone.
void CFilePreviewWidget::zoomAt(double delta, QPoint pos, QObject* source)
{
    setDefaultGraphicsSceneOptions(false);
    const double oldZoom = m_zoom.zoom();
    const QSizeF scene = m_beforeScene->sceneRect().size();
    QSize viewSize;
    double rx = 0, ry = 0;
    visibleViewState(viewSize, rx, ry);
    if (m_zoom.onScrollEvent(int(std::lround(delta)))) {
        storeZoomLevel();
        QPointF point(pos);
        // The event position is local to the pane it came from, while the calculation treats both
        // panes as one view. With a before pane 300 wide, x = 50 in the after pane means 350. The
        // before pane and the single view start at zero and need no shift.
        if (source == m_splitView->afterPaneWidget()) {
            if (m_splitView->orientation() == Qt::Horizontal)
                point.rx() += m_splitView->beforePaneWidget()->width();
            else
                point.ry() += m_splitView->beforePaneWidget()->height();
        }
        const QPointF relative =
            keepPointRelative(oldZoom, m_zoom.zoom(), scene, viewSize, rx, ry, point, false);
        setRelativeScrollPosition(relative.x(), relative.y());
    }
    // Smooth rendering returns after a pause. The call at the top of this method discards a
    // pending one, so during a quick series of steps the delay starts anew each time and the views
    // stay in fast mode until the series ends.
    Singleton<CDelayedCall>::instance()->invoke(kSmoothDelayMs, this, "setDefaultGraphicsSceneOptions", true);
}

// Both fractions must lie in 0..1. The position goes to the views of both pages, so a later page
// switch shows the same part, and the active pane also makes it the shared centre.
void CFilePreviewWidget::setRelativeScrollPosition(double x, double y)
{
    ORVO_ASSERT(x >= 0 && x <= 1, kSource, kRelativeXLine, nullptr);
    ORVO_ASSERT(y >= 0 && y <= 1, kSource, kRelativeYLine, nullptr);
    setBarFraction(m_singleView->verticalScrollBar(), y);
    setBarFraction(m_singleView->horizontalScrollBar(), x);
    m_splitView->setScrollFractions(x, y);
    if (activePane() == this)
        FilePreviewZoomLevel::setCenter(x, y);
}

// Writes the shared level and centre from the page being shown. Other panes return at once, so
// refitting one of them, for example on a resize, doesn't overwrite what the active pane has set.
void CFilePreviewWidget::storeZoomLevel()
{
    if (activePane() != this)
        return;
    FilePreviewZoomLevel::store(&m_zoom);
    QSize size;
    double x = 0, y = 0;
    visibleViewState(size, x, y);
    FilePreviewZoomLevel::setCenter(x, y);
}

void CFilePreviewWidget::scrollPreview(int dx, int dy)
{
    setDefaultGraphicsSceneOptions(false);
    m_singleView->horizontalScrollBar()->setValue(m_singleView->horizontalScrollBar()->value() + dx);
    m_singleView->verticalScrollBar()->setValue(m_singleView->verticalScrollBar()->value() + dy);
    m_splitView->scrollBy(dx, dy);
    Singleton<CDelayedCall>::instance()->invoke(kSmoothDelayMs, this, "setDefaultGraphicsSceneOptions", true);
}

// scheduleZoomToggle passes its point to the delayed call as a QVariant; this overload unpacks it.
void CFilePreviewWidget::toggleZoomModeByDoubleClick(QVariant ptCenterTo)
{
    toggleZoomModeByDoubleClick(ptCenterTo.toPoint());
}

// Switches between fit and 100 percent. Leaving fit needs the old zoom and position, so they are
// read before setZoom. The shared centre is applied first and then replaced by the position that
// brings the clicked point to the middle; in the active pane that last call also updates the
// shared centre.
void CFilePreviewWidget::toggleZoomModeByDoubleClick(QPoint ptCenterTo)
{
    if (!m_zoom.fitTracking()) {
        updateMinimumZoom();
        m_zoom.onFit();
        storeZoomLevel();
        return;
    }
    const double oldZoom = m_zoom.zoom();
    const QSizeF scene = m_beforeScene->sceneRect().size();
    QSize viewSize;
    double rx = 0, ry = 0;
    visibleViewState(viewSize, rx, ry);
    m_zoom.setZoom(m_zoom.hundredPercentZoom());
    setRelativeScrollPosition(FilePreviewZoomLevel::centerX(), FilePreviewZoomLevel::centerY());
    storeZoomLevel();
    const QPointF relative =
        keepPointRelative(oldZoom, m_zoom.zoom(), scene, viewSize, rx, ry, QPointF(ptCenterTo), true);
    setRelativeScrollPosition(relative.x(), relative.y());
}

// Prepares the toggle of a double click and returns whether one was scheduled. atFit picks the
// cursor that announces the direction; the toggle itself asks m_zoom again when it runs after the
// delay.
bool CFilePreviewWidget::scheduleZoomToggle(QPoint pos, bool atFit, QObject* source)
{
    // If the fitted zoom already equals 100 percent within the allowed bounds, zooming in would
    // change nothing, so neither cursor nor toggle is started.
    if (atFit && CZoomController::fuzzyEqual(m_zoom.boundedZoom(m_zoom.hundredPercentZoom()), m_zoom.zoom()))
        return false;
    QPoint point = pos;
    auto* widget = qobject_cast<QWidget*>(source);
    if (widget && widget != m_singleView->viewport()) {
        ORVO_ASSERT(isSplitPageCurrent() && m_splitView->isAncestorOf(widget), kSource, kToggleSourceLine,
                    nullptr);
        // A click in one of the split panes is converted to coordinates of the whole split view,
        // which is what keepPointRelative expects.
        point = widget->mapTo(m_splitView, pos);
    }
    const QCursor cursor = centredCursor(atFit ? QStringLiteral(":/icons/cursors/zoom-in.png")
                                               : QStringLiteral(":/icons/cursors/zoom-out.png"));
    for (QWidget* surface : {static_cast<QWidget*>(m_singleView), m_splitView->beforePaneWidget(),
                             m_splitView->afterPaneWidget()})
        surface->setCursor(cursor);
    Singleton<CDelayedCall>::instance()->invokeWithArgs(kToggleDelayMs, this, "toggleZoomModeByDoubleClick",
                                                        QVariant(point), true);
    return true;
}

// Shows an arrow while the picture is fitted, otherwise a hand, or the dragging cursor while the
// left button is down. It also reads m_drag, so pan must create or delete the drag before calling
// it: the views' own interaction is off as long as a drag exists.
void CFilePreviewWidget::updateCursor()
{
    QCursor cursor(Qt::ArrowCursor);
    if (!m_zoom.fitTracking())
        cursor = centredCursor(QGuiApplication::mouseButtons() & Qt::LeftButton
                                   ? QStringLiteral(":/icons/cursors/draging.png")
                                   : QStringLiteral(":/icons/cursors/hand.png"));
    for (QGraphicsView* view : views())
        view->setInteractive(!m_drag);
    for (QWidget* surface : {static_cast<QWidget*>(m_singleView), m_splitView->beforePaneWidget(),
                             m_splitView->afterPaneWidget()})
        surface->setCursor(cursor);
}

// Switches scenes and views between smooth and fast drawing. A waiting delayed call is discarded
// first, otherwise an older request could turn smoothing back on in the middle of a new movement.
void CFilePreviewWidget::setDefaultGraphicsSceneOptions(bool bSet)
{
    Singleton<CDelayedCall>::instance()->discard(this, "setDefaultGraphicsSceneOptions");
    for (CGraphicScene* scene : {m_beforeScene, m_afterScene})
        scene->setRenderFlags(bSet ? kSmoothRenderFlags : kFastRenderFlags);
    for (QGraphicsView* view : views())
        view->setRenderHint(QPainter::SmoothPixmapTransform, bSet);
    if (bSet && isSplitPageCurrent())
        repaint();
}

void CFilePreviewWidget::setDefaultGraphicsSceneOptions()
{
    setDefaultGraphicsSceneOptions(true);
}

// ---- Items ------------------------------------------------------------------

bool CFilePreviewWidget::setSourceIndex(QModelIndex ndx)
{
    // The stored index is persistent: it follows its row when the model moves it and turns invalid
    // when the row is removed.
    if (m_sourceIndex == QPersistentModelIndex(ndx))
        return false;
    if (m_state == FullPreviewLoading)
        emit cancelLoading();
    // Results of the previous item's loader may still be queued. With a new number they no longer
    // count as the current run and can't land in the new item's scenes.
    ++m_loaderRun;
    m_resumeLoadingOnShow = false;
    m_beforeScene->clearScene();
    // The after scene must be empty before showFastPreview(false) below, since that returns early
    // while a pixmap is set and would keep the previous picture.
    m_afterScene->clearScene();
    delete m_drag;
    m_drag = nullptr;
    m_zoom.resetToHundredPercent();
    m_doubleClickButton = 0;
    m_sourceIndex = ndx;
    if (m_state != NoPreview)
        setState(NoPreview);
    if (!ndx.isValid())
        return false;
    m_stackedPages->setCurrentWidget(m_pageImage);
    return showFastPreview(false);
}

// Returns a null pixmap when the model has no picture to give yet; showFastPreview then reports
// false and changes nothing.
QPixmap CFilePreviewWidget::fastPreviewPixmap() const
{
    const int thumbnailState = m_sourceIndex.data(ThumbnailStateRole).toInt();
    switch (thumbnailState) {
    case 5:
        return qvariant_cast<QPixmap>(m_sourceIndex.data(Qt::DecorationRole));
    case 1:
    case 4:
    case 7:
        // Asking for the decoration queues the loading the model allows.
        m_sourceIndex.data(Qt::DecorationRole);
        return QPixmap();
    default:
        return QPixmap();
    }
}

// Puts the model's picture into both scenes, so before and after start out alike. Without bForce
// an after image already present is kept and counts as success, which protects a full preview from
// being replaced by the fast one.
bool CFilePreviewWidget::showFastPreview(bool bForce)
{
    if (!m_sourceIndex.isValid())
        return false;
    if (!bForce && !m_afterScene->pixmap().isNull())
        return true;
    // New scene sizes re-fit the zoom while fit tracking is on (also the
    // previous photo's): the pane's own change, not one the user made.
    ZoomPainterQuiet quiet(m_showZoomPainter);
    // Updates stay off until the scenes, state and zoom agree, so no half-changed picture is
    // painted. They are switched on again at the end, so no return may be added in between.
    setUpdatesEnabled(false);
    bool result = false;
    const QPixmap pixmap = fastPreviewPixmap();
    if (!pixmap.isNull()) {
        QSize imageSize = m_sourceIndex.data(LoadedImageSizeRole).toSize();
        // A model without a size yields the invalid QSize (-1, -1). The pixmap's own size is used
        // then, and the zoom goes back to fit. A size of zero doesn't come in here; it clears the
        // before scene further down.
        if (imageSize.width() < 0 || imageSize.height() < 0) {
            const QByteArray message =
                QStringLiteral(
                    "Original image size isn't available for %1. Saved zoom level will reset to fit view.")
                    .arg(m_sourceIndex.data(EffectivePathRole).toString())
                    .toUtf8();
            ORVO_ASSERT(false, kSource, kMissingSizeLine, message.constData());
            updateMinimumZoom();
            m_zoom.onFit();
            storeZoomLevel();
            imageSize = pixmap.size();
        }
        if (imageSize.width() <= 0 || imageSize.height() <= 0) {
            m_beforeScene->clearScene();
        } else {
            m_beforeScene->changeSceneSize(imageSize);
            m_beforeScene->setImage(pixmap, imageSize);
            setRelativeScrollPosition(FilePreviewZoomLevel::centerX(), FilePreviewZoomLevel::centerY());
        }
        setPreviewImage(pixmap, imageSize, 1);
        if (activePane() == this)
            activateWindow();
        update();
        setState(FastPreviewShown);
        m_stackedPages->setCurrentWidget(m_pageImage);
        setDefaultZoom();
        result = true;
    }
    setUpdatesEnabled(true);
    return result;
}

bool CFilePreviewWidget::showFastPreview()
{
    return showFastPreview(false);
}

// Returns true when loading has been started, not when it is done; the outcome arrives later as a
// state change. It refuses an invalid index, an empty path and a second start while loading.
bool CFilePreviewWidget::showFullPreview()
{
    if (!m_sourceIndex.isValid() || m_state == FullPreviewLoading || fullPreviewPath().isEmpty())
        return false;
    setDefaultZoom();
    m_stackedPages->setCurrentWidget(m_pageImage);
    setState(FullPreviewLoading);
    startFullPreviewLoader();
    return true;
}

// Prefers the path of the existing file and falls back to the effective path when that is empty.
QString CFilePreviewWidget::fullPreviewPath() const
{
    const QString existing = m_sourceIndex.data(ExistingFileRole).toString();
    return existing.isEmpty() ? m_sourceIndex.data(EffectivePathRole).toString() : existing;
}

void CFilePreviewWidget::startFullPreviewLoader()
{
    auto* loader = new ImagePreviewLoader(fullPreviewPath());
    // A stopped loader may have queued its results before it was told to
    // stop, and they may arrive after the next one started: only the
    // current run's count. Runs are told apart by number, not by the
    // loader's address: a loader deletes itself, and the next one may be
    // given the same memory.
    const quint64 run = ++m_loaderRun;
    // The number is captured by value and compared with the member when a result arrives. With the
    // pane as context object, the lambdas run in the pane's thread and are disconnected when it is
    // destroyed.
    const auto current = [this, run] { return run == m_loaderRun; };
    connect(loader, &BasePreviewLoader::loadedProcessed, this,
            [this, current](QPixmap px, QSize imgSize, QString imagePath) {
                if (current())
                    onProcessedImagePreview(px, imgSize, imagePath);
            });
    connect(this, &CFilePreviewWidget::cancelLoading, loader, &ORVO_Lumetrav1::CQRunnableItem::stop);
    connect(loader, &BasePreviewLoader::previewIsUnavailable, this, [this, current] {
        if (current())
            onImageSourceUnavailable();
    });
    connect(loader, &ORVO_Lumetrav1::CQRunnableItem::finished, this, [this, current](bool ok, bool stopped) {
        if (current())
            onFullPreviewLoadingFinished(ok, stopped);
    });
    m_resumeLoadingOnShow = false;
    // Priority 1 puts the loader ahead of tasks waiting in the global pool with the default
    // priority 0.
    QThreadPool::globalInstance()->start(loader, 1);
}

void CFilePreviewWidget::onProcessedImagePreview(QPixmap px, QSize imgSize, QString imagePath)
{
    // The path is lowered first, so that .DNG counts as well.
    setPreviewImage(px, imgSize, imagePath.toLower().endsWith(QLatin1String(".dng")) ? 2 : 3);
}

// Places the after image and gives the before scene the same size, setting its existing pixmap
// again at that size. The split views rely on equal scenes to show the same part, and the zoom
// calculations read the size from the before scene for both pages.
void CFilePreviewWidget::setPreviewImage(QPixmap px, QSize imgSize, int buddyType)
{
    ZoomPainterQuiet quiet(m_showZoomPainter);
    m_afterScene->changeSceneSize(imgSize);
    m_afterScene->setImage(px, imgSize);
    m_beforeScene->changeSceneSize(imgSize);
    const QPixmap before = m_beforeScene->pixmap();
    if (!before.isNull())
        m_beforeScene->setImage(before, imgSize);
    setDefaultZoom();
    m_descriptionType = buddyType;
    applyDescription();
}

// The state is set before the loader is stopped. The stopped run's finish then returns early in
// onFullPreviewLoadingFinished and leaves PreviewUnavailable in place.
void CFilePreviewWidget::onImageSourceUnavailable()
{
    setState(PreviewUnavailable);
    emit cancelLoading();
}

// Raising the run number closes this run, so anything its loader still reports is ignored. A
// stopped run leaves the state as it is: after a hide it stays FullPreviewLoading, which is what
// showEvent checks before starting over.
void CFilePreviewWidget::onFullPreviewLoadingFinished(bool bOk, bool bStopped)
{
    ++m_loaderRun;
    if (bStopped)
        return;
    setState(bOk ? FullPreviewShown : PreviewUnavailable);
    if (activePane() == this)
        activateWindow();
    update();
    if (bOk) {
        // Lets both pages lay out the new image before the current one shows.
        QWidget* shown = m_pageImage->currentWidget();
        m_pageImage->setCurrentWidget(m_splitView);
        m_pageImage->setCurrentWidget(m_singleView);
        m_pageImage->setCurrentWidget(shown);
        m_pageImage->setUpdatesEnabled(true);
    }
}

// Fills the before scene alone and leaves after image and state untouched. An empty size clears
// the scene. The guard is needed because the new scene size may refit the zoom.
void CFilePreviewWidget::setInitialCompareImage(QPixmap px, QSize imgSize)
{
    ZoomPainterQuiet quiet(m_showZoomPainter);
    if (imgSize.width() <= 0 || imgSize.height() <= 0) {
        m_beforeScene->clearScene();
        return;
    }
    m_beforeScene->changeSceneSize(imgSize);
    m_beforeScene->setImage(px, imgSize);
    setRelativeScrollPosition(FilePreviewZoomLevel::centerX(), FilePreviewZoomLevel::centerY());
}

// Returns whether the page changed. m_zoom has to learn the new page before setDefaultZoom runs,
// because the two pages were registered with different rules for their size.
bool CFilePreviewWidget::setSplittedMode(bool bSet)
{
    if (isSplitPageCurrent() == bSet)
        return false;
    if (!bSet)
        ORVO_ASSERT(m_singleView->scene() == m_afterScene, kSource, kSingleShowsAfterLine, nullptr);
    m_pageImage->setCurrentWidget(bSet ? static_cast<QWidget*>(m_splitView) : m_singleView);
    m_zoom.setCurrentPage(m_pageImage->currentIndex());
    setDefaultZoom();
    if (m_sourceIndex.isValid())
        m_stackedPages->setCurrentWidget(m_pageImage);
    return true;
}

bool CFilePreviewWidget::setSplittedMode()
{
    return setSplittedMode(true);
}

bool CFilePreviewWidget::setSingleMode()
{
    return setSplittedMode(false);
}

// Lets the single page show the before image instead of the after image. It must be back on the
// after scene when setSplittedMode returns from the split page, as the assert there checks.
void CFilePreviewWidget::setAfterImageForSingleMode(bool bSet)
{
    QGraphicsScene* wanted = bSet ? m_afterScene : m_beforeScene;
    if (m_singleView->scene() != wanted)
        m_singleView->setScene(wanted);
}

void CFilePreviewWidget::setAfterImageForSingleMode()
{
    setAfterImageForSingleMode(true);
}

void CFilePreviewWidget::setBeforeDescription(QString s)
{
    m_splitView->setBeforeDescription(s);
}

void CFilePreviewWidget::setSplitterProportions(double f)
{
    m_splitView->setSplitterProportions(f);
}

void CFilePreviewWidget::resetSplitter()
{
    m_splitView->setSplitterProportions(0.5);
}

void CFilePreviewWidget::restoreFocus()
{
    if (activePane() == this)
        activateWindow();
    update();
}

// Drawing stays fast for as long as the splitter is held; here the release ends it, not the delay
// used for zooming and scrolling.
void CFilePreviewWidget::onSplitterHandleMousePress()
{
    setDefaultGraphicsSceneOptions(false);
    emit splitterHandleMousePress(true);
}

void CFilePreviewWidget::onSplitterHandleMouseRelease()
{
    setDefaultGraphicsSceneOptions(true);
    emit splitterHandleMousePress(false);
}

// ---- Activation and mouse input ---------------------------------------------

QList<QWidget*> CFilePreviewWidget::surfaces() const
{
    return {m_singleView->viewport(), m_splitView->beforePaneWidget(), m_splitView->afterPaneWidget()};
}

// Qt keeps a filter object once per watched object, so calling this again, from activate and then
// showEvent, doesn't deliver events twice.
void CFilePreviewWidget::installSurfaceFilters()
{
    for (QWidget* surface : surfaces())
        surface->installEventFilter(this);
}

void CFilePreviewWidget::removeSurfaceFilters()
{
    for (QWidget* surface : surfaces())
        surface->removeEventFilter(this);
}

// Makes this the one active pane. The former one loses its filters first, so just one pane reacts
// to input and writes the shared zoom.
void CFilePreviewWidget::activate()
{
    QPointer<CFilePreviewWidget>& active = activePanePointer();
    if (active != this) {
        if (active)
            active->removeSurfaceFilters();
        active = this;
    }
    installSurfaceFilters();
}

void CFilePreviewWidget::deActivate()
{
    QPointer<CFilePreviewWidget>& active = activePanePointer();
    if (active != this)
        return;
    removeSurfaceFilters();
    active = nullptr;
}

// Qt sends press, release, double click, release for a double click. The button is remembered at
// the third event, and the release that follows with the same button is passed on without panning
// or signals. A new press, or a release of another button, clears the memory and is handled
// normally.
bool CFilePreviewWidget::eventFilter(QObject* obj, QEvent* event)
{
    if (!surfaces().contains(qobject_cast<QWidget*>(obj)))
        return QWidget::eventFilter(obj, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_doubleClickButton = 0;
        break;
    case QEvent::MouseButtonRelease:
        if (m_doubleClickButton) {
            const int button = m_doubleClickButton;
            m_doubleClickButton = 0;
            if (button == int(static_cast<QMouseEvent*>(event)->button()))
                return false;
        }
        break;
    case QEvent::MouseButtonDblClick:
        m_doubleClickButton = static_cast<QMouseEvent*>(event)->button();
        break;
    default:
        break;
    }
    return handleSurfaceEvent(obj, event);
}

// Returning true keeps an event from the surface, so the views don't scroll or react by
// themselves. Wheel and key events are also ignored, which lets Qt offer them to the parent
// widget.
bool CFilePreviewWidget::handleSurfaceEvent(QObject* obj, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        ORVO_ASSERT(obj && obj->isWidgetType(), kSource, kWheelSourceLine, nullptr);
        const int delta = wheel->angleDelta().y();
        if (delta != 0) {
            if (wheel->pixelDelta().isNull()) {
                // A mouse wheel notch, however large, is one step.
                m_wheelRemainder = 0;
                zoomAt(delta, wheel->position().toPoint(), obj);
            } else {
                // Touchpad scrolling comes in small pieces: one step per notch's worth.
                if ((m_wheelRemainder > 0) != (delta > 0))
                    m_wheelRemainder = 0;
                // Pieces of 50, 50 and 50 add up to 150: one step of 120 is made and 30 stay for
                // the next event. A change of direction drops the rest, so turning back takes
                // effect without first working it off.
                m_wheelRemainder += delta;
                while (std::abs(m_wheelRemainder) >= kWheelNotch) {
                    const int step = m_wheelRemainder > 0 ? kWheelNotch : -kWheelNotch;
                    m_wheelRemainder -= step;
                    zoomAt(step, wheel->position().toPoint(), obj);
                }
            }
        }
        event->ignore();
        return true;
    }
    if (type == QEvent::KeyPress) {
        event->ignore();
        return true;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove)
        return false;

    // Panning gets the event first, and what it consumes causes no signal.
    if (pan(event))
        return true;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Mouse events that were synthesized, for example from touch, send no signals, but may still
    // pan and toggle the zoom.
    if (mouse->source() == Qt::MouseEventNotSynthesized) {
        if (type == QEvent::MouseButtonPress)
            emit mouseButtonPress(mouse->buttons(), true);
        else if (type == QEvent::MouseButtonRelease)
            emit mouseButtonPress(mouse->button(), false);
        else if (type == QEvent::MouseButtonDblClick)
            emit mouseButtonDblClick(mouse->button());
    }
    // The toggle belongs to the full preview, loading or shown; with just the fast preview a
    // double click leaves the zoom alone.
    if (type == QEvent::MouseButtonDblClick && (mouse->buttons() & Qt::LeftButton) &&
        (m_state == FullPreviewLoading || m_state == FullPreviewShown))
        scheduleZoomToggle(mouse->pos(), m_zoom.fitTracking(), obj->isWidgetType() ? obj : nullptr);
    return true;
}

// Returns true if the event was used up by dragging. A fitted picture can't be dragged. A release
// counts as used only if the pointer ended away from its start, so a plain click still reaches the
// button signal.
bool CFilePreviewWidget::pan(QEvent* event)
{
    if (m_zoom.fitTracking())
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        ORVO_ASSERT(!m_drag, kSource, kDragRunningLine, nullptr);
        delete m_drag;
        m_drag = new Drag{mouse->pos(), mouse->pos()};
        updateCursor();
        return true;
    case QEvent::MouseMove:
        if (!(mouse->buttons() & Qt::LeftButton) || !m_drag)
            return false;
        // Old minus new position makes the picture follow the hand: moving from x = 200 to 190
        // scrolls by +10. Each step is measured from the last position, so that has to be updated
        // right after.
        scrollPreview(m_drag->last.x() - mouse->pos().x(), m_drag->last.y() - mouse->pos().y());
        m_drag->last = mouse->pos();
        return true;
    case QEvent::MouseButtonRelease: {
        if (!m_drag)
            return false;
        const bool moved = m_drag->last != m_drag->start;
        delete m_drag;
        m_drag = nullptr;
        updateCursor();
        // The shared centre is written once at the end of the drag, not on each move.
        storeZoomLevel();
        return moved;
    }
    default:
        return false;
    }
}

// ---- Selection frame and events ---------------------------------------------

void CFilePreviewWidget::setSelectionFrame(bool on)
{
    if (on == hasSelectionFrame())
        return;
    if (on) {
        const int ratio = std::max(1, int(devicePixelRatioF()));
        m_frameWidth = 1.0 / ratio;
        m_framePen = new QPen(QBrush(QColor(QStringLiteral("#31ddd3"))), m_frameWidth, Qt::SolidLine,
                              Qt::SquareCap, Qt::MiterJoin);
    } else {
        delete m_framePen;
        m_framePen = nullptr;
    }
    update();
}

bool CFilePreviewWidget::hasSelectionFrame() const
{
    return m_framePen != nullptr;
}

bool CFilePreviewWidget::toggleSelectionFrame()
{
    setSelectionFrame(!hasSelectionFrame());
    return hasSelectionFrame();
}

// Paints what the children don't: the black screen with its message while setState hides the
// stack, and the selection frame on top of it or around the pages.
void CFilePreviewWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_state != PreviewUnavailable && !m_framePen)
        return;
    QPainter painter(this);
    if (m_state == PreviewUnavailable) {
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.fillRect(rect(), Qt::black);
        QFont font(QStringLiteral("Roboto-Regular"));
        font.setPointSize(18);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, tr("Preview is unavailable for current image..."));
    }
    if (m_framePen) {
        QRectF frame(rect());
        if (frame.width() > 0 && frame.height() > 0) {
            painter.save();
            painter.setPen(*m_framePen);
            painter.setBrush(Qt::NoBrush);
            if (ORVO_Lumetrav1::isRetinaDisplay(&painter))
                frame.translate(m_frameWidth / 2, m_frameWidth / 2);
            // A pen is centred on its line, so the rectangle is made smaller by one pen width to
            // keep the right and bottom edges inside. With width 0.5 and a pane 463 wide, the
            // shifted lines run at 0.25 and 462.75 and cover exactly 0 to 463.
            frame.setSize(frame.size() - QSizeF(m_frameWidth, m_frameWidth));
            painter.drawRect(frame);
            painter.restore();
        }
    }
}

void CFilePreviewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateMinimumZoom();
    // A hidden page is laid out only when shown: behind the single page the
    // split views keep their old size and scroll range, so their positions
    // are no guide then.
    if (!isSplitPageCurrent())
        return;
    // The split views lead here; the hidden single view copies their values, so that switching
    // pages doesn't jump.
    m_singleView->horizontalScrollBar()->setValue(m_splitView->horizontalScrollValue());
    m_singleView->verticalScrollBar()->setValue(m_splitView->verticalScrollValue());
}

// The pane stays active while hidden and merely loses its filters, so they are installed again
// here. The exchange clears the resume flag in any case, which makes one hide cause at most one
// restart.
void CFilePreviewWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (activePane() == this)
        installSurfaceFilters();
    // Rendering stopped by the hide starts over; whatever the stopped loader
    // still reports is stale.
    if (std::exchange(m_resumeLoadingOnShow, false) && m_state == FullPreviewLoading)
        startFullPreviewLoader();
}

// The state remains FullPreviewLoading although the loader is told to stop; together with the flag
// this tells showEvent to start a new one.
void CFilePreviewWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (activePane() == this)
        removeSurfaceFilters();
    if (m_state == FullPreviewLoading) {
        // Frees the engine while nothing of the pane is seen.
        emit cancelLoading();
        m_resumeLoadingOnShow = true;
    }
}

// The after description is built from translated text and must be set again for a new language.
// The before description comes from the caller of setBeforeDescription and isn't touched.
void CFilePreviewWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        applyDescription();
    QWidget::changeEvent(event);
}
