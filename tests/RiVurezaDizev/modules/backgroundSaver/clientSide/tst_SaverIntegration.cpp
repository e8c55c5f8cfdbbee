#include "support/TestData.h"
#include "support/TestMain.h"

#include "SaverClientTestSupport.h"

#include "RiVurezaDizev/modules/backgroundSaver/clientSide/DataExchangeClientSide.h"
#include "RiVurezaDizev/modules/backgroundSaver/clientSide/ImageSaverProcess.h"
#include "RiVurezaDizev/modules/backgroundSaver/clientSide/backgroundSaver.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/TransportFactory.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/TcpSocketFactory.h"

#include <UtilsDllLumetrav1/Settings.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <memory>

using Orvo_IPC_Protocol::CImageSaverProcess;
using namespace SaverClientTest;

// The client with the real saver beside it: its test backend where speed
// matters, real processing for one file.
class tst_SaverIntegration : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<EventLog> m_log;
    quint16 m_appPort = 0;

    // Test backend: each file takes `delayMs` (long enough to act on a
    // running batch when large).
    static void useTestBackend(bool on, int delayMs = 0)
    {
        setSetting(QStringLiteral("SaverTest/backend"), on);
        setSetting(QStringLiteral("SaverTest/delayMs"), delayMs);
    }
    QString input(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.write("input");
        return path;
    }
    void add(CBackgroundSaver& client, const QString& path, const QString& outputDir)
    {
        QDir().mkpath(outputDir); // a chosen folder is there when a batch starts
        client.addFileToProcess(path, outputDir, Orvo::Dictionary(), {}, 0.5, 90, 0, QString(), 0);
    }
    static qint64 saverPid(const CBackgroundSaver& client)
    {
        CImageSaverProcess* saver = client.dataExchange()->saverProcess();
        return saver ? saver->processId() : 0;
    }

    void record(CBackgroundSaver& client) { m_log = std::make_unique<EventLog>(client); }
    QStringList outcomes() const { return m_log->without({"added", "started", "progress"}); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString saver = LumTest::binaryDir() + QStringLiteral("/Lumetrav1_saver");
        QVERIFY2(QFile::exists(saver), qPrintable(saver));
        // Test mode stays on: the client starts the saver with "--mode test",
        // so both read this test's own profile.
        CImageSaverProcess::setProgramPath(saver);
    }

    void init()
    {
        m_appPort = freePort();
        setSetting(IPC::peerPortKey(IPC::applicationPeerId()), m_appPort);
        setSetting(IPC::peerPortKey(IPC::saverPeerId()), freePort());
        useTestBackend(true);
    }

    void batchRunsFromStartToEnd()
    {
        CBackgroundSaver client;
        record(client);
        for (const char* name : {"a.raw", "b.raw", "c.raw"})
            add(client, input(name), m_dir.filePath("out"));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->lines.contains("finished"), 30000);
        QCOMPARE(outcomes(), QStringList({"complete a.raw a.jpg", "complete b.raw b.jpg",
                                          "complete c.raw c.jpg", "finished"}));
        QVERIFY(QFile::exists(m_dir.filePath("out/b.jpg")));
    }

    // A running batch ends with its pending files failed; the next file runs
    // on a new saver after a kill, on the same one after a cancel.
    void runningBatchEnds_data()
    {
        QTest::addColumn<bool>("kill");
        QTest::addColumn<int>("code");
        QTest::newRow("saver killed") << true << 6;
        QTest::newRow("cancel") << false << 7;
    }

    void runningBatchEnds()
    {
        QFETCH(bool, kill);
        QFETCH(int, code);
        useTestBackend(true, 600000);
        CBackgroundSaver client;
        record(client);
        add(client, input("slow1.raw"), m_dir.filePath("held"));
        add(client, input("slow2.raw"), m_dir.filePath("held"));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->hasLineStartingWith("started slow1.raw"), 30000);
        const qint64 first = saverPid(client);
        QVERIFY(first > 0);
        m_log->lines.clear();
        if (kill)
            ::kill(pid_t(first), SIGKILL);
        else
            client.cancelPendingTasks();
        QTRY_VERIFY_WITH_TIMEOUT(m_log->lines.contains("finished"), 30000);
        QCOMPARE(outcomes(), QStringList({QStringLiteral("error slow1.raw %1").arg(code),
                                          QStringLiteral("error slow2.raw %1").arg(code), "finished"}));

        useTestBackend(true, 0);
        m_log->lines.clear();
        add(client, input("next.raw"), m_dir.filePath(QStringLiteral("next ") + QTest::currentDataTag()));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->lines.contains("finished"), 30000);
        QCOMPARE(outcomes(), QStringList({"complete next.raw next.jpg", "finished"}));
        QCOMPARE(saverPid(client) != first, kill);
        QVERIFY(!QFile::exists(m_dir.filePath("held/slow1.jpg")));
    }

    // The saver ends while its report of a finished file still waits in the
    // socket (the window was busy): the file counts as done, the rest fail.
    // Its end is acted on at once, before any event, as when the news of it
    // comes before the socket's: by a kill or by stopping it from here.
    void reportSentBeforeTheSaverEndedCounts_data()
    {
        QTest::addColumn<bool>("kill");
        QTest::newRow("stopped") << false;
        QTest::newRow("killed") << true;
    }

    void reportSentBeforeTheSaverEndedCounts()
    {
        QFETCH(bool, kill);
        useTestBackend(true, 1000);
        CBackgroundSaver client;
        record(client);
        const QString out = m_dir.filePath(QStringLiteral("late ") + QTest::currentDataTag());
        add(client, input("done.raw"), out);
        add(client, input("next.raw"), out);
        QTRY_VERIFY_WITH_TIMEOUT(m_log->hasLineStartingWith("started done.raw"), 30000);
        useTestBackend(true, 600000);
        const qint64 saver = saverPid(client);
        QVERIFY(saver > 0);
        // Busy, as a window can be: no event is handled meanwhile.
        QDeadlineTimer deadline(30000);
        while (!QFile::exists(out + "/done.jpg") && !deadline.hasExpired())
            QThread::msleep(10);
        QVERIFY(QFile::exists(out + "/done.jpg"));
        QThread::msleep(500);
        if (kill)
            ::kill(pid_t(saver), SIGKILL);
        else
            client.dataExchange()->stopSaver();
        QTRY_VERIFY_WITH_TIMEOUT(m_log->lines.contains("finished"), 30000);
        QCOMPARE(outcomes(), QStringList({"complete done.raw done.jpg", "error next.raw 6", "finished"}));
    }

    void secondInstancePortIsNotShared()
    {
        QTcpServer otherInstance;
        QVERIFY(otherInstance.listen(QHostAddress::LocalHost, m_appPort));
        CBackgroundSaver client;
        record(client);
        add(client, input("a.raw"), m_dir.filePath("ports"));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->lines.contains("finished"), 30000);
        QCOMPARE(outcomes(), QStringList({"complete a.raw a.jpg", "finished"}));
        QCOMPARE(ORVO_Lumetrav1::CSettings().value(IPC::peerPortKey(IPC::applicationPeerId())).toInt(),
                 m_appPort + 2);
    }

    void realFileIsProcessed()
    {
        LUM_REQUIRE_TESTDATA();
        useTestBackend(false);
        const QString source = m_dir.filePath("Kodak_DC50_DC0008L.KDC");
        QVERIFY(QFile::copy(LumTest::testDataFile("raw/Kodak_DC50_DC0008L.KDC"), source));
        CBackgroundSaver client;
        record(client);
        add(client, source, m_dir.filePath("real"));
        QTRY_VERIFY_WITH_TIMEOUT(m_log->lines.contains("finished"), 120000);
        QCOMPARE(outcomes(),
                 QStringList({"complete Kodak_DC50_DC0008L.KDC Kodak_DC50_DC0008L.jpg", "finished"}));
        QVERIFY(QFileInfo(m_dir.filePath("real/Kodak_DC50_DC0008L.jpg")).size() > 1000);
    }
};

LUM_TEST_GUILESS_MAIN(tst_SaverIntegration)
#include "tst_SaverIntegration.moc"
