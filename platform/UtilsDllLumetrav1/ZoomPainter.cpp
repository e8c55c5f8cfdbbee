/*
 * Shows a percentage with the inherited fades and lets one single-shot timer, restarted by each
 * showing, start the fade-out.
 */
#include "UtilsDllLumetrav1/ZoomPainter.h"

#include <QTimer>

namespace ORVO_Lumetrav1 {

ZoomPainter::ZoomPainter(QWidget* parent, QWidget* area)
    : BaseProgressPainter(parent, area), m_hideTimer(new QTimer(this))
{
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, &ZoomPainter::startHiding);
}

void ZoomPainter::showZoom(int percent, int tenths)
{
    setText(QStringLiteral("%1%").arg(percent));
    fadeIn(0);
    // Tenths become milliseconds, so 15 gives 1500; a negative value counts as 0.
    m_hideTimer->start(qMax(0, tenths) * 100);
}

bool ZoomPainter::isHideScheduled() const
{
    return m_hideTimer->isActive();
}

void ZoomPainter::startHiding()
{
    // A direct call may come before the timeout, which would otherwise start a second fade-out.
    m_hideTimer->stop();
    fadeOut(300);
}

} // namespace ORVO_Lumetrav1
