#include "modules/qvStandalone/common/FilesListSource.h"
#include "modules/qvStandalone/fileModelView/models/FilesScanner.h"
#include "modules/qvStandalone/fileModelView/models/IFileItemReceiverInterface.h"

#include "support/TestMain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QSharedPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Records what the scanner hands over. Optionally blocks each receive until
/// released, or calls back into the GUI thread with a blocking queued call,
/// as the collection does when it must drop an existing item.
class Receiver : public QObject, public IFileItemReceiverInterface
{
    Q_OBJECT
public:
    bool receive(const QFileInfo& file) override
    {
        const int now = ++m_concurrent;
        if (now > maxConcurrent)
            maxConcurrent = now;
        if (entered)
            entered->release();
        if (gate)
            gate->acquire();
        if (callGui) {
            bool ok = false;
            QMetaObject::invokeMethod(this, "guiCall", Qt::BlockingQueuedConnection, Q_RETURN_ARG(bool, ok));
        }
        {
            QMutexLocker lock(&mutex);
            files.append(file.absoluteFilePath());
        }
        --m_concurrent;
        return true;
    }

    QStringList received() const
    {
        QMutexLocker lock(&mutex);
        return files;
    }

    QSemaphore* entered = nullptr;
    QSemaphore* gate = nullptr;
    bool callGui = false;
    std::atomic<int> guiCalls{0};
    std::atomic<int> maxConcurrent{0};

public slots:
    bool guiCall()
    {
        ++guiCalls;
        return true;
    }

private:
    mutable QMutex mutex;
    QStringList files;
    std::atomic<int> m_concurrent{0};
};

/// A list source that tells when its enumeration has ended.
class EndSignallingSource : public CFilesListSource
{
public:
    EndSignallingSource(const QFileInfoList& files, QSemaphore* exhausted)
        : CFilesListSource(files), m_exhausted(exhausted)
    {
    }

    bool next(QFileInfo& file) override
    {
        if (CFilesListSource::next(file))
            return true;
        m_exhausted->release();
        return false;
    }

private:
    QSemaphore* m_exhausted;
};

} // namespace

