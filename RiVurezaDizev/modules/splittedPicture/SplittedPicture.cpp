/*
 * Shows two graphics views in one widget with a movable divider, so that moving it uncovers more
 * of one picture and less of the other. Both views are as large as the whole widget and have
 * hidden viewports. The Splitter paints them itself, one on each side of the handle's centre,
 * beneath transparent pane widgets that only provide the split sizes. A drag on the handle, or on
 * its knob through the event filter, moves the split. CSplittedPicture then places the
 * descriptions anew and emits the new proportion. Code that scrolls the views must update the
 * splitter, since nothing else repaints them.
 */
#include "RiVurezaDizev/modules/splittedPicture/SplittedPicture.h"

#include "RiVurezaDizev/modules/splittedPicture/graphicView/DescriptionGraphicsView.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/IconTextButton.h>
#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr const char* kSource = "splittedPicture/SplittedPicture.cpp";
constexpr int kNoBeforeViewLine = 368;
constexpr int kNoAfterViewLine = 378;
constexpr int kWidgetCountLine = 327;
constexpr int kSizesCountLine = 349;
constexpr int kFirstSizeLine = 354;
constexpr int kNoHandleLine = 120;
constexpr int kNoHandleForDistanceLine = 58;

constexpr int kHandleWidth = 17;
constexpr int kKnobSide = 34;
constexpr int kPaneMinimumSide = 105;
/// Movement along the split direction that turns a press on the knob into a drag.
constexpr double kDragThreshold = 1.0;
constexpr int kBottomMarkLength = 25;

/// Turns a press on the knob that moves into a drag of the handle; a press
/// released without moving stays an ordinary click of the knob.
class RotateButtonEventFilter : public QObject
{
public:
    // The filter is a child of the handle and goes with it. The knob belongs to the splitter and
    // may be destroyed earlier or later, so both are held by guarded pointers.
    RotateButtonEventFilter(SplitterHandle* handle, QWidget* knob)
        : QObject(handle), m_handle(handle), m_knob(knob)
    {
        knob->installEventFilter(this);
    }

    // Counts horizontal movement only, in screen coordinates, because the knob moves along with
    // the handle and local positions would shift with it. A press at x = 500 and a move to 501
    // give 1.0, which reaches the threshold. With no press waiting the result is 0.
    double dragDistance(const QPointF& screenPos) const
    {
        ORVO_ASSERT(m_handle, kSource, kNoHandleForDistanceLine, nullptr);
        return m_pending ? std::abs(m_pending->x() - screenPos.x()) : 0.0;
    }

    // A left press is remembered, the first move that reaches the threshold makes it a drag, and
    // the release ends it. Returning true keeps an event from the knob, and returning false lets
    // the knob handle it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_knob || !m_handle)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!m_pending) {
                if (mouse->buttons() & Qt::LeftButton)
                    m_pending = mouse->screenPos();
                // QSplitterHandle takes the grab offset from the press and subtracts it on later
                // moves, so the handle must see the press even though a drag may never follow.
                QMouseEvent press(mouse->type(), mouse->localPos(), mouse->windowPos(), mouse->screenPos(),
                                  mouse->button(), mouse->buttons(), mouse->modifiers());
                QCoreApplication::sendEvent(m_handle, &press);
            }
            // The knob normally shows an arrow. While pressed it borrows the handle's cursor, and
            // the release below puts the arrow back.
            m_knob->setCursor(m_handle->cursor());
            return false;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!m_pending && !m_dragging)
                return false;
            if (!m_dragging) {
                if (dragDistance(mouse->screenPos()) >= kDragThreshold) {
                    m_pending.reset();
                    m_dragging = true;
                }
                // Below the threshold the move goes on to the knob, so a click with a slightly
                // unsteady hand remains a click.
                if (!m_dragging)
                    return false;
            }
            // QSplitterHandle works out the new split from the global position of a move, so that
            // position is given explicitly, mapped from the knob.
            QMouseEvent move(mouse->type(), mouse->localPos(), mouse->windowPos(),
                             QPointF(m_knob->mapToGlobal(mouse->pos())), mouse->button(), mouse->buttons(),
                             mouse->modifiers());
            QCoreApplication::sendEvent(m_handle, &move);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (m_dragging && mouse->button() == Qt::LeftButton) {
                QMouseEvent release(mouse->type(), mouse->localPos(), mouse->windowPos(), mouse->screenPos(),
                                    mouse->button(), mouse->buttons(), mouse->modifiers());
                QCoreApplication::sendEvent(m_handle, &release);
                m_dragging = false;
                // The knob saw the press but will not see this release, so its pressed look is
                // cleared by hand. Its signals are blocked meanwhile and the event is swallowed,
                // so the end of a drag does not count as a click.
                const bool blocked = m_knob->blockSignals(true);
                if (auto* button = qobject_cast<QAbstractButton*>(m_knob.data()))
                    button->setDown(false);
                m_knob->blockSignals(blocked);
                m_knob->setCursor(Qt::ArrowCursor);
                return true;
            }
            // A click without a drag: the knob handles it (it moves nothing),
            // and the press no longer waits for a drag. The handle got the
            // press, so it gets the release too: its users suspend smooth
            // rendering and gestures until then.
            if (m_pending && mouse->button() == Qt::LeftButton) {
                QMouseEvent release(mouse->type(), mouse->localPos(), mouse->windowPos(), mouse->screenPos(),
                                    mouse->button(), mouse->buttons(), mouse->modifiers());
                QCoreApplication::sendEvent(m_handle, &release);
            }
            m_pending.reset();
            m_knob->setCursor(Qt::ArrowCursor);
            return false;
        }
        default:
            return false;
        }
    }

