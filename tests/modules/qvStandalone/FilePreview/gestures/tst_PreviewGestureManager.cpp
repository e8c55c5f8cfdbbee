// The gesture recogniser fed synthetic touch sequences: swipes, pans, pinches,
// taps, the wheel after a gesture, and the touchpad bridge's road.
#include "support/TestMain.h"

#include "modules/qvStandalone/FilePreview/gestures/PreviewGestureManager.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QWidget>

namespace {

// Feeds hand-made touch, mouse and wheel events straight into the gesture manager's event filter
// and watches the signals that come out. A new widget and manager are made for every test and data
// row, with the mouse cursor placed over the widget, since the cursor decides whether a touch
// belongs to the preview. Touch events carry invented timestamps, while pans, pinches and the
// wind-down after a gesture run on real timers, so tests set the first and wait for the second.
// This width scales pixels to normalised positions: 40 pixels become 0.04.
constexpr double kSurfaceWidth = 1000;

// Builds a touch point whose local and screen positions are equal. Both axes are divided by the
// same width, so normalised distances keep their proportions. Without the start position a point
// would carry no record of how far it has moved since the touch began.
QTouchEvent::TouchPoint point(int id, QPointF start, QPointF now)
{
    QTouchEvent::TouchPoint p(id);
    p.setStartScreenPos(start);
    p.setScreenPos(now);
    p.setStartPos(start);
    p.setPos(now);
    p.setStartNormalizedPos(QPointF(start.x() / kSurfaceWidth, start.y() / kSurfaceWidth));
    p.setNormalizedPos(QPointF(now.x() / kSurfaceWidth, now.y() / kSurfaceWidth));
    return p;
}

} // namespace

// The spies are made inside the tests, after init, because they need the manager of that very run.
class tst_PreviewGestureManager : public QObject
{
    Q_OBJECT

private slots:
    // The spies below keep the buttons a press reports.
    void initTestCase() { qRegisterMetaType<Qt::MouseButtons>(); }

