#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QTouchEvent>

class QWidget;

/// Turns touch contacts over the preview area into preview gestures: a
/// two-finger pinch, a one-finger pan, a one-finger horizontal swipe and the
/// live offset of a swipe in progress. Real touches arrive through an
/// application-wide event filter; the touchpad bridge feeds synthetic ones
/// through the same recogniser. Output is coalesced into 50 ms steps.
class CPreviewGestureManager : public QObject
{
    Q_OBJECT
public:
    /// One finger of the current touch sequence.
    struct TouchPointInfo
    {
        QPointF startScreenPos;
        QPointF startNormalizedPos;
        QPointF previousScreenPos;
        QPointF screenPos;
        QPointF normalizedPos;

        QPointF displacement() const { return screenPos - startScreenPos; }
        QPointF step() const { return screenPos - previousScreenPos; }
        double distance() const;
        double normalizedDx() const { return normalizedPos.x() - startNormalizedPos.x(); }
    };

    explicit CPreviewGestureManager(QObject* parent = nullptr);
    ~CPreviewGestureManager() override;

    void addWidget(QWidget* widget);
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    bool isGestureInProgress() const { return m_inProgress; }
    bool isActive() const { return m_active; }

    static bool isHorizontal(const QPointF& d);
    static bool isVertical(const QPointF& d);
    static bool isSameDirection(const TouchPointInfo& p, const TouchPointInfo& q);
    static bool isPinch(const TouchPointInfo& p, const TouchPointInfo& q);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void swipeToLeft();
    void swipeToRight();
    void panBy(int dx, int dy);
    void potentialSwipe(double dx);
    void pinchBy(double factor);
    void mouseButtonPress(Qt::MouseButtons buttons, bool bPress);

public slots:
    void onGestureDeltaTimer();
    void onDirectManipulationStartGesture();
    void onDirectManipulationProcessGesture(float deltaX, float deltaY);
    void onDirectManipulationFinishGesture(float deltaX, float deltaY);

    Q_INVOKABLE void resetGestureInProgressTimer();

private:
    bool handleTouch(QTouchEvent* event);
    void track(const QTouchEvent::TouchPoint& point);
    void update(QTouchEvent* event);
    bool cursorOverWatched() const;
    bool inPreviewWindow(const QObject* target) const;
    void reset();
    void moveSyntheticPoint(float dx, float dy);

    bool m_enabled = false;
    QList<QPointer<QWidget>> m_widgets;
    QList<TouchPointInfo> m_contacts;
    bool m_active = false;
    QPointF m_pan;
    double m_pinch = 0;
    double m_swipe = 0;
    quint32 m_lastHorizontalTime = 0;
    QTimer m_deltaTimer;
    bool m_inProgress = false;
    /// The touch sequence under way began over the preview; others pass on,
    /// so that taps elsewhere reach their widgets as clicks.
    bool m_touchTaken = false;
    QTouchEvent::TouchPoint m_synthetic{-1};
};
