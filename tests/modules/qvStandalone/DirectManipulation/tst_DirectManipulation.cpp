// The touchpad bridge: gesture reports from content updates, and from touch
// events of a touchpad-type device over the page's window.
#include "support/TestMain.h"

#include "modules/qvStandalone/DirectManipulation/DirectManipulation.h"
#include "modules/qvStandalone/FilePreview/gestures/PreviewGestureManager.h"

#include <QCursor>
#include <QSignalSpy>
#include <QTouchDevice>
#include <QWidget>

namespace {

QTouchEvent::TouchPoint contact(int id, QPointF pos)
{
    QTouchEvent::TouchPoint p(id);
    p.setPos(pos);
    p.setStartPos(pos);
    p.setScreenPos(pos);
    return p;
}

} // namespace

class tst_DirectManipulation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_touchpad = QTest::createTouchDevice(QTouchDevice::TouchPad); }

    void reportsFromContentUpdates()
    {
        DirectManipulation bridge;
        QSignalSpy start(&bridge, &DirectManipulation::startGesture);
        QSignalSpy process(&bridge, &DirectManipulation::processGesture);
        QSignalSpy finish(&bridge, &DirectManipulation::finishGesture);
        // At rest right away: a finish that the gesture manager ignores.
        bridge.onViewportReady();
        QCOMPARE(finish.count(), 1);
        QCOMPARE(finish.last(), (QVariantList{-20.0f, -20.0f}));

        bridge.onContentUpdated(QPointF(0, 0));
        bridge.onContentUpdated(QPointF(10, 0));
        bridge.onContentUpdated(QPointF(13.5, 0));
        QCOMPARE(start.count(), 1);
        QCOMPARE(process.count(), 3);
        QCOMPARE(process.at(0), (QVariantList{0.0f, 0.0f})); // the start's zero delta
        QCOMPARE(process.at(2), (QVariantList{3.5f, 0.0f}));
        bridge.onViewportReady();
        QCOMPARE(finish.last(), (QVariantList{20.0f, -20.0f}));
        QCOMPARE(bridge.lastDelta(), QPointF());
        // A gesture starting from a moved content reports no jump.
        bridge.onContentUpdated(QPointF(-5, -5));
        QCOMPARE(start.count(), 2);
        QCOMPARE(process.last(), (QVariantList{0.0f, 0.0f}));
        bridge.onContentUpdated(QPointF(-7, -4));
        QCOMPARE(process.last(), (QVariantList{-2.0f, 1.0f}));
    }

    // Touchpad touches over the page drive a swipe through the gesture
    // manager; touches of a touch screen are left to the gesture manager.
    void touchpadDrivesGestureManager()
    {
        QWidget page;
        page.setGeometry(100, 100, 800, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCursor::setPos(page.mapToGlobal(QPoint(400, 300)));
        CPreviewGestureManager gestures;
        gestures.addWidget(&page);
        gestures.setEnabled(true);
        DirectManipulation bridge;
        QVERIFY(bridge.init(page.winId()));
        QVERIFY(bridge.init(page.winId()));
        QCOMPARE(bridge.clientSize(), QSize(800, 600));
        connect(&bridge, &DirectManipulation::startGesture, &gestures,
                &CPreviewGestureManager::onDirectManipulationStartGesture);
        connect(&bridge, &DirectManipulation::processGesture, &gestures,
                &CPreviewGestureManager::onDirectManipulationProcessGesture);
        connect(&bridge, &DirectManipulation::finishGesture, &gestures,
                &CPreviewGestureManager::onDirectManipulationFinishGesture);
        QSignalSpy toRight(&gestures, &CPreviewGestureManager::swipeToRight);
        QSignalSpy bridgeStart(&bridge, &DirectManipulation::startGesture);
        QSignalSpy bridgeProcess(&bridge, &DirectManipulation::processGesture);

        sendTouch(&page, QEvent::TouchBegin, {contact(0, {300, 300}), contact(1, {340, 300})});
        for (int i = 1; i <= 6; ++i)
            sendTouch(&page, QEvent::TouchUpdate,
                      {contact(0, {300.0 - 30 * i, 300}), contact(1, {340.0 - 30 * i, 300})});
        sendTouch(&page, QEvent::TouchEnd, {contact(0, {120, 300}), contact(1, {160, 300})});
        QCOMPARE(bridgeStart.count(), 1);
        QCOMPARE(toRight.count(), 1);
        // Two fingers moving together move the content as far as each of them.
        QCOMPARE(bridgeProcess.count(), 6);
        QCOMPARE(bridgeProcess.last(), (QVariantList{-30.0f, 0.0f}));

        // A touch screen's touches do not go through the bridge.
        bridgeStart.clear();
        QTouchDevice* screen = QTest::createTouchDevice(QTouchDevice::TouchScreen);
        QTouchEvent begin(QEvent::TouchBegin, screen, Qt::NoModifier, Qt::TouchPointPressed,
                          {contact(0, {300, 300})});
        QVERIFY(!bridge.eventFilter(&page, &begin));
        QCOMPARE(bridgeStart.count(), 0);
    }

    // Touchpad touches over another window, or moves without a touch begun
    // over the page, start no gesture.
    void ignoresOtherWindowsAndStrayMoves()
    {
        QWidget page;
        page.setGeometry(100, 100, 400, 300);
        page.show();
        QWidget other;
        QWidget otherChild(&other);
        other.setGeometry(600, 100, 400, 300);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        for (QWidget* widget : {&page, &other, &otherChild})
            widget->setAttribute(Qt::WA_AcceptTouchEvents);
        DirectManipulation bridge;
        QVERIFY(bridge.init(page.winId()));
        QSignalSpy start(&bridge, &DirectManipulation::startGesture);
        for (QWidget* target : {&other, &otherChild}) {
            sendTouch(target, QEvent::TouchBegin, {contact(0, {100, 100})});
            sendTouch(target, QEvent::TouchUpdate, {contact(0, {60, 100})});
            sendTouch(target, QEvent::TouchEnd, {contact(0, {60, 100})});
            QCOMPARE(start.count(), 0);
        }
        QTouchEvent stray(QEvent::TouchUpdate, m_touchpad, Qt::NoModifier, Qt::TouchPointStates(),
                          {contact(0, {60, 100})});
        bridge.eventFilter(&page, &stray);
        QCOMPARE(start.count(), 0);
        // The same touches over the page do start one.
        sendTouch(&page, QEvent::TouchBegin, {contact(0, {100, 100})});
        sendTouch(&page, QEvent::TouchUpdate, {contact(0, {60, 100})});
        QCOMPARE(start.count(), 1);
    }

    void processInputDoesNothing()
    {
        DirectManipulation bridge;
        QCOMPARE(bridge.processInput(nullptr), 0L);
        QVERIFY(!bridge.isInitialized());
    }

private:
    void sendTouch(QWidget* target, QEvent::Type type, const QList<QTouchEvent::TouchPoint>& points)
    {
        QTouchEvent event(type, m_touchpad, Qt::NoModifier, Qt::TouchPointStates(), points);
        QCoreApplication::sendEvent(target, &event);
    }

    QTouchDevice* m_touchpad = nullptr;
};

LUM_TEST_MAIN(tst_DirectManipulation)
#include "tst_DirectManipulation.moc"
