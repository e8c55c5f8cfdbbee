// The comparison measurements of the preview as they reach the statistics
// server: one report per split session with its own count of line moves and
// its time in seconds, and the toggle's time in milliseconds.
#include "RiVurezaDizev/modules/mixpanelStatisticSender/StatisticsServer.h"
#include "support/TestMain.h"

#include "modules/qvStandalone/FilePreview/PreviewStatisticsHandler.h"
#include "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler.h"

#include <QJsonObject>

class tst_PreviewStatisticsHandler : public QObject
{
    Q_OBJECT

    LumTest::HttpTestServer* m_server = nullptr;

    /// The properties of every event `name` the server received.
    QList<QVariantMap> events(const QString& name) const
    {
        QList<QVariantMap> found;
        for (const LumTest::HttpTestServer::Request& request : m_server->requests()) {
            const QJsonObject event = LumTest::eventObject(request);
            if (event.value("event").toString() == name)
                found.append(event.value("properties").toObject().toVariantMap());
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        m_server = new LumTest::HttpTestServer(this);
        QVERIFY(m_server->start());
        m_server->setDefaultReply(LumTest::HttpTestServer::Reply::ok("1"));
        LumTest::enableStatistics(*m_server);
    }

    void splitSessions()
    {
        OrvoTandemMixpanelStatisticHandler handler(QStringLiteral("appFinished"), nullptr, nullptr);
        PreviewStatisticsHandler statistics;
        statistics.setStatisticHandler(&handler);
        // Opened from the preview's menu; the line moved twice over a second.
        statistics.startSplitComparison(3);
        statistics.onSplitterHandleMouseRelease();
        statistics.onSplitterHandleMouseRelease();
        QTest::qWait(1100);
        statistics.sendSplitComparisonStatistics(false);
        statistics.sendSplitComparisonStatistics(false); // the same session: not again
        // Switched on again by the button: a session of its own.
        statistics.startSplitComparison(4);
        statistics.onSplitterHandleMouseRelease();
        statistics.sendSplitComparisonStatistics(false);
        QTRY_COMPARE_WITH_TIMEOUT(events("Slide comparison").size(), 2, 10000);
        QTest::qWait(300);
        const QList<QVariantMap> sent = events("Slide comparison");
        QCOMPARE(sent.size(), 2);
        QMap<QString, QVariantMap> byMethod;
        for (const QVariantMap& event : sent)
            byMethod[event.value("Method").toString()] = event;
        const QVariantMap menu = byMethod.value("Context menu (preview)");
        QCOMPARE(menu.value("Slider moved").toInt(), 2);
        QCOMPARE(menu.value("Time elapsed").toInt(), 1);
        QCOMPARE(menu.value("Tab name").toString(), QString("Local disk"));
        const QVariantMap button = byMethod.value("Button");
        QCOMPARE(button.value("Slider moved").toInt(), 1);
        QCOMPARE(button.value("Time elapsed").toInt(), 0);
    }

    void toggle()
    {
        m_server->clearRequests();
        OrvoTandemMixpanelStatisticHandler handler(QStringLiteral("appFinished"), nullptr, nullptr);
        PreviewStatisticsHandler statistics;
        statistics.setStatisticHandler(&handler);
        statistics.startToggleComparison(2);
        QTest::qWait(250);
        statistics.sendToggleComparisonStatistics();
        QTRY_COMPARE_WITH_TIMEOUT(events("Toggle comparison").size(), 1, 10000);
        const QVariantMap sent = events("Toggle comparison").first();
        QCOMPARE(sent.value("Method").toString(), QString("Keyboard shortcut"));
        QCOMPARE(sent.value("Tab name").toString(), QString("Local disk"));
        const int elapsed = sent.value("Time elapsed").toInt();
        QVERIFY2(elapsed >= 250 && elapsed < 5000, qPrintable(QString::number(elapsed)));
    }
};

LUM_TEST_MAIN(tst_PreviewStatisticsHandler)
#include "tst_PreviewStatisticsHandler.moc"
