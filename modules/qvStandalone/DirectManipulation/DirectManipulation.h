#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QWindow>

class QTouchEvent;

/// The touchpad bridge of the preview page: turns touchpad panning into a
/// three-step gesture (start, per-update deltas, finish with a push of 20 in
/// the direction of the last movement) for the gesture manager.
///
/// The recognition works on the translation of a content that follows the
/// fingers. On Linux it is fed by Qt touch events of touchpad-type devices
/// over the window, where the platform delivers them; no compositor or
/// inertia engine exists here, so a gesture ends when the fingers lift.
class DirectManipulation : public QObject
{
    Q_OBJECT
public:
    DirectManipulation();
    ~DirectManipulation() override;

    /// Starts watching touchpad input over `window`; true when the bridge is
    /// set up (also when it already was).
    bool init(WId window);
    bool isInitialized() const;
    /// Follows a change of the window's client size.
    void resize();
    /// Window messages are a Windows notion; nothing to feed here. Returns 0.
    long processInput(const void* message);
    /// Starts the next gesture from an unmoved content.
    void resetViewport();

    /// The content's translation changed: the first change of a gesture
    /// starts it, every change reports its delta.
    void onContentUpdated(const QPointF& translation);
    /// The movement came to rest: the gesture finishes.
    void onViewportReady();

    QSize clientSize() const { return m_clientSize; }
    QPointF lastDelta() const { return m_delta; }

signals:
    void startGesture();
    void processGesture(float deltaX, float deltaY);
    void finishGesture(float deltaX, float deltaY);

public:
    /// Takes touchpad touches over the page's window (application-wide filter).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleTouchpad(QTouchEvent* event);
    static QPointF centroid(const QTouchEvent* event);

    bool m_initialized = false;
    WId m_window = 0;
    QSize m_clientSize{-1, -1};
    QPointF m_last;
    QPointF m_delta;
    bool m_started = false;
    bool m_touching = false;
    QPointF m_touchOrigin;
};
