/*
 * Checks the library's ways of waiting: for a signal, for a predicate with or without a running
 * event loop, and for a pooled item to finish. Each test sets up what is waited for, then has
 * another thread, a timer or an earlier emission end the wait. GatedItem holds its run open
 * between two semaphores, so the test can look at it, or stop it, in the middle.
 */
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/RunnableItem.h>
#include <UtilsDllLumetrav1/Wait.h>

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <atomic>

using namespace ORVO_Lumetrav1;

class Emitter : public QObject
{
    Q_OBJECT
signals:
    void done();
};

class FlagPredicate : public ICustomWaitPredicate
{
public:
    // Atomic, because blockingWaitSeesOtherThreads sets it from a second thread while the waiting
    // thread reads it.
    std::atomic<bool> flag{false};
    bool isWaitFinished() const override { return flag.load(); }
};

// Blocks in work() until released, so a run can be observed while it lasts.
class GatedItem : public CQRunnableItem
{
    Q_OBJECT
public:
    // The item lives on the test's stack, so the pool must not delete it after the run.
    GatedItem() : CQRunnableItem(true) { setAutoDelete(false); }
    QSemaphore entered;
    QSemaphore gate;

protected:
    bool work() override
    {
        entered.release();
        gate.acquire();
        return !stopRequired();
    }
};

class tst_Wait : public QObject
{
    Q_OBJECT
private slots:
    void waiterEndsOnSignalFromAnotherThread()
    {
        Emitter emitter;
        COperationCompletionWaiter waiter(&emitter, SIGNAL(done()), true);
        QThread* thread = QThread::create([&emitter] { emit emitter.done(); });
        thread->start();
        // The waiter was built before the thread started, so the signal counts even if it comes
        // before this call.
        QVERIFY(waiter.startWaiting());
        thread->wait();
        delete thread;
    }

    void waiterSeesSignalEmittedBeforeTheWait()
    {
        Emitter emitter;
        COperationCompletionWaiter waiter(&emitter, SIGNAL(done()), false);
        emit emitter.done();
        QVERIFY(waiter.startWaiting());
    }

    void waiterEndsWhenTheSenderGoes()
    {
        auto* emitter = new Emitter;
        COperationCompletionWaiter waiter(emitter, SIGNAL(done()), false);
        // The timer can fire only once startWaiting() lets events run, so the sender dies in the
        // middle of the wait.
        QTimer::singleShot(0, emitter, [emitter] { delete emitter; });
        QVERIFY(!waiter.startWaiting());
        // A signal name that does not exist never waits.
        Emitter other;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("QObject::connect: No such signal.*"));
        COperationCompletionWaiter broken(&other, SIGNAL(missing()), false);
        QVERIFY(!broken.startWaiting());
    }

    void nonBlockingWaitKeepsEventsFlowing()
    {
        FlagPredicate predicate;
        // Only the event loop can set the flag: a hang here is the fault.
        QTimer::singleShot(5, [&predicate] { predicate.flag = true; });
        waitNonBlocking(predicate, true);
        QVERIFY(predicate.flag);
    }

    void blockingWaitSeesOtherThreads()
    {
        FlagPredicate predicate;
        QThread* thread = QThread::create([&predicate] { predicate.flag = true; });
        thread->start();
        waitBlocking(predicate);
        QVERIFY(predicate.flag);
        thread->wait();
        delete thread;
    }

    void runnableReportsItsRunAndStop_data()
    {
        QTest::addColumn<bool>("stopFirst");
        QTest::newRow("runs") << false;
        QTest::newRow("stopped while running") << true;
    }

    void runnableReportsItsRunAndStop()
    {
        QFETCH(bool, stopFirst);
        GatedItem item;
        QSignalSpy started(&item, &CQRunnableItem::started);
        QSignalSpy finished(&item, &CQRunnableItem::finished);
        QThreadPool::globalInstance()->start(&item);
        item.entered.acquire();
        QVERIFY(item.isStarted());
        if (stopFirst)
            item.stop();
        // The stop is requested while work() is still held, so stopRequired() is settled before
        // the gate opens.
        item.gate.release();
        item.waitFinishBlocking();
        QVERIFY(!item.isStarted());
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(started.count(), 1);
        // An undisturbed run reports (true, false), a stopped one (false, true).
        QCOMPARE(finished.first().at(0).toBool(), !stopFirst);
        QCOMPARE(finished.first().at(1).toBool(), stopFirst);
        // The pool's thread must be done with the item before the item leaves the stack.
        QThreadPool::globalInstance()->waitForDone();
    }
};

LUM_TEST_GUILESS_MAIN(tst_Wait)
#include "tst_Wait.moc"
