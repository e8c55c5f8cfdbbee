// Jobs on the real pool and its one worker thread, with fake tasks that poll
// their progress. Every test leaves the worker idle: its jobs stop and wait
// when they go out of scope.
#include "support/TestMain.h"

#include "TasksTestSupport.h"

#include "RiVurezaDizev/modules/correctionEngine/LogCapture.h"

#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/ProcessEngineJob.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/private/GlobalTasksPool.h"

#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QThreadPool>
#include <QTimer>

using ORVO_Lumetrav1::CDelayedCall;

// The tests control timing with a gated task: it occupies the single worker, so tasks added after
// waitForGate() are certain to be still waiting when the test inspects or drops them. Results that
// may lag behind the end of a wait, such as a task's deletion or a signal queued to this thread,
// are polled with QTRY_COMPARE.
class tst_GlobalTasksPool : public QObject
{
    Q_OBJECT
private slots:
    // Starting the reader skips what the log already holds, so the exact comparisons in later
    // tests see new entries only.
    void initTestCase() { QVERIFY(m_log.start()); }

    void runsTasksOneAtATimeInPriorityOrderOnOneWorker()
    {
        Probe probe;
        CProcessEngineJob job(nullptr);
        // Without this task the worker could start "a" before "b" is queued, and the order would
        // depend on timing.
        job.addTask(new FakeTask(&probe, "gate", 0, FakeTask::Gated), QVariant(), CProcessEngineJob::Queue);
        QVERIFY(waitForGate(probe));
        const QList<int> priorities{905, 900, 905, 900};
        for (int i = 0; i < priorities.size(); ++i)
            job.addTask(new FakeTask(&probe, QString(QChar('a' + i)), priorities[i]), QVariant(),
                        CProcessEngineJob::Queue);
        QVERIFY(job.hasTasks());
        probe.gate.release();
        job.wait();

        // The lower number runs first and equal numbers keep the order of adding: a=905, b=900,
        // c=905, d=900 gives b, d, a, c.
        QCOMPARE(probe.started(), (QStringList{"gate", "b", "d", "a", "c"}));
        QVERIFY(!job.hasTasks() && !job.isRunning());
        const QList<QThread*> threads = probe.threads();
        QVERIFY(threads.first() != QThread::currentThread());
        // Every recorded thread equals the first, so all five tasks shared one worker.
        QCOMPARE(threads.count(threads.first()), threads.size());
        QTRY_COMPARE(probe.destroyed().size(), 5);
    }

    void reservesOneGlobalPoolThreadWhileDraining()
    {
        QThreadPool* global = QThreadPool::globalInstance();
        // The count is compared with this baseline rather than with zero, so other users of the
        // global pool at this point do not matter.
        const int idle = global->activeThreadCount();
        Probe probe;
        CProcessEngineJob job(nullptr);
        job.addTask(new FakeTask(&probe, "gate", 0, FakeTask::Gated), QVariant(), CProcessEngineJob::Queue);
        QVERIFY(waitForGate(probe));
        QCOMPARE(global->activeThreadCount(), idle + 1);
        probe.gate.release();
        job.wait();
        // The reservation may be given back slightly after the wait ends, hence the polling.
        QTRY_COMPARE(global->activeThreadCount(), idle);
    }

    void newTaskReplacesWaitingTaskWithSameId()
    {
        Probe probe;
        TaskOwner owner;
        CProcessEngineJob job(&owner);
        job.addTask(new FakeTask(&probe, "gate", 0, FakeTask::Gated), QVariant(), CProcessEngineJob::Queue);
        QVERIFY(waitForGate(probe));
        job.addTask(new FakeTask(&probe, "x", 900), 1, CProcessEngineJob::Queue);
        job.addTask(new FakeTask(&probe, "x", 905), 2, CProcessEngineJob::Queue);
        // The first "x" is deleted while the second is being added, not when the worker gets to
        // it; the gated task is still running, so nothing else can be in the list.
        QCOMPARE(probe.destroyed(), QStringList{"x"});
        probe.gate.release();
        job.wait();
        QCOMPARE(probe.started(), (QStringList{"gate", "x"}));
        // The owner lives in this thread while the tasks emit on the worker, so the signals are
        // queued and need an event loop to arrive. The replaced "x" sends none, which leaves one
        // entry for it.
        QTRY_COMPARE(owner.received, (QStringList{"gate", "x"}));
    }

