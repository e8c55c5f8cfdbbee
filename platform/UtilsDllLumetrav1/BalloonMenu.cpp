/*
 * Draws a frameless, translucent menu as a rounded body joined to an arrow. Opening measures the
 * menu with a provisional arrow, chooses the side and position, then sets the final arrow and
 * shows it. The arrow direction, tip, radius and widget size all feed outline(), which serves both
 * painting and the window shape. A change to the arrow or radius must therefore refresh the shape
 * as well as repaint.
 */
#include "UtilsDllLumetrav1/BalloonMenu.h"

#include "UtilsDllLumetrav1/WindowShape.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace ORVO_Lumetrav1 {
namespace {
const int kPadding = 12;
} // namespace

CBalloonMenu::CBalloonMenu(QWidget* parent) : QMenu(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The application's style sheet paints menus dark; the balloon paints itself.
    setStyleSheet(QStringLiteral("QMenu{background:transparent;border:none;}"
                                 "QWidget{background:transparent;color:#222222;}"));
    // m_shape is still null here, so this call only sets up the margins. The shape then gets a
    // callback rather than a finished path, as the outline changes with size and arrow.
    setArrow(Qt::DownArrow, 0);
    m_shape = CTranslucentWindowShape::install(this, [this] { return outline(); });
}

CBalloonMenu* CBalloonMenu::createToolTipBalloonMenu(QWidget* parent)
{
    auto* menu = new CBalloonMenu(parent);
    menu->setObjectName(QStringLiteral("toolTipBalloonMenu"));
    return menu;
}

void CBalloonMenu::setArrow(Qt::ArrowType arrow, int tipX)
{
    m_arrow = arrow;
    m_arrowX = tipX;
    const int h = m_arrowSize.height();
    // The arrow's side gets its height on top of the padding, 12 + 10 = 22, so that items stay on
    // the body. Any direction other than up reserves the room at the bottom.
    if (arrow == Qt::UpArrow)
        setContentsMargins(kPadding, kPadding + h, kPadding, kPadding);
    else
        setContentsMargins(kPadding, kPadding, kPadding, kPadding + h);
    // The menu keeps its items where the old margins put them until told
    // its look changed; its size would be off by the arrow's height.
    QEvent relayout(QEvent::StyleChange);
    QCoreApplication::sendEvent(this, &relayout);
    if (m_shape)
        m_shape->refresh();
    update();
}

void CBalloonMenu::popupAligned(CBalloonMenu* menu, const QRect& rect, int alignment)
{
    if (!menu)
        return;
    const Qt::ArrowType wanted = alignment == AlignBelow ? Qt::UpArrow : Qt::DownArrow;
    // The tip is not known yet; this call only puts the arrow's height into the margins before the
    // size is measured. Pointing the arrow the other way later moves that height to the opposite
    // margin, so the measured height still holds.
    menu->setArrow(wanted, 0);
    menu->ensurePolished();
    menu->adjustSize();
    const QSize size = menu->sizeHint();
    QScreen* screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen to ask, a 4000 by 4000 area around the target stands in, so the placement
    // below still has bounds.
    const QRect area =
        screen ? screen->availableGeometry() : QRect(rect.center() - QPoint(2000, 2000), QSize(4000, 4000));

    Qt::ArrowType arrow = wanted;
    int y = arrow == Qt::DownArrow ? rect.top() - size.height() : rect.bottom() + 1;
    // For example, with the target's top at 100, a height of 120 and the screen area starting at
    // 0, y would be -20, so the balloon opens below with its arrow up.
    if (arrow == Qt::DownArrow && y < area.top()) {
        arrow = Qt::UpArrow;
        y = rect.bottom() + 1;
    } else if (arrow == Qt::UpArrow && y + size.height() - 1 > area.bottom()) {
        arrow = Qt::DownArrow;
        y = rect.top() - size.height();
    }
    const int centerX = rect.center().x();
    int x = centerX - size.width() / 2;
    // The inner qMax keeps the upper bound from falling below the lower one; a balloon wider than
    // the area starts at its left edge.
    x = qBound(area.left(), x, qMax(area.left(), area.right() - size.width() + 1));
    const int half = menu->m_arrowSize.width() / 2;
    // The arrow follows the target when the balloon was pushed sideways, but its base stays clear
    // of the rounded corners. On an area from 0 to 1919, a 300 wide balloon for centre 1900 moves
    // from x 1750 to 1620; the tip is then at 280, within 14 to 286.
    const int tip = qBound(menu->m_radius + half, centerX - x, size.width() - menu->m_radius - half);
    menu->setArrow(arrow, tip);
    menu->resize(menu->sizeHint());
    menu->popup(QPoint(x, y));
    // QMenu may move itself to stay on screen; keep our placement.
    menu->move(x, y);
}

