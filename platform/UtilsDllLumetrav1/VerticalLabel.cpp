/*
 * Draws one line of text turned a quarter to the left. The setters store their value, then ask the
 * layout for new space and schedule a repaint; the size hints and the painting use the same
 * margins.
 */
#include "UtilsDllLumetrav1/VerticalLabel.h"

#include <QPainter>
#include <QStyleOption>

namespace ORVO_Lumetrav1 {

CVerticalLabel::CVerticalLabel(QWidget* parent) : QWidget(parent) {}

void CVerticalLabel::setText(const QString& text)
{
    m_text = text;
    updateGeometry();
    update();
}

void CVerticalLabel::setLeftMargin(int margin)
{
    m_leftMargin = margin;
    updateGeometry();
    update();
}

void CVerticalLabel::setTopMargin(int margin)
{
    m_topMargin = margin;
    updateGeometry();
    update();
}

QSize CVerticalLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(m_leftMargin + metrics.height(), m_topMargin + metrics.horizontalAdvance(m_text));
}

QSize CVerticalLabel::minimumSizeHint() const
{
    // No minimum height: a layout may squeeze the label, and painting then shortens the text with
    // an ellipsis.
    return QSize(m_leftMargin + QFontMetrics(font()).height(), 0);
}

void CVerticalLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Background from the style sheet, like any styled widget.
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    // Bottom to top: the text's baseline runs up the widget's left side.
    painter.translate(m_leftMargin, height());
    painter.rotate(-90);
    const QRect line(0, 0, height() - m_topMargin, width() - m_leftMargin);
    const QString shown = painter.fontMetrics().elidedText(m_text, Qt::ElideRight, line.width());
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

} // namespace ORVO_Lumetrav1
