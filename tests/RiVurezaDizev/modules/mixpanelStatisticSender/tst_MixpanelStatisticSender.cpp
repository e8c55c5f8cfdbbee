/*
 * Checks how statistics events are built, when they are sent and how long the sender waits, using
 * an HTTP server run by the test itself. A typical test starts the server, points the statistics
 * settings at it, builds a handler and calls sendEvent, then reads the recorded requests and the
 * application log. The server has to be started before the settings are written, since they need
 * its port. Settings outlive a test function, so they are switched off again after each one. The
 * name packing and hardware list tests need no server.
 */
#include "RiVurezaDizev/modules/feedbackManager/HardwareCollector.h"
#include "RiVurezaDizev/modules/mixpanelStatisticSender/MixpanelStatisticHandler.h"
#include "RiVurezaDizev/modules/mixpanelStatisticSender/StatisticsServer.h"
#include "RiVurezaDizev/modules/mixpanelStatisticSender/mixpanelStatisticSender.h"
#include "support/LogSearch.h"
#include "support/TestMain.h"

#include <QJsonArray>

using LumTest::HttpTestServer;

/// The statistics sender and handler base against a local server.
class tst_MixpanelStatisticSender : public QObject
{
    Q_OBJECT

    LumTest::AppLogReader m_log;

private slots:
    void initTestCase() { QVERIFY(m_log.start()); }
    // QtTest calls this after every test function and every data row, so no row starts with the
    // settings of the one before.
    void cleanup() { LumTest::disableStatistics(); }

