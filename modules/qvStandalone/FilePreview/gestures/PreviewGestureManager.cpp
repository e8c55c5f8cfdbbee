/*
 * Turns touch input into pan, pinch, swipe and tap signals for the watched widgets. Events arrive
 * through an application-wide filter, or as synthetic touches from the onDirectManipulation slots,
 * and both routes meet in handleTouch. While fingers move, update collects deltas that a timer
 * sends in batches; lifting the finger decides on a swipe and resets. Three flags carry the state:
 * m_touchTaken from an accepted begin to its end, m_inProgress once a delta was sent or a
 * synthetic gesture started, and m_active, which outlasts the reset by a delay.
 */
#include "modules/qvStandalone/FilePreview/gestures/PreviewGestureManager.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QLineF>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

using ORVO_Lumetrav1::CDelayedCall;

namespace {

constexpr const char* kSource = "modules/qvStandalone/FilePreview/gestures/PreviewGestureManager";
constexpr int kNullWidgetLine = 71;
constexpr int kWatchedTwiceLine = 77;
constexpr int kScreenGeometryLine = 301;

// Deltas are sent at most once per interval, about 20 times a second, however fast touch events
// arrive.
constexpr int kDeltaIntervalMs = 50;
constexpr int kResetDelayMs = 1000;
// A swipe counts only if the last horizontal movement came less than this many milliseconds before
// the lift; a finger that rests first does not swipe.
constexpr quint32 kSwipeLiftMs = 100;
constexpr double kSwipeDistance = 100;
constexpr double kPinchMinimumMove = 10;
// A step this long or longer on either axis is dropped from the pan.
constexpr double kBigJump = 200;
constexpr double kDirectionRatio = 2;

/// The primary screen's geometry; empty without a screen.
QRect primaryScreenGeometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

double CPreviewGestureManager::TouchPointInfo::distance() const
{
    const QPointF d = displacement();
    return std::sqrt(d.x() * d.x() + d.y() * d.y());
}

CPreviewGestureManager::CPreviewGestureManager(QObject* parent) : QObject(parent)
{
    // Installed on the application, so the filter sees events for all its objects, and eventFilter
    // has to sort out the ones that matter.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    m_deltaTimer.setSingleShot(false);
    m_deltaTimer.setInterval(kDeltaIntervalMs);
    connect(&m_deltaTimer, &QTimer::timeout, this, &CPreviewGestureManager::onGestureDeltaTimer);
}

CPreviewGestureManager::~CPreviewGestureManager()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void CPreviewGestureManager::addWidget(QWidget* widget)
{
    ORVO_ASSERT(widget, kSource, kNullWidgetLine, nullptr);
    if (!widget)
        return;
    // A scroll area receives its input on the viewport, so the touch attribute has to be set
    // there. The area itself is what gets stored and tested against the cursor.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        area->viewport()->setAttribute(Qt::WA_AcceptTouchEvents, true);
    else
        widget->setAttribute(Qt::WA_AcceptTouchEvents, true);
    ORVO_ASSERT(!m_widgets.contains(widget), kSource, kWatchedTwiceLine, nullptr);
    m_widgets << widget;
}

void CPreviewGestureManager::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Drops collected deltas, so nothing is sent once gestures are off.
    if (!enabled)
        reset();
}

bool CPreviewGestureManager::isHorizontal(const QPointF& d)
{
    return d.x() != 0 && (d.y() <= 0 || std::abs(d.x() / d.y()) > kDirectionRatio);
}

bool CPreviewGestureManager::isVertical(const QPointF& d)
{
    return d.y() != 0 && (d.x() <= 0 || std::abs(d.y() / d.x()) > kDirectionRatio);
}

bool CPreviewGestureManager::isSameDirection(const TouchPointInfo& p, const TouchPointInfo& q)
{
    const QPointF a = p.displacement();
    const QPointF b = q.displacement();
    const bool xAgrees = (a.x() > 0) == (b.x() > 0);
    const bool yAgrees = (a.y() > 0) == (b.y() > 0);
    // The product is non-zero only if no component is 0. This matters because 0 and -5 would
    // otherwise agree in sign, both being "not above 0".
    if (a.x() * a.y() * b.x() * b.y() > 0 && xAgrees && yAgrees)
        return true;
    if (isHorizontal(a) && isHorizontal(b) && xAgrees)
        return true;
    return isVertical(a) && isVertical(b) && yAgrees;
}

