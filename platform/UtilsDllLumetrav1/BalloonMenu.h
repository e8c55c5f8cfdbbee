#pragma once

#include <QBrush>
#include <QMenu>
#include <QPainterPath>

namespace ORVO_Lumetrav1 {

class CTranslucentWindowShape;

/// A menu drawn as a rounded balloon with an arrow that points at the place
/// it was opened for. Used for rich help texts (widget actions).
class CBalloonMenu : public QMenu
{
    Q_OBJECT

public:
    /// Alignment of popupAligned: where the balloon goes relative to the
    /// rectangle it points at. When there is no room on that side of the
    /// screen it goes to the other side.
    enum Alignment
    {
        AlignAbove = 1,
        AlignBelow = 2
    };

    explicit CBalloonMenu(QWidget* parent = nullptr);

    /// A balloon for help texts: light face, dark text, rounded.
    static CBalloonMenu* createToolTipBalloonMenu(QWidget* parent);
    /// Opens `menu` with its arrow pointing at the middle of `rect` (global
    /// coordinates), on the side `alignment` asks for, kept on the screen.
    static void popupAligned(CBalloonMenu* menu, const QRect& rect, int alignment);
    /// The outline of a balloon: the rounded body with the arrow triangle
    /// whose base lies on the body's edge and whose tip touches the far side
    /// of `arrowRect`. `inset` pulls the outline in (half a pen width for a
    /// stroked outline); `radius` rounds the body's corners.
    static QPainterPath createShape(const QRectF& arrowRect, const QRectF& bodyRect, Qt::ArrowType arrow,
                                    qreal inset, int radius);

    void setBackgroundBrush(const QBrush& brush);
    QBrush backgroundBrush() const { return m_brush; }
    void setBorderRadius(int radius);
    /// Size of the arrow (width along the edge, height away from it).
    QSize arrowSize() const { return m_arrowSize; }
    /// The direction of the arrow of the last opening.
    Qt::ArrowType arrowType() const { return m_arrow; }
    /// The x of the arrow's tip in balloon coordinates.
    int arrowTipX() const { return m_arrowX; }

signals:
    void menuWasHide();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setArrow(Qt::ArrowType arrow, int tipX);
    /// The painted outline in the balloon's coordinates.
    QPainterPath outline() const;

    QBrush m_brush = QBrush(QColor(0xf4, 0xf4, 0xf4));
    int m_radius = 4;
    QSize m_arrowSize = QSize(20, 10);
    Qt::ArrowType m_arrow = Qt::DownArrow;
    int m_arrowX = 0;
    CTranslucentWindowShape* m_shape = nullptr;
};

} // namespace ORVO_Lumetrav1
