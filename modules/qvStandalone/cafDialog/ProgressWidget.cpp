/*
 * Paints a progress bar from a striped pixmap made in advance. A resize rebuilds the pixmap for
 * the full widget, while a change of progress just repaints, with paintEvent() deciding how much
 * of it shows.
 */
#include "modules/qvStandalone/cafDialog/ProgressWidget.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QDebug>
#include <QPainter>
#include <QPainterPath>

namespace {
const char kSource[] = "modules/qvStandalone/cafDialog/ProgressWidget";
constexpr int kFillBugLine = 55;
constexpr int kMissingColourLine = 100;
} // namespace

ProgressWidget::ProgressWidget(QWidget* parent) : QWidget(parent) {}

QSize ProgressWidget::sizeHint() const
{
    return QSize(249, 9);
}

void ProgressWidget::setProgress(double progress)
{
    m_progress = qBound(0.0, progress, 1.0);
    update();
}

void ProgressWidget::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

void ProgressWidget::setBackgroundBrush(const QBrush& brush)
{
    m_background = brush;
    update();
}

void ProgressWidget::setTrackBrush(const QBrush& brush)
{
    m_track = brush;
    update();
}

void ProgressWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateProgressPixmap(QColor(0xA5, 0xC1, 0xD3), QColor(0x8C, 0xAB, 0xBF), QColor(0x68, 0x8F, 0xA7));
}

// Assigns a colour to diagonals, numbered by where they meet the top edge. From `start` on, every
// `step` diagonals, it colours `width` neighbours. The start must lie below width plus height, or
// nothing is filled.
void ProgressWidget::fillProgressPixmap(const QColor& color, int start, int step, int width,
                                        QHash<int, QColor>& table) const
{
    const int end = this->width() + height();
    if (start >= end) {
        ORVO_ASSERT(false, kSource, kFillBugLine, "Bug!!!");
        qDebug() << "void ProgressWidget::fillProgressPixmap(const QColor&, int, int, int, QHash<int, "
                    "QColor>&) const"
                 << "Bug!!!";
        return;
    }
    for (int d = start; d < end; d += step)
        for (int k = 0; k < width; ++k)
            table[d + k] = color;
}

void ProgressWidget::updateProgressPixmap(const QColor& c1, const QColor& c2, const QColor& c3)
{
    if (size().isEmpty())
        return;
    m_fill = QPixmap(size());
    m_fill.fill(Qt::transparent);
    QHash<int, QColor> table;
    table.reserve(width() + height());
    // Together the three calls must leave no gap, as the drawing loop expects every index. They
    // repeat every six diagonals: c1 takes 0 and 1, c2 takes 2 and 5, c3 takes 3 and 4.
    fillProgressPixmap(c1, 0, 6, 2, table);
    fillProgressPixmap(c2, 2, 3, 1, table);
    fillProgressPixmap(c3, 3, 6, 2, table);
    QPainter painter(&m_fill);
    const int h = height();
    for (int i = 0; i < table.size(); ++i) {
        const auto it = table.constFind(i);
        if (it == table.constEnd()) {
            ORVO_ASSERT(false, kSource, kMissingColourLine, "");
            continue;
        }
        painter.setPen(it.value());
        // Runs from the left or bottom edge up to the top: at height 9, diagonal 5 goes from (0,
        // 5) to (5, 0) and diagonal 20 from (11, 9) to (20, 0).
        painter.drawLine(QPoint(qMax(i - h, 0), qMin(i, h)), QPoint(i, 0));
    }
    painter.end();
    update();
}

void ProgressWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::transparent);
    painter.setBrush(m_background);
    painter.drawRect(rect());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setBrush(m_track);
    painter.drawRoundedRect(QRectF(0, 0, width(), height()), m_cornerRadius, m_cornerRadius);
    const double fill = qMax(width() * m_progress, 0.0);
    // A fill of one pixel or less is not drawn. At width 249, a progress of 0.5 gives 124.5.
    if (fill > 1) {
        // The texture starts at the widget's origin, so the stripes stay in place as the fill
        // grows.
        painter.setBrush(QBrush(m_fill));
        painter.drawRoundedRect(QRectF(0, 0, fill, height()), m_cornerRadius, m_cornerRadius);
    }
}
