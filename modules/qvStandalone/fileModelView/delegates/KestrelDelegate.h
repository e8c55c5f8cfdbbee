#pragma once

#include <QBrush>
#include <QPen>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class QPainter;

/// The base of every thumbnail delegate: the dark cell background, the
/// highlight colour, pixmaps fitted into rectangles, and tool-tips that never
/// linger when the cursor moves to another thumbnail.
class CKestrelDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CKestrelDelegate(QObject* parent = nullptr);

    /// Draws the whole pixmap centred in `rect`, fitted (KeepAspectRatio) or
    /// covering it and clipped (KeepAspectRatioByExpanding).
    static void drawPixmapInRect(QPainter* painter, const QRectF& rect, const QPixmap& pixmap,
                                 Qt::AspectRatioMode mode);
    /// The rectangle drawPixmapInRect draws the pixmap into.
    static QRectF pixmapTargetRect(const QRectF& rect, const QSize& pixmapSize, Qt::AspectRatioMode mode);

    /// The selection frame, drawn with the highlight pen.
    void drawFrame(QPainter* painter, const QRectF& rect) const;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    const QBrush& backgroundBrush() const { return m_backgroundBrush; }
    const QPen& highlightPen() const { return m_highlightPen; }

    /// Puts the painter's pen, brush and opacity back when the scope ends.
    class PainterStateSaver
    {
    public:
        explicit PainterStateSaver(QPainter* painter);
        ~PainterStateSaver();
        PainterStateSaver(const PainterStateSaver&) = delete;
        PainterStateSaver& operator=(const PainterStateSaver&) = delete;

    private:
        QPainter* m_painter;
        QPen m_pen;
        QBrush m_brush;
        qreal m_opacity = 1.0;
    };

private:
    QBrush m_backgroundBrush;
    QPen m_highlightPen;
    QPersistentModelIndex m_lastToolTipIndex;
};