bool CPreviewGestureManager::isPinch(const TouchPointInfo& p, const TouchPointInfo& q)
{
    // Both fingers have to travel more than the minimum, so one resting finger with one moving
    // finger is no pinch.
    return !isSameDirection(p, q) && p.distance() > kPinchMinimumMove && q.distance() > kPinchMinimumMove;
}

bool CPreviewGestureManager::cursorOverWatched() const
{
    // The mouse cursor is tested here, not the touch point.
    const QPoint cursor = QCursor::pos();
    for (const QPointer<QWidget>& widget : m_widgets) {
        if (!widget || !widget->isVisible())
            continue;
        // A QRect built from two corners includes the second one, hence the minus 1: a widget 100
        // px wide at x = 0 covers 0 to 99.
        const QRect global(widget->mapToGlobal(QPoint(0, 0)),
                           widget->mapToGlobal(QPoint(widget->width(), widget->height())) - QPoint(1, 1));
        if (global.contains(cursor))
            return true;
    }
    return false;
}

// Whether a touch goes to the window the preview is in, not to a dialog or
// a menu over it.
bool CPreviewGestureManager::inPreviewWindow(const QObject* target) const
{
    // The filter meets the same touch at a QWindow and at widgets, so both kinds of target are
    // resolved.
    const QWidget* targetWindow =
        target && target->isWidgetType() ? static_cast<const QWidget*>(target)->window() : nullptr;
    for (const QPointer<QWidget>& widget : m_widgets) {
        if (!widget)
            continue;
        QWidget* window = widget->window();
        // A widget is compared by its top-level window, a QWindow by the window handle. The null
        // test on target keeps it from matching a handle that has not been created yet.
        if (targetWindow ? targetWindow == window : target && target == window->windowHandle())
            return true;
    }
    return false;
}

bool CPreviewGestureManager::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_enabled)
        return false;
    const QEvent::Type type = event->type();
    // Forgets any earlier touch, so the updates and the end of this foreign one are passed on as
    // well.
    if (type == QEvent::TouchBegin && !inPreviewWindow(watched)) {
        m_touchTaken = false;
        return QObject::eventFilter(watched, event);
    }
    // A taken touch that ends before any delta was sent is a tap and is reported as a left press.
    // This has to happen before handleTouch, which clears m_touchTaken.
    if (!m_inProgress && type == QEvent::TouchEnd && m_touchTaken && cursorOverWatched())
        emit mouseButtonPress(Qt::LeftButton, false);
    switch (type) {
    case QEvent::MouseMove:
        if (!m_inProgress)
            return false;
        // Mouse moves are withheld from the whole application while a gesture runs.
        event->accept();
        return true;
    case QEvent::WindowDeactivate:
        // The window lost focus in mid-gesture. The zero swipe is sent explicitly, because the
        // timer skips zeros and reset() stops it. The event itself is passed on.
        if (watched && watched->isWidgetType() && m_widgets.contains(static_cast<QWidget*>(watched))) {
            emit potentialSwipe(0.0);
            reset();
        }
        return false;
    case QEvent::Wheel:
        // m_active stays set for a while after the fingers lift, so wheel events trailing the
        // gesture are swallowed too.
        if (!m_active)
            return false;
        qDebug() << "! QEvent::Wheel accepted as gesture is active";
        event->accept();
        return true;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        break;
    default:
        // Only touch events are QTouchEvents; the filter sees every event of the application.
        return QObject::eventFilter(watched, event);
    }
    if (handleTouch(static_cast<QTouchEvent*>(event))) {
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Returns whether the touch belongs to the preview, in which case eventFilter consumes the event.
bool CPreviewGestureManager::handleTouch(QTouchEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
        // Decided once per touch; updates and the end follow this decision wherever the cursor is
        // by then.
        m_touchTaken = cursorOverWatched();
        if (m_touchTaken) {
            m_contacts.clear();
            for (const QTouchEvent::TouchPoint& point : event->touchPoints())
                track(point);
        }
        return m_touchTaken;
    case QEvent::TouchUpdate:
        if (!m_touchTaken)
            return false;
        // Off the widgets the movement is ignored, but the event is still consumed because the
        // touch was taken.
        if (cursorOverWatched())
            update(event);
        return true;
    case QEvent::TouchEnd: {
        if (!m_touchTaken)
            return false;
        m_touchTaken = false;
        m_inProgress = false;
        bool swiped = false;
        // The cast to quint32 keeps the difference right when the 32-bit time wraps: a last
        // movement at 4294967286 and a lift at 20 are 30 ms apart.
        if (quint32(event->timestamp() - m_lastHorizontalTime) < kSwipeLiftMs && m_contacts.size() == 1) {
            const QPointF d = m_contacts.first().displacement();
            if (d.x() != 0 && isHorizontal(d) && std::abs(d.x()) > kSwipeDistance) {
                swiped = true;
                // The signal names the side opposite to the finger's movement: a displacement of
                // -150 emits swipeToRight.
                if (d.x() < 0)
                    emit swipeToRight();
                else
                    emit swipeToLeft();
            }
        }
        // Without a swipe the receivers are told that the offset is back to zero; after a swipe
        // only the swipe signal is sent.
        if (!swiped)
            emit potentialSwipe(0.0);
        reset();
        return true;
    }
    // Ends the touch like TouchEnd, but can never result in a swipe.
    case QEvent::TouchCancel:
        if (!m_touchTaken)
            return false;
        m_touchTaken = false;
        m_inProgress = false;
        emit potentialSwipe(0.0);
        reset();
        return true;
    default:
        return false;
    }
}

