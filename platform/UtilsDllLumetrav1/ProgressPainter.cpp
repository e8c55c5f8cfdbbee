/*
 * Draws a ring with an arc turning on it: a 40 ms timer, running only between start and stop,
 * advances the angle that paintDecoration() reads.
 */
#include "UtilsDllLumetrav1/ProgressPainter.h"

#include <QPainter>
#include <QTimer>

namespace ORVO_Lumetrav1 {

ProgressPainter::ProgressPainter(QWidget* parent, QWidget* area)
    : BaseProgressPainter(parent, area), m_timer(new QTimer(this))
{
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 24) % 360;
        update();
    });
}

void ProgressPainter::onStartProgress(bool fade)
{
    m_active = true;
    m_timer->start();
    fadeIn(fade ? 200 : 0);
}

void ProgressPainter::onStopProgress(bool fade)
{
    m_active = false;
    m_timer->stop();
    fadeOut(fade ? 200 : 0);
}

void ProgressPainter::paintDecoration(QPainter& painter, const QRect& rect)
{
    const QRectF ring = QRectF(rect).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(QColor(255, 255, 255, 50), 3));
    painter.drawEllipse(ring);
    painter.setPen(QPen(QColor(0x4d, 0x9d, 0xf0), 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus turns it
    // clockwise; 24 degrees a tick complete a turn in 15 ticks, or 600 ms.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}

} // namespace ORVO_Lumetrav1
