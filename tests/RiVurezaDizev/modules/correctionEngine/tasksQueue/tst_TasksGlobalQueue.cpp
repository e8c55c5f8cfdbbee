// The global queue and the task base on one thread: order, replacement,
// removal by predicate, and how one task run honours its cancel tests.
#include "support/TestMain.h"

#include "TasksTestSupport.h"

#include "RiVurezaDizev/modules/correctionEngine/LogCapture.h"

#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/ProcessEngineJob.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/private/TasksGlobalQueue.h"

namespace {

// Gives one fixed answer, standing in for the worker's stop request when a task is run by hand.
class FlagTest : public Testable
{
public:
    explicit FlagTest(bool set) : m_set(set) {}
    bool Test() override { return m_set; }

private:
    bool m_set;
};

// Empties the queue and returns the ids in the order they came out. Each task is deleted as it is
// taken, so a Probe records it as destroyed afterwards.
QStringList drain(CTasksGlobalQueue& queue)
{
    QStringList ids;
    CTaskExtraData extra;
    // Starts as true so that at least one take happens; from then on takeFirst() sets it.
    bool more = true;
    while (more) {
        // takeFirst() hands over ownership, and the unique_ptr deletes the task at the end of the
        // pass.
        std::unique_ptr<CBaseTask> task(queue.takeFirst(extra, more));
        // An empty queue yields a null task, so draining one returns an empty list.
        if (!task)
            break;
        ids << task->taskId();
    }
    return ids;
}

} // namespace

