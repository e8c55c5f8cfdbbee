/*
 * Shows a message box with an optional decoration over an area and fades it in and out. A new text
 * leads to a new size, and that to a new position from the remembered m_position. The animation
 * and the immediate paths both go through setFadeLevel(), and paintEvent() uses the stored level
 * as its opacity. Mouse events pass through to what lies beneath.
 */
#include "UtilsDllLumetrav1/BaseProgressPainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace ORVO_Lumetrav1 {
namespace {
const int kHPad = 18;
const int kVPad = 12;
} // namespace

BaseProgressPainter::BaseProgressPainter(QWidget* parent, QWidget* area)
    : QWidget(parent), m_area(area ? area : parent), m_fade(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setPixelSize(15);
    setFont(f);
    connect(m_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFadeLevel(value.toReal()); });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        // Both fade directions end here; only one that reached 0 hides the widget, while a
        // completed fade-in leaves it shown.
        if (m_level <= 0.0)
            hide();
    });
    hide();
}

void BaseProgressPainter::setText(const QString& text)
{
    m_text = text;
    refreshSize();
}

void BaseProgressPainter::refreshSize()
{
    // The size must be set before the move, because moveToCenter() works from the current width
    // and height.
    resize(sizeHint());
    moveToCenter(m_position);
    update();
}

QSize BaseProgressPainter::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int deco = decorationWidth();
    const int textWidth = m_text.isEmpty() ? 0 : metrics.horizontalAdvance(m_text);
    const int gap = (deco > 0 && textWidth > 0) ? 10 : 0;
    const int height = qMax(metrics.height(), deco);
    // The gap counts only when decoration and text are both present. A 24 wide decoration, 100
    // wide text and font height 18 give 24 + 10 + 100 + 36 = 170 by 24 + 24 = 48.
    return QSize(deco + gap + textWidth + 2 * kHPad, height + 2 * kVPad);
}

void BaseProgressPainter::moveToCenter(int position)
{
    m_position = position;
    if (!parentWidget() || !m_area)
        return;
    // The area may lie deeper in the widget tree, so its origin is mapped to the parent's
    // coordinates, which move() expects. mapTo() requires that parent to be an ancestor of the
    // area or the area itself.
    const QRect area(m_area->mapTo(parentWidget(), QPoint()), m_area->size());
    const int x = area.left() + (area.width() - width()) / 2;
    // A position of 0 or less centres the box vertically; a positive one is the percentage of the
    // area's height at which the box's top edge goes. In an area 600 high, 25 puts it 150 below
    // the area's top.
    const int y = position <= 0 ? area.top() + (area.height() - height()) / 2
                                : area.top() + area.height() * position / 100;
    move(x, y);
    raise();
}

void BaseProgressPainter::fadeIn(int ms)
{
    m_fade->stop();
    refreshSize();
    show();
    raise();
    if (ms <= 0) {
        setFadeLevel(1.0);
        return;
    }
    // Starting from the current level avoids a jump when a fade-out is interrupted: at level 0.4
    // the box brightens from 0.4, not from 0.
    m_fade->setStartValue(m_level);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(ms);
    m_fade->start();
}

void BaseProgressPainter::fadeOut(int ms)
{
    m_fade->stop();
    // A hidden box has nothing to fade, so it goes straight to the end state.
    if (ms <= 0 || !isVisible()) {
        setFadeLevel(0.0);
        hide();
        return;
    }
    m_fade->setStartValue(m_level);
    m_fade->setEndValue(0.0);
    m_fade->setDuration(ms);
    m_fade->start();
}

void BaseProgressPainter::setFadeLevel(qreal level)
{
    m_level = qBound(0.0, level, 1.0);
    update();
}

void BaseProgressPainter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_level);
    QPainterPath box;
    // Half a pixel inwards puts the 1 wide border on pixel centres and keeps it inside the widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(box, QColor(21, 21, 21, 215));
    painter.setPen(QColor(70, 70, 70));
    painter.drawPath(box);
    const QRect inner = rect().adjusted(kHPad, kVPad, -kHPad, -kVPad);
    const int deco = decorationWidth();
    if (deco > 0)
        paintDecoration(painter, QRect(inner.left(), inner.center().y() - deco / 2, deco, deco));
    if (!m_text.isEmpty()) {
        painter.setPen(QColor(0xee, 0xee, 0xee));
        // The 10 repeats the gap in sizeHint(); both must change together, or the text no longer
        // fits the width reserved for it.
        const int left = deco > 0 ? inner.left() + deco + 10 : inner.left();
        painter.drawText(QRect(left, inner.top(), inner.right() - left + 1, inner.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    }
}

} // namespace ORVO_Lumetrav1