private:
    QPointer<SplitterHandle> m_handle;
    QPointer<QWidget> m_knob;
    std::optional<QPointF> m_pending;
    bool m_dragging = false;
};

// Draws a dark and a light vertical line side by side, which looks like a groove. With a pen of
// width 1 and x = 17 they are centred on 16.5 and 17.5. The painter's own pen is put back at the
// end.
void drawShadedLine(QPainter& painter, const QPointF& from, double length, const QPen& lightPen)
{
    const QPen saved = painter.pen();
    const double half = lightPen.widthF() / 2;
    QPen dark(QColor(QStringLiteral("#030303")), lightPen.widthF(), Qt::SolidLine, Qt::SquareCap,
              Qt::BevelJoin);
    painter.setPen(dark);
    painter.drawLine(QPointF(from.x() - half, from.y()), QPointF(from.x() - half, from.y() + length));
    painter.setPen(lightPen);
    painter.drawLine(QPointF(from.x() + half, from.y()), QPointF(from.x() + half, from.y() + length));
    painter.setPen(saved);
}

QPen lightPen(const QBrush& brush)
{
    return QPen(brush, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

void setScrollBarFraction(QScrollBar* bar, double fraction)
{
    bar->setValue(int((bar->maximum() - bar->minimum()) * fraction));
}

} // namespace

SplitterHandle::SplitterHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent)
{
    // The splitter is the parent, not the handle, so the knob is not clipped to the handle's area.
    // It therefore has to be moved along by hand.
    auto* knob = new ORVO_Lumetrav1::CIconTextButton(parent);
    knob->setObjectName(QStringLiteral("SplitViewRotateButton"));
    knob->setIconSize(QSize(kKnobSide, kKnobSide));
    knob->setFixedSize(knob->iconSize());
    knob->setCursor(Qt::ArrowCursor);
    knob->setContentsMargins(0, 0, 0, 0);
    knob->setSpacing(0);
    knob->setIconTextStyle(2);
    knob->changeIcons(QStringLiteral(":/icons/FilePreview/handle_out.svg"),
                      QStringLiteral(":/icons/FilePreview/handle_hover.svg"),
                      QStringLiteral(":/icons/FilePreview/handle_out.svg"),
                      QStringLiteral(":/icons/FilePreview/handle_down.svg"), QString(), QString(), QString(),
                      QString());
    m_knob = knob;
    updateButtonPosition();
    // Owned by the handle through its parent argument, so no pointer to it is kept.
    new RotateButtonEventFilter(this, knob);
}

SplitterHandle::~SplitterHandle() = default;

ORVO_Lumetrav1::CIconTextButton* SplitterHandle::knob() const
{
    return m_knob.data();
}

void SplitterHandle::updateButtonPosition()
{
    if (!m_knob)
        return;
    // The position is in the splitter's coordinates, which knob and handle share. For a handle at
    // x = 300, 34 wide and 200 high, the knob goes to x = 300 - 0 - 1 = 299 and y = 100 - 17 = 83.
    m_knob->move(x() - (m_knob->width() - width()) / 2 - 1, height() / 2 - m_knob->height() / 2);
    // The pane widgets are siblings of the knob and may come later.
    m_knob->raise();
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    // The handle is made as wide as the knob, while its height stays free for the splitter to set.
    // Repeating the same width changes nothing, so the resize this may cause does not go on for
    // ever.
    setFixedWidth(kKnobSide);
}

