// Image loader tasks on the real pool and its worker thread, over real files.
#include "support/LogSearch.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include "RiVurezaDizev/modules/correctionEngine/OrvoImageWrapper.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/BaseProcessEngineTask.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/AgentProviders.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/ProcessEngineJob.h"

#include <OrvoCorrectionEngine/Agent.h>
#include <OrvoCorrectionEngine/Rect.h>
#include <OrvoCorrectionEngine/Target.h>
#include <OrvoFramework/Exception.h>
#include <OrvoFramework/Exif.h>
#include <OrvoFramework/Image.h>
#include <OrvoFramework/PixelData.h>
#include <OrvoFramework/ValueArray.h>

#include <QDirIterator>
#include <QMutex>

#include <memory>

namespace {

/// What one task saw on the worker thread.
struct Outcome
{
    // Guards the fields below, which the task's callbacks write on the worker thread. The tests
    // read them without the lock, but only after run() has waited for the job.
    QMutex mutex;
    QImage image;
    QSize fullSize;
    // The flag comes first as a digit: "1|..." when the file could not be read, "0|..." when it
    // was read but could not be loaded.
    QStringList loadErrors;          ///< "unreadable|message"
    QList<QPair<bool, int>> reports; ///< (cancelled, code) of every reportError
    // Stays at -1 unless the task was built with a cancel poll and its process() ran to the end. A
    // count of 0 or more therefore proves that the cancelling path was taken.
    int pollsAfterStop = -1;
};
using OutcomePtr = std::shared_ptr<Outcome>;

/// Polls the job's progress for the task, and sets the task's own cancel flag
/// at the given poll, as a user's cancel arriving in the middle of a decode.
class CancelAtPoll : public Orvo::Testable
{
public:
    // Polls are counted from 1, so `poll` 10 cancels at the tenth call of Test().
    CancelAtPoll(CBaseTask* task, Orvo::Progress* outer, int poll)
        : m_task(task), m_outer(outer), m_poll(poll)
    {
    }
    // Sets the flag first and asks the outer progress second, so the poll that cancels can already
    // answer true. That answer is counted as well: a decoder that stops at once leaves a count of
    // 1, and each further poll it makes adds one.
    bool Test() override
    {
        // The equality makes the cancel fire once; later polls only observe it.
        if (++m_polls == m_poll)
            m_task->cancel();
        const bool stop = Orvo::Progress::IsCancelled(m_outer);
        // The stop may also come from the outer progress for another reason, so the answer is
        // counted and not the call of cancel().
        if (stop)
            ++m_pollsAfterStop;
        return stop;
    }
    int pollsAfterStop() const { return m_pollsAfterStop; }

private:
    // Neither pointer is owned. The object lives on the stack of FileTask::process(), inside the
    // lifetime of both the task and the progress it was given.
    CBaseTask* m_task;
    Orvo::Progress* m_outer;
    int m_poll;
    int m_polls = 0;
    int m_pollsAfterStop = 0;
};

// Loads one real file through the production loader and copies what the callbacks deliver into a
// shared Outcome. The overrides that record an error also call the base class, so the normal
// signalling still takes place.
class FileTask : public COrvoImageLoaderTask
{
    Q_OBJECT
public:
    // `cancelAtPoll` of 0 or less means no cancel. The task is handed to a job after construction,
    // so results are read from `outcome` and not from the task.
    FileTask(const QString& path, ImageLoadKind kind, const Orvo::Dictionary& parameters, OutcomePtr outcome,
             int cancelAtPoll = 0)
        : COrvoImageLoaderTask(path, parameters), m_path(path), m_kind(kind), m_outcome(std::move(outcome)),
          m_cancelAtPoll(cancelAtPoll)
    {
        setScale(1); // the full scale, where the output size applies
    }

    int priority() const override { return 900; }
    bool reportsErrors() const override { return true; }
    QFileInfo fileInfo() override { return QFileInfo(m_path); }
    ImageLoadKind loadKind() const override { return m_kind; }

