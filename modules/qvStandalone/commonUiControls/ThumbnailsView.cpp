/*
 * Tells a list's model which rows are on screen and draws a scroll bar whose handle reacts to the
 * cursor. Each paint of the view compares the rows now in the viewport with those remembered from
 * the last report, and writes only the differences to the model through setData() with the
 * visibility role. Hiding the view or changing its model reports the remembered rows as gone. The
 * scroll bar keeps its own hover flag, refreshed from events and from value or range changes, and
 * picks the handle's brush by it.
 */
#include "modules/qvStandalone/commonUiControls/ThumbnailsView.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <iterator>

namespace {
const char kSource[] = "ThumbnailsView.cpp";
constexpr int kVisibilityRole = 284;
// These are fixed numbers passed to ORVO_ASSERT as its line argument, so they do not follow the
// position of the calls.
constexpr int kForeignRowAssertLine = 96;
constexpr int kInvalidRowAssertLine = 98;
} // namespace

CThumbnailsView::CThumbnailsView(QWidget* parent) : QListView(parent), m_visibilityRole(kVisibilityRole)
{
    viewport()->setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_MouseTracking);
    setFrameShape(QFrame::NoFrame);
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setResizeMode(QListView::Fixed);
    setLayoutMode(QListView::SinglePass);
    setViewMode(QListView::ListMode);
    setModelColumn(0);
}

void CThumbnailsView::setModel(QAbstractItemModel* newModel)
{
    // Must run before the switch: report() writes to model(), which is still the model that owns
    // the remembered rows.
    reportAllHidden();
    QAbstractItemView::setModel(newModel);
}

void CThumbnailsView::paintEvent(QPaintEvent* event)
{
    reportVisibilityChanges();
    QListView::paintEvent(event);
}

void CThumbnailsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    reportAllHidden();
}

QList<QPersistentModelIndex> CThumbnailsView::currentlyVisibleRows() const
{
    QList<QPersistentModelIndex> rows;
    const QAbstractItemModel* viewModel = model();
    if (!viewModel)
        return rows;
    QModelIndex index = indexAt(QPoint(0, 0));
    if (!index.isValid())
        return rows;
    const QRect area = viewport()->rect();
    const int count = viewModel->rowCount(rootIndex());
    // Walks down from the item at the viewport's top left corner and stops at the first row
    // outside. With row 3 at the corner, row 4 hidden and row 7 below the edge, the result is 3,
    // 5, 6.
    for (int row = index.row(); row < count; ++row) {
        // A hidden row has no place; the rows after it may still be on screen.
        if (isRowHidden(row))
            continue;
        index = viewModel->index(row, modelColumn(), rootIndex());
        if (!visualRect(index).intersects(area))
            break;
        rows.append(QPersistentModelIndex(index));
    }
    return rows;
}

void CThumbnailsView::reportVisibilityChanges()
{
    // A layout still pending (after a show or a model change) would place no
    // row under the viewport yet.
    executeDelayedItemsLayout();
    const QList<QPersistentModelIndex> visible = currentlyVisibleRows();
    QList<QPersistentModelIndex> left;
    QList<QPersistentModelIndex> entered;
    if (m_visibleRows.isEmpty()) {
        entered = visible;
    } else if (visible.isEmpty()) {
        left = m_visibleRows;
    } else {
        QList<QPersistentModelIndex> remembered = m_visibleRows;
        // std::set_difference needs both ranges sorted, and persistent indexes may have changed
        // order as the model moved rows. Remembered rows 3, 4, 5 against 4, 5, 6 now give 3 as
        // left and 6 as entered.
        std::sort(remembered.begin(), remembered.end());
        QList<QPersistentModelIndex> now = visible;
        std::sort(now.begin(), now.end());
        std::set_difference(remembered.begin(), remembered.end(), now.begin(), now.end(),
                            std::back_inserter(left));
        std::set_difference(now.begin(), now.end(), remembered.begin(), remembered.end(),
                            std::back_inserter(entered));
    }
    // Stored before reporting, so visibleRows() already gives the new state while the model
    // handles setData().
    m_visibleRows = visible;
    report(left, entered);
}