void SplitterHandle::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first, so its drag state is set when listeners hear of the press.
    // Presses forwarded from the knob come through here too.
    QSplitterHandle::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit mousePress();
}

void SplitterHandle::mouseReleaseEvent(QMouseEvent* event)
{
    QSplitterHandle::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit mouseRelease();
}

void SplitterHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    const double cx = r.x() + r.width() / 2;
    const int half = r.height() / 2;
    // With no height a half has no length to spread a gradient over. Otherwise both halves grow
    // from transparent at the outer end to alpha 66 in the middle: a height of 201 gives an upper
    // part of 100 and a lower one of 101.
    if (half != 0) {
        QLinearGradient upper(0, 0, 0, half);
        upper.setColorAt(0, QColor(255, 255, 255, 0));
        upper.setColorAt(1, QColor(255, 255, 255, 66));
        drawShadedLine(painter, QPointF(cx, 0), half, lightPen(upper));
        QLinearGradient lower(0, r.height(), 0, half);
        lower.setColorAt(0, QColor(255, 255, 255, 0));
        lower.setColorAt(1, QColor(255, 255, 255, 66));
        drawShadedLine(painter, QPointF(cx, half), r.height() - half, lightPen(lower));
    }
    drawShadedLine(painter, QPointF(cx, r.height() - kBottomMarkLength), kBottomMarkLength,
                   lightPen(QColor(255, 255, 255, 40)));
}

void SplitterHandle::moveEvent(QMoveEvent* event)
{
    QSplitterHandle::moveEvent(event);
    // The knob is not a child of the handle and would stay behind without this call.
    updateButtonPosition();
}

void SplitterHandle::resizeEvent(QResizeEvent* event)
{
    QSplitterHandle::resizeEvent(event);
    updateButtonPosition();
}

Splitter::Splitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {}

void Splitter::setViews(QGraphicsView* before, QGraphicsView* after)
{
    // The views remain owned by whoever made them. The splitter keeps the pointers for painting
    // and tests them for null there.
    m_beforeView = before;
    m_afterView = after;
}

QSplitterHandle* Splitter::createHandle()
{
    // QSplitter calls this for each widget added, also for the first one, whose handle stays
    // hidden. Two panes thus make two handles, each with its own knob and signal connections.
    auto* handle = new SplitterHandle(orientation(), this);
    connect(handle, &SplitterHandle::mousePress, this, &Splitter::handleMousePress);
    connect(handle, &SplitterHandle::mouseRelease, this, &Splitter::handleMouseRelease);
    return handle;
}

void Splitter::paintEvent(QPaintEvent* event)
{
    // Handle 1 lies between the two panes, while handle 0 stands before the first. Painting
    // therefore needs both panes to have been added.
    QSplitterHandle* line = handle(1);
    ORVO_ASSERT_X_RETURN(line, kSource, kNoHandleLine, "BUG!!!", "void Splitter::paintEvent(QPaintEvent*)");
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), Qt::black);
    const QRect g = line->geometry();
    // A handle from x = 300 to 333 gives 316: the before view ends at that column and the after
    // view starts at 317, with neither gap nor overlap.
    const int c = (g.left() + g.right()) / 2;
    // Each view is rendered only where the update lies: a render shrinks all
    // of the photo it is given, which for a large photo made every hover or
    // spinner frame take seconds. Target and source stay one rectangle, so
    // the pixels are those of a full paint.
    const QRect dirty = event->rect();
    if (m_beforeView) {
        // The view's rectangle is shifted only to find the part on this side of the split. Since
        // it serves as both target and source, the picture stays where it is: for a view 1000 wide
        // and a centre of 316 it spans -683 to 316, and the update rectangle then cuts off what
        // lies outside.
        QRect area = m_beforeView->rect();
        area.moveRight(c);
        area &= dirty;
        // A null source rectangle would make render() draw the whole view, so the case of no
        // overlap has to be left out.
        if (!area.isEmpty())
            m_beforeView->render(&painter, QRectF(area), area, Qt::KeepAspectRatio);
    }
    if (m_afterView) {
        QRect area = m_afterView->rect();
        area.moveLeft(c + 1);
        area &= dirty;
        if (!area.isEmpty())
            m_afterView->render(&painter, QRectF(area), area, Qt::KeepAspectRatio);
    }
}

/// The library's pictures: a static library's resources register only when asked.
static void initSplittedPictureResources()
{
    // Q_INIT_RESOURCE does not work inside a namespace, which is why this function stands at file
    // level.
    Q_INIT_RESOURCE(splittedPicture);
}