    // With a cancel poll, slips a counting progress between the loader and the job's own progress.
    // The loader then polls CancelAtPoll, which passes the question on to the job.
    void process(CProcessEngineJob* job, Orvo::Progress* progress) override
    {
        // The plain path leaves pollsAfterStop at -1.
        if (m_cancelAtPoll <= 0)
            return COrvoImageLoaderTask::process(job, progress);
        CancelAtPoll test(this, progress, m_cancelAtPoll);
        // Built on the stack around `test`, so both must outlive the base call below; the loader
        // sees only this inner progress.
        Orvo::Progress inner(&test);
        COrvoImageLoaderTask::process(job, &inner);
        // Locked only after the base call: the callbacks below take the same non-recursive mutex,
        // and one that ran inside the base call would deadlock against a lock already held here.
        QMutexLocker lock(&m_outcome->mutex);
        m_outcome->pollsAfterStop = test.pollsAfterStop();
    }

    // `fullWidth` and `fullHeight` describe the whole developed picture, while `pixels` is already
    // limited by the output size. For a 3000 by 2000 picture under kThumbnail the image is 160 by
    // 107 and fullSize stays 3000 by 2000.
    void onImageComputed(const CEPixelData& pixels, int fullWidth, int fullHeight) override
    {
        QMutexLocker lock(&m_outcome->mutex);
        m_outcome->image = pixels.toImage().convertToFormat(QImage::Format_RGB888);
        m_outcome->fullSize = QSize(fullWidth, fullHeight);
    }

    void onLoadError(bool unreadable, const QString& message) override
    {
        {
            // The inner block frees the mutex before the base class runs, so a base call that
            // leads to reportError() can take it again.
            QMutexLocker lock(&m_outcome->mutex);
            // `+` binds tighter than `<<`, so flag, bar and message are appended as one entry.
            m_outcome->loadErrors << QString::number(unreadable) + "|" + message;
        }
        COrvoImageLoaderTask::onLoadError(unreadable, message);
    }

    void reportError(bool cancelled, int code) override
    {
        {
            // Scoped for the same reason as in onLoadError(): no lock is held while the base class
            // reports.
            QMutexLocker lock(&m_outcome->mutex);
            m_outcome->reports << qMakePair(cancelled, code);
        }
        COrvoImageLoaderTask::reportError(cancelled, code);
    }

private:
    QString m_path;
    ImageLoadKind m_kind;
    // Shared with the test, so the results survive the task.
    OutcomePtr m_outcome;
    int m_cancelAtPoll;
};

/// Computes a region of an image made in memory, called directly with a provider.
class RegionTask : public CBaseImageProcessingTask
{
    Q_OBJECT
public:
    /// `fault`: "throw" from the result, "cancel" once the target exists,
    /// "silent" for a task without signals.
    RegionTask(const QRectF& region, const QString& fault)
        : CBaseImageProcessingTask("region", region), m_fault(fault)
    {
    }

    // These need no mutex: processImage() is called directly, so the overrides run on the test's
    // own thread.
    QSize computed;
    QStringList reported;
    // Filled through the pointer that outputRect() returns. Right and bottom are inclusive, so a
    // whole 48 by 64 output reads 0, 0, 47, 63.
    Orvo::Rect area;

