#include "modules/qvStandalone/mainWindow/win-specific/WindowNCAreaHandler.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

namespace {
const char kSource[] = "WindowNCAreaHandler.cpp";
const int kBorder = 5;
const int kCaption = 32;
const int kEdge = 2;

QSize buttonSize(int part, const NCAreaMetrics& m, IWindowNCAreaPainterCallback* painter)
{
    if (painter) {
        const QSize size = painter->captionButtonSize(part, m.captionButtonSize);
        if (size.width() > 0 && size.height() > 0)
            return size;
    }
    return m.captionButtonSize;
}

int buttonGap(const NCAreaMetrics& m, IWindowNCAreaPainterCallback* painter)
{
    if (painter) {
        const int gap = painter->captionButtonSpacing(m.edge);
        if (gap >= 1)
            return gap;
    }
    return m.edge;
}

int captionButtonWidthWithGap(int part, const NCAreaMetrics& m, IWindowNCAreaPainterCallback* painter,
                              int gap)
{
    return buttonSize(part, m, painter).width() + gap;
}

int borderX(const NCAreaMetrics& m)
{
    return (m.windowRect.width() - m.clientSize.width()) / 2;
}

int borderY(const NCAreaMetrics& m)
{
    return (m.windowRect.height() - m.clientSize.height() - m.captionHeight) / 2;
}

/// A caption button in window coordinates, before the corrections of a
/// window that is not maximised.
QRect captionButtonRect(int part, const NCAreaMetrics& m, IWindowNCAreaPainterCallback* painter)
{
    const QSize size = buttonSize(part, m, painter);
    const int gap = buttonGap(m, painter);
    int offset = 0;
    if (part == ncMaximizeButton)
        offset = captionButtonWidthWithGap(ncCloseButton, m, painter, gap);
    else if (part == ncMinimizeButton)
        offset = captionButtonWidthWithGap(ncMaximizeButton, m, painter, gap) +
                 captionButtonWidthWithGap(ncCloseButton, m, painter, gap);
    const int left = m.windowRect.width() - borderX(m) - size.width() - offset;
    const int top = borderY(m) + (m.captionHeight - size.height()) / 2;
    QRect rect(QPoint(left, top), size);
    if (painter) {
        const int margin = painter->captionMargin(false);
        if (margin > 0)
            rect.translate(-margin, 0);
    }
    return rect;
}

QRect captionButtonsRect(const NCAreaMetrics& m, IWindowNCAreaPainterCallback* painter)
{
    QRect rect = captionButtonRect(ncCloseButton, m, painter);
    if (m.hasMaximizeBox)
        rect |= captionButtonRect(ncMaximizeButton, m, painter);
    if (m.hasMinimizeBox)
        rect |= captionButtonRect(ncMinimizeButton, m, painter);
    return rect;
}
} // namespace

CWindowNCAreaHandler::CWindowNCAreaHandler(QWidget* window)
{
    if (window && window->isWindow()) {
        m_window = window;
        m_initialFlags = window->windowFlags();
        m_initialMargins = window->contentsMargins();
    }
}

CWindowNCAreaHandler::~CWindowNCAreaHandler()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

int CWindowNCAreaHandler::borderWidth()
{
    return kBorder;
}

int CWindowNCAreaHandler::captionHeight()
{
    return kCaption;
}