void CThumbnailsView::report(const QList<QPersistentModelIndex>& left,
                             const QList<QPersistentModelIndex>& entered)
{
    QAbstractItemModel* viewModel = model();
    if (!viewModel || (left.isEmpty() && entered.isEmpty()))
        return;
    // Keeps setData() from announcing changes, which could ask for another repaint in the middle
    // of a paint. The earlier blocking state is put back at the end, so a caller's own block
    // survives.
    const bool wasBlocked = viewModel->blockSignals(true);
    for (const QPersistentModelIndex& row : left) {
        // A row removed since the last paint has nothing left to cancel.
        if (!row.isValid())
            continue;
        ORVO_ASSERT(row.model() == viewModel, kSource, kForeignRowAssertLine, "row of another model");
        viewModel->setData(row, QVariant(false), m_visibilityRole);
    }
    for (const QPersistentModelIndex& row : entered) {
        ORVO_ASSERT(row.isValid(), kSource, kInvalidRowAssertLine, "invalid row");
        ORVO_ASSERT(row.model() == viewModel, kSource, kForeignRowAssertLine, "row of another model");
        if (row.isValid())
            viewModel->setData(row, QVariant(true), m_visibilityRole);
    }
    viewModel->blockSignals(wasBlocked);
}

void CThumbnailsView::reportAllHidden()
{
    const QList<QPersistentModelIndex> left = m_visibleRows;
    // Emptying the list makes the next paint report every row it finds as entered.
    m_visibleRows.clear();
    report(left, {});
}

CustomScrollBar::CustomScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent)
{
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_MouseTracking);
    connect(this, &QScrollBar::valueChanged, this, &CustomScrollBar::updateHoverState);
    connect(this, &QScrollBar::rangeChanged, this, &CustomScrollBar::updateHoverState);
}

void CustomScrollBar::updateHoverState()
{
    const bool wasHovered = m_hovered;
    initStyleOption(&m_option);
    const QRect handle =
        style()->subControlRect(QStyle::CC_ScrollBar, &m_option, QStyle::SC_ScrollBarSlider, this);
    // Asks for the real cursor position because scrolling or a range change can move the handle
    // under a cursor that stays still.
    m_hovered = handle.contains(mapFromGlobal(QCursor::pos()));
    if (m_hovered != wasHovered)
        update();
}

bool CustomScrollBar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::WindowActivate:
    case QEvent::HoverEnter:
        updateHoverState();
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        // The cursor has left the bar, so the flag is cleared without testing the handle's
        // rectangle.
        m_hovered = false;
        update();
        break;
    default:
        break;
    }
    return QScrollBar::event(event);
}

void CustomScrollBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    initStyleOption(&m_option);
    const QRect handle =
        style()->subControlRect(QStyle::CC_ScrollBar, &m_option, QStyle::SC_ScrollBarSlider, this);
    m_handleRect = QRectF(handle.adjusted(0, 0, -m_rightInset, -1));
    painter.setPen(Qt::NoPen);
    painter.fillRect(QRect(0, 0, width(), height()), Qt::black);
    // The groove stops short of the right edge by the inset; at width 12 and inset 1 it covers
    // columns 0 to 10 and column 11 stays black.
    painter.fillRect(QRect(0, 0, width() - m_rightInset, height()), m_grooveBrush);
    // A handle being dragged stays lit even when the cursor slips off it.
    painter.setBrush(isSliderDown() || m_hovered ? m_activeHandleBrush : m_handleBrush);
    painter.drawRoundedRect(m_handleRect.translated(0.5, 0.5), 3, 3, Qt::AbsoluteSize);
}
