/*
 * Paints a filled rounded face and then lets CIconTextButton draw on top of it, so only the face,
 * text colour, minimum size and layout choice are decided here.
 */
#include "UtilsDllLumetrav1/BigButton.h"

#include <QPainter>
#include <QPainterPath>

namespace ORVO_Lumetrav1 {
namespace {
// Values other than 1 and 2, negative ones included, fall back to the picture before the text.
int styleForPosition(int position)
{
    switch (position) {
    case 2:
        return CIconTextButton::IconAboveText;
    case 1:
        return CIconTextButton::IconAfterText;
    default:
        return CIconTextButton::IconBeforeText;
    }
}
} // namespace

CBigButton::CBigButton(QWidget* parent) : CIconTextButton(parent)
{
    QFont f = font();
    f.setPixelSize(14);
    f.setBold(true);
    setFont(f);
    setContentsMargins(18, 8, 18, 8);
    setSpacing(10);
}

void CBigButton::setTextPosition(int position)
{
    m_textPosition = position;
    setIconTextStyle(styleForPosition(position));
}

QSize CBigButton::sizeHint() const
{
    // The larger value wins per dimension: a base hint of 90x50 becomes 120x50.
    return CIconTextButton::sizeHint().expandedTo(QSize(120, 40));
}

QColor CBigButton::currentTextColor() const
{
    return isEnabled() ? QColor(Qt::white) : QColor(0x8a, 0x8a, 0x8a);
}

void CBigButton::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class paints, since a widget may have
        // only one active painter.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(effectiveOpacity());
        QColor face(0x2f, 0x7f, 0xd8);
        // Disabled outranks pressed, and pressed outranks hovered.
        if (!isEnabled())
            face = QColor(0x3a, 0x3a, 0x3a);
        else if (isDown())
            face = face.darker(120);
        else if (isHovered())
            face = face.lighter(115);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.fillPath(path, face);
    }
    CIconTextButton::paintEvent(event);
}

} // namespace ORVO_Lumetrav1