    void deferredTasksReachTheQueueTogetherInAddOrder()
    {
        Probe probe;
        CProcessEngineJob job(nullptr);
        QStringList ids;
        for (int i = 0; i < 10; ++i) {
            ids << QString::number(i);
            job.addTask(new FakeTask(&probe, ids.last(), 900), QVariant(), CProcessEngineJob::Deferred);
        }
        QVERIFY(job.hasTasks());
        // The push is a delayed call registered under the job and this method name. Renaming the
        // method means changing the string here and in the next test.
        QVERIFY(Singleton<CDelayedCall>::instance()->isActive(&job, "pushPendingTasksToPool"));
        QVERIFY(probe.started().isEmpty());
        // Equal priorities make the start order show the order of adding, 0 to 9.
        QTRY_COMPARE(probe.started(), ids);
    }

    void deferredTasksCanBeDroppedBeforeThePush()
    {
        Probe probe;
        CProcessEngineJob job(nullptr);
        for (int data : {1, 2, 3})
            job.addTask(new FakeTask(&probe, QString::number(data), 900), data, CProcessEngineJob::Deferred);
        // The predicate compares the data passed to addTask, not the id; here both read 2.
        DataIs second(2);
        job.removeTasks(&second);
        QCOMPARE(probe.destroyed(), QStringList{"2"});
        // The others are still pushed on time, with no wait to push them.
        QTRY_COMPARE(probe.started(), (QStringList{"1", "3"}));

        job.addTask(new FakeTask(&probe, "dropped", 900), QVariant(), CProcessEngineJob::Deferred);
        job.clearPendingTasks();
        QVERIFY(!job.hasTasks());
        // Clearing the pending tasks must also take back the delayed call, as there is nothing
        // left to push.
        QVERIFY(!Singleton<CDelayedCall>::instance()->isActive(&job, "pushPendingTasksToPool"));
        QVERIFY(probe.destroyed().contains("dropped"));
        job.wait();
        QVERIFY(!probe.started().contains("dropped"));
    }

    void cancelTasksCancelsOnlyMatchingTasks()
    {
        Probe probe;
        CProcessEngineJob job(nullptr);
        job.addTask(new FakeTask(&probe, "run", 0, FakeTask::Gated), QVariant(), CProcessEngineJob::Queue);
        QVERIFY(waitForGate(probe));
        job.addTask(new FakeTask(&probe, "drop", 900), QVariant(), CProcessEngineJob::Queue);
        job.addTask(new FakeTask(&probe, "keep", 900), QVariant(), CProcessEngineJob::Queue);
        IdIn matching({"run", "drop"});
        // The gate is not opened in this test, so "run" can end only by being cancelled. Passing
        // true makes the call wait for the whole job, not just the matching tasks: "keep" has
        // already run when it returns.
        job.cancelTasks(&matching, true);

        QCOMPARE(probe.cancelled(), QStringList{"run"});
        QVERIFY(probe.destroyed().contains("drop"));
        QCOMPARE(probe.started(), (QStringList{"run", "keep"}));
        QVERIFY(!job.isRunning());
    }

    void cancellingWaitingTasksLeavesTheRunningOneAlone()
    {
        // E.g. the thumbnails of files scrolled away are dropped while a
        // preview renders: the render goes on.
        Probe probe;
        CProcessEngineJob job(nullptr);
        job.addTask(new FakeTask(&probe, "run", 0, FakeTask::Gated), QVariant(), CProcessEngineJob::Queue);
        QVERIFY(waitForGate(probe));
        job.addTask(new FakeTask(&probe, "drop", 900), QVariant(), CProcessEngineJob::Queue);
        IdIn waiting({"drop"});
        // This must not wait: the running task is not cancelled and its gate opens only
        // afterwards, so a waiting call would not return.
        job.cancelTasks(&waiting, false);
        QVERIFY(probe.destroyed().contains("drop"));

        probe.gate.release();
        job.wait();
        QVERIFY(probe.cancelled().isEmpty());
        // The finish comes from the opened gate, and "drop" is missing because it was deleted
        // unrun.
        QCOMPARE(probe.finished(), QStringList{"run"});
    }

    void jobsLeaveEachOtherAlone()
    {
        Probe probe;
        CProcessEngineJob jobA(nullptr), jobB(nullptr);
        jobA.addTask(new FakeTask(&probe, "a", 0, FakeTask::Gated), QVariant(), CProcessEngineJob::Queue);
        QVERIFY(waitForGate(probe));
        jobB.addTask(new FakeTask(&probe, "b", 900), QVariant(), CProcessEngineJob::Deferred);

        // The predicate matches the tasks of both jobs on purpose; the call on jobB must still not
        // reach jobA's running task.
        IdIn all({"a", "b"});
        jobB.cancelTasks(&all, false);
        QVERIFY(probe.destroyed().contains("b"));
        // Returns although the worker is busy, because a job waits for its own tasks only. Waiting
        // for the worker to be idle would hang here, as jobA's gate is still shut.
        jobB.wait();
        QVERIFY(jobA.isRunning());
        QVERIFY(!jobB.isRunning());
        // The running task is not a waiting one.
        QVERIFY(!jobA.hasTasks());

        probe.gate.release();
        jobA.wait();
        QVERIFY(probe.cancelled().isEmpty());
        QCOMPARE(probe.finished(), QStringList{"a"});
    }

