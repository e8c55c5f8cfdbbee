/*
 * Checks the framework's small services: exceptions, pixel buffers, progress and logging. Qt Test
 * runs the private slots as test functions, with init() before and cleanup() after each one and
 * each row of data. The logging tests share one list of recorded lines: init() empties it and
 * routes Orvo::Log to the recorder, a test logs and then reads the list, and cleanup() puts the
 * default logger back.
 */
#include "support/FrameworkLog.h"
#include "support/TestMain.h"

#include <OrvoFramework/Exception.h>
#include <OrvoFramework/Logging.h>
#include <OrvoFramework/PixelData.h>
#include <OrvoFramework/Progress.h>

#include <QMutex>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

// A stop request the test can switch on and off. The count of polls is a plain int, so only one
// thread at a time may call Test().
class FlagTest : public Testable
{
public:
    bool Test() override
    {
        ++polls;
        return flag.load();
    }
    std::atomic<bool> flag{false};
    int polls = 0;
};

} // namespace

class tst_FrameworkServices : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        LumTest::frameworkLogLines().clear();
        // Has to be set again each time: minimumLevelAndReset() leaves the level at error, and
        // ResetToDefaultLogger() does not restore it.
        Orvo::SetDefaultLoggerMinimumLevel(Orvo::kLogDebug);
        Orvo::SetLoggingToUseCallback(&LumTest::recordFrameworkLine);
    }

    void cleanup() { Orvo::ResetToDefaultLogger(); }

    void exceptionCarriesCodeNameAndDescription()
    {
        try {
            throw Orvo::Exception(Orvo::kErrorParse, "line 3, column 7: unterminated string");
        } catch (const std::exception& error) {
            // Caught as the standard base class, the object must still be the framework's own
            // type; the cast gives null if it is not.
            const auto* orvo = dynamic_cast<const Orvo::Exception*>(&error);
            QVERIFY(orvo);
            QCOMPARE(orvo->GetCode(), int(Orvo::kErrorParse));
            QCOMPARE(orvo->GetName(), std::string("ParseError"));
            QCOMPARE(QByteArray(error.what()), QByteArray("line 3, column 7: unterminated string"));
        }
        // A name passed as the third argument is used as given instead of one derived from the
        // code.
        QCOMPARE(Orvo::Exception(42, "x", "LibRawError").GetName(), std::string("LibRawError"));
    }

    void pixelDataGeometry_data()
    {
        QTest::addColumn<int>("sampleType");
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bytesPerRow"); // 0: invalid

        // 3 pixels of 3 bytes make 9, padded to 12. The 16-bit row below has 1 pixel of 6 bytes,
        // padded to 8.
        QTest::newRow("rgb rows padded to 4 bytes") << 1 << 9 << 3 << 2 << 12;
        QTest::newRow("argb32") << 1 << 13 << 5 << 1 << 20;
        QTest::newRow("16-bit rgb") << 2 << 9 << 1 << 1 << 8;
        QTest::newRow("unknown sample type") << 0 << 9 << 4 << 4 << 0;
        QTest::newRow("unknown layout") << 1 << 7 << 4 << 4 << 0;
        QTest::newRow("zero width") << 1 << 13 << 0 << 4 << 0;
        QTest::newRow("negative height") << 1 << 13 << 4 << -1 << 0;
        QTest::newRow("too wide") << 1 << 13 << Orvo::PixelData::kMaxDimension + 1 << 1 << 0;
        QTest::newRow("too many bytes") << 3 << 13 << Orvo::PixelData::kMaxDimension << 2049 << 0;
    }

    void pixelDataGeometry()
    {
        QFETCH(int, sampleType);
        QFETCH(int, layout);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, bytesPerRow);

        // Refused geometry still yields an object, marked invalid and with no bytes, so it too has
        // to be destroyed.
        Orvo::PixelData* pixels = Orvo::PixelData::Create(sampleType, layout, width, height);
        QVERIFY(pixels);
        QCOMPARE(pixels->IsInvalid(), bytesPerRow == 0);
        QCOMPARE(int(pixels->GetBytesPerRow()), bytesPerRow);
        if (bytesPerRow) {
            QCOMPARE(pixels->GetWidth(), width);
            QCOMPARE(pixels->GetHeight(), height);
            const unsigned char* first = pixels->ConstBuffer(0);
            // Rows lie in order without gaps: in the first data row, the last of 2 rows starts 12
            // bytes in.
            QCOMPARE(pixels->ConstBuffer(height - 1), first + size_t(height - 1) * size_t(bytesPerRow));
            QVERIFY(
                std::all_of(first, first + pixels->GetByteCount(), [](unsigned char b) { return b == 0; }));
        } else {
            QCOMPARE(pixels->GetByteCount(), size_t(0));
        }
        // Rows outside 0 to height - 1 give null, for valid and invalid buffers alike.
        QVERIFY(!pixels->ConstBuffer(-1));
        QVERIFY(!pixels->Buffer(height));
        Orvo::PixelData::Destroy(pixels);
    }

    void progressPollsItsTestAndStaysCancelled()
    {
        FlagTest test;
        Orvo::Progress progress(&test);
        QVERIFY(!progress.IsCancelled());
        test.flag = true;
        QVERIFY(progress.IsCancelled());
        // Clearing the request later does not resurrect work that already saw the stop.
        test.flag = false;
        QVERIFY(progress.IsCancelled());
        // Three questions but two polls: once the second saw the stop, the third was answered
        // without asking the test again.
        QCOMPARE(test.polls, 2);

        QVERIFY(!Orvo::Progress::IsCancelled(nullptr));
        Orvo::Progress unbound;
        QVERIFY(!Orvo::Progress::IsCancelled(&unbound));
        // Fractions are clamped to the range 0 to 1.
        unbound.SetFraction(1.5);
        QCOMPARE(unbound.GetFraction(), 1.0);
        unbound.SetFraction(-1);
        QCOMPARE(unbound.GetFraction(), 0.0);
    }

    void logTextIsNeverAFormat()
    {
        // Read as a format, this text would fetch arguments nobody passed, and %n would write
        // through one. It must reach the callback as the argument of "%s".
        Orvo::Log(Orvo::kLogWarning, "Exif", "IMG_%s%n%d.CR2");
        QCOMPARE(int(LumTest::frameworkLogLines().size()), 1);
        QCOMPARE(LumTest::frameworkLogLines()[0].module, QByteArray("Exif"));
        QCOMPARE(LumTest::frameworkLogLines()[0].level, int(Orvo::kLogWarning));
        QCOMPARE(LumTest::frameworkLogLines()[0].format, QByteArray("%s"));
        QCOMPARE(LumTest::frameworkLogLines()[0].text, QByteArray("IMG_%s%n%d.CR2"));
    }

    void minimumLevelAndReset()
    {
        QVERIFY(Orvo::GetLoggingCallback() == &LumTest::recordFrameworkLine);
        // The minimum level also filters what an installed callback receives, and a line exactly
        // at that level passes.
        Orvo::SetDefaultLoggerMinimumLevel(Orvo::kLogError);
        QCOMPARE(Orvo::GetDefaultLoggerMinimumLevel(), 4);
        Orvo::Log(Orvo::kLogWarning, "Engine", "dropped");
        Orvo::Log(Orvo::kLogError, "Engine", "kept");
        QCOMPARE(int(LumTest::frameworkLogLines().size()), 1);
        QCOMPARE(LumTest::frameworkLogLines()[0].text, QByteArray("kept"));

        Orvo::ResetToDefaultLogger();
        QVERIFY(!Orvo::GetLoggingCallback());
        // The reset removes the callback but keeps the level.
        QCOMPARE(Orvo::GetDefaultLoggerMinimumLevel(), 4);
        Orvo::Log(Orvo::kLogError, "Engine", "to standard error");
        QCOMPARE(int(LumTest::frameworkLogLines().size()), 1);
    }

    void callbackFromSeveralThreads()
    {
        constexpr int kThreads = 4;
        constexpr int kLines = 200;
        std::vector<QThread*> threads;
        for (int t = 0; t < kThreads; ++t) {
            // Captures t by value, since the loop changes it while the thread runs.
            threads.push_back(QThread::create([t] {
                for (int i = 0; i < kLines; ++i)
                    Orvo::Log(Orvo::kLogInfo, "Worker", std::to_string(t) + ":" + std::to_string(i));
            }));
            threads.back()->start();
        }
        for (QThread* thread : threads) {
            // A QThread must have finished before it is deleted. Waiting for all of them also
            // means nothing is still adding lines when the list is counted.
            QVERIFY(thread->wait());
            delete thread;
        }
        // 4 threads of 200 lines make 800; a lost line would show here, while their order is not
        // checked.
        QCOMPARE(int(LumTest::frameworkLogLines().size()), kThreads * kLines);
    }
};

LUM_TEST_GUILESS_MAIN(tst_FrameworkServices)
#include "tst_FrameworkServices.moc"