CSplittedPicture::CSplittedPicture() : QWidget(nullptr)
{
    // Has to come before the panes are added, because adding them creates the handles, whose knobs
    // load their icons from these resources.
    initSplittedPictureResources();
    m_splitter = new Splitter(Qt::Horizontal, this);
    m_splitter->setHandleWidth(kHandleWidth);
    // Dragging stops at the minimum size of a pane, so neither side can be closed completely.
    m_splitter->setChildrenCollapsible(false);
    connect(m_splitter, &QSplitter::splitterMoved, this, &CSplittedPicture::onSplitterMoved);
    connect(m_splitter, &Splitter::handleMousePress, this, &CSplittedPicture::splitterHandleMousePress);
    connect(m_splitter, &Splitter::handleMouseRelease, this, &CSplittedPicture::splitterHandleMouseRelease);

    auto setUpView = [this](DescriptionGraphicsView* view) {
        view->setFocusPolicy(Qt::NoFocus);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->lower();
        view->setDescriptionParent(this);
        // The splitter draws the content, so a visible viewport would paint it a second time.
        view->viewport()->hide();
    };
    m_afterView = new AfterGraphicsView(this);
    setUpView(m_afterView);
    m_afterPane = new QWidget;
    m_afterPane->setObjectName(QStringLiteral("splittedPictureafterWidget"));
    m_afterPane->setMinimumSize(kPaneMinimumSide, kPaneMinimumSide);
    // The splitter paints the images under the pane widgets; a background a
    // style sheet may give them would hide the images.
    ORVO_Lumetrav1::setWidgetFullTransparency(m_afterPane);

    m_beforeView = new BeforeGraphicsView(this);
    setUpView(m_beforeView);
    m_beforePane = new QWidget;
    m_beforePane->setObjectName(QStringLiteral("splittedPictureBeforeWidget"));
    m_beforePane->setMinimumSize(kPaneMinimumSide, kPaneMinimumSide);
    ORVO_Lumetrav1::setWidgetFullTransparency(m_beforePane);

    m_splitter->setViews(m_beforeView, m_afterView);
    // The order is relied on elsewhere: index 0 is the before pane, and splitterProportions()
    // takes the first size as its share.
    m_splitter->addWidget(m_beforePane);
    m_splitter->addWidget(m_afterPane);

    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    // The handle before the first widget is never shown; nor may its knob be.
    if (auto* first = qobject_cast<SplitterHandle*>(m_splitter->handle(0)))
        if (first->knob())
            first->knob()->hide();
}

CSplittedPicture::~CSplittedPicture() = default;

BeforeGraphicsView* CSplittedPicture::beforeView() const
{
    return m_beforeView;
}

AfterGraphicsView* CSplittedPicture::afterView() const
{
    return m_afterView;
}

QWidget* CSplittedPicture::beforePaneWidget() const
{
    return m_beforePane;
}

QWidget* CSplittedPicture::afterPaneWidget() const
{
    return m_afterPane;
}

Splitter* CSplittedPicture::splitter() const
{
    return m_splitter;
}

Qt::Orientation CSplittedPicture::orientation() const
{
    return m_orientation;
}

void CSplittedPicture::setBeforeScene(QGraphicsScene* scene)
{
    // QGraphicsView does not take ownership of a scene, so the caller has to keep it alive while
    // it is shown. The same holds for the after scene.
    m_beforeView->setScene(scene);
}

void CSplittedPicture::setAfterScene(QGraphicsScene* scene)
{
    m_afterView->setScene(scene);
}

void CSplittedPicture::resetSplitter()
{
    setSplitterProportions(0.5);
}

void CSplittedPicture::setSplitterProportions(double fFactor)
{
    if (!m_splitter)
        return;
    ORVO_ASSERT_X_RETURN(m_splitter->count() == 2, kSource, kWidgetCountLine, "Bug!!!",
                         "void CSplittedPicture::setSplitterProportions(double)");
    // Out-of-range factors are clamped, so 1.4 acts as 1.0. At a width of 1000, 0.3 asks for 300
    // and 700. QSplitter may adjust these, as the handle and the minimum pane sizes need room too.
    const double f = std::max(0.0, std::min(1.0, fFactor));
    updateGeometry();
    const int total = m_afterView->width();
    const int first = int(std::lround(total * f));
    m_splitter->setSizes({first, total - first});
    // The splitter tells only of the user's own drags.
    updateDescriptionPositions();
}

