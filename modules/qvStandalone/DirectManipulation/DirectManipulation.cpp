/*
 * Turns touchpad touches over one window into start, process and finish gesture signals. init()
 * installs an application-wide event filter, which passes matching touch events to
 * handleTouchpad(). There the centroid of the fingers, relative to where the touch began, becomes
 * a translation; onContentUpdated() reports its changes, and onViewportReady() closes the gesture
 * and clears the state for the next one.
 */
#include "modules/qvStandalone/DirectManipulation/DirectManipulation.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTouchDevice>
#include <QTouchEvent>
#include <QWidget>

namespace {
constexpr const char* kSource = "modules/qvStandalone/DirectManipulation/DirectManipulation";
constexpr int kNullWindowLine = 64;
constexpr int kNullMessageLine = 141;
/// The push a finished gesture gives in the direction of its last movement.
constexpr float kFinishPush = 20.0f;
} // namespace

DirectManipulation::DirectManipulation() : QObject(nullptr) {}

DirectManipulation::~DirectManipulation()
{
    // The application object may already be gone, and the filter with it.
    if (m_initialized && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool DirectManipulation::init(WId window)
{
    // A repeated call keeps the first window, whatever window it names.
    if (m_initialized)
        return true;
    ORVO_ASSERT(window, kSource, kNullWindowLine, nullptr);
    if (!window || !QCoreApplication::instance())
        return false;
    m_window = window;
    QCoreApplication::instance()->installEventFilter(this);
    m_initialized = true;
    resize();
    return true;
}

bool DirectManipulation::isInitialized() const
{
    return m_initialized;
}

void DirectManipulation::resize()
{
    if (!m_initialized)
        return;
    if (QWidget* widget = QWidget::find(m_window))
        m_clientSize = widget->size();
    resetViewport();
}

// Translates nothing and returns 0 in every case; gestures come from the event filter.
long DirectManipulation::processInput(const void* message)
{
    if (!m_initialized)
        return 0;
    ORVO_ASSERT(message, kSource, kNullMessageLine, nullptr);
    return 0;
}

void DirectManipulation::resetViewport()
{
    m_last = QPointF();
    m_touchOrigin = QPointF();
}

// The first update only sets the reference point; later ones report the step since the last.
// Translations (5, 0) and then (8, 2) give startGesture() and then processGesture(3, 2).
void DirectManipulation::onContentUpdated(const QPointF& translation)
{
    if (!m_started) {
        m_started = true;
        m_last = translation;
        emit startGesture();
    }
    m_delta = translation - m_last;
    m_last = translation;
    emit processGesture(float(m_delta.x()), float(m_delta.y()));
}

void DirectManipulation::onViewportReady()
{
    // Only the sign of the last step counts: a step of (3, -1) finishes with (20, -20).
    emit finishGesture(m_delta.x() > 0 ? kFinishPush : -kFinishPush,
                       m_delta.y() > 0 ? kFinishPush : -kFinishPush);
    resetViewport();
    m_delta = QPointF();
    m_started = false;
}

QPointF DirectManipulation::centroid(const QTouchEvent* event)
{
    QPointF sum;
    const auto& points = event->touchPoints();
    for (const QTouchEvent::TouchPoint& point : points)
        sum += point.pos();
    return points.isEmpty() ? QPointF() : sum / points.size();
}

bool DirectManipulation::handleTouchpad(QTouchEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
        m_touching = true;
        m_touchOrigin = centroid(event);
        return true;
    case QEvent::TouchUpdate:
        if (!m_touching)
            return true;
        onContentUpdated(centroid(event) - m_touchOrigin);
        return true;
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // A touch that never moved has started no gesture, so none is finished.
        if (m_touching && m_started)
            onViewportReady();
        m_touching = false;
        return true;
    default:
        return false;
    }
}

bool DirectManipulation::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto* touch = static_cast<QTouchEvent*>(event);
        if (!touch->device() || touch->device()->type() != QTouchDevice::TouchPad)
            return false;
        // Only touchpad input over the page's own window counts.
        auto* widget = qobject_cast<QWidget*>(watched);
        // internalWinId() is used because winId() would create a native window. If the top-level
        // id differs, the target window may be an embedded widget, so that widget and its
        // descendants are accepted too.
        if (!widget || !widget->window() || widget->window()->internalWinId() != m_window) {
            QWidget* page = QWidget::find(m_window);
            if (!widget || !page || (widget != page && !page->isAncestorOf(widget)))
                return false;
        }
        return handleTouchpad(touch);
    }
    default:
        return false;
    }
}
