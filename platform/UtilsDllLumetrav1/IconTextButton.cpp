/*
 * Lays out and paints a button made of a picture and one line of text. The setters store a value
 * and ask for a new layout, a repaint or both. contentSize measures picture, gap and text for the
 * size hint and for layoutContent, and paintEvent draws into the rectangles layoutContent returns.
 * Measuring and painting both go through textFont and effectiveStyle, so changing the font or
 * style on one side alone would make the text miss its room.
 */
#include "UtilsDllLumetrav1/IconTextButton.h"

#include <QPainter>

namespace ORVO_Lumetrav1 {

CIconTextButton::CIconTextButton(QWidget* parent) : CBaseButton(parent) {}

void CIconTextButton::setIconTextStyle(int style)
{
    // An out-of-range style is clamped, not refused: -1 becomes 0 and 7 becomes 2.
    m_style = qBound(0, style, 2);
    updateGeometry();
    update();
}

void CIconTextButton::setTextIsActive(bool active)
{
    m_textActive = active;
    update();
}

void CIconTextButton::setSecondText(const QString& text)
{
    // No repaint is needed: paintEvent draws text() only, and this text counts only in sizeHint.
    m_secondText = text;
    updateGeometry();
}

void CIconTextButton::setCompactSize(bool compact)
{
    m_compact = compact;
    updateGeometry();
    update();
}

void CIconTextButton::setSpacing(int spacing)
{
    m_spacing = qMax(0, spacing);
    updateGeometry();
    update();
}

int CIconTextButton::effectiveStyle() const
{
    // m_style stays untouched, so leaving compact mode brings the chosen style back.
    return m_compact ? int(IconAboveText) : m_style;
}

QFont CIconTextButton::textFont() const
{
    QFont f = font();
    if (m_compact)
        f.setPixelSize(11);
    return f;
}

QColor CIconTextButton::currentTextColor() const
{
    if (!isEnabled())
        return QColor(0x6d, 0x6d, 0x6d);
    if (m_textActive) {
        // Tested before hover, so a pressed or checked button keeps this colour under the mouse.
        if (isDown() || isChecked())
            return QColor(0x4d, 0x9d, 0xf0);
        if (isHovered())
            return QColor(0xff, 0xff, 0xff);
    }
    return QColor(0xd8, 0xd8, 0xd8);
}

QSize CIconTextButton::contentSize(const QString& text) const
{
    // A null icon still takes up iconSize() unless that is empty too.
    const QSize icon = currentIcon().isNull() && iconSize().isEmpty() ? QSize() : iconSize();
    if (text.isEmpty())
        return icon;
    const QFontMetrics metrics(textFont());
    const QSize textSize(metrics.horizontalAdvance(text), metrics.height());
    // A 24x24 picture, spacing 6 and a 50x14 text need 50x44 with the text below and 80x24 with it
    // beside.
    const int gap = icon.isEmpty() ? 0 : m_spacing;
    if (effectiveStyle() == IconAboveText)
        return QSize(qMax(icon.width(), textSize.width()), icon.height() + gap + textSize.height());
    return QSize(icon.width() + gap + textSize.width(), qMax(icon.height(), textSize.height()));
}

QSize CIconTextButton::sizeHint() const
{
    const QSize first = contentSize(text());
    const QSize second = contentSize(m_secondText);
    const QMargins m = contentsMargins();
    return first.expandedTo(second) + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize CIconTextButton::minimumSizeHint() const
{
    return sizeHint();
}

void CIconTextButton::layoutContent(const QRect& area, QRect* iconRect, QRect* textRect) const
{
    const QSize content = contentSize(text());
    const QSize icon = iconSize().boundedTo(area.size());
    const QFontMetrics metrics(textFont());
    const int textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const int gap = (icon.isEmpty() || text().isEmpty()) ? 0 : m_spacing;
    // The box is cut to the area before centring, so content that is too wide starts at the left
    // edge instead of spilling over both.
    QRect box(QPoint(), content.boundedTo(area.size()));
    box.moveCenter(area.center());
    switch (effectiveStyle()) {
    // The text gets the full width because paintEvent centres it there, in line with the picture.
    case IconAboveText:
        *iconRect = QRect(QPoint(area.center().x() - icon.width() / 2, box.top()), icon);
        *textRect = QRect(area.left(), box.top() + icon.height() + gap, area.width(), metrics.height());
        break;
    case IconAfterText:
        *textRect = QRect(box.left(), area.top(), textWidth, area.height());
        *iconRect = QRect(QPoint(box.left() + textWidth + gap, area.center().y() - icon.height() / 2), icon);
        break;
    default:
        *iconRect = QRect(QPoint(box.left(), area.center().y() - icon.height() / 2), icon);
        *textRect = QRect(box.left() + icon.width() + gap, area.top(), textWidth, area.height());
        break;
    }
}

void CIconTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(effectiveOpacity());
    QRect iconRect;
    QRect textRect;
    layoutContent(contentsRect(), &iconRect, &textRect);
    currentIcon().paint(&painter, iconRect);
    if (text().isEmpty())
        return;
    painter.setFont(textFont());
    painter.setPen(currentTextColor());
    const int align = effectiveStyle() == IconAboveText ? Qt::AlignHCenter | Qt::AlignTop
                                                        : Qt::AlignLeft | Qt::AlignVCenter;
    painter.drawText(textRect, align | Qt::TextSingleLine, text());
}

} // namespace ORVO_Lumetrav1
