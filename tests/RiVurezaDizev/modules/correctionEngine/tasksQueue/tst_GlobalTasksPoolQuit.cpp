// Shutting the pool down is permanent for the process, so it has an
// executable of its own; the test functions run in order.
#include "support/TestMain.h"

#include "TasksTestSupport.h"

#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/ProcessEngineJob.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/private/GlobalTasksPool.h"

#include <UtilsDllLumetrav1/Singleton.h>

namespace {

CGlobalTasksPool* pool()
{
    return Singleton<CGlobalTasksPool>::instance();
}

void emitAboutToQuit()
{
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
}

} // namespace

class tst_GlobalTasksPoolQuit : public QObject
{
    Q_OBJECT
private slots:
    void quitSignalIsIgnoredWithoutAWorker()
    {
        CProcessEngineJob job(nullptr);
        emitAboutToQuit();
        QVERIFY(pool()->isEnabled());
    }

    void quitStopsTheRunningTaskAndKeepsTheWaitingOnes()
    {
        // The waiting tasks are deleted when the pool goes at process exit.
        static Probe& probe = *new Probe;
        CProcessEngineJob job(nullptr);
        job.addTask(new FakeTask(&probe, "running", 0, FakeTask::Gated), QVariant(),
                    CProcessEngineJob::Queue);
        QVERIFY(waitForGate(probe));
        job.addTask(new FakeTask(&probe, "waiting1", 900), QVariant(), CProcessEngineJob::Queue);
        job.addTask(new FakeTask(&probe, "waiting2", 905), QVariant(), CProcessEngineJob::Queue);
        job.addTask(new FakeTask(&probe, "deferred", 900), QVariant(), CProcessEngineJob::Deferred);

        // Returns once the worker has ended the cancelled task and was joined.
        emitAboutToQuit();
        QVERIFY(!pool()->isEnabled());
        QCOMPARE(probe.cancelled(), QStringList{"running"});
        QCOMPARE(probe.destroyed(), QStringList{"running"});
        QCOMPARE(probe.started(), QStringList{"running"});
        QVERIFY(!job.isRunning());
        // The waiting tasks stay queued, unrun, until the pool goes at exit.
        QVERIFY(job.hasTasks());
        pool()->onAppQuit();

        // From now on tasks are deleted unrun, and nothing waits.
        job.addTask(new FakeTask(&probe, "blocking", 1), QVariant(), CProcessEngineJob::QueueAndWaitBlocking);
        job.addTask(new FakeTask(&probe, "queued", 1), QVariant(), CProcessEngineJob::Queue);
        job.pushPendingTasksToPool();
        QCOMPARE(probe.destroyed(), (QStringList{"running", "blocking", "queued", "deferred"}));
        job.wait();
        job.stop(true);
        QCOMPARE(probe.started(), QStringList{"running"});
    }
};

LUM_TEST_MAIN(tst_GlobalTasksPoolQuit)
#include "tst_GlobalTasksPoolQuit.moc"