    int priority() const override { return 0; }
    bool reportsErrors() const override { return true; }
    bool emitsSignals() const override { return m_fault != "silent"; }
    // One quarter turn, which is why a 64 by 48 picture comes out 48 by 64. The same dictionary is
    // expected in the logged warning.
    Orvo::Dictionary baseParameters() override { return Orvo::Dictionary{{"OutputRotation", 1}}; }
    quint32 imageFlags() const override { return 0; }
    int rawKind() const override { return 0; }
    int orientation() const override { return 1; }
    // Cancelling only after addTarget() produces the case where a run is abandoned while the agent
    // already holds a target; the test then expects a target count of 1.
    Orvo::Target* allocateTarget(const Orvo::Dictionary& parameters, IOrvoAgentProvider* provider) override
    {
        Orvo::Target* target = provider->addTarget(3, parameters);
        if (m_fault == "cancel")
            cancel();
        return target;
    }
    Orvo::Rect* outputRect(IOrvoAgentProvider*, Orvo::Target*, Orvo::Progress*) override { return &area; }
    void onImageComputed(const CEPixelData& pixels, int, int) override
    {
        // Throws before `computed` is set, so the failing row expects an empty size although its
        // area was already worked out.
        if (m_fault == "throw")
            throw Orvo::Exception(Orvo::kErrorGeneric, "no room for the result");
        computed = pixels.toImage().size();
    }
    void reportError(bool cancelled, int code) override
    {
        // Gives "4" for a plain failure and "cancelled 4" for a cancelled one, so a single text
        // column covers both arguments.
        reported << (cancelled ? "cancelled " : "") + QString::number(code);
        CBaseImageProcessingTask::reportError(cancelled, code);
    }

private:
    QString m_fault;
};

/// The job's owner, as a view would be.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // Collects the signals in order of arrival; the tests compare the whole list, so a missing,
    // extra or misplaced signal shows up.
    QStringList events;

public slots:
    void onProcessingStarted(const void*) { events << "started"; }
    // Keeps the code and drops the task id, so expected lists need no file paths.
    void onProcessingError(const void*, int code, QString id) { events << QString("error %1").arg(code); }
    void onProcessingFinished(const void*) { events << "finished"; }
};

/// Runs one task on the pool and waits until its queued signals arrived.
void run(CProcessEngineJob& job, CBaseTask* task)
{
    // The task is not touched again after this call; what it found is in its Outcome.
    job.addTask(task, QVariant(), CProcessEngineJob::Queue);
    job.wait();
    // Signals sent from the worker thread wait in the receiver's event queue until its thread
    // handles events. Without this pass the receiver could still be empty when wait() returns.
    QCoreApplication::processEvents();
}

// Limits the longer side to 160 pixels; the expected sizes come from fitted() with the same bound.
const Orvo::Dictionary kThumbnail{{"OutputSize", 160}, {"OutputSizeUnit", "px"}};

/// `size` fitted into a square of `bound`, never enlarged, sides rounded.
QSize fitted(const QSize& size, int bound)
{
    // The longer side decides the scale, whichever way the picture lies. An empty size also leaves
    // at the early return, so the division below cannot meet a zero.
    const int longer = qMax(size.width(), size.height());
    if (longer <= bound)
        return size;
    // 3000 by 2000 with a bound of 160 gives 160 and 106.67, hence 160 by 107. The lower limit
    // matters for very thin pictures: 10000 by 20 would round the short side from 0.32 to 0.
    const auto side = [&](int value) { return qMax(1, qRound(double(value) * bound / longer)); };
    return QSize(side(size.width()), side(size.height()));
}

/// Mean difference of two images of the same scene, 0 to 255.
double difference(const QImage& a, const QImage& b)
{
    // Both pictures are squeezed to 32 by 32 whatever their shape, so images of different sizes
    // can be compared pixel by pixel. Smooth scaling averages fine detail away and leaves the
    // layout of light and dark.
    const QImage x = a.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y = b.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i)
            sum += qAbs(qGray(x.pixel(i, j)) - qGray(y.pixel(i, j)));
    // Averages over the 1024 pixels: a sum of 8192 grey levels gives 8, and black against white
    // gives 255.
    return sum / (32 * 32);
}

} // namespace

// Lets Orvo::Rect travel in a QVariant, as the test data column "area" requires. It has to stand
// at global scope and before the first use.
Q_DECLARE_METATYPE(Orvo::Rect)

