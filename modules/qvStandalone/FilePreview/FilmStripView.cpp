/*
 * Paints and drives a one-row strip of thumbnails. The delegate draws each cell in layers, and the
 * view hit-tests clicks against the same selection square that the delegate paints. For edge
 * scrolling, mouse moves store the pointer position as a fraction of the width, and a repeating
 * timer turns it into scroll bar steps. Flags for pointer inside, pointer in the centre and wheel
 * used decide whether that timer runs. Mouse presses, moves and keys are left ignored, so they
 * reach the parent widget.
 */
#include "modules/qvStandalone/FilePreview/FilmStripView.h"

#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

constexpr const char* kSource = "modules/qvStandalone/FilePreview/FilmStripView";
constexpr int kEmptyZonesLine = 88;
constexpr int kZonesWidthLine = 89;
constexpr int kPositionLowLine = 171;
constexpr int kPositionHighLine = 172;

constexpr int kScrollIntervalMs = 50;
constexpr double kCentreLow = 0.1;
constexpr double kCentreHigh = 0.9;
constexpr int kFailedThumbnailState = 6;
constexpr double kDimmedOpacity = 0.6;
constexpr double kDisabledOpacity = 0.8;
constexpr double kCurrentVeilOpacity = 0.3;

bool inCentre(double position)
{
    // Both limits belong to the centre, so a pointer at exactly 0.1 or 0.9 does not scroll,
    // although the inner zones end there.
    return position >= kCentreLow && position <= kCentreHigh;
}

QList<CFilmStripView::ScrollZone>& zoneList()
{
    // One list serves all views; each view's constructor refills it with the same values.
    static QList<CFilmStripView::ScrollZone> zones;
    return zones;
}

/// The zones from the ends inwards: fast at the very edge, slower towards the centre.
void buildScrollZones()
{
    QList<CFilmStripView::ScrollZone>& zones = zoneList();
    // At one tick per 50 ms, the steps of 50, 20 and 10 pixels give roughly 1000, 400 and 200
    // pixels per second. The six widths add up to 0.2, which leaves 0.8 for the centre.
    zones = {{0.00, 0.02, 50}, {0.02, 0.06, 20}, {0.06, 0.10, 10},
             {0.90, 0.94, 10}, {0.94, 0.98, 20}, {0.98, 1.00, 50}};
    double width = 0;
    for (const CFilmStripView::ScrollZone& zone : zones)
        width += zone.upper - zone.lower;
    ORVO_ASSERT(!zones.isEmpty(), kSource, kEmptyZonesLine, nullptr);
    ORVO_ASSERT(width < 1, kSource, kZonesWidthLine, nullptr);
}

void paintIcon(QPainter* painter, const QIcon& icon, const QRect& rect)
{
    icon.paint(painter, rect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
}

} // namespace

// ---- Delegate -----------------------------------------------------------------

void initFilePreviewResources();

/// Registers the icons before the delegate's members load them.
static QObject* withFilePreviewResources(QObject* parent)
{
    initFilePreviewResources();
    return parent;
}

// The base is initialised before the members, so hooking the registration onto its argument makes
// it run ahead of the QIcon members.
CFilmStripViewDelegate::CFilmStripViewDelegate(QObject* parent)
    : CKestrelDelegate(withFilePreviewResources(parent)),
      m_frameWidth(std::min(highlightPen().widthF(), 1.0)), m_highlightBrush(Qt::white),
      m_highlightPen(QBrush(Qt::white), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin),
      m_loadingIcon(QStringLiteral(":/icons/FilePreview/loading.svg")),
      m_errorIcon(QStringLiteral(":/icons/FilePreview/filmstrip_error.svg")),
      m_focusedHoverIcon(QStringLiteral("://icons/FilePreview/filmstrip_focused_hover.svg")),
      m_selectHoverIcon(QStringLiteral("://icons/FilePreview/filmstrip_select_hover.svg")),
      m_selectedIcon(QStringLiteral("://icons/FilePreview/filmstrip_selected.svg"))
{
}

QRect CFilmStripViewDelegate::selectionSquare(const QRect& cell)
{
    // QRect::right() is the last pixel inside the cell. For a cell 100 wide at x = 0 it is 99, so
    // the square covers x 86 to 95 and leaves 4 pixels free at the right, as at the top.
    return QRect(cell.right() - 13, cell.top() + 4, 10, 10);
}