    void stopEndsTheRunningTaskAndDeliversItsSignals()
    {
        Probe probe;
        TaskOwner owner;
        QStringList receivedWhenStopped; // outlives the job, which stops again when destroyed
        CProcessEngineJob job(&owner);
        // Takes a snapshot at the moment of the signal, which shows that the done() queued by the
        // cancelled task reached the owner before stopped() was emitted.
        connect(&job, &CProcessEngineJob::stopped, this, [&] { receivedWhenStopped = owner.received; });
        job.addTask(new FakeTask(&probe, "running", 0, FakeTask::Gated), QVariant(),
                    CProcessEngineJob::Queue);
        QVERIFY(waitForGate(probe));
        job.addTask(new FakeTask(&probe, "waiting", 900), QVariant(), CProcessEngineJob::Queue);
        job.addTask(new FakeTask(&probe, "deferred", 900), QVariant(), CProcessEngineJob::Deferred);

        job.stop(true);
        QCOMPARE(probe.cancelled(), QStringList{"running"});
        QVERIFY(!job.isRunning() && !job.hasTasks());
        QCOMPARE(receivedWhenStopped, QStringList{"running"});
        QVERIFY(probe.destroyed().contains("waiting") && probe.destroyed().contains("deferred"));

        // The job takes work again.
        QVERIFY(!job.isCancelled());
        // The cancellation must not stick to the job: "after" runs to its end and does not join
        // the cancelled list.
        job.addTask(new FakeTask(&probe, "after", 900), QVariant(), CProcessEngineJob::Queue);
        job.wait();
        QCOMPARE(probe.started(), (QStringList{"running", "after"}));
        QCOMPARE(probe.cancelled(), QStringList{"running"});
    }