QRect CWindowNCAreaHandler::partRect(int part, const NCAreaMetrics& m, IWindowNCAreaPainterCallback* painter,
                                     bool screenCoordinates)
{
    const int bx = borderX(m);
    const int by = borderY(m);
    const int w = m.windowRect.width();
    const int h = m.windowRect.height();
    QRect rect;
    switch (part) {
    case ncCaption:
        rect = QRect(QPoint(bx, by), QPoint(w - bx - 1, by + m.captionHeight - 1));
        break;
    case ncTitle: {
        int left = bx;
        if (painter && painter->captionMargin(true) > 0)
            left += painter->captionMargin(true);
        rect =
            QRect(QPoint(left, by), QPoint(captionButtonsRect(m, painter).left(), by + m.captionHeight - 1));
        break;
    }
    case ncTopBorder:
        rect = QRect(QPoint(0, 0), QPoint(w - 1, by - 1));
        break;
    case ncBottomBorder:
        rect = QRect(QPoint(0, h - by), QPoint(w - 1, h - 1));
        break;
    case ncLeftBorder:
        rect = QRect(QPoint(0, 0), QPoint(bx - 1, h - 1));
        break;
    case ncRightBorder:
        rect = QRect(QPoint(w - bx, 0), QPoint(w - 1, h - 1));
        break;
    case ncMinimizeButton:
    case ncMaximizeButton:
    case ncCloseButton:
        rect = captionButtonRect(part, m, painter);
        break;
    default:
        ORVO_ASSERT(false, kSource, 141, "");
        return QRect();
    }
    if (!m.maximized) {
        if (part == ncCaption || part == ncTitle)
            rect.adjust(-bx, -by, bx, 0);
        else if (part == ncTopBorder)
            rect = QRect();
        else if (part >= ncMinimizeButton)
            rect.translate(bx / 2, 1 - by / 2);
    }
    if (rect.isEmpty())
        return QRect();
    if (screenCoordinates)
        rect.translate(m.windowRect.topLeft());
    return rect;
}

int CWindowNCAreaHandler::hitTest(const QPoint& screenPoint, const NCAreaMetrics& m,
                                  IWindowNCAreaPainterCallback* painter)
{
    static const int order[] = {ncCloseButton, ncMaximizeButton, ncMinimizeButton, ncTitle,     ncCaption,
                                ncTopBorder,   ncBottomBorder,   ncRightBorder,    ncLeftBorder};
    for (int part : order) {
        if (partRect(part, m, painter, true).contains(screenPoint))
            return part;
    }
    return ncNone;
}

int CWindowNCAreaHandler::paintState(int part, bool active, bool enabled, int hoveredPart, int pressedPart)
{
    int state = 0;
    if (enabled)
        state |= ncsEnabled;
    if (part == hoveredPart)
        state |= ncsHovered;
    if (active)
        state |= ncsActive;
    if ((state & ncsHovered) && part == pressedPart)
        state = (state & ~ncsHovered) | ncsPressed;
    return state;
}

NCAreaMetrics CWindowNCAreaHandler::metrics() const
{
    NCAreaMetrics m;
    if (!m_window)
        return m;
    m.windowRect = QRect(m_window->mapToGlobal(QPoint(0, 0)), m_window->size());
    const QMargins margins = m_window->contentsMargins();
    // The caption is part of the top margin, not of the client area.
    m.clientSize = QSize(m_window->width() - margins.left() - margins.right(),
                         m_window->height() - margins.top() - margins.bottom());
    m.captionHeight = kCaption;
    m.captionButtonSize = QSize(kCaption, kCaption);
    m.edge = kEdge;
    m.maximized = m_window->isMaximized() || m_window->isFullScreen();
    const Qt::WindowFlags flags = m_initialFlags;
    m.hasMaximizeBox = !(flags & Qt::CustomizeWindowHint) || (flags & Qt::WindowMaximizeButtonHint);
    m.hasMinimizeBox = !(flags & Qt::CustomizeWindowHint) || (flags & Qt::WindowMinimizeButtonHint);
    return m;
}

int CWindowNCAreaHandler::hitTest(const QPoint& screenPoint) const
{
    return hitTest(screenPoint, metrics(), m_painter);
}

int CWindowNCAreaHandler::framePartAt(const QPoint& screenPoint) const
{
    // The caption reaches over the top border, as a native frame's does;
    // there the window system still resized from the top, here nothing
    // else would: the border's own pixels resize.
    const NCAreaMetrics m = metrics();
    const int part = hitTest(screenPoint, m, m_painter);
    if ((part == ncCaption || part == ncTitle) && !m.maximized &&
        screenPoint.y() - m.windowRect.top() < borderY(m))
        return ncTopBorder;
    return part;
}