QPainterPath CBalloonMenu::createShape(const QRectF& arrowRect, const QRectF& bodyRect, Qt::ArrowType arrow,
                                       qreal inset, int radius)
{
    // The inset applies to all four sides, but the side facing the arrow is then replaced by the
    // arrow rectangle's inner edge. The triangle's base reaches 1 unit into the body so that the
    // union has no seam. For a down arrow between y 90 and 100 with inset 0.5, the body ends at
    // 90, the base lies at 89 and the tip at 99.5.
    QRectF body = bodyRect.adjusted(inset, inset, -inset, -inset);
    QPolygonF triangle;
    const qreal mid = arrowRect.center().x();
    const qreal half = arrowRect.width() / 2.0;
    switch (arrow) {
    case Qt::UpArrow:
        body.setTop(arrowRect.bottom());
        triangle << QPointF(mid - half, body.top() + 1) << QPointF(mid, arrowRect.top() + inset)
                 << QPointF(mid + half, body.top() + 1);
        break;
    case Qt::LeftArrow: {
        const qreal vmid = arrowRect.center().y();
        const qreal vhalf = arrowRect.height() / 2.0;
        body.setLeft(arrowRect.right());
        triangle << QPointF(body.left() + 1, vmid - vhalf) << QPointF(arrowRect.left() + inset, vmid)
                 << QPointF(body.left() + 1, vmid + vhalf);
        break;
    }
    case Qt::RightArrow: {
        const qreal vmid = arrowRect.center().y();
        const qreal vhalf = arrowRect.height() / 2.0;
        body.setRight(arrowRect.left());
        triangle << QPointF(body.right() - 1, vmid - vhalf) << QPointF(arrowRect.right() - inset, vmid)
                 << QPointF(body.right() - 1, vmid + vhalf);
        break;
    }
    case Qt::DownArrow:
        body.setBottom(arrowRect.top());
        triangle << QPointF(mid - half, body.bottom() - 1) << QPointF(mid, arrowRect.bottom() - inset)
                 << QPointF(mid + half, body.bottom() - 1);
        break;
    default:
        break;
    }
    QPainterPath path;
    path.addRoundedRect(body, radius, radius);
    if (!triangle.isEmpty()) {
        QPainterPath tip;
        tip.addPolygon(triangle);
        tip.closeSubpath();
        path = path.united(tip);
    }
    return path.simplified();
}

void CBalloonMenu::setBackgroundBrush(const QBrush& brush)
{
    // The brush does not affect the outline, so a repaint is enough and the window shape stays.
    m_brush = brush;
    update();
}

void CBalloonMenu::setBorderRadius(int radius)
{
    m_radius = qMax(0, radius);
    if (m_shape)
        m_shape->refresh();
    update();
}

QPainterPath CBalloonMenu::outline() const
{
    const int h = m_arrowSize.height();
    const int w = m_arrowSize.width();
    QRectF arrowRect;
    if (m_arrow == Qt::UpArrow)
        arrowRect = QRectF(m_arrowX - w / 2.0, 0, w, h);
    else
        arrowRect = QRectF(m_arrowX - w / 2.0, height() - h, w, h);
    // The 0.5 is half the 1 wide pen of paintEvent(), which keeps the border's outer half inside
    // the widget.
    return createShape(arrowRect, QRectF(rect()), m_arrow, 0.5, m_radius);
}

void CBalloonMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode overwrites old pixels with transparency; blending a transparent colour over them
    // would leave them as they were. The normal mode must return before the antialiased shape is
    // drawn.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QPainterPath shape = outline();
    painter.fillPath(shape, m_brush);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    painter.drawPath(shape);
}

void CBalloonMenu::hideEvent(QHideEvent* event)
{
    // The base class handles the hiding first, so listeners hear of it afterwards.
    QMenu::hideEvent(event);
    emit menuWasHide();
}

} // namespace ORVO_Lumetrav1