class tst_ImageTasks : public QObject
{
    Q_OBJECT
private slots:
    // The receiver's slots take a const void*. Qt must know an argument type by name to queue it
    // across threads; unregistered, such a signal would not be delivered.
    void initTestCase() { qRegisterMetaType<const void*>("const void*"); }

    void everyDecodableFileRendersAtTheAskedSizeAndOrientation_data()
    {
        // The column is declared even without test data; in that case no rows follow.
        QTest::addColumn<QString>("path");
        if (LumTest::testDataDir().isEmpty())
            return;
        for (const QString folder : {"raw", "jpeg", "tiff"}) {
            // Only the top level of "raw" is taken, while "jpeg" and "tiff" are searched with
            // their subfolders.
            const auto flags = folder == "raw" ? QDirIterator::NoIteratorFlags : QDirIterator::Subdirectories;
            QDirIterator it(LumTest::testDataFile(folder), QDir::Files, flags);
            while (it.hasNext()) {
                const QString path = it.next();
                // The row is named by its path relative to the data folder, while the value stays
                // the path the iterator returned.
                QTest::newRow(qPrintable(QDir(LumTest::testDataDir()).relativeFilePath(path))) << path;
            }
        }
    }

    void everyDecodableFileRendersAtTheAskedSizeAndOrientation()
    {
        // Stands before QFETCH because without test data the data function adds no row, and there
        // would be no path to fetch.
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, path);

        // The expectation comes from the file's headers alone: its developed
        // size turned as its orientation says.
        Orvo::LoadStatus status;
        Orvo::Image* info =
            Orvo::LoadInfoImage(path.toStdString(), -1, imageLoadOptions(kLoadKindExifInfo), status);
        QVERIFY2(info, status.message.c_str());
        // The size as stored, before any turning; the orientation is applied two steps further
        // down.
        int width = 0, height = 0;
        info->GetSize(width, height);
        const int turns = COrvoImageWrapper(info, path, -1).rotation();
        // An odd number of quarter turns swaps the sides: 3000 by 2000 with one turn is expected
        // as 2000 by 3000, with two turns as 3000 by 2000.
        const QSize developed = turns % 2 ? QSize(height, width) : QSize(width, height);
        // Both sides must reach 32 pixels, so a 31 by 500 picture is expected to fail. The stored
        // sides serve here, as swapping them would not change the answer.
        const bool processable = width >= 32 && height >= 32;

        Receiver receiver;
        CProcessEngineJob job(&receiver);
        auto outcome = std::make_shared<Outcome>();
        run(job, new FileTask(path, kLoadKindFullDefault, kThumbnail, outcome));