    // QtTest calls this before each test function and again for each data row, so no half-finished
    // gesture or running wind-down carries over.
    void init()
    {
        m_area.reset(new QWidget);
        m_area->setGeometry(100, 100, 800, 600);
        m_area->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_area.get()));
        // This is the point (400, 300) of the widget, its middle. Tests that need a touch
        // elsewhere move the cursor themselves.
        QCursor::setPos(m_area->mapToGlobal(QPoint(400, 300)));
        m_manager.reset(new CPreviewGestureManager);
        m_manager->addWidget(m_area.get());
        m_manager->setEnabled(true);
    }
    void cleanup()
    {
        // The manager goes first, while the widget it was given still exists.
        m_manager.reset();
        m_area.reset();
    }

    // The rows mark out a strict rule: one axis must be more than twice the other. (120, 50) is
    // horizontal because 120 > 100, while (100, 50) is exactly twice and counts as neither.
    void directions_data()
    {
        QTest::addColumn<QPointF>("d");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("vertical");
        QTest::newRow("right and up") << QPointF(120, -20) << true << false;
        QTest::newRow("right and a little down") << QPointF(120, 50) << true << false;
        QTest::newRow("right and much down") << QPointF(120, 80) << false << false;
        QTest::newRow("straight down") << QPointF(0, 80) << false << true;
        QTest::newRow("left and down") << QPointF(-30, 80) << false << true;
        QTest::newRow("right twice as far as down") << QPointF(100, 50) << false << false;
        QTest::newRow("down twice as far as right") << QPointF(25, 50) << false << false;
        QTest::newRow("still") << QPointF(0, 0) << false << false;
    }
    void directions()
    {
        QFETCH(QPointF, d);
        QFETCH(bool, horizontal);
        QFETCH(bool, vertical);
        QCOMPARE(CPreviewGestureManager::isHorizontal(d), horizontal);
        QCOMPARE(CPreviewGestureManager::isVertical(d), vertical);
    }

    // The signal names run against the finger: a move to the left, with negative dx, is expected
    // as swipeToRight. A flick has to be long enough, 150 but not 90 pixels, and must end soon
    // after the last move.
    void swipe_data()
    {
        QTest::addColumn<double>("dx");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::newRow("flick left 150") << -150.0 << 20 << 0 << 1;
        QTest::newRow("flick right 150") << 150.0 << 20 << 1 << 0;
        QTest::newRow("too short") << -90.0 << 20 << 0 << 0;
        QTest::newRow("stopped before lifting") << -150.0 << 150 << 0 << 0;
    }
    void swipe()
    {
        QFETCH(double, dx);
        QFETCH(int, pauseMs);
        QFETCH(int, left);
        QFETCH(int, right);
        QSignalSpy toLeft(m_manager.get(), &CPreviewGestureManager::swipeToLeft);
        QSignalSpy toRight(m_manager.get(), &CPreviewGestureManager::swipeToRight);
        QSignalSpy potential(m_manager.get(), &CPreviewGestureManager::potentialSwipe);
        const QPointF start(500, 400);
        send(QEvent::TouchBegin, {point(0, start, start)}, 1000);
        // Half the way, with a few pixels of vertical drift that leave the movement clearly
        // horizontal.
        send(QEvent::TouchUpdate, {point(0, start, start + QPointF(dx / 2, 2))}, 1010);
        send(QEvent::TouchUpdate, {point(0, start, start + QPointF(dx, 3))}, 1020);
        // The lift repeats the last position, so just the time tells a flick from a stop: with a
        // pause of 20 it comes at 1040, with 150 at 1170.
        send(QEvent::TouchEnd, {point(0, start, start + QPointF(dx, 3))}, quint64(1020 + pauseMs));
        QCOMPARE(toLeft.count(), left);
        QCOMPARE(toRight.count(), right);
        const bool swiped = left + right > 0;
        // An offset of 0.0 is the snap back. It must come when no swipe was made and must not come
        // after a completed one.
        QCOMPARE(potential.contains(QVariantList{0.0}), !swiped);
    }

    // Moves are coalesced into 50 ms steps; the pan is the negated movement.
    void panCoalesced()
    {
        QSignalSpy pan(m_manager.get(), &CPreviewGestureManager::panBy);
        const QPointF start(500, 400);
        send(QEvent::TouchBegin, {point(0, start, start)}, 1);
        for (int i = 1; i <= 5; ++i) {
            // Each update is half a pixel further on, too little to be worth a pan by itself. The
            // fifth reaches (2.5, -2.5), and the whole distance has to arrive in one signal, so
            // fractions must be summed before rounding.
            send(QEvent::TouchUpdate, {point(0, start, start + QPointF(0.5 * i, -0.5 * i))}, quint64(1 + i));
        }
        QVERIFY(pan.wait(1000));
        QCOMPARE(pan.count(), 1);
        QCOMPARE(pan.first().at(0).toInt(), -3); // a pan of (-2.5, 2.5): halves away from zero
        QCOMPARE(pan.first().at(1).toInt(), 3);
        QVERIFY(m_manager->isGestureInProgress());
        // A jump of 250 px is dropped.
        pan.clear();
        // The last position was (2.5, -2.5), so x leaps by 250 while y stays put.
        send(QEvent::TouchUpdate, {point(0, start, start + QPointF(252.5, -2.5))}, 10);
        // Longer than two 50 ms steps, so a pan that was merely waiting would have come out by
        // now.
        QTest::qWait(120);
        QCOMPARE(pan.count(), 0);
    }

    // Fingers moving apart or together along any line pinch: sideways, up and
    // down, and along both diagonals.
    void pinchDirections_data()
    {
        // The second finger's step is the first one's negated, so one vector describes the whole
        // pinch.
        QTest::addColumn<QPointF>(
            "aStep"); // first finger's move per update; the second moves the opposite way
        QTest::addColumn<bool>("spread");
        QTest::newRow("horizontal apart") << QPointF(-15, 0) << true;
        QTest::newRow("vertical apart") << QPointF(0, -15) << true;
        QTest::newRow("vertical together") << QPointF(0, 15) << false;
        QTest::newRow("diagonal apart") << QPointF(-12, -12) << true;
        QTest::newRow("diagonal together") << QPointF(12, 12) << false;
        QTest::newRow("anti-diagonal apart") << QPointF(-12, 12) << true;
    }
    void pinchDirections()
    {
        QFETCH(QPointF, aStep);
        QFETCH(bool, spread);
        QSignalSpy pinch(m_manager.get(), &CPreviewGestureManager::pinchBy);
        // The first finger is on the side it moves away to when spreading.
        const QPointF centre(500, 400);
        // Puts the fingers six steps either side of the centre. For "horizontal apart" they start
        // at x 410 and 590, 180 apart, and two updates widen that to 240. For "vertical together"
        // they start at y 310 and 490 and close from 180 to 120.
        const QPointF gap = spread ? aStep * 6 : -aStep * 6;
        const QPointF a = centre + gap, b = centre - gap;
        send(QEvent::TouchBegin, {point(0, a, a), point(1, b, b)}, 1);
        send(QEvent::TouchUpdate, {point(0, a, a + aStep), point(1, b, b - aStep)}, 2);
        send(QEvent::TouchUpdate, {point(0, a, a + 2 * aStep), point(1, b, b - 2 * aStep)}, 3);
        QVERIFY(pinch.wait(1000));
        // A positive value stands for fingers moving apart; moving together must not give one.
        QCOMPARE(pinch.first().at(0).toDouble() > 0, spread);
    }

    // A lift that ends a pan or a pinch is no tap; mouse moves the platform
    // makes of the touches are held back while the gesture goes on.
    void noTapAfterGesture_data()
    {
        QTest::addColumn<bool>("twoFingers");
        QTest::newRow("pan") << false;
        QTest::newRow("pinch") << true;
    }
    // Goes through a whole gesture: movement until its signal arrives, a mouse move in between,
    // then the lift. The same mouse move must be held back before the lift and let through after
    // it.
    void noTapAfterGesture()
    {
        QFETCH(bool, twoFingers);
        QSignalSpy press(m_manager.get(), &CPreviewGestureManager::mouseButtonPress);
        QSignalSpy pinch(m_manager.get(), &CPreviewGestureManager::pinchBy);
        QSignalSpy pan(m_manager.get(), &CPreviewGestureManager::panBy);
        const QPointF a(400, 400), b(600, 400);
        const QPointF move(-30, 0);
        QList<QTouchEvent::TouchPoint> begin{point(0, a, a)}, moved{point(0, a, a + move)};
        if (twoFingers) {
            begin << point(1, b, b);
            // Subtracting the move sends the second finger the other way, so the distance grows
            // from 200 to 260.
            moved << point(1, b, b - move);
        }
        send(QEvent::TouchBegin, begin, 1);
        send(QEvent::TouchUpdate, moved, 2);
        // Waiting for the signal makes sure that the manager has recognised the gesture before the
        // mouse move and the lift are tried.
        QVERIFY((twoFingers ? pinch : pan).wait(1000));
        QMouseEvent mouseMove(QEvent::MouseMove, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
        QVERIFY(m_manager->eventFilter(m_area.get(), &mouseMove));
        // The fingers lift where they last were, so the lift adds no movement of its own.
        send(QEvent::TouchEnd, moved, 3);
        QCOMPARE(press.count(), 0);
        QVERIFY(!m_manager->eventFilter(m_area.get(), &mouseMove));
    }

    // Switching gestures off, or the window losing activation, in the middle
    // of a gesture drops what was gathered: nothing more comes, and a swipe in
    // progress snaps back.
    void interruptedGesture_data()
    {
        QTest::addColumn<bool>("deactivate");
        QTest::newRow("disabled") << false;
        QTest::newRow("window deactivated") << true;
    }
    // The interruption follows the move at once, before the step that would report it. Whatever
    // was gathered must then be thrown away, not sent late.
    void interruptedGesture()
    {
        QFETCH(bool, deactivate);
        QSignalSpy pan(m_manager.get(), &CPreviewGestureManager::panBy);
        QSignalSpy potential(m_manager.get(), &CPreviewGestureManager::potentialSwipe);
        const QPointF start(500, 400);
        send(QEvent::TouchBegin, {point(0, start, start)}, 1);
        send(QEvent::TouchUpdate, {point(0, start, start + QPointF(-40, 0))}, 2);
        if (deactivate) {
            QEvent event(QEvent::WindowDeactivate);
            m_manager->eventFilter(m_area.get(), &event);
            // The snap back is looked for without waiting, so it has to be emitted while the
            // deactivation is being handled.
            QVERIFY(potential.contains(QVariantList{0.0}));
        } else {
            m_manager->setEnabled(false);
        }
        QTest::qWait(150);
        QCOMPARE(pan.count(), 0);
        // -0.04 is the offset the dropped move would have reported: -40 pixels over a width of
        // 1000.
        QVERIFY(!potential.contains(QVariantList{-0.04}));
    }

    // A gesture begun soon after the last one ended keeps going past the
    // moment the last one's wind-down would have ended it.
    void gestureSoonAfterAnother()
    {
        QSignalSpy pan(m_manager.get(), &CPreviewGestureManager::panBy);
        const QPointF start(500, 400);
        send(QEvent::TouchBegin, {point(0, start, start)}, 1);
        send(QEvent::TouchEnd, {point(0, start, start)}, 2);
        // Real time, and well short of the one-second wind-down, so the next touch begins while
        // that is still running.
        QTest::qWait(300);
        send(QEvent::TouchBegin, {point(0, start, start)}, 400);
        QElapsedTimer clock;
        clock.start();
        int y = 0;
        // Keeps the second gesture moving for a full second. Together with the 300 ms before it,
        // this passes the moment when the first gesture's wind-down would have run out.
        for (; clock.elapsed() < 1000; y += 2) {
            send(QEvent::TouchUpdate, {point(0, start, start + QPointF(0, y))}, quint64(400 + y));
            QTest::qWait(20);
        }
        QVERIFY(m_manager->isActive());
        QTest::qWait(100); // the last step is out
        pan.clear();
        // The loop adds 2 to y once more after its last send. If 80 was sent last, y is now 82 and
        // 90 goes out, which makes the movement 10 and the pan -10.
        send(QEvent::TouchUpdate, {point(0, start, start + QPointF(0, y + 8))}, 3000); // 10 past the last
        QVERIFY(pan.wait(500));
        QCOMPARE(pan.first(), (QVariantList{0, -10}));
    }

    // Checks one real pinch and two near misses. Both fingers have to move, and in opposite
    // directions; moving side by side or with one finger resting gives no pinch.
    void pinch()
    {
        QSignalSpy pinch(m_manager.get(), &CPreviewGestureManager::pinchBy);
        QSignalSpy pan(m_manager.get(), &CPreviewGestureManager::panBy);
        const QPointF a(400, 400), b(600, 400);
        send(QEvent::TouchBegin, {point(0, a, a), point(1, b, b)}, 1);
        send(QEvent::TouchUpdate, {point(0, a, a + QPointF(-15, 0)), point(1, b, b + QPointF(15, 0))}, 2);
        send(QEvent::TouchUpdate, {point(0, a, a + QPointF(-30, 0)), point(1, b, b + QPointF(30, 0))}, 3);
        QVERIFY(pinch.wait(1000));
        QVERIFY(pinch.first().at(0).toDouble() > 0);
        // The fingers' movements cancel out, so a pinch around a fixed centre must not drag the
        // picture along.
        QCOMPARE(pan.count(), 0);

        // Two fingers moving together: no pinch, no pan.
        send(QEvent::TouchEnd, {point(0, a, a), point(1, b, b)}, 4);
        pinch.clear();
        send(QEvent::TouchBegin, {point(0, a, a), point(1, b, b)}, 10);
        // Both fingers shift by 40, so they stay 200 apart.
        send(QEvent::TouchUpdate, {point(0, a, a + QPointF(40, 0)), point(1, b, b + QPointF(40, 0))}, 11);
        QTest::qWait(150);
        QCOMPARE(pinch.count(), 0);
        QCOMPARE(pan.count(), 0);

        // One finger resting while the other moves away: not a pinch.
        send(QEvent::TouchEnd, {point(0, a, a), point(1, b, b)}, 12);
        // Tries each finger as the resting one. The distance does grow, from 200 to 240, so a
        // check of distance alone would wrongly see a pinch here.
        for (int moving : {0, 1}) {
            pinch.clear();
            const QPointF away = moving == 0 ? QPointF(-40, 0) : QPointF(40, 0);
            send(QEvent::TouchBegin, {point(0, a, a), point(1, b, b)}, 20);
            send(QEvent::TouchUpdate,
                 {point(0, a, moving == 0 ? a + away : a), point(1, b, moving == 1 ? b + away : b)}, 21);
            QTest::qWait(150);
            QCOMPARE(pinch.count(), 0);
            // Ends the sequence so that the next round's begin starts a new one.
            send(QEvent::TouchEnd, {point(0, a, a), point(1, b, b)}, 22);
        }
    }

    // A touch that lifts without moving becomes a mouse press, but just when it began on the
    // preview and the cursor is still there at the lift. The press count therefore stays at 1
    // after the first tap.
    void tap()
    {
        QSignalSpy press(m_manager.get(), &CPreviewGestureManager::mouseButtonPress);
        const QPointF at(500, 400);
        send(QEvent::TouchBegin, {point(0, at, at)}, 1);
        send(QEvent::TouchEnd, {point(0, at, at)}, 2);
        QCOMPARE(press.count(), 1);
        QCOMPARE(press.first().at(1).toBool(), false);
        // Elsewhere: nothing, and the touches pass on to become the other
        // widget's click.
        QCursor::setPos(m_area->mapToGlobal(QPoint(-50, -50)));
        // A false result means that the filter leaves the event to its normal receiver. The begin,
        // the update and the end must agree on this, or the other widget would get a broken
        // sequence.
        QVERIFY(!send(QEvent::TouchBegin, {point(0, at, at)}, 3));
        QVERIFY(!send(QEvent::TouchUpdate, {point(0, at, at)}, 4));
        QVERIFY(!send(QEvent::TouchEnd, {point(0, at, at)}, 5));
        QCOMPARE(press.count(), 1);
        // Nor a tap on a dialog or menu over the preview.
        QWidget dialog;
        // The dialog covers the inner part of the preview, 100 pixels in from each side, so the
        // cursor at (400, 300) is inside both rectangles. Position alone cannot tell them apart
        // here.
        dialog.setGeometry(m_area->geometry().adjusted(100, 100, -100, -100));
        dialog.show();
        QCursor::setPos(m_area->mapToGlobal(QPoint(400, 300)));
        QTouchEvent onDialog(QEvent::TouchBegin, nullptr, Qt::NoModifier, Qt::TouchPointStates(),
                             {point(0, at, at)});
        QVERIFY(!m_manager->eventFilter(&dialog, &onDialog));
        // No sequence was begun on the preview, so a lone end arriving there must not be taken or
        // turned into a tap.
        QVERIFY(!send(QEvent::TouchEnd, {point(0, at, at)}, 6));
        QCOMPARE(press.count(), 1);
        // A sequence begun on the preview stays the preview's to its end.
        QCursor::setPos(m_area->mapToGlobal(QPoint(400, 300)));
        // Unlike the begin above, this one is delivered to the preview itself and is taken.
        QVERIFY(send(QEvent::TouchBegin, {point(0, at, at)}, 6));
        QCursor::setPos(m_area->mapToGlobal(QPoint(-50, -50)));
        // The end is still taken although the cursor has left, because its begin was; it makes no
        // press, though.
        QVERIFY(send(QEvent::TouchEnd, {point(0, at, at)}, 7));
        QCOMPARE(press.count(), 1);
    }

    // The wheel is swallowed for a second after a gesture on the preview,
    // then passes; a touch begun elsewhere leaves it alone.
    void wheelAfterGesture_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<bool>("swallowed");
        QTest::newRow("on the preview") << QPoint(400, 300) << true;
        QTest::newRow("off the preview") << QPoint(-50, -50) << false;
    }
    // Makes a tap, sends the wheel at once, and sends it again when the manager has gone idle. The
    // cursor position of the row decides whether the tap counts as a gesture on the preview.
    void wheelAfterGesture()
    {
        QFETCH(QPoint, cursor);
        QFETCH(bool, swallowed);
        QCursor::setPos(m_area->mapToGlobal(cursor));
        const QPointF at(500, 400);
        send(QEvent::TouchBegin, {point(0, at, at)}, 1);
        send(QEvent::TouchEnd, {point(0, at, at)}, 2);
        // An angle delta of 120 is one notch of an ordinary mouse wheel.
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCOMPARE(m_manager->eventFilter(m_area.get(), &wheel), swallowed);
        // Polls until the wind-down is over instead of sleeping for a fixed time. In the "off the
        // preview" row no gesture was taken, so there is nothing to wait out.
        QTRY_VERIFY_WITH_TIMEOUT(!m_manager->isActive(), 3000);
        QVERIFY(!m_manager->eventFilter(m_area.get(), &wheel));
    }

    void disabledPassesEverything()
    {
        // init has switched gestures on, so this checks that turning them off takes effect on a
        // widget already added.
        m_manager->setEnabled(false);
        const QPointF at(500, 400);
        QTouchEvent begin(QEvent::TouchBegin, nullptr, Qt::NoModifier, Qt::TouchPointPressed,
                          {point(0, at, at)});
        QVERIFY(!m_manager->eventFilter(m_area.get(), &begin));
    }

    // The touchpad bridge's road: a synthetic contact moved by deltas.
    void touchpadSwipe()
    {
        QSignalSpy toRight(m_manager.get(), &CPreviewGestureManager::swipeToRight);
        QSignalSpy potential(m_manager.get(), &CPreviewGestureManager::potentialSwipe);
        // A delta without a start must not open a gesture by itself: no offset is reported and the
        // manager stays idle.
        m_manager->onDirectManipulationProcessGesture(-50, 0); // no start: nothing
        QVERIFY(!m_manager->isGestureInProgress());
        QTest::qWait(120);
        QCOMPARE(potential.count(), 0);
        QVERIFY(!m_manager->isActive());
        m_manager->onDirectManipulationStartGesture();
        QVERIFY(m_manager->isGestureInProgress());
        // Six deltas of -30 add up to -180 pixels, further than the 150 that swipe() shows to be
        // enough.
        for (int i = 0; i < 6; ++i)
            m_manager->onDirectManipulationProcessGesture(-30, 0);
        QVERIFY(potential.wait(1000)); // the live offset of the swipe
        QVERIFY(potential.first().at(0).toDouble() < 0);
        m_manager->onDirectManipulationFinishGesture(-20, 0);
        // As with real fingers, movement to the left ends in swipeToRight.
        QCOMPARE(toRight.count(), 1);
        QVERIFY(!m_manager->isGestureInProgress());
    }

private:
    // Whether the manager took the event.
    bool send(QEvent::Type type, const QList<QTouchEvent::TouchPoint>& points, quint64 timestamp)
    {
        // The filter is called directly instead of posting the event through Qt, so its return
        // value can be checked and no touch device is needed.
        QTouchEvent event(type, nullptr, Qt::NoModifier, Qt::TouchPointStates(), points);
        // The time comes from the caller, which lets the swipe test choose the pause before the
        // lift without really waiting.
        event.setTimestamp(timestamp);
        return m_manager->eventFilter(m_area.get(), &event);
    }

    // Declared before the manager, so that it is also destroyed after it, the same order that
    // cleanup follows.
    std::unique_ptr<QWidget> m_area;
    std::unique_ptr<CPreviewGestureManager> m_manager;
};

LUM_TEST_MAIN(tst_PreviewGestureManager)
#include "tst_PreviewGestureManager.moc"