    void exceptionEndsOnlyItsTask_data()
    {
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<QString>("logged");
        // The expected text is the whole entry as the log reader returns it, severity letter
        // first, and is compared exactly, so the trailing space counts. A framework exception is
        // logged as a warning, the other two as errors.
        QTest::newRow("framework")
            << int(FakeTask::ThrowOrvo)
            << "W exception of Orvo framework (TestFailure) occurred: the fake task failed ";
        QTest::newRow("bad_alloc") << int(FakeTask::ThrowBadAlloc)
                                   << "E engine task \"bad_alloc\" failed with an exception: std::bad_alloc";
        QTest::newRow("foreign") << int(FakeTask::ThrowOther)
                                 << "E engine task \"foreign\" failed with an unknown exception";
    }
    void exceptionEndsOnlyItsTask()
    {
        QFETCH(int, behaviour);
        QFETCH(QString, logged);
        // The row name doubles as the task id, and two of the expected log lines quote it, so a
        // renamed row needs its line changed too.
        const QString id = QString::fromLatin1(QTest::currentDataTag());
        const int idle = QThreadPool::globalInstance()->activeThreadCount();
        Probe probe;
        CProcessEngineJob job(nullptr);
        job.addTask(new FakeTask(&probe, "gate", 0, FakeTask::Gated), QVariant(), CProcessEngineJob::Queue);
        QVERIFY(waitForGate(probe));
        // Priorities 1 and 2 put the throwing task before "next", so "next" running proves that
        // the worker outlived the exception.
        job.addTask(new FakeTask(&probe, id, 1, FakeTask::Behaviour(behaviour)), QVariant(),
                    CProcessEngineJob::Queue);
        job.addTask(new FakeTask(&probe, "next", 2), QVariant(), CProcessEngineJob::Queue);
        probe.gate.release();
        job.wait();

        QCOMPARE(probe.started(), (QStringList{"gate", id, "next"}));
        // The throw skips the fake's recordFinish, so the failed id is absent here, yet the task
        // is still deleted.
        QCOMPARE(probe.finished(), (QStringList{"gate", "next"}));
        QVERIFY(probe.destroyed().contains(id));
        QCOMPARE(m_log.take(), QStringList{logged});
        // The reserved thread must be returned after a failed task as well.
        QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), idle);
    }

    void waitingAddReturnsOnceTheTaskIsGone_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("blocking") << int(CProcessEngineJob::QueueAndWaitBlocking);
        QTest::newRow("processing events") << int(CProcessEngineJob::QueueAndWaitNonBlocking);
    }
    void waitingAddReturnsOnceTheTaskIsGone()
    {
        QFETCH(int, mode);
        Probe probe;
        CProcessEngineJob job(nullptr);
        // No polling follows: both waiting modes promise that the task has run and been deleted by
        // the time addTask returns.
        job.addTask(new FakeTask(&probe, "waited", 900), QVariant(), mode);
        QCOMPARE(probe.started(), QStringList{"waited"});
        QCOMPARE(probe.destroyed(), QStringList{"waited"});
    }

    void jobDestroyedDuringAWaitDropsItsTask()
    {
        Probe probe;
        CProcessEngineJob holder(nullptr);
        holder.addTask(new FakeTask(&probe, "gate", 0, FakeTask::Gated), QVariant(),
                       CProcessEngineJob::Queue);
        QVERIFY(waitForGate(probe));

        auto* job = new CProcessEngineJob(nullptr);
        // The timer can fire only because the non-blocking mode processes events while it waits.
        // The gate keeps "victim" queued, so the job is deleted in the middle of its own addTask,
        // which must still return.
        QTimer::singleShot(0, job, [job] { delete job; });
        job->addTask(new FakeTask(&probe, "victim", 900), QVariant(),
                     CProcessEngineJob::QueueAndWaitNonBlocking);
        QCOMPARE(probe.destroyed(), QStringList{"victim"});

        probe.gate.release();
        holder.wait();
        // The victim was taken out of the queue with its job, so the freed worker finds nothing to
        // run.
        QCOMPARE(probe.started(), QStringList{"gate"});
    }

    void jobDestroyedWhileItsStopWaits()
    {
        Probe probe;
        // QPointer turns null when the job is deleted, which is how the test sees that the job
        // went during its own stop.
        QPointer<CProcessEngineJob> job = new CProcessEngineJob(nullptr);
        // This task ignores cancellation, so the stop has to keep waiting until the gate is
        // opened.
        job->addTask(new FakeTask(&probe, "stubborn", 0, FakeTask::Stubborn), QVariant(),
                     CProcessEngineJob::Queue);
        QVERIFY(waitForGate(probe));
        // Both run inside the stop's wait: the job goes, and its destructor's
        // own wait ends once the task lets go.
        QTimer::singleShot(0, job, [&job] { delete job; });
        // The context is the test object and not the job: a timer tied to the job would go with
        // it, and the gate would stay shut.
        QTimer::singleShot(0, this, [&probe] { probe.gate.release(); });
        job->stop(true);
        QVERIFY(!job);
        QCOMPARE(probe.finished(), QStringList{"stubborn"});
        QTRY_COMPARE(probe.destroyed(), QStringList{"stubborn"});
    }

    void tasksNeverRunNested()
    {
        Probe probe;
        CProcessEngineJob job(nullptr);
        auto* outer = new FakeTask(&probe, "outer", 0, FakeTask::NestedLoop);
        // Queued from the worker while it runs a nested event loop: the drain
        // this triggers there is postponed until the outer task ends.
        outer->onStart = [&probe](CProcessEngineJob* owner) {
            owner->addTask(new FakeTask(&probe, "inner", 0), QVariant(), CProcessEngineJob::Queue);
        };
        job.addTask(outer, QVariant(), CProcessEngineJob::Queue);
        QVERIFY(waitForGate(probe));
        // The fake opens gateReached after onStart has returned, so "inner" is already queued here
        // and still has not started.
        QCOMPARE(probe.started(), QStringList{"outer"});
        probe.gate.release();
        job.wait();
        // The order of finishing is the proof: a nested run would have finished "inner" before
        // "outer".
        QCOMPARE(probe.finished(), (QStringList{"outer", "inner"}));
        QCOMPARE(probe.started(), (QStringList{"outer", "inner"}));
    }

    void waitOnTheWorkerReturnsAtOnce()
    {
        Probe probe;
        CProcessEngineJob job(nullptr);
        auto* task = new FakeTask(&probe, "self-waiting", 0);
        // The job cannot become idle while this very task is running, so a real wait here would
        // block the worker on itself. The call logs an error and returns instead, and the task
        // finishes normally.
        task->onStart = [](CProcessEngineJob* owner) { owner->wait(); };
        job.addTask(task, QVariant(), CProcessEngineJob::QueueAndWaitBlocking);
        QCOMPARE(probe.finished(), QStringList{"self-waiting"});
        QCOMPARE(m_log.take(),
                 QStringList{"E a job was waited for on the engine worker thread; not waiting"});
    }

private:
    // One reader serves all tests, and its offset moves on with each take(). A test that causes
    // log entries should take them, or they show up in a later exact comparison.
    LumTest::AppLogReader m_log;
};

LUM_TEST_MAIN(tst_GlobalTasksPool)
#include "tst_GlobalTasksPool.moc"