void CPreviewGestureManager::track(const QTouchEvent::TouchPoint& point)
{
    TouchPointInfo info;
    info.startScreenPos = point.startScreenPos();
    info.previousScreenPos = point.startScreenPos();
    info.screenPos = point.screenPos();
    info.startNormalizedPos = point.startNormalizedPos();
    info.normalizedPos = point.normalizedPos();
    m_contacts << info;
    m_active = true;
    // Withdraws the delayed call left by the previous reset, which would otherwise clear m_active
    // in the middle of this gesture.
    Singleton<CDelayedCall>::instance()->discard(this, nullptr);
    m_deltaTimer.start();
}

void CPreviewGestureManager::update(QTouchEvent* event)
{
    const QList<QTouchEvent::TouchPoint>& points = event->touchPoints();
    if (points.size() > m_contacts.size()) {
        // Only the added points are taken in here; contacts already known keep their positions
        // until the next update.
        for (int i = m_contacts.size(); i < points.size(); ++i)
            track(points.at(i));
    } else if (points.size() == m_contacts.size()) {
        // Contacts and points are matched by their place in the list.
        for (int i = 0; i < points.size(); ++i) {
            TouchPointInfo& info = m_contacts[i];
            const QTouchEvent::TouchPoint& point = points.at(i);
            // Saved before screenPos is overwritten, as the pinch below needs both positions.
            info.previousScreenPos = info.screenPos;
            info.startScreenPos = point.startScreenPos();
            info.screenPos = point.screenPos();
            info.startNormalizedPos = point.startNormalizedPos();
            info.normalizedPos = point.normalizedPos();
        }
    }

    if (m_contacts.size() == 2) {
        const TouchPointInfo& p = m_contacts.at(0);
        const TouchPointInfo& q = m_contacts.at(1);
        // Adds the change in finger distance since the last update: from 100 to 130 adds 30, and
        // closing fingers add a negative value.
        if (isPinch(p, q))
            m_pinch += QLineF(p.screenPos, q.screenPos).length() -
                       QLineF(p.previousScreenPos, q.previousScreenPos).length();
    } else if (m_contacts.size() == 1) {
        const TouchPointInfo& contact = m_contacts.first();
        if (isHorizontal(contact.displacement())) {
            // Replaced, not summed: the timer sends the latest offset, whereas pan and pinch add
            // up between ticks.
            m_swipe = contact.normalizedDx();
            m_lastHorizontalTime = quint32(event->timestamp());
        }
        const QPointF step = contact.step();
        // The step is subtracted, so the pan runs against the finger: a step of (10, 0) adds -10.
        if (std::abs(step.x()) < kBigJump && std::abs(step.y()) < kBigJump)
            m_pan -= step;
        else
            qDebug() << "very big jump - remove it" << step;
    }
}

