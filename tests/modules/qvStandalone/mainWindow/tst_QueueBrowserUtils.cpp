#include "modules/qvStandalone/mainWindow/QueueBrowserUtils.h"

#include "support/TestMain.h"

class tst_QueueBrowserUtils : public QObject
{
    Q_OBJECT
private slots:
    void exposureTimeText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0.0 << QString();
        QTest::newRow("one second") << 1.0 << "1.00\"";
        QTest::newRow("long") << 2.5 << "2.50\"";
        QTest::newRow("long, rounded to two places") << 30.0 / 7.0 << "4.29\"";
        QTest::newRow("fraction") << 1.0 / 250.0 << "1/250\"";
        QTest::newRow("just below a second") << 0.8 << "1/1\"";
        // 1 / 0.4 = 2.5: halves go up.
        QTest::newRow("half rounds up") << 0.4 << "1/3\"";
        QTest::newRow("below half rounds down") << 1.0 / 3.2 << "1/3\"";
        QTest::newRow("very short") << 1.0 / 8000.0 << "1/8000\"";
    }
    void exposureTimeText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(CQueueBrowserUtils::exposureTimeText(seconds), text);
    }

    void apertureText_data()
    {
        QTest::addColumn<double>("fNumber");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0.0 << QString();
        QTest::newRow("whole") << 8.0 << "f/8.0";
        QTest::newRow("one decimal") << 2.8 << "f/2.8";
        QTest::newRow("rounded") << 5.66 << "f/5.7";
        QTest::newRow("wide") << 1.4 << "f/1.4";
    }
    void apertureText()
    {
        QFETCH(double, fNumber);
        QFETCH(QString, text);
        QCOMPARE(CQueueBrowserUtils::apertureText(fNumber), text);
    }
};

LUM_TEST_GUILESS_MAIN(tst_QueueBrowserUtils)
#include "tst_QueueBrowserUtils.moc"
