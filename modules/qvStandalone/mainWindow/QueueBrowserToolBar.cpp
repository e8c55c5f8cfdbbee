/*
 * Paints a dark strip with one-pixel lines along its edges; the bottom line can be switched off
 * for good, which schedules a repaint.
 */
#include "modules/qvStandalone/mainWindow/QueueBrowserToolBar.h"

#include <QPainter>

CQueueBrowserToolBar::CQueueBrowserToolBar(QWidget* parent)
    : QWidget(parent), m_background(QColor(QStringLiteral("#1b1b1b")), Qt::SolidPattern),
      m_linePen(QBrush(QColor(QStringLiteral("#5a5a5a"))), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
{
}

void CQueueBrowserToolBar::hideBottomLine()
{
    if (!m_bottomLine)
        return;
    m_bottomLine = false;
    update();
}

void CQueueBrowserToolBar::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    painter.setPen(m_linePen);
    if (m_topLine)
        painter.drawLine(0, 0, width(), 0);
    // Pixel rows count from 0, so with a height of 92 the line lies at y = 91.
    if (m_bottomLine)
        painter.drawLine(0, height() - 1, width(), height() - 1);
}
