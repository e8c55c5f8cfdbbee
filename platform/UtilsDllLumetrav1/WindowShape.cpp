/*
 * Clips a see-through window to its outline while nothing composites, and unclips it otherwise. A
 * shape object filters the events of the window and its optional frame; show, resize and move lead
 * to refresh(), which asks for the outline and the compositing state anew and hands both to
 * apply(). A compositor that starts or stops is therefore noticed at the next such event.
 */
#include "UtilsDllLumetrav1/WindowShape.h"

#include <QEvent>
#include <QRegion>
#include <QWidget>
#include <QX11Info>

namespace ORVO_Lumetrav1 {

bool isWindowCompositingActive()
{
    if (QX11Info::isPlatformX11())
        return QX11Info::isCompositingManagerRunning();
    return true;
}

CTranslucentWindowShape::CTranslucentWindowShape(QWidget* window, Outline outline, QWidget* frame)
    : QObject(window), m_window(window), m_frame(frame), m_outline(std::move(outline))
{
    setObjectName(QStringLiteral("translucentWindowShape"));
    window->installEventFilter(this);
    if (frame && frame != window)
        frame->installEventFilter(this);
}

CTranslucentWindowShape* CTranslucentWindowShape::install(QWidget* window, Outline outline, QWidget* frame)
{
    if (!window || !outline)
        return nullptr;
    // One shape per window, found by its object name. Only direct children count, so the shape of
    // a nested window is not taken over.
    auto* shape = window->findChild<CTranslucentWindowShape*>(QStringLiteral("translucentWindowShape"),
                                                              Qt::FindDirectChildrenOnly);
    if (shape) {
        // The old frame stops being watched, unless it is the window itself, whose filter must
        // stay.
        if (shape->m_frame && shape->m_frame != window)
            shape->m_frame->removeEventFilter(shape);
        shape->m_frame = frame;
        shape->m_outline = std::move(outline);
        if (frame && frame != window)
            frame->installEventFilter(shape);
    } else {
        shape = new CTranslucentWindowShape(window, std::move(outline), frame);
    }
    // A visible window may get no event soon, so it is shaped at once; a hidden one waits for its
    // Show event.
    if (window->isVisible())
        shape->refresh();
    return shape;
}

CTranslucentWindowShape* CTranslucentWindowShape::installRounded(QWidget* window, qreal radius,
                                                                 QWidget* frame)
{
    QPointer<QWidget> guardedFrame = frame;
    return install(
        window,
        [window, guardedFrame, radius] {
            QRectF area(window->rect());
            // The frame must be the window or lie inside it for mapTo(). A 200x100 frame at (10,
            // 10) gives that rectangle as the outline; if the frame has been destroyed, the whole
            // window counts.
            if (guardedFrame)
                area = QRectF(QRect(guardedFrame->mapTo(window, QPoint(0, 0)), guardedFrame->size()));
            QPainterPath path;
            path.addRoundedRect(area, radius, radius);
            return path;
        },
        frame);
}

void CTranslucentWindowShape::apply(QWidget* window, const QPainterPath& outline, bool composited)
{
    if (!window)
        return;
    if (composited || outline.isEmpty()) {
        if (!window->mask().isEmpty())
            window->clearMask();
        return;
    }
    // A mask has whole pixels only, so the curve is rounded to integer points and its edge is
    // hard.
    const QRegion region(outline.toFillPolygon().toPolygon(), Qt::WindingFill);
    if (window->mask() != region)
        window->setMask(region);
}

void CTranslucentWindowShape::refresh()
{
    apply(m_window, m_outline(), isWindowCompositingActive());
}

bool CTranslucentWindowShape::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::Move:
        if (watched == m_window || (m_frame && watched == m_frame))
            refresh();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ORVO_Lumetrav1