// Sends what has gathered since the last tick and clears it, so three steps of 4 px to the right
// become one panBy(-12, 0). Sending anything sets m_inProgress, which rules out a tap for this
// touch.
void CPreviewGestureManager::onGestureDeltaTimer()
{
    if (!m_active)
        return;
    if (!m_pan.isNull()) {
        m_inProgress = true;
        // Halves go away from zero, so a pan of -2.5 moves as far as one of 2.5.
        emit panBy(int(std::lround(m_pan.x())), int(std::lround(m_pan.y())));
        // The rounding remainder is dropped too, not carried over to the next tick.
        m_pan = QPointF();
    }
    if (m_pinch != 0) {
        m_inProgress = true;
        emit pinchBy(m_pinch);
        m_pinch = 0;
    }
    if (m_swipe != 0) {
        m_inProgress = true;
        emit potentialSwipe(m_swipe);
        m_swipe = 0;
    }
}

// Discards deltas not yet sent, so whatever receivers must still learn has to be emitted before
// this call. m_active is left on here and cleared by the delayed call.
void CPreviewGestureManager::reset()
{
    m_deltaTimer.stop();
    m_pan = QPointF();
    m_pinch = 0;
    m_swipe = 0;
    m_contacts.clear();
    // The slot is named by a string, so renaming the method without changing it here breaks the
    // call unnoticed by the compiler.
    Singleton<CDelayedCall>::instance()->invoke(kResetDelayMs, this, "resetGestureInProgressTimer", true);
    m_lastHorizontalTime = 0;
    m_inProgress = false;
}

void CPreviewGestureManager::resetGestureInProgressTimer()
{
    m_active = false;
    m_inProgress = false;
}

// Starts a one-finger touch at the cursor and passes it straight to handleTouch, bypassing the
// window test and the tap handling in eventFilter.
void CPreviewGestureManager::onDirectManipulationStartGesture()
{
    const QRect screen = primaryScreenGeometry();
    // The normalized position divides by both sides, so without a screen no gesture starts, and
    // the two slots below return early.
    if (screen.width() == 0 || screen.height() == 0)
        return;
    const QPointF at(QCursor::pos());
    const QPointF normalized(at.x() / screen.width(), at.y() / screen.height());
    m_synthetic.setStartPos(at);
    m_synthetic.setPos(at);
    m_synthetic.setStartNormalizedPos(normalized);
    m_synthetic.setNormalizedPos(normalized);
    m_synthetic.setScreenPos(at);
    m_synthetic.setStartScreenPos(at);
    QTouchEvent begin(QEvent::TouchBegin, nullptr, Qt::NoModifier, Qt::TouchPointStates(), {m_synthetic});
    handleTouch(&begin);
    // The process and finish slots act only while this is set.
    m_inProgress = true;
}

void CPreviewGestureManager::moveSyntheticPoint(float dx, float dy)
{
    // Deltas are relative to the last position. The start position stays put, so the displacement
    // grows over the gesture.
    const QPointF at = m_synthetic.pos() + QPointF(dx, dy);
    m_synthetic.setPos(at);
    m_synthetic.setScreenPos(at);
    const QRect screen = primaryScreenGeometry();
    ORVO_ASSERT(screen.isValid(), kSource, kScreenGeometryLine, nullptr);
    m_synthetic.setNormalizedPos(QPointF(at.x() / screen.width(), at.y() / screen.height()));
}

void CPreviewGestureManager::onDirectManipulationProcessGesture(float deltaX, float deltaY)
{
    if (!m_inProgress)
        return;
    moveSyntheticPoint(deltaX, deltaY);
    QTouchEvent update(QEvent::TouchUpdate, nullptr, Qt::NoModifier, Qt::TouchPointStates(), {m_synthetic});
    handleTouch(&update);
}

void CPreviewGestureManager::onDirectManipulationFinishGesture(float deltaX, float deltaY)
{
    if (!m_inProgress)
        return;
    moveSyntheticPoint(deltaX, deltaY);
    // Cleared here because handleTouch returns early, without a reset, if the begin was not over a
    // watched widget.
    m_inProgress = false;
    // Events built here carry timestamp 0, so the lift-time test passes, and distance, direction
    // and the single contact decide on a swipe.
    QTouchEvent end(QEvent::TouchEnd, nullptr, Qt::NoModifier, Qt::TouchPointStates(), {m_synthetic});
    handleTouch(&end);
}
