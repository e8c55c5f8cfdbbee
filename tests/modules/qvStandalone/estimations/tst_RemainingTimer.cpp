/*
 * Checks a remaining-time calculation against a clock that the tests move by hand. The timer reads
 * its time through a function that returns a member of the test object, so adding to that member
 * lets time pass and the results come out exact. Asking for the remaining time is more than a
 * read: once there is progress to measure, the query folds the current rate into a history, so the
 * number and order of calls in a test matter. The closing tests cover two static functions, one
 * blending a measured figure with an estimate and one wording the result.
 */
#include "modules/qvStandalone/estimations/RemainingTimer.h"

#include "support/TestMain.h"

class tst_RemainingTimer : public QObject
{
    Q_OBJECT

    qint64 m_now = 0;

    std::function<qint64()> clock()
    {
        // The lambda holds the test object and not a copy of the number, so a timer built earlier
        // sees every later change to m_now.
        return [this] { return m_now; };
    }

private slots:
    // Starting from 1000 instead of 0 means that elapsed times come out right only if they are
    // differences between two clock readings.
    void init() { m_now = 1000; }

    void nothingBeforeStartOrProgress()
    {
        CRemainingTimer timer(clock());
        QVERIFY(!timer.isStarted());
        // Progress is recorded even before the start, but remaining and elapsed time stay 0 until
        // the timer runs.
        timer.setProgress(50);
        QCOMPARE(timer.progress(), 50.0);
        QCOMPARE(timer.remainingMs(), qint64(0));
        QCOMPARE(timer.elapsedMs(), qint64(0));

        timer.reset();
        timer.start(0);
        QVERIFY(timer.isStarted());
        QCOMPARE(timer.progress(), 0.0);
        m_now += 5000;
        // No progress yet: nothing to measure.
        QCOMPARE(timer.remainingMs(), qint64(0));
        // 5000 ms for 50 percent is 100 ms per percent, so the other 50 percent need 5000 ms. A
        // zero rate left in the history would have pulled this down.
        timer.setProgress(50);
        // The zero query above added nothing to the history.
        QCOMPARE(timer.remainingMs(), qint64(5000));
    }

    void ratesAreSmoothed()
    {
        CRemainingTimer timer(clock());
        timer.start(0);
        timer.setProgress(50);
        m_now += 10000;
        // 10000 / 50 = 200 ms per percent, times the 50 percent left. This query also seeds the
        // history used by the next one.
        QCOMPARE(timer.remainingMs(), qint64(10000));
        // 12000 / 50 = 240 is the new rate. The blend is 200 / 3 + 240 * 2 / 3 = 226.67, and 50
        // percent at that rate take 11333 ms.
        m_now += 2000;
        // Rate 240 ms per percent folded in with weight 2/3: 226.67.
        QCOMPARE(timer.remainingMs(), qint64(11333));
        // A second start while running changes nothing.
        timer.start(90);
        QCOMPARE(timer.progress(), 50.0);
        QCOMPARE(timer.elapsedMs(), qint64(12000));
    }

    void progressGoingBackReseedsHistory()
    {
        CRemainingTimer timer(clock());
        timer.start(0);
        timer.setProgress(10);
        m_now += 1000;
        // 1000 / 10 = 100 ms per percent, times 90. The rate of 100 is now in the history.
        QCOMPARE(timer.remainingMs(), qint64(9000));
        timer.setProgress(40);
        m_now += 7000;
        // Falling from 40 to 20 throws away the rate of 100 and starts the history anew. The blend
        // is then 333.33 ms per percent, or 26667 ms for the 80 percent left; with the old rate
        // kept it would be 24000.
        timer.setProgress(20);
        // Seeded with 8000 / 40 = 200; the query's rate 8000 / 20 = 400 is
        // folded in with weight 2/3.
        QCOMPARE(timer.remainingMs(), qint64(qRound64(80 * (200 / 3.0 + 400 * 2 / 3.0))));
    }