    void packedNames_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("Platform") << QByteArray("Platform");
        QTest::newRow("with spaces") << QByteArray("Number of RAW+JPG");
        // Five bytes but four characters: the length in front of the packed text has to count
        // bytes, here 00000005.
        QTest::newRow("non-ascii") << QByteArray("Caf\xc3\xa9");
    }

    void packedNames()
    {
        QFETCH(QByteArray, text);
        const QByteArray packed = packStatisticName(text.constData());
        // Packed text is the qCompress layout written in hex: the byte length as eight digits,
        // then a zlib stream, which begins 789c. "Number of RAW+JPG" has 17 bytes, so it starts
        // 00000011789c.
        QVERIFY(packed.startsWith(QByteArray::number(text.size(), 16).rightJustified(8, '0') + "789c"));
        QCOMPARE(unpackStatisticName(packed), QString::fromUtf8(text));
        // A round trip would still pass if packing and unpacking changed together; this fixed text
        // pins the stored form itself.
        QCOMPARE(packStatisticName("Platform"), QByteArray("00000008789c0bc8492c49cb2fca05000e3c0346"));
        QCOMPARE(unpackStatisticName(QByteArray()), QString());
    }

    void windowsNames()
    {
        QCOMPARE(windowsVersionName(0x00c0), QStringLiteral("WINDOWS10"));
        QCOMPARE(windowsVersionName(0x00b0), QStringLiteral("WINDOWS8_1"));
        // A version value without a name gives "unknown" rather than an empty string, and so does
        // the call without an argument.
        QCOMPARE(windowsVersionName(0x00f0), QStringLiteral("unknown"));
        QCOMPARE(windowsVersionName(), QStringLiteral("unknown"));
    }

    void eventDocumentMembersAndOverrides()
    {
        HttpTestServer server;
        QVERIFY(server.start());
        // Comes after start(), because the port is known only once the server listens, and before
        // the handler is built.
        LumTest::enableStatistics(server);
        server.setDefaultReply(HttpTestServer::Reply::ok("1"));
        MixpanelStatisticHandler handler(QStringLiteral("tok"), nullptr);
        QVERIFY(handler.hardwareData());
        // The properties are a list of pairs, not a map, so a name may come twice or match one the
        // handler fills in. The numbers and the flag must reach the JSON as such, not as strings.
        handler.sendEvent(QStringLiteral("Test event"),
                          {{QStringLiteral("Count"), 3},
                           {QStringLiteral("Ratio"), 1.5},
                           {QStringLiteral("Flag"), true},
                           {QStringLiteral("Platform"), QStringLiteral("mine")},
                           {QStringLiteral("Twice"), 1},
                           {QStringLiteral("Twice"), 2}},
                          true);
        // Nothing waits between the send and this check, so sendEvent with true as its last
        // argument may not return before the request has arrived.
        QCOMPARE(server.requests().size(), 1);
        const HttpTestServer::Request request = server.requests().first();
        const QByteArray json = LumTest::eventJson(request);
        // Compares raw text, so the indented QJsonDocument layout is part of what is checked: four
        // spaces a level and a newline at the end.
        QVERIFY(json.startsWith("{\n    \"event\": \"Test event\",\n    \"properties\": {\n"));
        QVERIFY(json.endsWith("}\n"));
        QVERIFY(!request.target.contains('%')); // Base64 stands unescaped
        const QJsonObject event = QJsonDocument::fromJson(json).object();
        QCOMPARE(event.keys(), (QStringList{"event", "properties"}));
        const QJsonObject p = event.value("properties").toObject();
        QCOMPARE(p.value("token").toString(), QStringLiteral("tok"));
        QCOMPARE(p.value("distinct_id").toString(), ORVO_Lumetrav1::getUserID());
        QCOMPARE(p.value("Orvo User ID").toString(), ORVO_Lumetrav1::getUserID());
        // QUuid is null for text it cannot parse, so this shows that the id is a well-formed UUID.
        QCOMPARE(QUuid(p.value("distinct_id").toString()).isNull(), false);
        // The time is in milliseconds, allowed to be a minute off; a value in seconds would be far
        // outside that.
        QVERIFY(qAbs(p.value("time").toDouble() - double(QDateTime::currentMSecsSinceEpoch())) < 60000);
        QCOMPARE(p.value("Build Number").toInt(), 208);
        QCOMPARE(p.value("Product Version").toString(), QStringLiteral("1.0.12"));
        QVERIFY(!p.value("Product Language").toString().isEmpty());
        QCOMPARE(p.value("OS version").toString(), QStringLiteral("unknown"));
        // The caller's value wins over whatever the handler puts under the same name, and for a
        // repeated name the last pair wins.
        QCOMPARE(p.value("Platform").toString(), QStringLiteral("mine"));
        QCOMPARE(p.value("Twice").toInt(), 2);
        QCOMPARE(p.value("Count").toInt(), 3);
        QCOMPARE(p.value("Ratio").toDouble(), 1.5);
        QCOMPARE(p.value("Flag").toBool(), true);
    }

    void nothingSentWithoutOptInHostOrToken_data()
    {
        QTest::addColumn<QString>("optIn");
        QTest::addColumn<bool>("host");
        QTest::addColumn<QString>("token");
        // Each row takes away one condition and leaves the other two in place, so a send that gets
        // through points to the check that failed.
        QTest::newRow("opt-in off") << "0" << true << "tok";
        QTest::newRow("opt-in missing") << "" << true << "tok";
        QTest::newRow("no host") << "1" << false << "tok";
        QTest::newRow("no token") << "1" << true << "";
    }

    void nothingSentWithoutOptInHostOrToken()
    {
        QFETCH(QString, optIn);
        QFETCH(bool, host);
        QFETCH(QString, token);
        HttpTestServer server;
        QVERIFY(server.start());
        server.setDefaultReply(HttpTestServer::Reply::ok("1"));
        LumTest::enableStatistics(server);
        ORVO_Lumetrav1::CSettings settings;
        // An empty optIn stands for a missing key: it is removed, not stored as an empty value, so
        // "0" and "never set" are tested apart.
        if (optIn.isEmpty())
            settings.remove(QStringLiteral("OrvoSendStat"));
        else
            settings.setValue(QStringLiteral("OrvoSendStat"), optIn);
        if (!host)
            settings.remove(QStringLiteral("Statistic/Host"));
        MixpanelStatisticHandler handler(token, nullptr);
        handler.sendEvent(QStringLiteral("Blocked"), {{QStringLiteral("a"), 1}}, true);
        // Only the start of the entry is looked for, as the reason after the colon depends on the
        // row.
        QVERIFY(LumTest::logShows(m_log, QStringLiteral("Statistics event Blocked not sent: ")));
        // Then a sendable event (through a second handler with a token) proves the server works.
        LumTest::enableStatistics(server);
        MixpanelStatisticHandler control(QStringLiteral("tok"), nullptr);
        control.sendEvent(QStringLiteral("Control"), {{QStringLiteral("a"), 1}}, true);
        // One request in total covers both handlers: had Blocked gone out as well, there would be
        // two.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(LumTest::eventObject(server.requests().first()).value("event").toString(),
                 QStringLiteral("Control"));
    }

    // A host setting that is more or less than a host name and port is
    // refused here, not handed to the network layer: an address written into
    // it would send the event in clear to a machine named "http" or "https".
    void hostOtherThanNameAndPortIsRefused_data()
    {
        QTest::addColumn<QString>("host");
        // %1 becomes the port of the running server, so an address wrongly accepted could still
        // reach it and be counted.
        QTest::newRow("port only") << ":%1";
        QTest::newRow("path only") << "/%1";
        QTest::newRow("http address") << "http://127.0.0.1:%1";
        QTest::newRow("https address") << "https://127.0.0.1:%1";
        QTest::newRow("with path") << "127.0.0.1:%1/track";
        QTest::newRow("with user") << "user:pw@127.0.0.1:%1";
    }

    void hostOtherThanNameAndPortIsRefused()
    {
        QFETCH(QString, host);
        HttpTestServer server;
        QVERIFY(server.start());
        server.setDefaultReply(HttpTestServer::Reply::ok("1"));
        LumTest::enableStatistics(server);
        ORVO_Lumetrav1::CSettings().setValue(QStringLiteral("Statistic/Host"), host.arg(server.port()));
        MixpanelStatisticHandler handler(QStringLiteral("tok"), nullptr);
        handler.sendEvent(QStringLiteral("Nowhere"), {{QStringLiteral("a"), 1}}, true);
        // The leading "E " belongs to the searched text: a refused host is logged as an error,
        // while the time-out further down is looked for with "W ".
        QVERIFY(LumTest::logShows(
            m_log, QStringLiteral("E Statistics event Nowhere not sent: invalid statistics host")));
        QCOMPARE(server.requests().size(), 0);
    }

    // A host written with a slash after it is still that host.
    void hostWithTrailingSlash()
    {
        HttpTestServer server;
        QVERIFY(server.start());
        server.setDefaultReply(HttpTestServer::Reply::ok("1"));
        LumTest::enableStatistics(server);
        ORVO_Lumetrav1::CSettings().setValue(QStringLiteral("Statistic/Host"),
                                             QStringLiteral("127.0.0.1:%1/").arg(server.port()));
        MixpanelStatisticHandler handler(QStringLiteral("tok"), nullptr);
        handler.sendEvent(QStringLiteral("Slash"), {{QStringLiteral("a"), 1}}, true);
        QCOMPARE(server.requests().size(), 1);
        // A slash kept from the setting would show up here as "//track/?".
        QVERIFY(server.requests().first().target.startsWith("/track/?"));
        // The answer is never read, so it is not asked for packed either.
        QCOMPARE(server.requests().first().header("accept-encoding"), QByteArray("identity"));
    }

    void emptyEventIsDropped()
    {
        HttpTestServer server;
        QVERIFY(server.start());
        LumTest::enableStatistics(server);
        MixpanelStatisticHandler handler(QStringLiteral("tok"), nullptr);
        // Two ways of being empty: a name without properties, then properties without a name.
        // Neither may reach the server or raise the event count.
        handler.sendEvent(QStringLiteral("No properties"), {}, true);
        handler.sendEvent(QString(), {{QStringLiteral("a"), 1}}, true);
        QVERIFY(LumTest::logShows(m_log, QStringLiteral("MixpanelStatisticHandler 72")));
        QCOMPARE(server.requests().size(), 0);
        QCOMPARE(handler.eventCount(), 0);
    }

    // An answer is waited for until it has come, whatever its size: one
    // larger than what is kept of it is dropped as it arrives, and cut off
    // once it runs past any real answer.
    void largeAnswerEndsTheWait_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("small") << 1024;
        QTest::newRow("200 KiB") << 200 * 1024;
        QTest::newRow("4 MiB") << 4 * 1024 * 1024;
    }
    void largeAnswerEndsTheWait()
    {
        QFETCH(int, size);
        HttpTestServer server;
        QVERIFY(server.start());
        server.setDefaultReply(HttpTestServer::Reply::ok(QByteArray(size, 'x'), "text/html"));
        LumTest::enableStatistics(server);
        MixpanelStatisticHandler handler(QStringLiteral("tok"), nullptr);
        handler.sendEvent(QStringLiteral("Action ended"), {{QStringLiteral("a"), 1}}, true);
        QCOMPARE(server.requests().size(), 1);
        // The request count is 1 even when the wait runs out, as the silent server shows below, so
        // only the log tells that the answer ended it.
        QVERIFY(!LumTest::logShows(m_log, QStringLiteral("not answered in time")));
    }

    void silentServerEndsTheWaitByTimeOut()
    {
        HttpTestServer server;
        QVERIFY(server.start());
        HttpTestServer::Reply hang;
        // The server takes the request but never answers, so only the handler's own time limit can
        // end sendEvent.
        hang.hang = true;
        server.setDefaultReply(hang);
        LumTest::enableStatistics(server);
        MixpanelStatisticHandler handler(QStringLiteral("tok"), nullptr);
        QElapsedTimer timer;
        timer.start();
        handler.sendEvent(QStringLiteral("Action ended"), {{QStringLiteral("a"), 1}}, true);
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(
            LumTest::logShows(m_log, QStringLiteral("W Statistics event Action ended not answered in time")));
        QVERIFY(timer.elapsed() < 60000);
    }

    void hardwareProperties()
    {
        // An empty token only stops sending; the hardware list can still be read.
        MixpanelStatisticHandler handler(QString(), nullptr);
        const MixpanelStatisticHandler::Properties properties = handler.hardwareProperties();
        QStringList names;
        for (const auto& property : properties)
            names << property.first;
        QCOMPARE(names.mid(0, 6), (QStringList{"CPU model", "CPU speed", "CPU count", "Memory size",
                                               "Swap size", "Display count"}));
        // Everything after the sixth name must be this one group, so the test expects a machine
        // that reports a single display.
        QCOMPARE(names.mid(6), (QStringList{"Display1 model", "Display1 width", "Display1 height",
                                            "Display1 resolution", "Display1 hires"}));
        // Positions 2 and 3 are the CPU count and the memory size; the name checks above have
        // already proved that order and length.
        QVERIFY(properties.at(2).second.toInt() > 0);
        QVERIFY(properties.at(3).second.toDouble() > 0);
        const double memory = properties.at(3).second.toDouble();
        // The memory size must already be rounded to one decimal: 15.9 survives the trip through
        // text, 15.87 would come back as 15.9 and fail.
        QCOMPARE(memory, QString::number(memory, 'f', 1).toDouble());
    }
};

// The class has Q_OBJECT inside a .cpp file, so its moc output must be included here, after the
// class definition.
LUM_TEST_MAIN(tst_MixpanelStatisticSender)
#include "tst_MixpanelStatisticSender.moc"