bool CFilmStripViewDelegate::helpEvent(QHelpEvent*, QAbstractItemView*, const QStyleOptionViewItem&,
                                       const QModelIndex&)
{
    return false;
}

void CFilmStripViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    if (!painter)
        return;
    const auto* list = qobject_cast<const QListView*>(option.widget);
    const bool current = list && list->currentIndex() == index;
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->fillRect(option.rect, backgroundBrush());

    const QPixmap pixmap = qvariant_cast<QPixmap>(index.data(Qt::DecorationRole));
    if (pixmap.isNull()) {
        const bool failed = index.data(ThumbnailStateRole).toInt() == kFailedThumbnailState;
        QRect iconRect(0, 0, failed ? 30 : 18, failed ? 28 : 4);
        iconRect.moveCenter(option.rect.center());
        paintIcon(painter, failed ? m_errorIcon : m_loadingIcon, iconRect);
    } else {
        const qreal opacity = painter->opacity();
        // Disabled cells are not dimmed here because the veil below fades them.
        if (enabled && !hovered && !current)
            painter->setOpacity(kDimmedOpacity);
        drawPixmapInRect(painter, option.rect, pixmap, Qt::KeepAspectRatioByExpanding);
        painter->setOpacity(opacity);
    }
    if (!enabled) {
        const qreal opacity = painter->opacity();
        // Background at 0.8 opacity goes over the finished thumbnail, leaving about a fifth of it
        // visible if the brush is opaque.
        painter->setOpacity(kDisabledOpacity);
        painter->fillRect(option.rect, backgroundBrush());
        painter->setOpacity(opacity);
    }

    // The outline is shrunk by the pen width so that its right and bottom edges stay inside the
    // cell. With width 1, a cell 100 wide gets a frame 99 wide, starting half a pixel in on Retina
    // displays and at the cell's edge elsewhere.
    QRectF frame(option.rect);
    const QWidget* widget = option.widget;
    if (widget && ORVO_Lumetrav1::isRetinaDisplay(widget))
        frame.adjust(m_frameWidth / 2, m_frameWidth / 2, -m_frameWidth / 2, -m_frameWidth / 2);
    else
        frame.setSize(frame.size() - QSizeF(m_frameWidth, m_frameWidth));
    if (current) {
        const qreal opacity = painter->opacity();
        painter->setOpacity(kCurrentVeilOpacity);
        painter->fillRect(option.rect, m_highlightBrush);
        painter->setOpacity(opacity);
        PainterStateSaver saver(painter);
        painter->setPen(m_highlightPen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(frame);
    }

    // The marks are drawn last so that the veil of the current item does not cover them. A
    // selected cell shows its mark whether or not it is hovered.
    const QRect square = selectionSquare(option.rect);
    if (option.state & QStyle::State_Selected) {
        paintIcon(painter, m_selectedIcon, square);
    } else if (hovered) {
        const auto* view = qobject_cast<const QAbstractItemView*>(widget);
        if (view && view->viewport()) {
            // The style option carries no pointer position, so it is read live and mapped to the
            // viewport, where cell rectangles are measured. The repaint in mouseMoveEvent() keeps
            // the icon in step.
            const QPoint cursor = view->viewport()->mapFromGlobal(QCursor::pos());
            paintIcon(painter, square.contains(cursor) ? m_selectHoverIcon : m_focusedHoverIcon, square);
        }
    }
}

// ---- View ---------------------------------------------------------------------

CFilmStripView::CFilmStripView(QWidget* parent) : CThumbnailsView(parent)
{
    setUniformItemSizes(true);
    setSpacing(0);
    setWrapping(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Clicks do not select anything in the view itself; a hit on the square is only reported
    // through clicked().
    setSelectionMode(QAbstractItemView::NoSelection);
    auto* delegate = new CFilmStripViewDelegate(this);
    m_delegate = delegate;
    setItemDelegate(delegate);
    buildScrollZones();
    m_scrollTimer.setInterval(kScrollIntervalMs);
    m_scrollTimer.setSingleShot(false);
    connect(&m_scrollTimer, SIGNAL(timeout()), this, SLOT(doAdvancedScrolling()));
    if (qApp)
        connect(qApp, &QGuiApplication::applicationStateChanged, this, &CFilmStripView::onAppStateChanged);
}

const QList<CFilmStripView::ScrollZone>& CFilmStripView::scrollZones()
{
    return zoneList();
}

void CFilmStripView::startTimerUnlessActive()
{
    // Restarting a running timer would begin its interval again, so mouse moves less than 50 ms
    // apart would keep putting off the tick.
    if (!m_scrollTimer.isActive())
        m_scrollTimer.start();
}

void CFilmStripView::mousePressEvent(QMouseEvent* event)
{
    // The base handler is skipped, so a press neither changes the current item nor starts a drag;
    // items react on release.
    event->ignore();
}

void CFilmStripView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QModelIndex index = indexAt(event->pos());
    const bool selRegClicked =
        m_delegate && CFilmStripViewDelegate::selectionSquare(visualRect(index)).contains(event->pos());
    if (index.isValid() && model() && (index.flags() & Qt::ItemIsEnabled) &&
        (index.flags() & Qt::ItemIsSelectable)) {
        // A click on the square leaves the current item alone. Otherwise the current index is set
        // first, so receivers of clicked() already see the new one.
        if (!selRegClicked)
            setCurrentIndex(index);
        emit clicked(index, selRegClicked);
    }
    // A left release is consumed even when it hits empty room or an item that is disabled or not
    // selectable.
    event->accept();
}

