// Shooting dates handled on many threads at once by a process that has not
// handled a date before, as a folder scan does right after start-up.

#include "ExifFixture.h"

#include "RiVurezaDizev/modules/correctionEngine/OrvoImageWrapper.h"
#include "support/HelperProcess.h"

#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <vector>

namespace {

const char* const kFirstDatesArgument = "--first-dates";
constexpr int kThreads = 8;

/// The child's side: reads the photo's EXIF once, then every thread waits
/// for the others and works out the shooting date from it; prints each
/// answer on its own line.
int firstDates(const QString& photo)
{
    const auto exif = loadExif(photo, false);
    std::atomic<int> waiting{kThreads};
    std::vector<QString> dates(kThreads);
    std::vector<QThread*> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.push_back(QThread::create([&, i] {
            --waiting;
            while (waiting.load() > 0)
                QThread::yieldCurrentThread();
            dates[size_t(i)] = exifDateTime(exif).toString(Qt::ISODate);
        }));
    }
    for (QThread* thread : threads)
        thread->start();
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    for (const QString& date : dates)
        std::printf("%s\n", qPrintable(date));
    return 0;
}

} // namespace

class tst_ExifDatesInThreads : public QObject
{
    Q_OBJECT

private slots:
    /// Each fresh process must live and give every thread the right date:
    /// Qt builds its calendar on first use, without a lock.
    void freshProcessesWorkOutDatesOnManyThreads()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString photo = dir.filePath(QStringLiteral("dated.jpg"));
        QVERIFY(writeJpegWithExif(photo, {{"Exif.Photo.DateTimeOriginal", "2021:03:04 05:06:07"}}));
        QByteArrayList expected;
        for (int i = 0; i < kThreads; ++i)
            expected << "2021-03-04T05:06:07";
        for (int run = 0; run < 20; ++run) {
            LumTest::HelperProcess child(QStringLiteral("tst_ExifDatesInThreads"));
            QCOMPARE(child.run({QString::fromLatin1(kFirstDatesArgument), photo}), 0);
            QCOMPARE(child.lines(), expected);
        }
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], kFirstDatesArgument) == 0) {
        QCoreApplication app(argc, argv);
        return firstDates(QString::fromLocal8Bit(argv[2]));
    }
    LumTest::isolateProfile();
    QCoreApplication app(argc, argv);
    tst_ExifDatesInThreads test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ExifDatesInThreads.moc"