    void progressIsClamped_data()
    {
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("recorded");
        QTest::newRow("above") << 150.0 << 100.0;
        QTest::newRow("negative") << -5.0 << 0.0;
        QTest::newRow("nan") << qQNaN() << 0.0;
        QTest::newRow("inside") << 42.5 << 42.5;
    }

    void progressIsClamped()
    {
        QFETCH(double, given);
        QFETCH(double, recorded);
        CRemainingTimer timer(clock());
        // A value other than 0 comes first, so the negative and NaN rows can tell "recorded as 0"
        // from "ignored".
        timer.setProgress(10);
        timer.setProgress(given);
        QCOMPARE(timer.progress(), recorded);
    }

    void blendWithEstimate_data()
    {
        QTest::addColumn<qint64>("measured");
        QTest::addColumn<qint64>("estimated");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<qint64>("result");
        // The measured share grows with the elapsed time. The rows fit a window of 30000 ms: at
        // 15000 both sides weigh half, and (60000 + 100000) / 2 = 80000.
        QTest::newRow("half way") << qint64(60000) << qint64(100000) << qint64(15000) << qint64(80000);
        QTest::newRow("window over") << qint64(60000) << qint64(100000) << qint64(30000) << qint64(60000);
        // An estimate of 0 means there is none, so the measured figure stands alone even early on.
        QTest::newRow("no estimate") << qint64(60000) << qint64(0) << qint64(1000) << qint64(60000);
        // The window is no longer than the estimate itself: 5000 of 10000 ms is half way, so (2000
        // + 10000) / 2 = 6000.
        QTest::newRow("short estimate window")
            << qint64(2000) << qint64(10000) << qint64(5000) << qint64(6000);
        QTest::newRow("at start") << qint64(2000) << qint64(10000) << qint64(0) << qint64(10000);
    }

    void blendWithEstimate()
    {
        QFETCH(qint64, measured);
        QFETCH(qint64, estimated);
        QFETCH(qint64, elapsed);
        QFETCH(qint64, result);
        QCOMPARE(CRemainingTimer::blendWithEstimate(measured, estimated, elapsed), result);
    }

    void remainingText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << qint64(-1) << QString();
        // 499 ms would round to 0 seconds, but the text never goes below 1 for a time that is not
        // negative.
        QTest::newRow("0.499 s") << qint64(499) << "About 1 second remaining";
        QTest::newRow("1 s") << qint64(1000) << "About 1 second remaining";
        QTest::newRow("1.499 s") << qint64(1499) << "About 1 second remaining";
        QTest::newRow("1.5 s") << qint64(1500) << "About 2 seconds remaining";
        QTest::newRow("59.499 s") << qint64(59499) << "About 59 seconds remaining";
        // Rounding to seconds comes before the choice of unit: 59.5 s becomes 60 s and is worded
        // as a minute.
        QTest::newRow("59.5 s") << qint64(59500) << "About 1 minute remaining";
        // Minutes are not taken from the rounded seconds. 89.999 s would round to 90 s and give 2
        // minutes, but the text still says 1.
        QTest::newRow("89.999 s") << qint64(89999) << "About 1 minute remaining";
        QTest::newRow("90 s") << qint64(90000) << "About 2 minutes remaining";
        // 59.5 minutes rounds to 60 and moves up to an hour, so "60 minutes" does not appear here.
        QTest::newRow("59.5 min") << qint64(3570000) << "About 1 hour remaining";
        QTest::newRow("89.99 min") << qint64(5399999) << "About 1 hour remaining";
        QTest::newRow("90 min") << qint64(5400000) << "Less than 2 hours remaining";
        QTest::newRow("2 h") << qint64(7200000) << "About 2 hours remaining";
    }

    void remainingText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(CRemainingTimer::remainingText(ms), text);
    }
};

LUM_TEST_GUILESS_MAIN(tst_RemainingTimer)
#include "tst_RemainingTimer.moc"