void CWindowNCAreaHandler::setPainterCallback(IWindowNCAreaPainterCallback* painter)
{
    if (painter == m_painter || !m_window)
        return;
    const bool wasVisible = m_window->isVisible();
    if (painter) {
        m_window->installEventFilter(this);
        m_window->setMouseTracking(true);
        // Hover moves reach the window while the pointer is over a child.
        m_window->setAttribute(Qt::WA_Hover);
        m_window->setWindowFlag(Qt::FramelessWindowHint, true);
        m_painter = painter;
        m_hoveredPart = ncNone;
        m_blocked = false;
        endPress();
        applyMargins();
    } else {
        m_window->removeEventFilter(this);
        m_painter = nullptr;
        m_hoveredPart = m_pressedPart = ncNone;
        m_window->setWindowFlags(m_initialFlags);
        m_window->setContentsMargins(m_initialMargins);
    }
    // Changing the window flags hides the window.
    if (wasVisible && !m_window->isVisible())
        m_window->show();
    forceRepaint();
}

void CWindowNCAreaHandler::applyMargins()
{
    if (!m_window || !m_painter)
        return;
    const bool maximized = m_window->isMaximized() || m_window->isFullScreen();
    const int border = maximized ? 0 : kBorder;
    m_window->setContentsMargins(border, border + kCaption, border, border);
}

void CWindowNCAreaHandler::forceRepaint()
{
    if (m_window)
        m_window->update();
}

void CWindowNCAreaHandler::drawNonClientArea()
{
    forceRepaint();
}

void CWindowNCAreaHandler::drawSideAndBottomBorders()
{
    updatePart(ncLeftBorder);
    updatePart(ncRightBorder);
    updatePart(ncBottomBorder);
}

void CWindowNCAreaHandler::updatePart(int part)
{
    if (!m_window || !m_painter || part == ncNone)
        return;
    const QRect rect = partRect(part, metrics(), m_painter, false);
    if (!rect.isEmpty())
        m_window->update(rect);
}

