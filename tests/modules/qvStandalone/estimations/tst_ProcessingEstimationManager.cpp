/*
 * Checks how processing times are estimated from measured batches, kept in the settings and put
 * into words. The tests call static functions with a mode number, a format number, megapixels and
 * seconds, then read the outcome back through the same functions or straight from the settings
 * store, which pins both the figures and the keys they are stored under. A batch updates a
 * megapixel count and an average time per megapixel, and a later estimate multiplies that average
 * by the megapixels asked for. The store is the one state the tests share, so it is emptied before
 * each of them.
 */
#include "modules/qvStandalone/estimations/ProcessingEstimationManager.h"

#include "support/TestMain.h"

#include <UtilsDllLumetrav1/Settings.h>

class tst_ProcessingEstimationManager : public QObject
{
    Q_OBJECT

    static void clearStore()
    {
        ORVO_Lumetrav1::CSettings settings;
        for (const QString& key : settings.allKeys())
            settings.remove(key);
    }

private slots:
    // Qt Test calls this before every test function and again for every data row, so no row sees
    // figures stored by an earlier one.
    void init() { clearStore(); }

    void keysCarryModeAndFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("average");
        // The count key spells the mode "HQ" and the average key "Hq". Stored figures are looked
        // up by these names, so evening out the spelling would leave figures already stored
        // unread.
        QTest::newRow("HQ DNG") << 0 << 3 << "ProcessingEstimationRawHQCountMPX3"
                                << "ProcessingEstimationRawHqAvgTimePerMPX3";
        QTest::newRow("Stilla JPEG") << 1 << 0 << "ProcessingEstimationRawStillaCountMPX0"
                                     << "ProcessingEstimationRawStillaAvgTimePerMPX0";
        // A format of -1 goes into the key with its sign, so it keeps a history apart from format
        // 1.
        QTest::newRow("Noctis none") << 2 << -1 << "ProcessingEstimationRawNoctisCountMPX-1"
                                     << "ProcessingEstimationRawNoctisAvgTimePerMPX-1";
        // A mode outside 0 to 2 gives empty keys, not a key with the mode name left out.
        QTest::newRow("unknown mode") << 3 << 0 << QString() << QString();
    }

    void keysCarryModeAndFormat()
    {
        QFETCH(int, type);
        QFETCH(int, format);
        QFETCH(QString, count);
        QFETCH(QString, average);
        QCOMPARE(CProcessingEstimationManager::countKey(type, format), count);
        QCOMPARE(CProcessingEstimationManager::averageKey(type, format), average);
    }

    void estimateWithoutHistoryUsesDefaults_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("expected");
        // Expected values are 10 megapixels times the default seconds per megapixel: about 7.18 s
        // for mode 0 and about 28.7 s for modes 1 and 2.
        QTest::newRow("HQ") << 0 << 10 * 0.7178847096299926;
        QTest::newRow("Stilla") << 1 << 10 * 2.8715388385199705;
        QTest::newRow("Noctis") << 2 << 10 * 2.8715388385199705;
        // A mode on either side of the range gives 0 and does not fall back to another mode's
        // default.
        QTest::newRow("below range") << -1 << 0.0;
        QTest::newRow("above range") << 7 << 0.0;
    }

    void estimateWithoutHistoryUsesDefaults()
    {
        QFETCH(int, type);
        QFETCH(double, expected);
        QCOMPARE(CProcessingEstimationManager::estimateSeconds(10.0, type, 3), expected);
    }

    void batchesFoldIntoWeightedMean()
    {
        const QString count = QStringLiteral("ProcessingEstimationRawNoctisCountMPX3");
        const QString average = QStringLiteral("ProcessingEstimationRawNoctisAvgTimePerMPX3");
        // 40 s over 20 megapixels is 2 s per megapixel. With no history, the first batch becomes
        // the average as it is, without the default mixed in.
        CProcessingEstimationManager::updateEstimation(20.0, 40.0, 2, 3);
        QCOMPARE(ORVO_Lumetrav1::CSettings().value(count).toDouble(), 20.0);
        QCOMPARE(ORVO_Lumetrav1::CSettings().value(average).toDouble(), 2.0);

        // This batch alone runs at 60 / 20 = 3 s per megapixel. Weighted by megapixels, the mean
        // is (20 * 2 + 20 * 3) / 40 = 2.5, so 4 megapixels are then estimated at 10 s.
        CProcessingEstimationManager::updateEstimation(20.0, 60.0, 2, 3);
        QCOMPARE(ORVO_Lumetrav1::CSettings().value(count).toDouble(), 40.0);
        QCOMPARE(ORVO_Lumetrav1::CSettings().value(average).toDouble(), 2.5);
        QCOMPARE(CProcessingEstimationManager::estimateSeconds(4.0, 2, 3), 10.0);
        // Another format of the same mode learns separately.
        QCOMPARE(CProcessingEstimationManager::estimateSeconds(1.0, 2, 0), 2.8715388385199705);
    }

    // A stored figure edited by hand or damaged counts as none, and the next
    // batch replaces it, rather than every estimate being nonsense for good.
    void implausibleStoredFiguresAreNone_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("nan") << "nan";
        QTest::newRow("infinite") << "inf";
        QTest::newRow("negative") << "-3";
        QTest::newRow("zero") << "0";
        // This one is finite and positive, so only an upper limit can turn it away.
        QTest::newRow("huge") << "1e300";
        QTest::newRow("text") << "abc";
    }
    void implausibleStoredFiguresAreNone()
    {
        QFETCH(QString, stored);
        const QString count = QStringLiteral("ProcessingEstimationRawStillaCountMPX0");
        const QString average = QStringLiteral("ProcessingEstimationRawStillaAvgTimePerMPX0");
        // Both figures are damaged at once, and the estimate must come out as if neither had been
        // stored.
        ORVO_Lumetrav1::CSettings().setValue(average, stored);
        ORVO_Lumetrav1::CSettings().setValue(count, stored);
        QCOMPARE(CProcessingEstimationManager::estimateSeconds(10.0, 1, 0), 10 * 2.8715388385199705);

        // 60 / 20 gives 3 s per megapixel. A count of exactly 20 shows that the damaged count
        // added no weight, and the next estimate is 10 * 3 = 30 s.
        CProcessingEstimationManager::updateEstimation(20.0, 60.0, 1, 0);
        QCOMPARE(ORVO_Lumetrav1::CSettings().value(count).toDouble(), 20.0);
        QCOMPARE(ORVO_Lumetrav1::CSettings().value(average).toDouble(), 3.0);
        QCOMPARE(CProcessingEstimationManager::estimateSeconds(10.0, 1, 0), 30.0);
    }

    void emptyMeasurementsChangeNothing_data()
    {
        QTest::addColumn<double>("megapixels");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("type");
        QTest::newRow("no seconds") << 20.0 << 0.0 << 0;
        QTest::newRow("no megapixels") << 0.0 << 10.0 << 0;
        QTest::newRow("negative") << -5.0 << 10.0 << 1;
        QTest::newRow("unknown mode") << 20.0 << 10.0 << 5;
    }

    void emptyMeasurementsChangeNothing()
    {
        QFETCH(double, megapixels);
        QFETCH(double, seconds);
        QFETCH(int, type);
        CProcessingEstimationManager::updateEstimation(megapixels, seconds, type, 0);
        // The store was empty when the row began, so any key found here would have been written by
        // the call above.
        QVERIFY(ORVO_Lumetrav1::CSettings().allKeys().isEmpty());
    }

    void durationText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "About 0 seconds";
        QTest::newRow("1") << qint64(1) << "About 1 second";
        QTest::newRow("59") << qint64(59) << "About 59 seconds";
        QTest::newRow("60") << qint64(60) << "About 1 minute";
        // Minutes are rounded to the nearest: 89 s is 1.48 minutes and gives 1, while 90 s is
        // exactly 1.5 and gives 2.
        QTest::newRow("89") << qint64(89) << "About 1 minute";
        QTest::newRow("90") << qint64(90) << "About 2 minutes";
        // 59.98 minutes rounds to 60 but is still worded in minutes, because hours begin only at
        // 3600 s.
        QTest::newRow("3599") << qint64(3599) << "About 60 minutes";
        QTest::newRow("3600") << qint64(3600) << "About 1 hour";
        QTest::newRow("5399") << qint64(5399) << "About 1 hour";
        // From one and a half hours the wording changes to an upper bound; at 7200 s it is "About"
        // again.
        QTest::newRow("5400") << qint64(5400) << "Less than 2 hours";
        QTest::newRow("7200") << qint64(7200) << "About 2 hours";
    }

    void durationText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(CProcessingEstimationManager::durationText(seconds), text);
    }
};

LUM_TEST_GUILESS_MAIN(tst_ProcessingEstimationManager)
#include "tst_ProcessingEstimationManager.moc"
