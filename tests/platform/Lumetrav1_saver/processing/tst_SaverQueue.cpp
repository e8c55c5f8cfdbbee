#include "support/TestMain.h"

#include "SaverQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace LumetraSaver;

namespace {

// Succeeds at once with a known decoded size, except for inputs named
// "hold*", which run until cancelled or released. Inputs named "written*"
// write their output and tell `written`.
class ScriptedProcessor : public IFileProcessor
{
public:
    explicit ScriptedProcessor(QSemaphore* release, QSemaphore* written = nullptr)
        : m_release(release), m_written(written)
    {
    }
    QString plannedOutputPath(const SaveRequest& request) const override
    {
        return request.inputFile + ".jpg";
    }
    SaveOutcome process(const SaveRequest& request, const std::atomic_bool& cancel,
                        const Progress& progress) override
    {
        SaveOutcome outcome;
        if (request.inputFile.startsWith(QLatin1String("hold"))) {
            progress(10);
            while (!cancel && !m_release->tryAcquire(1, 10)) {
            }
            // A step that was under way when the cancel came still reports.
            progress(90);
            outcome.code = cancel ? SaveCode::Canceled : SaveCode::Success;
            return outcome;
        }
        progress(50);
        outcome.code = request.inputFile.startsWith(QLatin1String("bad")) ? SaveCode::ProcessingError
                                                                          : SaveCode::Success;
        outcome.outputFile = request.inputFile + ".jpg";
        outcome.decodedMpx = 0.5;
        if (QFileInfo(request.inputFile).fileName().startsWith(QLatin1String("written"))) {
            QFile output(outcome.outputFile);
            if (!output.open(QIODevice::WriteOnly) || output.write("output") != 6)
                outcome.code = SaveCode::ProcessingError;
            m_written->release();
        }
        return outcome;
    }

private:
    QSemaphore* m_release;
    QSemaphore* m_written;
};

SaveRequest file(const QString& name, double mpx)
{
    SaveRequest request;
    request.inputFile = name;
    request.fileMpx = mpx;
    return request;
}

} // namespace

class tst_SaverQueue : public QObject
{
    Q_OBJECT
private slots:
    void reportsEachFileInOrderWithBatchCounts()
    {
        QSemaphore release;
        SaverQueue queue(std::make_unique<ScriptedProcessor>(&release));
        QStringList events;
        QList<QVariantList> progress;
        connect(&queue, &SaverQueue::fileStarted, this,
                [&](const QString& in, const QString& out) { events << "started " + in + " " + out; });
        connect(&queue, &SaverQueue::progress, this,
                [&](double p, int done, int total, double doneMpx, double totalMpx) {
                    progress << QVariantList{p, done, total, doneMpx, totalMpx};
                    if (events.isEmpty() || events.last() != "progress")
                        events << "progress";
                });
        connect(&queue, &SaverQueue::fileFinished, this,
                [&](const QString& in, const QString& out, int code) {
                    events << QString("finished %1 %2 %3").arg(in, out).arg(code);
                });

        queue.enqueue(file("a.CR2", 2.0));
        queue.enqueue(file("b.CR2", 0.0)); // size unknown: weighed 1 until decoded
        queue.enqueue(file("bad.CR2", 1.0));
        QTRY_COMPARE(events.filter("finished").size(), 3);
        QCOMPARE(events,
                 QStringList({"started a.CR2 a.CR2.jpg", "progress", "finished a.CR2 a.CR2.jpg 0",
                              "started b.CR2 b.CR2.jpg", "progress", "finished b.CR2 b.CR2.jpg 0",
                              "started bad.CR2 bad.CR2.jpg", "progress", "finished bad.CR2 bad.CR2.jpg 6"}));
        for (const QVariantList& p : progress)
            QVERIFY2(p.at(4).toDouble() > 0, "a batch with work never weighs 0 megapixels");
        // Each file's bar starts from nothing.
        QVERIFY(progress.contains(QVariantList{0.0, 0, 1, 0.0, 2.0}));
        QVERIFY(progress.contains(QVariantList{0.0, 1, 3, 2.0, 4.0}));
        // Half of the first file done: its part counts already.
        QVERIFY(progress.contains(QVariantList{50.0, 0, 3, 1.0, 4.0}));
        QCOMPARE(progress.last(), (QVariantList{100.0, 3, 3, 3.5, 3.5}));
        QVERIFY(queue.isIdle());

        // Work after an idle saver is a new batch.
        progress.clear();
        queue.enqueue(file("c.CR2", 4.0));
        QTRY_COMPARE(events.filter("finished").size(), 4);
        QCOMPARE(progress.last(), (QVariantList{100.0, 1, 1, 4.0, 4.0}));
    }

