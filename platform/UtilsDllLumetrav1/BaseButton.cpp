/*
 * Paints a button from a table of eight pictures. Enabled, pressed, hover and checked flags are
 * reduced to one IconState, which indexes the table; currentIcon() then falls back to other
 * entries when that picture is null, and paintEvent() centres the result. The table relies on the
 * enum's order: the checked states follow the unchecked ones in the same sequence, so adding
 * CheckedNormal turns one into the other.
 */
#include "UtilsDllLumetrav1/BaseButton.h"

#include "UtilsDllLumetrav1/IconLoader.h"

#include <QEvent>
#include <QPainter>

namespace ORVO_Lumetrav1 {

// Both tables have their full size from the start, so a state can index them before changeIcons()
// is called.
CBaseButton::CBaseButton(QWidget* parent) : QAbstractButton(parent), m_icons(8), m_paths(8)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void CBaseButton::changeIcons(const QString& normal, const QString& hover, const QString& disabled,
                              const QString& pressed, const QString& checkedNormal,
                              const QString& checkedHover, const QString& checkedDisabled,
                              const QString& checkedPressed)
{
    // The order must match IconState, since the position here becomes the state's index.
    const QString paths[8] = {normal,        hover,        disabled,        pressed,
                              checkedNormal, checkedHover, checkedDisabled, checkedPressed};
    for (int i = 0; i < 8; ++i) {
        m_paths[i] = paths[i];
        m_icons[i] = loadIcon(paths[i]);
    }
    update();
}

void CBaseButton::clearHoverState()
{
    if (!m_hovered)
        return;
    m_hovered = false;
    update();
}

void CBaseButton::setTransparentWhenDisabledState(bool transparent)
{
    m_transparentWhenDisabled = transparent;
    update();
}

void CBaseButton::setOpacity(qreal opacity)
{
    m_opacity = qBound(0.0, opacity, 1.0);
    update();
}

CBaseButton::IconState CBaseButton::currentIconState() const
{
    int state = Normal;
    // Disabled wins over pressed, and pressed over hover. A checked button under the mouse gives 1
    // + 4 = 5, CheckedHover.
    if (!isEnabled())
        state = Disabled;
    else if (isDown())
        state = Pressed;
    else if (m_hovered)
        state = Hover;
    if (isChecked())
        state += CheckedNormal;
    return IconState(state);
}

QIcon CBaseButton::currentIcon() const
{
    const int state = currentIconState();
    if (!m_icons[state].isNull())
        return m_icons[state];
    if (state >= CheckedNormal) {
        if (!m_icons[CheckedNormal].isNull())
            return m_icons[CheckedNormal];
        // Checked without checked pictures: the pressed look marks it.
        const int unchecked = state - CheckedNormal;
        // With only the unchecked pictures set, CheckedHover (5) finds neither 5 nor 4 and shows
        // Pressed. CheckedDisabled (6) skips that step and shows Disabled, so that it does not
        // look clickable.
        if (unchecked != Disabled && !m_icons[Pressed].isNull())
            return m_icons[Pressed];
        if (!m_icons[unchecked].isNull())
            return m_icons[unchecked];
    }
    return m_icons[Normal];
}

qreal CBaseButton::effectiveOpacity() const
{
    return (m_transparentWhenDisabled && !isEnabled()) ? m_opacity * 0.4 : m_opacity;
}

QSize CBaseButton::sizeHint() const
{
    const QMargins m = contentsMargins();
    return iconSize() + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize CBaseButton::minimumSizeHint() const
{
    return sizeHint();
}

bool CBaseButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::Enter:
        // Hover and enter events set the same flag, so after clearHoverState() the next of either
        // restores the hover picture. The event still goes on to the base class.
        m_hovered = true;
        update();
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        m_hovered = false;
        update();
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void CBaseButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(effectiveOpacity());
    // The picture's area shrinks to fit a small button but does not grow beyond iconSize() in a
    // large one.
    QRect target(QPoint(), iconSize().boundedTo(contentsRect().size()));
    target.moveCenter(contentsRect().center());
    currentIcon().paint(&painter, target);
}

} // namespace ORVO_Lumetrav1