class tst_FilesScanner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (int i = 0; i < 20; ++i)
            QVERIFY(write(QStringLiteral("f%1.cr2").arg(i), "data"));
        QVERIFY(write(QStringLiteral("empty.cr2"), ""));
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.cr2")));
        QVERIFY(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo.cr2"))).constData(), 0600) == 0);
        QVERIFY(QFile::link(path(QStringLiteral("loop_b.cr2")), path(QStringLiteral("loop_a.cr2"))));
        QVERIFY(QFile::link(path(QStringLiteral("loop_a.cr2")), path(QStringLiteral("loop_b.cr2"))));
    }

    void scanReceivesEachFileOnceBetweenSignals()
    {
        Receiver receiver;
        CFilesScanner scanner(&receiver);
        QSignalSpy started(&scanner, &CFilesScanner::scanningStarted);
        QSignalSpy finished(&scanner, &CFilesScanner::scanningFinished);
        QStringList seenAtStart;
        connect(&scanner, &CFilesScanner::scanningStarted, this, [&] { seenAtStart = receiver.received(); });

        QFileInfoList first;
        QFileInfoList second;
        for (int i = 0; i < 20; ++i) {
            first << QFileInfo(path(QStringLiteral("f%1.cr2").arg(i)));
            // The same files again, also spelled with "." and ".." segments.
            second << QFileInfo(m_dir.path() + QStringLiteral("/./x/../f%1.cr2").arg(i));
        }
        first << QFileInfo(path(QStringLiteral("f0.cr2")));
        // Never photos: empty, missing, a folder, a FIFO, a symlink loop.
        for (const char* name : {"empty.cr2", "missing.cr2", "folder.cr2", "fifo.cr2", "loop_a.cr2"})
            second << QFileInfo(path(QString::fromLatin1(name)));

        scanner.addSource(new CFilesListSource(first));
        scanner.addSource(new CFilesListSource(second));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, LumTest::kWaitMs);
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.count(), 1);
        QVERIFY(seenAtStart.isEmpty());
        QVERIFY(!scanner.isBusy());

        // A file already received may come again from the second source; the
        // collection knows it then. Nothing else is received.
        QStringList received = receiver.received();
        const int total = received.size();
        received.sort();
        received.removeDuplicates();
        QCOMPARE(received.size(), 20);
        for (const QString& file : qAsConst(received))
            QVERIFY2(QFileInfo(file).fileName().startsWith(QLatin1Char('f')), qPrintable(file));
        QCOMPARE(receiver.maxConcurrent.load(), 1);

        // The scanner goes again after being idle.
        scanner.addSource(new CFilesListSource({QFileInfo(path(QStringLiteral("f3.cr2")))}));
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(started.count(), 2);
        QCOMPARE(receiver.received().size(), total + 1);
    }

    void queuedFileIsNotQueuedAgain()
    {
        // While receives are held back, every file is still pending or in
        // flight when the source ends: its repeats must be dropped.
        Receiver receiver;
        QSemaphore gate;
        receiver.gate = &gate;
        QSemaphore exhausted;
        CFilesScanner scanner(&receiver);
        QSignalSpy finished(&scanner, &CFilesScanner::scanningFinished);
        scanner.addSource(new EndSignallingSource({QFileInfo(path(QStringLiteral("f0.cr2"))),
                                                   QFileInfo(m_dir.path() + QStringLiteral("/x/../f0.cr2")),
                                                   QFileInfo(path(QStringLiteral("f1.cr2"))),
                                                   QFileInfo(m_dir.path() + QStringLiteral("/./f0.cr2")),
                                                   QFileInfo(path(QStringLiteral("f1.cr2")))},
                                                  &exhausted));
        QVERIFY(exhausted.tryAcquire(1, 10000));
        gate.release(100);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, LumTest::kWaitMs);
        QStringList received = receiver.received();
        received.sort();
        QCOMPARE(received, QStringList({path(QStringLiteral("f0.cr2")), path(QStringLiteral("f1.cr2"))}));
    }

    void stopWhileWorkerWaitsOnGuiThread()
    {
        // The first receive blocks on a call to the GUI thread, which only a
        // stop's wait can deliver here: stop must neither deadlock nor feed
        // the other queued files.
        Receiver receiver;
        receiver.callGui = true;
        QSemaphore entered;
        receiver.entered = &entered;
        const QFileInfoList files = plainFiles();
        {
            CFilesScanner scanner(&receiver);
            QSignalSpy started(&scanner, &CFilesScanner::scanningStarted);
            QSignalSpy finished(&scanner, &CFilesScanner::scanningFinished);
            scanner.addSource(new CFilesListSource(files));
            QVERIFY(entered.tryAcquire(1, 10000));
            scanner.stop();
            QVERIFY(!scanner.isBusy());
            QCOMPARE(receiver.guiCalls.load(), 1);
            QCOMPARE(receiver.received().size(), 1);
            QCOMPARE(finished.count(), 1);

            scanner.addSource(new CFilesListSource(files));
            QCOMPARE(started.count(), 2);
            QVERIFY(entered.tryAcquire(1, 10000));
            // Destroying a busy scanner waits for its run the same way.
        }
        QCOMPARE(receiver.guiCalls.load(), 2);
        QCOMPARE(receiver.received().size(), 2);
    }

    // A stop after the last file was taken in but before its end was told
    // (as "Clear" can come between the two) tells that end, and the next
    // scan is announced as usual.
    void stopBeforeTheEndIsToldStillAnnouncesTheNextScan()
    {
        Receiver receiver;
        CFilesScanner scanner(&receiver);
        QSignalSpy started(&scanner, &CFilesScanner::scanningStarted);
        QSignalSpy finished(&scanner, &CFilesScanner::scanningFinished);
        scanner.addSource(new CFilesListSource(plainFiles()));
        QDeadlineTimer deadline(LumTest::kWaitMs);
        while (scanner.isBusy() && !deadline.hasExpired())
            QThread::msleep(5); // no event loop: the end stays untold
        QVERIFY(!scanner.isBusy());
        QCOMPARE(finished.count(), 0);
        scanner.stop();
        QCOMPARE(finished.count(), 1);

        scanner.addSource(new CFilesListSource(plainFiles()));
        QCOMPARE(started.count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, LumTest::kWaitMs);
    }

    void stopDropsFilesNotYetHandedOver()
    {
        // One scanning thread: while the first file's receive waits, the
        // other nineteen are still queued when the scan is stopped (as when
        // the user leaves the folder). None of them may reach the receiver
        // later, with the next folder's files.
        const int threads = QThreadPool::globalInstance()->maxThreadCount();
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        Receiver receiver;
        receiver.callGui = true;
        QSemaphore entered;
        receiver.entered = &entered;
        CFilesScanner scanner(&receiver);
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        QSignalSpy finished(&scanner, &CFilesScanner::scanningFinished);
        scanner.addSource(new CFilesListSource(plainFiles()));
        QVERIFY(entered.tryAcquire(1, 10000));
        scanner.stop();
        QVERIFY(!scanner.isBusy());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(receiver.received().size(), 1);
        const QString first = receiver.received().constFirst();

        receiver.callGui = false;
        const QString next = path(QStringLiteral("f0.cr2")) == first ? path(QStringLiteral("f1.cr2"))
                                                                     : path(QStringLiteral("f0.cr2"));
        scanner.addSource(new CFilesListSource({QFileInfo(next)}));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, LumTest::kWaitMs);
        QCOMPARE(receiver.received(), QStringList({first, next}));
    }

    // A receive may wait for the GUI thread, which may itself wait for Qt's
    // global pool (a paint's smooth scale of a large picture runs there):
    // scanning must leave that pool free, or the three wait for each other.
    void scanLeavesQtsOwnPoolFree()
    {
        Receiver receiver;
        receiver.callGui = true;
        QSemaphore entered;
        receiver.entered = &entered;
        const QFileInfoList files = plainFiles();
        CFilesScanner scanner(&receiver);
        scanner.addSource(new CFilesListSource(files));
        QVERIFY(entered.tryAcquire(1, 10000));
        // A receive waits for this thread now, as a paint would wait for the pool.
        const auto ran = QSharedPointer<QSemaphore>::create();
        QThreadPool::globalInstance()->start([ran] { ran->release(); });
        const bool poolFree = ran->tryAcquire(1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!scanner.isBusy(), 30000);
        QVERIFY(poolFree);
        QCOMPARE(receiver.received().size(), 20);
    }

    void emptyListSourceYieldsNothing()
    {
        CFilesListSource source{QFileInfoList()};
        source.begin();
        QFileInfo file;
        QVERIFY(!source.next(file));

        CFilesListSource two({QFileInfo(QStringLiteral("/a")), QFileInfo(QStringLiteral("/b"))});
        two.begin();
        QVERIFY(two.next(file));
        QCOMPARE(file.fileName(), QStringLiteral("a"));
        QVERIFY(two.next(file));
        QVERIFY(!two.next(file));
        two.begin();
        QVERIFY(!two.next(file));
    }

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    /// The twenty plain files f0.cr2 … f19.cr2.
    QFileInfoList plainFiles() const
    {
        QFileInfoList files;
        for (int i = 0; i < 20; ++i)
            files << QFileInfo(path(QStringLiteral("f%1.cr2").arg(i)));
        return files;
    }

    bool write(const QString& name, const QByteArray& data)
    {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    }

    QTemporaryDir m_dir;
};

LUM_TEST_GUILESS_MAIN(tst_FilesScanner)
#include "tst_FilesScanner.moc"
