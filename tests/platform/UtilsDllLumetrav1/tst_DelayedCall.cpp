/*
 * Checks the shared CDelayedCall, which calls a receiver's slot, named as text, after a delay in
 * milliseconds. Each test makes its own Receiver, schedules calls through the one Singleton
 * instance, lets the event loop run with QTRY_ or qWait, and then looks at what the receiver
 * recorded. As the instance outlives every test, a repeating call has to be discarded before its
 * test ends. Waits after the expected call are longer than the delay, so that a surplus call would
 * have time to arrive and be counted.
 */
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QThread>

using ORVO_Lumetrav1::CDelayedCall;

// Records what reaches it. The tests name these slots as strings, so renaming one here compiles
// but breaks the calls. All slots raise the same counter, so calls counts deliveries to the whole
// object.
class Receiver : public QObject
{
    Q_OBJECT
public:
    int calls = 0;
    QVariant lastArgument;
    // Set by ping alone; the other slots leave it as it was.
    Qt::HANDLE callThread = nullptr;

public slots:
    void ping()
    {
        ++calls;
        callThread = QThread::currentThreadId();
    }
    void take(const QVariant& value)
    {
        ++calls;
        lastArgument = value;
    }
    void enable(bool on)
    {
        ++calls;
        lastArgument = on;
    }
};

class tst_DelayedCall : public QObject
{
    Q_OBJECT
private slots:
    void singleShotCallsOnce()
    {
        Receiver receiver;
        Singleton<CDelayedCall>::instance()->invoke(10, &receiver, "ping", true);
        QVERIFY(Singleton<CDelayedCall>::instance()->isActive(&receiver, "ping"));
        QTRY_COMPARE(receiver.calls, 1);
        QVERIFY(!Singleton<CDelayedCall>::instance()->isActive(&receiver, "ping"));
        // Five times the delay, so a timer that went on repeating would raise the count above 1.
        QTest::qWait(50);
        QCOMPARE(receiver.calls, 1);
    }

    // The last argument of invoke is false here, which makes the call repeat. The count is taken
    // right after discard, with no event loop run in between, so anything arriving later must come
    // from a timer still alive.
    void repeatingCallsUntilDiscarded()
    {
        Receiver receiver;
        Singleton<CDelayedCall>::instance()->invoke(5, &receiver, "ping", false);
        QTRY_VERIFY(receiver.calls >= 3);
        Singleton<CDelayedCall>::instance()->discard(&receiver, "ping");
        const int seen = receiver.calls;
        QTest::qWait(50);
        QCOMPARE(receiver.calls, seen);
    }

    void passesTheArgument()
    {
        Receiver receiver;
        Singleton<CDelayedCall>::instance()->invokeWithArgs(0, &receiver, "take", QVariant(42));
        QTRY_COMPARE(receiver.calls, 1);
        QCOMPARE(receiver.lastArgument.toInt(), 42);
    }

    // The slot takes a plain bool, unlike take, which receives the QVariant itself. The argument
    // therefore has to be unpacked to the parameter's type for the call to match.
    void convertsTheArgumentToTheSlotsType()
    {
        Receiver receiver;
        Singleton<CDelayedCall>::instance()->invokeWithArgs(0, &receiver, "enable", QVariant(true));
        QTRY_COMPARE(receiver.calls, 1);
        QCOMPARE(receiver.lastArgument, QVariant(true));
    }

    // One pending call per member: a new invoke of a member replaces its own
    // pending call and leaves the receiver's other members alone.
    void callsOfOtherMembersStayPending()
    {
        Receiver receiver;
        Singleton<CDelayedCall>::instance()->invoke(20, &receiver, "ping");
        Singleton<CDelayedCall>::instance()->invokeWithArgs(20, &receiver, "take", QVariant(7));
        QVERIFY(Singleton<CDelayedCall>::instance()->isActive(&receiver, "ping"));
        QVERIFY(Singleton<CDelayedCall>::instance()->isActive(&receiver, "take"));
        QTRY_COMPARE(receiver.calls, 2);
        QCOMPARE(receiver.lastArgument, QVariant(7));
        QVERIFY(receiver.callThread);

        // Both members are scheduled again and only take is discarded. The total thus goes from 2
        // to 3 through ping alone, and the argument stays 7 because the call carrying 8 is
        // dropped.
        Singleton<CDelayedCall>::instance()->invoke(20, &receiver, "ping");
        Singleton<CDelayedCall>::instance()->invokeWithArgs(20, &receiver, "take", QVariant(8));
        Singleton<CDelayedCall>::instance()->discard(&receiver, "take");
        QTRY_COMPARE(receiver.calls, 3);
        QTest::qWait(60);
        QCOMPARE(receiver.calls, 3);
        QCOMPARE(receiver.lastArgument, QVariant(7));
    }

    // Repeated requests of one member collapse into one call, with the last
    // request's argument: what the window relies on to redraw or relayout
    // once after a burst of changes.
    void newInvokeReplacesThePendingCall()
    {
        Receiver receiver;
        // The loop runs no events, so none of the five requests can be delivered before the next
        // one replaces it. Only the last, with 5, is left when the event loop runs.
        for (int value = 1; value <= 5; ++value)
            Singleton<CDelayedCall>::instance()->invokeWithArgs(20, &receiver, "take", QVariant(value));
        QTRY_COMPARE(receiver.calls, 1);
        QCOMPARE(receiver.lastArgument, QVariant(5));
        QTest::qWait(60);
        QCOMPARE(receiver.calls, 1);
    }

    void discardedCallNeverComes()
    {
        Receiver receiver;
        Singleton<CDelayedCall>::instance()->invoke(20, &receiver, "ping");
        // With no member named, discard has to drop the receiver's pending ping as well.
        Singleton<CDelayedCall>::instance()->discard(&receiver);
        QTest::qWait(60);
        QCOMPARE(receiver.calls, 0);
    }

    void destroyedReceiverIsDropped()
    {
        auto* receiver = new Receiver;
        Singleton<CDelayedCall>::instance()->invoke(20, receiver, "ping");
        delete receiver;
        // The pointer is dangling by now, so the lookup must do no more than compare it and may
        // not reach into the object.
        QVERIFY(!Singleton<CDelayedCall>::instance()->isActive(receiver, "ping"));
        QTest::qWait(60); // a delivery to the dead receiver would crash here
    }

    // The receiver lives in a worker thread while invoke is called from the test's thread. The
    // slot must run in the worker, which is checked by comparing thread ids.
    void deliversInTheReceiversThread()
    {
        QThread worker;
        worker.start();
        Receiver receiver;
        receiver.moveToThread(&worker);
        Qt::HANDLE workerId = nullptr;
        // The blocking call returns only after the lambda has run in the worker, so workerId is
        // set before it is compared. The same connection type within a single thread would
        // deadlock.
        QMetaObject::invokeMethod(&receiver, [&] { workerId = QThread::currentThreadId(); },
                                  Qt::BlockingQueuedConnection);
        Singleton<CDelayedCall>::instance()->invoke(5, &receiver, "ping");
        QTRY_COMPARE(receiver.calls, 1);
        QCOMPARE(receiver.callThread, workerId);
        // A QThread must not be destroyed while it runs. Waiting here also ends the worker's event
        // loop before the receiver, which is destroyed first, goes out of scope.
        worker.quit();
        worker.wait();
    }
};

LUM_TEST_GUILESS_MAIN(tst_DelayedCall)
#include "tst_DelayedCall.moc"