void CFilmStripView::mouseMoveEvent(QMouseEvent* event)
{
    m_pointerPosition = width() > 0 ? double(event->pos().x()) / width() : -1.0;
    ORVO_ASSERT(m_pointerPosition >= 0, kSource, kPositionLowLine, nullptr);
    ORVO_ASSERT(m_pointerPosition <= 1, kSource, kPositionHighLine, nullptr);
    if (inCentre(m_pointerPosition)) {
        m_inCentre = true;
        // Reaching the centre lifts the block set by the wheel, so edge scrolling works on the
        // next move outwards.
        m_wheelUsed = false;
        m_scrollTimer.stop();
    } else {
        m_inCentre = false;
        if (m_wheelUsed)
            m_scrollTimer.stop();
        else if (m_pointerInside)
            startTimerUnlessActive();
        else
            m_scrollTimer.stop();
    }
    event->ignore();
    // Moving within one cell can enter or leave its selection square, which changes the hover
    // icon.
    viewport()->update();
}

void CFilmStripView::wheelEvent(QWheelEvent* event)
{
    QListView::wheelEvent(event);
    // The vertical angle wins when both are present, so an ordinary wheel moves the row sideways.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (delta != 0) {
        // The angle is used as pixels: a usual notch of 120 moves the bar by 120, back towards the
        // start when positive.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta);
        m_scrolledByHand = true;
    }
    // Holds edge scrolling off, so that the timer does not work against the wheel, until the
    // pointer reaches the centre or leaves the view.
    m_wheelUsed = true;
    m_scrollTimer.stop();
}

void CFilmStripView::keyPressEvent(QKeyEvent* event)
{
    event->ignore();
}

void CFilmStripView::enterEvent(QEvent* event)
{
    CThumbnailsView::enterEvent(event);
    m_pointerInside = true;
    // These flags date from earlier events. Before the first mouse move the position is -1, which
    // matches no zone, so ticks do nothing.
    if (m_wheelUsed || m_inCentre)
        m_scrollTimer.stop();
    else
        startTimerUnlessActive();
}

void CFilmStripView::leaveEvent(QEvent* event)
{
    CThumbnailsView::leaveEvent(event);
    m_pointerInside = false;
    // The wheel's block ends here too, so the next entry can scroll at the edges again.
    m_wheelUsed = false;
    m_scrollTimer.stop();
}

void CFilmStripView::onAppStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive) {
        // Once cleared, this is set again only by an enter event, so edge scrolling waits for one
        // after the application is reactivated.
        m_pointerInside = false;
        m_scrollTimer.stop();
        return;
    }
    if (!m_wheelUsed && m_pointerInside && !m_inCentre)
        startTimerUnlessActive();
    else
        m_scrollTimer.stop();
}

void CFilmStripView::doAdvancedScrolling()
{
    if (inCentre(m_pointerPosition))
        return;
    // The first match wins where zones share a limit: 0.02 scrolls by 50 and 0.94 by 10. A pointer
    // at x = 30 in a view 1000 wide is at 0.03 and moves the bar by -20.
    for (const ScrollZone& zone : scrollZones()) {
        if (m_pointerPosition >= zone.lower && m_pointerPosition <= zone.upper) {
            const int step = m_pointerPosition < 0.5 ? -zone.step : zone.step;
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + step);
            // Set on each matching tick, even if the bar is already at its end.
            m_scrolledByHand = true;
            return;
        }
    }
}