double CSplittedPicture::splitterProportions() const
{
    if (!m_splitter)
        return 0;
    // The share is measured without the handle: a width of 1000 leaves 983, and a first pane of
    // 300 gives about 0.305. Before the widget has a usable width the result is 0.
    const int total = m_afterView->width() - m_splitter->handleWidth();
    if (total <= 0)
        return 0;
    const QList<int> sizes = m_splitter->sizes();
    ORVO_ASSERT_X_RETURN_VALUE(sizes.size() == 2, kSource, kSizesCountLine, "Bug!!!",
                               "double CSplittedPicture::splitterProportions() const", 0);
    ORVO_ASSERT_X_RETURN_VALUE(sizes.first() <= total, kSource, kFirstSizeLine, nullptr,
                               "double CSplittedPicture::splitterProportions() const", 0);
    return double(sizes.first()) / double(total);
}

void CSplittedPicture::setBeforeDescription(QString txt)
{
    ORVO_ASSERT_X_RETURN(m_beforeView, kSource, kNoBeforeViewLine, "Bug!!!",
                         "void CSplittedPicture::setBeforeDescription(QString)");
    m_beforeView->setDescription(txt);
}

void CSplittedPicture::setAfterDescription(QString txt)
{
    ORVO_ASSERT_X_RETURN(m_afterView, kSource, kNoAfterViewLine, "Bug!!!",
                         "void CSplittedPicture::setAfterDescription(QString)");
    m_afterView->setDescription(txt);
}

void CSplittedPicture::onSplitterMoved()
{
    // Runs for drags by the user. setSplitterProportions() does not come through here, so setting
    // a proportion emits no change signal, and a listener that passes the value on to another such
    // widget causes no echo.
    updateDescriptionPositions();
    if (m_splitter)
        emit splitterProportionsHasChanged(splitterProportions());
}

void CSplittedPicture::updateDescriptionPositions()
{
    // Both views span the whole widget, and the before pane's size tells where the split lies, so
    // both are given the same size.
    m_beforeView->placeDescription(m_beforePane->size());
    m_afterView->placeDescription(m_beforePane->size());
}

void CSplittedPicture::scrollBy(int dx, int dy)
{
    for (QGraphicsView* view :
         {static_cast<QGraphicsView*>(m_afterView), static_cast<QGraphicsView*>(m_beforeView)}) {
        // Both views move by the same number of pixels, which keeps the pictures aligned. A scroll
        // bar clamps its value, so a step past the end stops at the limit.
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + dx);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + dy);
    }
    // The views' hidden viewports do not repaint the visible picture, so the splitter has to be
    // asked to.
    m_splitter->update();
}

void CSplittedPicture::setScrollFractions(double fx, double fy)
{
    for (QGraphicsView* view :
         {static_cast<QGraphicsView*>(m_beforeView), static_cast<QGraphicsView*>(m_afterView)}) {
        // Fractions instead of pixels bring both views to the same relative place even when their
        // scroll ranges differ.
        setScrollBarFraction(view->verticalScrollBar(), fy);
        setScrollBarFraction(view->horizontalScrollBar(), fx);
    }
    m_splitter->update();
}

double CSplittedPicture::horizontalScrollFraction() const
{
    // The leading :: is needed because the member function of the same name hides the free one.
    // The after view speaks for both here, as it does in the scroll values and the size below.
    return ::horizontalScrollFraction(m_afterView);
}

double CSplittedPicture::verticalScrollFraction() const
{
    return ::verticalScrollFraction(m_afterView);
}

int CSplittedPicture::horizontalScrollValue() const
{
    return m_afterView->horizontalScrollBar()->value();
}

int CSplittedPicture::verticalScrollValue() const
{
    return m_afterView->verticalScrollBar()->value();
}

QSize CSplittedPicture::afterViewSize() const
{
    return m_afterView->size();
}

void CSplittedPicture::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The views get the size of the whole widget, not of their panes, so a point of the picture
    // stays in place when the split moves.
    m_beforeView->resize(size());
    m_afterView->resize(size());
    // A graphics view places its scene (scroll ranges, centring) when its
    // viewport is resized, and Qt holds resize events back from hidden
    // widgets: the views' viewports are hidden, since the splitter paints
    // them, so they are told of their new size here.
    for (QGraphicsView* view :
         {static_cast<QGraphicsView*>(m_beforeView), static_cast<QGraphicsView*>(m_afterView)}) {
        QResizeEvent resized(view->viewport()->size(), QSize());
        QCoreApplication::sendEvent(view->viewport(), &resized);
    }
    updateDescriptionPositions();
}

void CSplittedPicture::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Before the first show the layout may not have given the panes their final sizes, so
    // positions worked out earlier can be out of date.
    updateDescriptionPositions();
}