class tst_TasksGlobalQueue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_log.start()); }

    void takesByPriorityThenArrival_data()
    {
        // A lower number is taken first. With 905, 900, 905, 900 the tasks b and d at 900 come
        // before a and c at 905, and arrival decides within each pair.
        QTest::addColumn<QList<int>>("priorities");
        QTest::addColumn<QStringList>("expected");
        // Tasks are named a, b, c... in the order they are added.
        QTest::newRow("mixed") << QList<int>{905, 900, 905, 900} << QStringList{"b", "d", "a", "c"};
        QTest::newRow("equal keep arrival") << QList<int>{1, 1, 1} << QStringList{"a", "b", "c"};
        // A negative priority is not the most urgent one: a with -1 comes after c (900) and b
        // (905).
        QTest::newRow("negative ranks last") << QList<int>{-1, 905, 900} << QStringList{"c", "b", "a"};
    }
    void takesByPriorityThenArrival()
    {
        QFETCH(QList<int>, priorities);
        QFETCH(QStringList, expected);
        Probe probe;
        CTasksGlobalQueue queue;
        // Names follow the index, 0 giving "a" and 1 giving "b", so the expected ids show the
        // arrival order.
        for (int i = 0; i < priorities.size(); ++i)
            queue.addTask(new FakeTask(&probe, QString(QChar('a' + i)), priorities[i]), nullptr, QVariant());
        QCOMPARE(drain(queue), expected);
    }

    void sameIdReplacesWaitingTask()
    {
        Probe probe;
        CTasksGlobalQueue queue;
        // Must not be used after the second "x" is added, since the queue deletes the replaced
        // task at that moment.
        FakeTask* first = new FakeTask(&probe, "x", 900);
        queue.addTask(first, nullptr, 1);
        queue.addTask(new FakeTask(&probe, "y", 905), nullptr, 2);
        queue.addTask(new FakeTask(&probe, "X", 905), nullptr, 3); // ids are case-sensitive
        queue.addTask(new FakeTask(&probe, "x", 905), nullptr, 4);
        // Only the old "x" is gone: "X" differs in case and replaced nothing.
        QCOMPARE(probe.destroyed(), QStringList{"x"});

        // The newcomer takes the place of its own priority and arrival.
        QStringList order;
        QVariantList data;
        CTaskExtraData extra;
        bool more = true;
        // Ends on the null task and not on `more`, so the last call is made on an empty queue and
        // `more` must then be false.
        while (std::unique_ptr<CBaseTask> task{queue.takeFirst(extra, more)}) {
            order << task->taskId();
            data << extra.data();
        }
        // The old "x" at 900 would have come out first. Its replacement has 905 and arrived last,
        // so it follows y and X, and it brings its own data, 4.
        QCOMPARE(order, (QStringList{"y", "X", "x"}));
        QCOMPARE(data, (QVariantList{2, 3, 4}));
        QVERIFY(!more);
    }

    void takeFirstTellsWhetherMoreRemain()
    {
        Probe probe;
        CProcessEngineJob job(nullptr);
        CTasksGlobalQueue queue;
        CTaskExtraData extra;
        bool more = true;
        // `more` goes in as true, so the next check proves that an empty take clears it.
        QVERIFY(!queue.takeFirst(extra, more));
        QVERIFY(!more);

        queue.addTask(new FakeTask(&probe, "a", 1), &job, QVariant());
        queue.addTask(new FakeTask(&probe, "b", 2), &job, QVariant());
        std::unique_ptr<CBaseTask> a(queue.takeFirst(extra, more));
        // One task is still waiting after the first take, none after the second; the flag speaks
        // of the queue after the take.
        QVERIFY(a && more);
        QCOMPARE(extra.job(), &job);
        std::unique_ptr<CBaseTask> b(queue.takeFirst(extra, more));
        QVERIFY(b && !more);
        // Taken but not yet settled still counts as the job's.
        QVERIFY(queue.containsTaskOfJob(&job));
        // Until this call the queue counts taken tasks as belonging to their job, which covers the
        // time in which a worker is still running one.
        queue.settleTaken();
        QVERIFY(!queue.containsTaskOfJob(&job));
    }

    void removesOnlyTheJobsMatchingTasks()
    {
        Probe probe;
        CProcessEngineJob jobA(nullptr), jobB(nullptr), idle(nullptr);
        CTasksGlobalQueue queue;
        queue.addTask(new FakeTask(&probe, "a1", 1), &jobA, 1);
        queue.addTask(new FakeTask(&probe, "a2", 1), &jobA, 2);
        // Has the same data as a2 but another job, so it shows that the predicate is applied only
        // within the given job.
        queue.addTask(new FakeTask(&probe, "b2", 1), &jobB, 2);
        queue.addTask(new FakeTask(&probe, "a3", 1), &jobA, 3);

        const DataIs none(99), two(2);
        // A null predicate matches all of a job's tasks. This job has none, so nothing may
        // disappear.
        queue.removeJobTasks(&idle, nullptr);
        queue.removeJobTasks(&jobA, &none);
        QVERIFY(probe.destroyed().isEmpty());
        QVERIFY(queue.containsTaskOfJob(&jobA));
        QVERIFY(!queue.containsTaskOfJob(&idle));

        // Both a2 and b2 carry the data 2, yet only a2 of job A is deleted.
        queue.removeJobTasks(&jobA, &two);
        QCOMPARE(probe.destroyed(), QStringList{"a2"});
        queue.removeJobTasks(&jobB, nullptr);
        QVERIFY(!queue.containsTaskOfJob(&jobB));
        // The remaining tasks of job A keep their order after removals around them.
        QCOMPARE(drain(queue), (QStringList{"a1", "a3"}));
    }

    void taskOfDestroyedJobStillComesOut()
    {
        Probe probe;
        CTasksGlobalQueue queue;
        auto job = std::make_unique<CProcessEngineJob>(nullptr);
        queue.addTask(new FakeTask(&probe, "orphan", 1), job.get(), QStringLiteral("data"));
        // The job goes while its task is still waiting. The queue must neither drop the task nor
        // give out the dead pointer: the task comes out with its data and a null job.
        job.reset();

        CTaskExtraData extra;
        bool more = true;
        std::unique_ptr<CBaseTask> task(queue.takeFirst(extra, more));
        QVERIFY(task);
        QVERIFY(!extra.job());
        QCOMPARE(extra.data(), QVariant(QStringLiteral("data")));
    }

    void batchSkipsEmptyEntriesAndTakesTheList()
    {
        Probe probe;
        CTasksGlobalQueue queue;
        // The middle entry has data but no task and must be skipped without disturbing the others.
        QList<CPendingTask> batch{
            {new FakeTask(&probe, "a", 5), 1}, {nullptr, 2}, {new FakeTask(&probe, "b", 5), 3}};
        queue.addTasks(nullptr, batch);
        // The tasks now belong to the queue, so the caller's list is emptied and cannot lead to a
        // second delete.
        QVERIFY(batch.isEmpty());
        QCOMPARE(drain(queue), (QStringList{"a", "b"}));
    }

    void destructionDeletesWaitingTasks()
    {
        Probe probe;
        {
            // The inner scope ends the queue's life with two tasks still waiting; they must be
            // deleted without having been started.
            CTasksGlobalQueue queue;
            queue.addTask(new FakeTask(&probe, "a", 1), nullptr, QVariant());
            queue.addTask(new FakeTask(&probe, "b", 2), nullptr, QVariant());
        }
        QCOMPARE(probe.destroyed(), (QStringList{"a", "b"}));
        QVERIFY(probe.started().isEmpty());
    }

    void sameIdIsExactTextEquality_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal") << "a"
                               << "a" << true;
        QTest::newRow("case differs") << "a"
                                      << "A" << false;
        QTest::newRow("different") << "a"
                                   << "b" << false;
    }
    void sameIdIsExactTextEquality()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(bool, same);
        Probe probe;
        FakeTask a(&probe, left, 1), b(&probe, right, 1);
        QCOMPARE(a.hasSameId(b), same);
    }

    void isSameTaskMustBeOverridden()
    {
        Probe probe;
        FakeTask a(&probe, "a", 1);
        // Must be set before the call. QtTest matches the text exactly and fails the test if the
        // message does not appear.
        QTest::ignoreMessage(QtDebugMsg, "bool __cdecl CBaseTask::isSameTask(const class CBaseTask &) const: "
                                         "implement this function for your object");
        // Even a task compared with itself gives false, because the base version only complains
        // and returns a default.
        QVERIFY(!a.isSameTask(a));
        QCOMPARE(m_log.take(), QStringList{"E ASSERT_X_RETURN_VALUE in BaseProcessEngineTask 47: "
                                           "implement this function for your object"});
    }

    // One run of a task on the calling thread: the task's flag and the
    // worker's stop request each keep it from running.
    void runHonoursEachCancelTest_data()
    {
        QTest::addColumn<bool>("taskCancelled");
        QTest::addColumn<int>("extra"); // -1 none, else its answer
        QTest::addColumn<bool>("runs");
        QTest::newRow("nothing set, no extra") << false << -1 << true;
        QTest::newRow("nothing set") << false << 0 << true;
        QTest::newRow("task cancelled, no extra") << true << -1 << false;
        QTest::newRow("worker stopping") << false << 1 << false;
    }
    void runHonoursEachCancelTest()
    {
        QFETCH(bool, taskCancelled);
        QFETCH(int, extra);
        QFETCH(bool, runs);
        Probe probe;
        CProcessEngineJob job(nullptr);
        FakeTask task(&probe, "t", 1);
        task.setCancelFlag(taskCancelled);
        // Built for each row but passed on only when the column is 0 or 1; for -1 the job gets a
        // null test, which must count as "not stopping".
        FlagTest extraTest(extra == 1);
        job.processTask(&task, extra < 0 ? nullptr : &extraTest);
        // FakeTask notes its start in the probe, so 1 means that the task really ran and 0 that it
        // was held back beforehand.
        QCOMPARE(probe.started().size(), runs ? 1 : 0);
    }

    void frameworkExceptionEndsTheRunWithAWarning()
    {
        Probe probe;
        CProcessEngineJob job(nullptr);
        FakeTask orvo(&probe, "orvo", 1, FakeTask::ThrowOrvo);
        // processTask() catches the framework's exception itself and turns it into a log warning,
        // so the call returns normally.
        job.processTask(&orvo, nullptr);
        QCOMPARE(m_log.take(),
                 QStringList{"W exception of Orvo framework (TestFailure) occurred: the fake task failed "});

        // Anything else is for the worker to catch.
        FakeTask other(&probe, "other", 1, FakeTask::ThrowBadAlloc);
        QVERIFY_EXCEPTION_THROWN(job.processTask(&other, nullptr), std::bad_alloc);
    }

private:
    LumTest::AppLogReader m_log;
};

LUM_TEST_GUILESS_MAIN(tst_TasksGlobalQueue)
#include "tst_TasksGlobalQueue.moc"