void CWindowNCAreaHandler::drawPart(QPainter& target, int part, bool active)
{
    if (!m_painter || part == ncNone)
        return;
    const NCAreaMetrics m = metrics();
    const QRect rect = partRect(part, m, m_painter, false);
    if (rect.isEmpty())
        return;
    // Each part is painted whole into its own buffer, then copied at once.
    QImage buffer(rect.size() * m_window->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    buffer.setDevicePixelRatio(m_window->devicePixelRatioF());
    buffer.fill(Qt::transparent);
    {
        QPainter painter(&buffer);
        const QRect screenRect = partRect(part, m, m_painter, true);
        ORVO_ASSERT(!screenRect.isEmpty(), kSource, 302, "");
        const int state =
            paintState(part, active, m_window->isEnabled() && !m_blocked, m_hoveredPart, m_pressedPart);
        m_painter->paintPart(part, &painter, QRect(QPoint(0, 0), rect.size()), screenRect, state);
    }
    target.drawImage(rect.topLeft(), buffer);
}

void CWindowNCAreaHandler::setHoveredPart(int part)
{
    if (part == m_hoveredPart)
        return;
    const int previous = m_hoveredPart;
    m_hoveredPart = part;
    updatePart(previous);
    updatePart(part);
}

void CWindowNCAreaHandler::followPointer(const QPoint& globalPos)
{
    const QPoint delta = globalPos - m_moveStart;
    if (m_dragPart == ncCaption) {
        m_window->move(m_startPos + delta);
        return;
    }
    // Where the window's size limits stop a dragged edge, the opposite edge
    // still stays where it is.
    const QSize min = m_window->minimumSize();
    const QSize max = m_window->maximumSize();
    QRect rect = m_startGeometry;
    if (m_dragEdges & Qt::LeftEdge)
        rect.setLeft(rect.right() + 1 - qBound(min.width(), rect.width() - delta.x(), max.width()));
    else if (m_dragEdges & Qt::RightEdge)
        rect.setWidth(qBound(min.width(), rect.width() + delta.x(), max.width()));
    if (m_dragEdges & Qt::TopEdge)
        rect.setTop(rect.bottom() + 1 - qBound(min.height(), rect.height() - delta.y(), max.height()));
    else if (m_dragEdges & Qt::BottomEdge)
        rect.setHeight(qBound(min.height(), rect.height() + delta.y(), max.height()));
    m_window->setGeometry(rect);
}

Qt::Edges CWindowNCAreaHandler::resizeEdges(int part, const QPoint& localPos) const
{
    // Near a corner a border resizes in both directions.
    const int grip = 16;
    Qt::Edges edges;
    if (part == ncLeftBorder || localPos.x() < grip)
        edges |= Qt::LeftEdge;
    else if (part == ncRightBorder || localPos.x() >= m_window->width() - grip)
        edges |= Qt::RightEdge;
    if (part == ncTopBorder || localPos.y() < grip)
        edges |= Qt::TopEdge;
    else if (part == ncBottomBorder || localPos.y() >= m_window->height() - grip)
        edges |= Qt::BottomEdge;
    return edges;
}

bool CWindowNCAreaHandler::startSystemMoveOrResize(int part, const QPoint& localPos)
{
    QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
    if (!handle)
        return false;
    if (part == ncCaption || part == ncTitle)
        return handle->startSystemMove();
    return handle->startSystemResize(resizeEdges(part, localPos));
}

bool CWindowNCAreaHandler::placesWindows()
{
    // Wayland does not let a program place its windows.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void CWindowNCAreaHandler::endPress()
{
    m_pressedPart = m_dragPart = ncNone;
    m_movePending = m_handOverPending = false;
}

void CWindowNCAreaHandler::onLeftButton(QEvent* event, bool release)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    const int part = framePartAt(mouse->globalPos());
    if (part == ncMinimizeButton || part == ncMaximizeButton || part == ncCloseButton) {
        if (!release) {
            m_pressedPart = part;
            updatePart(part);
            return;
        }
        // The command is the one of the button under the cursor at release,
        // once a button was pressed; a drag that began on the title or a
        // border and ends over a button only ends there.
        const bool buttonPressed = m_pressedPart != ncNone;
        endPress();
        updatePart(part);
        if (!buttonPressed)
            return;
        if (part == ncMinimizeButton)
            m_window->showMinimized();
        else if (part == ncMaximizeButton)
            m_window->isMaximized() ? m_window->showNormal() : m_window->showMaximized();
        else
            m_window->close();
        return;
    }
    const int previous = m_pressedPart;
    endPress();
    if (previous != ncNone)
        updatePart(previous);
    if (release || part == ncNone)
        return;
    if (part == ncCaption || part == ncTitle) {
        // Handing the press to the window system at once would swallow the
        // second click of a double-click: wait until the mouse is dragged.
        m_movePending = true;
        m_moveStart = mouse->globalPos();
        m_startPos = m_window->pos();
        return;
    }
    if (!startSystemMoveOrResize(part, mouse->pos())) {
        // Without a window manager nothing resizes a frameless window, and
        // there is no standard frame to fall back on either: the program
        // resizes the window itself while the button is held.
        m_dragPart = part;
        m_dragEdges = resizeEdges(part, mouse->pos());
        m_moveStart = mouse->globalPos();
        m_startGeometry = m_window->geometry();
    }
}

void CWindowNCAreaHandler::onMouseMove(QMouseEvent* mouse)
{
    if (m_dragPart != ncNone) {
        if (mouse->buttons() & Qt::LeftButton) {
            followPointer(mouse->globalPos());
            return;
        }
        m_dragPart = ncNone;
    }
    if (m_handOverPending) {
        m_handOverPending = false;
        if (mouse->buttons() & Qt::LeftButton) {
            // Without a window manager nothing moves a frameless window: the
            // program goes on moving it itself while the button is held.
            if (!startSystemMoveOrResize(ncCaption, mouse->pos())) {
                m_dragPart = ncCaption;
                followPointer(mouse->globalPos());
            }
            return;
        }
    }
    if (m_movePending) {
        if (!(mouse->buttons() & Qt::LeftButton)) {
            m_movePending = false;
        } else if ((mouse->globalPos() - m_moveStart).manhattanLength() >=
                   QApplication::startDragDistance()) {
            m_movePending = false;
            // The window system's move starts from the pointer's last
            // position in the window, which the drag distance has already
            // taken away from the pressed point. The program first brings
            // the pressed point back under the pointer and hands the move
            // over at the next mouse move, once that position is measured
            // in the moved window.
            if (placesWindows() && !m_window->isMaximized() && !m_window->isFullScreen()) {
                m_window->move(m_startPos + mouse->globalPos() - m_moveStart);
                m_handOverPending = true;
                return;
            }
            // A maximised window the window system does not move stays
            // where it is, with its frame.
            startSystemMoveOrResize(ncCaption, mouse->pos());
            return;
        }
    }
    const int part = framePartAt(mouse->globalPos());
    setHoveredPart(part);
    switch (part) {
    case ncLeftBorder:
    case ncRightBorder:
        m_window->setCursor(Qt::SizeHorCursor);
        break;
    case ncTopBorder:
    case ncBottomBorder:
        m_window->setCursor(Qt::SizeVerCursor);
        break;
    default:
        m_window->unsetCursor();
        break;
    }
}

bool CWindowNCAreaHandler::eventFilter(QObject* object, QEvent* event)
{
    if (object != m_window || !m_painter)
        return false;
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(m_window);
        const bool active = m_window->isActiveWindow();
        for (int part : {ncTopBorder, ncLeftBorder, ncRightBorder, ncBottomBorder, ncCaption, ncTitle,
                         ncMinimizeButton, ncMaximizeButton, ncCloseButton})
            drawPart(painter, part, active);
        return false;
    }
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked:
        m_blocked = event->type() == QEvent::WindowBlocked;
        // A blocked window gets no release: a press or drag it was in ends here.
        if (m_blocked)
            endPress();
        forceRepaint();
        return false;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::EnabledChange:
    case QEvent::WindowTitleChange:
        forceRepaint();
        return false;
    case QEvent::WindowStateChange:
    case QEvent::Resize:
        applyMargins();
        forceRepaint();
        return false;
    case QEvent::MouseMove:
        onMouseMove(static_cast<QMouseEvent*>(event));
        return false;
    case QEvent::HoverMove: {
        // The pointer may go from the frame straight into a child: the window
        // then gets neither a mouse move nor a leave, only this.
        const QPoint pos = static_cast<QHoverEvent*>(event)->pos();
        if (m_hoveredPart != ncNone && framePartAt(m_window->mapToGlobal(pos)) == ncNone) {
            const bool resizeCursor = m_hoveredPart >= ncTopBorder && m_hoveredPart <= ncRightBorder;
            setHoveredPart(ncNone);
            if (resizeCursor)
                m_window->unsetCursor();
        }
        return false;
    }
    case QEvent::Leave:
        if (m_hoveredPart != ncNone) {
            m_hoveredPart = ncNone;
            forceRepaint();
        }
        m_window->unsetCursor();
        return false;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            onLeftButton(event, false);
        return false;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            onLeftButton(event, true);
        return false;
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_movePending = false;
        const int part = framePartAt(mouse->globalPos());
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (part == ncCaption || part == ncTitle)
            m_window->isMaximized() ? m_window->showNormal() : m_window->showMaximized();
        // The second click of a double-click on a caption button or a
        // border is a press there like the first.
        else if (part != ncNone)
            onLeftButton(event, false);
        return false;
    }
    default:
        return false;
    }
}
