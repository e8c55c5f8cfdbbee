/*
 * Supplies the shared drawing and tool-tip behaviour that thumbnail delegates build on.
 * drawPixmapInRect takes its placement from pixmapTargetRect, and drawFrame relies on
 * PainterStateSaver to leave the painter's pen, brush and opacity as they were. helpEvent
 * remembers the last index that had a tip, so it can tell when the cursor has reached another
 * cell.
 */
#include "modules/qvStandalone/fileModelView/delegates/KestrelDelegate.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {
const char kSource[] = "KestrelDelegate.cpp";
constexpr int kModeAssertLine = 58;
} // namespace

CKestrelDelegate::CKestrelDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_backgroundBrush(QColor(QStringLiteral("#151515"))),
      m_highlightPen(QBrush(QColor(QStringLiteral("#31ddd3"))), 1.0, Qt::SolidLine, Qt::SquareCap,
                     Qt::MiterJoin)
{
}

// Font, render hints and clip are not saved, so code that changes them has to deal with them
// itself. A null painter makes both ends do nothing.
CKestrelDelegate::PainterStateSaver::PainterStateSaver(QPainter* painter) : m_painter(painter)
{
    if (m_painter) {
        m_pen = m_painter->pen();
        m_brush = m_painter->brush();
        m_opacity = m_painter->opacity();
    }
}

CKestrelDelegate::PainterStateSaver::~PainterStateSaver()
{
    if (m_painter) {
        m_painter->setPen(m_pen);
        m_painter->setBrush(m_brush);
        m_painter->setOpacity(m_opacity);
    }
}

// Covering a 100 by 100 rectangle with a 400 by 200 pixmap scales it to 200 by 100 and shifts it
// 50 pixels left, so both sides overhang equally.
QRectF CKestrelDelegate::pixmapTargetRect(const QRectF& rect, const QSize& pixmapSize,
                                          Qt::AspectRatioMode mode)
{
    // A photo a hundred and more times wider than high keeps a line.
    const QSize size = pixmapSize.scaled(rect.size().toSize(), mode).expandedTo(QSize(1, 1));
    QRectF target(rect.x() + (rect.width() - size.width()) * 0.5,
                  rect.y() + (rect.height() - size.height()) * 0.5, size.width(), size.height());
    if (mode == Qt::KeepAspectRatioByExpanding)
        target.setSize(target.size() + QSizeF(1, 1));
    else
        ORVO_ASSERT(mode == Qt::KeepAspectRatio, kSource, kModeAssertLine, "unexpected aspect ratio mode");
    return target;
}

void CKestrelDelegate::drawPixmapInRect(QPainter* painter, const QRectF& rect, const QPixmap& pixmap,
                                        Qt::AspectRatioMode mode)
{
    if (!painter || pixmap.isNull() || rect.width() <= 0 || rect.height() <= 0)
        return;
    const QRectF target = pixmapTargetRect(rect, pixmap.size(), mode);
    if (target.width() <= 0 || target.height() <= 0)
        return;
    // Smoothing is left on afterwards; paintPhoto puts the hint back itself.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (mode == Qt::KeepAspectRatioByExpanding) {
        // The clip replaces any earlier one, so the full painter state is saved to bring that
        // back.
        painter->save();
        painter->setClipRect(rect, Qt::ReplaceClip);
        painter->drawPixmap(target, pixmap, QRectF(pixmap.rect()));
        painter->restore();
    } else {
        painter->drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    }
}

void CKestrelDelegate::drawFrame(QPainter* painter, const QRectF& rect) const
{
    if (!painter || rect.width() <= 0 || rect.height() <= 0)
        return;
    PainterStateSaver saver(painter);
    painter->setPen(m_highlightPen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
}

bool CKestrelDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event && view && event->type() == QEvent::ToolTip) {
        const QVariant tip = index.data(Qt::ToolTipRole);
        // Hiding the old tip first makes the new one appear afresh at the new cell. The persistent
        // index stays correct when rows are inserted or removed.
        if (tip.canConvert<QString>() && QPersistentModelIndex(index) != m_lastToolTipIndex) {
            m_lastToolTipIndex = index;
            QToolTip::hideText();
        }
        // The tip is a file name: shown as written, not read as HTML.
        const QString text = index.isValid() ? tip.toString() : QString();
        QToolTip::showText(event->globalPos(), ORVO_Lumetrav1::plainTextToolTip(text), view->viewport(),
                           index.isValid() ? view->visualRect(index) : QRect());
        // Empty text hides the tip and leaves the event unaccepted, so the method returns false.
        event->setAccepted(!text.isEmpty());
        return event->isAccepted();
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