    void cancelDropsWaitingAndRunningFilesSilently()
    {
        QSemaphore release;
        SaverQueue queue(std::make_unique<ScriptedProcessor>(&release));
        QSignalSpy started(&queue, &SaverQueue::fileStarted);
        QSignalSpy finished(&queue, &SaverQueue::fileFinished);
        QSignalSpy progress(&queue, &SaverQueue::progress);
        queue.enqueue(file("hold1.CR2", 1.0));
        queue.enqueue(file("a.CR2", 1.0));
        queue.enqueue(file("b.CR2", 1.0));
        QTRY_COMPARE(started.size(), 1);
        queue.cancelPending();
        QVERIFY(queue.isIdle());
        progress.clear();
        queue.enqueue(file("c.CR2", 3.0));
        QTRY_COMPARE(finished.size(), 1);
        // The cancelled file's late report does not move the new batch's bar.
        for (const QList<QVariant>& report : qAsConst(progress))
            QVERIFY2(QList<double>({0.0, 50.0, 100.0}).contains(report.at(0).toDouble()),
                     qPrintable(QString::number(report.at(0).toDouble())));
        QCOMPARE(finished.first().at(0).toString(), QStringLiteral("c.CR2"));
        QCOMPARE(started.size(), 2);
        QCOMPARE(started.last().at(0).toString(), QStringLiteral("c.CR2"));
        const QList<QVariant> last = progress.last();
        QCOMPARE(last.at(1).toInt(), 1);
        QCOMPARE(last.at(2).toInt(), 1);
        QCOMPARE(last.at(4).toDouble(), 3.0);

        // The cancel was for the files queued then: one sent later runs to its end.
        queue.enqueue(file("hold2.CR2", 1.0));
        QTRY_COMPARE(started.size(), 3);
        release.release();
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(finished.last().at(0).toString(), QStringLiteral("hold2.CR2"));
        QCOMPARE(finished.last().at(2).toInt(), int(SaveCode::Success));
    }

    // A cancel that comes after a file's output was named, before its report
    // went out, takes the output away: the window counts the file cancelled.
    void cancelAfterTheOutputRemovesIt()
    {
        QTemporaryDir dir;
        QSemaphore release;
        QSemaphore written;
        SaverQueue queue(std::make_unique<ScriptedProcessor>(&release, &written));
        QSignalSpy finished(&queue, &SaverQueue::fileFinished);
        const QString input = dir.filePath(QStringLiteral("written.CR2"));
        queue.enqueue(file(input, 1.0));
        // No event is handled meanwhile: the worker's report waits in the queue.
        QVERIFY(written.tryAcquire(1, 10000));
        QVERIFY(QFile::exists(input + ".jpg"));
        queue.cancelPending();
        QTRY_VERIFY(!QFile::exists(input + ".jpg"));
        queue.enqueue(file(dir.filePath(QStringLiteral("later.CR2")), 1.0));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toString(), dir.filePath(QStringLiteral("later.CR2")));
    }

    void destructionStopsTheRunningFile()
    {
        QSemaphore release;
        auto queue = std::make_unique<SaverQueue>(std::make_unique<ScriptedProcessor>(&release));
        QSignalSpy started(queue.get(), &SaverQueue::fileStarted);
        queue->enqueue(file("hold.CR2", 1.0));
        QTRY_COMPARE(started.size(), 1);
        queue.reset(); // returns only once the worker has stopped
    }
};

LUM_TEST_GUILESS_MAIN(tst_SaverQueue)
#include "tst_SaverQueue.moc"