        if (!processable) {
            // A picture that is too small counts as a load error with the flag 0: the file was
            // readable. Only the error signal is expected, without "started" or "finished" around
            // it.
            QCOMPARE(outcome->loadErrors.size(), 1);
            QVERIFY(outcome->loadErrors.first().startsWith("0|Failed to load of " + path + ": "));
            QTRY_COMPARE(receiver.events, QStringList{"error 0"});
            return;
        }
        QVERIFY2(outcome->loadErrors.isEmpty(), qPrintable(outcome->loadErrors.join(", ")));
        // Compared with the full developed size, so the thumbnail limit must not leak into the
        // reported dimensions.
        QCOMPARE(outcome->fullSize, developed);
        QCOMPARE(outcome->image.size(), fitted(developed, 160));
        QVERIFY(outcome->reports.isEmpty());
        // The extra parentheses keep the commas of the braced list from being taken as macro
        // arguments. QTRY_COMPARE goes on handling events until the list matches or time runs out.
        QTRY_COMPARE(receiver.events, (QStringList{"started", "finished"}));
    }

    void turnedPhotosLookUpright_data()
    {
        QTest::addColumn<int>("orientation");
        // These three values are the pure rotations of the EXIF standard: a half turn and the two
        // quarter turns. The mirrored orientations are left out.
        for (int orientation : {3, 6, 8})
            QTest::addRow("orientation %d", orientation) << orientation;
    }

    void turnedPhotosLookUpright()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(int, orientation);
        // The same scene stored turned, each with the orientation that shows it upright.
        CProcessEngineJob job(nullptr);
        // Both files go through the same load kind and output size, so their difference comes from
        // the stored pictures and the turning, not from the processing.
        auto upright = std::make_shared<Outcome>();
        auto turned = std::make_shared<Outcome>();
        run(job, new FileTask(LumTest::testDataFile("jpeg/orientation/Landscape_1.jpg"), kLoadKindSmall,
                              kThumbnail, upright));
        run(job,
            new FileTask(LumTest::testDataFile(QString("jpeg/orientation/Landscape_%1.jpg").arg(orientation)),
                         kLoadKindSmall, kThumbnail, turned));
        // Catches a forgotten quarter turn before any pixel is compared, as the sides would then
        // be swapped.
        QCOMPARE(turned->image.size(), upright->image.size());
        // Stored copies are not pixel-identical, so a mean difference below 8 of 255 grey levels
        // passes. The half-turn check below needs more than 20, which shows that the measure can
        // tell the directions apart.
        QVERIFY2(difference(turned->image, upright->image) < 8,
                 qPrintable(QString::number(difference(turned->image, upright->image))));
        // Turned the wrong way, the scene does not match.
        QVERIFY(difference(turned->image.transformed(QTransform().rotate(180)), upright->image) > 20);
    }

    void cancelMidDecodeEndsAtOnceAsCancelled()
    {
        LUM_REQUIRE_TESTDATA();
        const QString path = LumTest::testDataFile("raw/Canon_EOS_D30.CRW");
        Receiver receiver;
        CProcessEngineJob job(&receiver);
        auto outcome = std::make_shared<Outcome>();
        // A whole run polls about forty times, nearly all of them from inside
        // the raw decoder; the tenth is well into the decode.
        run(job, new FileTask(path, kLoadKindFullDefault, Orvo::Dictionary(), outcome, 10));

        // A cancel leaves neither an image nor a load error; the one trace is a single report
        // marked as cancelled, with code 0.
        QVERIFY(outcome->image.isNull());
        QVERIFY(outcome->loadErrors.isEmpty());
        QCOMPARE(outcome->reports, (QList<QPair<bool, int>>{{true, 0}}));
        QCOMPARE(outcome->pollsAfterStop, 1); // the decoder stopped at the poll that saw the request
        // Handles events once more before checking that nothing came, since a late signal would
        // otherwise go unnoticed.
        QCoreApplication::processEvents();
        QVERIFY(receiver.events.isEmpty());
    }

    void loadFailuresAreReportedAndTheWorkerGoesOn_data()
    {
        QTest::addColumn<QString>("path");
        // Written in the form of Outcome::loadErrors, the digit first and then the full message.
        QTest::addColumn<QString>("loadError");
        // The one row with the flag 1: there is no file to read. The two rows after it name files
        // that are read but rejected, hence 0.
        QTest::newRow("missing") << "/nonexistent/photo.CR2"
                                 << "1|Failed to read of /nonexistent/photo.CR2";
        QTest::newRow("truncated") << LumTest::testDataFile("broken/truncated_Canon_1DsMk3.CR2")
                                   << "0|Failed to load of " +
                                          LumTest::testDataFile("broken/truncated_Canon_1DsMk3.CR2") +
                                          ": Sorry, but this file type is not supported. Please, try again.";
        QTest::newRow("garbage") << LumTest::testDataFile("broken/garbage_368_bytes.rw2")
                                 << "0|Failed to load of " +
                                        LumTest::testDataFile("broken/garbage_368_bytes.rw2") +
                                        ": Sorry, but this file type is not supported. Please, try again.";
    }

    // Queues a broken file and a good one in the same job, to show that a failed load does not
    // keep the worker from the next task.
    void loadFailuresAreReportedAndTheWorkerGoesOn()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, path);
        QFETCH(QString, loadError);
        LumTest::AppLogReader log;
        // Capturing starts before any task is queued, so the worker's message cannot be missed.
        QVERIFY(log.start());
        Receiver receiver;
        CProcessEngineJob job(&receiver);
        auto broken = std::make_shared<Outcome>();
        auto next = std::make_shared<Outcome>();
        // Added without waiting. The run() that follows waits for the whole job, and as both tasks
        // have priority 900 the broken one, queued first, is taken first.
        job.addTask(new FileTask(path, kLoadKindFullDefault, kThumbnail, broken), QVariant(),
                    CProcessEngineJob::Queue);
        run(job, new FileTask(LumTest::testDataFile("raw/Kodak_DC50_DC0008L.KDC"), kLoadKindFullDefault,
                              kThumbnail, next));

        QCOMPARE(broken->loadErrors, QStringList{loadError});
        QCOMPARE(broken->reports, (QList<QPair<bool, int>>{{false, 0}}));
        QVERIFY(broken->image.isNull());
        // mid(2) cuts off the digit and the bar, leaving the message that should appear in the
        // log.
        QVERIFY(LumTest::logShows(log, loadError.mid(2)));
        QVERIFY(!next->image.isNull());
        // The failed load yields only its error; the pair after it belongs to the good file.
        QTRY_COMPARE(receiver.events, (QStringList{"error 0", "started", "finished"}));
    }

    void regionsOfTheOutput_data()
    {
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<QString>("fault");
        // The size handed to onImageComputed(); an empty QSize means that the callback did not
        // complete.
        QTest::addColumn<QSize>("computed");
        QTest::addColumn<Orvo::Rect>("area");
        QTest::addColumn<QStringList>("reported");
        // Targets the agent still holds after the run; finished and failed runs are both expected
        // to leave 0.
        QTest::addColumn<int>("targetsLeft");
        QTest::addColumn<QStringList>("events");

        // The picture is 64 by 48, shown turned: 48 by 64.
        const QStringList startedFinished{"started", "finished"};
        const QString none;
        // A region without width counts as no region, even though its position and height are set.
        // The whole 48 by 64 output is computed.
        QTest::newRow("no width: whole output")
            << QRectF(5, 5, 0, 30) << none << QSize(48, 64) << Orvo::Rect(0, 0, 47, 63) << QStringList() << 0
            << startedFinished;
        // The position is rounded: 10.4 becomes 10 and 20.5 becomes 21. With 20 by 10 pixels the
        // inclusive edges are 10 + 19 = 29 and 21 + 9 = 30.
        QTest::newRow("inside") << QRectF(10.4, 20.5, 20, 10) << none << QSize(20, 10)
                                << Orvo::Rect(10, 21, 29, 30) << QStringList() << 0 << startedFinished;
        // The region asks for 100 by 100 from (40, 60), but the output ends at column 47 and row
        // 63, which leaves 8 by 4.
        QTest::newRow("clipped") << QRectF(40, 60, 100, 100) << none << QSize(8, 4)
                                 << Orvo::Rect(40, 60, 47, 63) << QStringList() << 0 << startedFinished;
        // Nothing of the region lies on the output, so the area is empty, written with right and
        // bottom at -1. The error follows "started" and "finished", which are sent even when the
        // computation fails.
        QTest::newRow("outside") << QRectF(50, 70, 10, 10) << none << QSize() << Orvo::Rect(0, 0, -1, -1)
                                 << QStringList{"4"} << 0 << QStringList{"started", "finished", "error 4"};
        // The same failure with signals switched off: reportError() is still called with 4, but
        // the receiver hears nothing.
        QTest::newRow("outside, without signals")
            << QRectF(50, 70, 10, 10) << "silent" << QSize() << Orvo::Rect(0, 0, -1, -1) << QStringList{"4"}
            << 0 << QStringList();
        // The region is null, so the area is already the whole output when the result callback
        // throws.
        QTest::newRow("framework exception")
            << QRectF() << "throw" << QSize() << Orvo::Rect(0, 0, 47, 63) << QStringList{"4"} << 0
            << QStringList{"started", "finished", "error 4"};
        // The target stays with the agent until the agent goes.
        QTest::newRow("cancelled with a target") << QRectF() << "cancel" << QSize() << Orvo::Rect()
                                                 << QStringList{"cancelled 4"} << 1 << QStringList();
    }

    void regionsOfTheOutput()
    {
        QFETCH(QRectF, region);
        QFETCH(QString, fault);
        QFETCH(QSize, computed);
        QFETCH(Orvo::Rect, area);
        QFETCH(QStringList, reported);
        QFETCH(int, targetsLeft);
        QFETCH(QStringList, events);

        LumTest::AppLogReader log;
        QVERIFY(log.start());
        QImage picture(64, 48, QImage::Format_RGB888);
        picture.fill(Qt::darkGreen);
        // The picture is made in memory; the file name given here is only a label, and no such
        // file is read.
        COrvoImageWrapper wrapper(Orvo::CreateImageFromPixels(picture), "picture.png", -1);
        CSequentialAgentProvider provider(&wrapper);
        Receiver receiver;
        RegionTask task(region, fault);
        // Sender and receiver share a thread, so the slots run during the call and the events can
        // be compared directly, without waiting.
        task.connectToReceiver(&receiver);
        // No outer progress is given, so in the "cancel" row the task's own flag is what stops the
        // run.
        task.processImage(&provider, nullptr);

        QCOMPARE(task.computed, computed);
        QCOMPARE(task.area, area);
        QCOMPARE(task.reported, reported);
        QCOMPARE(receiver.events, events);
        // Asks the provider for its agent after the run, to see whether the target added in
        // allocateTarget() was removed.
        QCOMPARE(provider.acquireAgent()->GetTargetCount(), targetsLeft);
        // The warning must name what is needed to repeat the failure: parameters, scale, region
        // and task id. The null region appears as four zeros.
        if (fault == "throw")
            QVERIFY(LumTest::logShows(
                log, "Warning! Orvo exception (Error, no room for the result) was occurred, input "
                     "dictionary - {OutputRotation = 1}, scale - 0, rect - [x = 0, y = 0, w = 0, h = 0], "
                     "task ID: region."));
    }

    void engineFailuresReportTheTargetsCode()
    {
        LUM_REQUIRE_TESTDATA();
        Receiver receiver;
        CProcessEngineJob job(&receiver);
        auto outcome = std::make_shared<Outcome>();
        // The crop fails the reference size, so the code comes from scale 0.
        const Orvo::Dictionary badCrop{{"CropActive", true}, {"CropRect", Orvo::ValueArray{0.5, 0.5}}};
        // The file itself loads, so the failure arises in the engine: a crop rectangle of two
        // numbers is refused as bad parameters.
        run(job, new FileTask(LumTest::testDataFile("raw/Kodak_DC50_DC0008L.KDC"), kLoadKindFullDefault,
                              badCrop, outcome));
        QVERIFY(outcome->image.isNull());
        // The report carries the target's own error code, not the general 0 of a failed load, and
        // it is not marked as cancelled.
        QCOMPARE(outcome->reports, (QList<QPair<bool, int>>{{false, int(Orvo::kTargetErrorBadParameters)}}));
        QTRY_COMPARE(
            receiver.events,
            (QStringList{"started", "finished", QString("error %1").arg(Orvo::kTargetErrorBadParameters)}));
    }
};

// The moc output is included right after this, because the classes with Q_OBJECT are defined in
// the .cpp itself and no header would bring in their meta-objects.
LUM_TEST_MAIN(tst_ImageTasks)
#include "tst_ImageTasks.moc"
