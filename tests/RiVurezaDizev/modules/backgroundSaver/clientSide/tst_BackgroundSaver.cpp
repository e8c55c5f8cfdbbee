#include "support/LogSearch.h"
#include "support/TestMain.h"

#include "SaverClientTestSupport.h"

#include "RiVurezaDizev/modules/backgroundSaver/clientSide/DataExchangeClientSide.h"
#include "RiVurezaDizev/modules/backgroundSaver/clientSide/ImageSaverProcess.h"
#include "RiVurezaDizev/modules/backgroundSaver/clientSide/backgroundSaver.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/TransportFactory.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/TcpSocketFactory.h"
#include "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler.h"

#include <OrvoFramework/LuaSerializer.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <memory>

#include <sys/types.h>

using namespace ApplicationCommand;
using Orvo_IPC_Protocol::CDataExchangeClientSide;
using Orvo_IPC_Protocol::CImageSaverProcess;
using namespace SaverClientTest;

// The client drives the fake saver of this folder, which speaks the saver
// protocol and answers by input file name ("hold", "error<N>", "die").
class tst_BackgroundSaver : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    OrvoTandemMixpanelStatisticHandler* m_statistics = nullptr;
    quint16 m_appPort = 0;
    std::unique_ptr<EventLog> m_log;

    QString logPath() const { return m_dir.filePath(QStringLiteral("saver.log")); }
    QStringList saverLog(const QString& prefix) const
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(prefix))
                lines << line;
        }
        return lines;
    }
    QString input(const QString& name) const { return m_dir.filePath(name); }
    static QVariant setting(const QString& key) { return ORVO_Lumetrav1::CSettings().value(key); }
    void record(CBackgroundSaver& client) { m_log = std::make_unique<EventLog>(client); }

    void add(CBackgroundSaver& client, const QString& name)
    {
        client.addFileToProcess(input(name), m_dir.path(), Orvo::Dictionary{{"NoiseActive", true}},
                                {{"Exif.Image.Software", "test"}}, 1.5, 90, 0, QString(), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFile::exists(fakeSaverPath()), qPrintable(fakeSaverPath()));
        useFakeSaver(logPath());
        m_statistics = new OrvoTandemMixpanelStatisticHandler(QStringLiteral("appFinished"),
                                                              QCoreApplication::instance(), nullptr);
        connect(m_statistics, &MixpanelStatisticHandler::eventHandedOver, this,
                [this](const QString& name, const QVariantMap& properties) {
                    if (m_log)
                        m_log->lines << QStringLiteral("statistics %1 %2 %3")
                                            .arg(name, properties.value("Reason").toString(),
                                                 properties.value("Process").toString());
                });
    }

    void init()
    {
        QFile::remove(logPath());
        CImageSaverProcess::setProgramPath(fakeSaverPath());
        m_appPort = freePort();
        setSetting(IPC::peerPortKey(IPC::applicationPeerId()), m_appPort);
        setSetting(IPC::peerPortKey(IPC::saverPeerId()), freePort());
        setSetting(QStringLiteral("imageSaverCrashKey"), QVariant());
    }

    void presetTravelsAsLuaText()
    {
        QCOMPARE(CBackgroundSaver::presetText(Orvo::Dictionary()), QString());
        const Orvo::Dictionary preset{{"NoiseActive", true}, {"Mode", "Stilla"}};
        const std::unique_ptr<Orvo::Value> back =
            Orvo::LuaSerializer().Read("Dictionary", CBackgroundSaver::presetText(preset).toStdString());
        QVERIFY(back);
        QVERIFY(back->AsDictionary() == preset);
    }

    void batchRunsFromStartToEnd()
    {
        // A saver run that never ended counts as a hang once the next starts.
        setSetting(QStringLiteral("imageSaverCrashKey"), QStringLiteral("appStarted"));
        CBackgroundSaver client;
        record(client);
        add(client, "a.raw");
        add(client, "b_error3.raw");
        QCOMPARE(client.pendingFiles(), QStringList({input("a.raw"), input("b_error3.raw")}));
        QCOMPARE(setting("imageSaverCrashKey").toString(), QStringLiteral("appStarted"));
        QTRY_VERIFY(m_log->lines.contains("finished"));
        QCOMPARE(m_log->lines, QStringList({"statistics Abnormal termination Hangout Quillon", "added 1",
                                            "added 1", "started a.raw a.jpg", "progress 1/1 100 1.5/1.5",
                                            "complete a.raw a.jpg", "started b_error3.raw b_error3.jpg",
                                            "progress 2/2 100 3/3", "error b_error3.raw 3", "finished"}));
        QVERIFY(!client.isProcessing());
        // The file sent before the link stood went out first.
        QCOMPARE(saverLog("recv"), QStringList({"recv CFileProcessCommand " + input("a.raw"),
                                                "recv CFileProcessCommand " + input("b_error3.raw")}));
        // When the application is about to quit, the client tells the saver to
        // quit and sees it end.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        QVERIFY(!client.dataExchange());
        QCOMPARE(saverLog("recv").value(2), QStringLiteral("recv CQuitCommand"));
        QCOMPARE(saverLog("quit").size(), 1);
        QVERIFY(!setting("imageSaverCrashKey").isValid());
        QCOMPARE(saverLog("pid").size(), 1);
    }

    void saverEndingMidBatchFailsPendingFiles()
    {
        CBackgroundSaver client;
        record(client);
        add(client, "hold1.raw");
        add(client, "hold2.raw");
        add(client, "die.raw");
        QTRY_VERIFY(m_log->lines.contains("finished"));
        QCOMPARE(m_log->without({"started"}),
                 QStringList({"added 1", "added 1", "added 1",
                              "statistics Abnormal termination Crashed Quillon", "error hold1.raw 6",
                              "error hold2.raw 6", "error die.raw 6", "progress 0/0 0 0/0", "finished"}));
        QVERIFY(!setting("imageSaverCrashKey").isValid());

        // The next file starts a new saver.
        // The next saver gets the usual time to answer, however busy the machine.
        client.dataExchange()->setFirstAnswerTimeout(CDataExchangeClientSide::kFirstAnswerMs);
        m_log->lines.clear();
        add(client, "c.raw");
        QTRY_VERIFY(m_log->lines.contains("finished"));
        QCOMPARE(m_log->lastTwo(), QStringList({"complete c.raw c.jpg", "finished"}));
        QCOMPARE(saverLog("pid").size(), 2);
    }

    // A batch the saver holds ends at once; the saver drops it and serves
    // the next one, whose progress and results are its own, also for a photo
    // the dropped batch had.
    void heldBatchEndsAndTheSaverStays_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("cancel") << true
                                << QStringList({"error hold1.raw 7", "error slow2.raw 7", "finished"});
        QTest::newRow("link lost") << false
                                   << QStringList({"error hold1.raw 6", "error slow2.raw 6",
                                                   "progress 0/0 0 0/0", "finished"});
    }

    void heldBatchEndsAndTheSaverStays()
    {
        QFETCH(bool, cancel);
        QFETCH(QStringList, expected);
        CBackgroundSaver client;
        record(client);
        add(client, "hold1.raw");
        add(client, "slow2.raw");
        QTRY_VERIFY(m_log->lines.contains("started slow2.raw slow2.jpg"));
        m_log->lines.clear();
        if (cancel)
            client.cancelPendingTasks();
        else
            emit client.dataExchange()->sendingErrorOccurred(QStringLiteral("socket timeout error"));
        QCOMPARE(m_log->lines, expected);

        m_log->lines.clear();
        add(client, "slow2.raw");
        QTRY_VERIFY(m_log->lines.contains("finished"));
        // Time for a late word about the dropped batch.
        QTest::qWait(700);
        QCOMPARE(m_log->lines,
                 QStringList({"added 1", "started slow2.raw slow2.jpg", "progress 1/1 100 1.5/1.5",
                              "complete slow2.raw slow2.jpg", "finished"}));
        QVERIFY(saverLog("recv").contains("recv CCancelPendingTasksCommand"));
        QCOMPARE(saverLog("pid").size(), 1);
    }

    // A file the saver reported done before the cancel, in a report this end
    // had not read yet, keeps its result; only the others are cancelled.
    void cancelKeepsResultsAlreadySent()
    {
        CBackgroundSaver client;
        record(client);
        add(client, "hold1.raw");
        QTRY_VERIFY(m_log->lines.contains("started hold1.raw hold1.jpg"));
        m_log->lines.clear();
        add(client, "b.raw");
        // Handling no event meanwhile: the saver's answer waits unread.
        QElapsedTimer waited;
        waited.start();
        while (!saverLog("sent").contains("sent finished " + input("b.raw")) && waited.elapsed() < 30000)
            QThread::msleep(10);
        QThread::msleep(50);
        QVERIFY(m_log->lines.filter(QStringLiteral("b.raw")).isEmpty());
        client.cancelPendingTasks();
        QCOMPARE(m_log->lines.filter(QRegularExpression(QStringLiteral("^(complete|error|finished)"))),
                 QStringList({"complete b.raw b.jpg", "error hold1.raw 7", "finished"}));
        QTRY_VERIFY(saverLog("recv").contains("recv CCancelPendingTasksCommand"));
    }

    // A saver that has answered is never taken for a silent one, however
    // long its files take, also when more files follow.
    void answeringSaverIsKept()
    {
        CBackgroundSaver client;
        record(client);
        add(client, "hold1.raw");
        QTRY_VERIFY(m_log->lines.contains("started hold1.raw hold1.jpg"));
        // Short from its first answer on; before it, a start slowed by a busy
        // machine may take longer.
        client.dataExchange()->setFirstAnswerTimeout(300);
        client.dataExchange()->setIdleAnswerTimeout(300);
        add(client, "hold2.raw");
        QTRY_VERIFY(m_log->lines.contains("started hold2.raw hold2.jpg"));
        add(client, "queued.raw");
        QTest::qWait(900);
        QVERIFY2(!m_log->lines.contains("finished"), qPrintable(m_log->lines.join(", ")));
        QCOMPARE(client.pendingFiles().size(), 3);
        QCOMPARE(saverLog("pid").size(), 1);
        client.cancelPendingTasks();
        QTRY_VERIFY(m_log->lines.contains("finished"));
    }

    // A saver stopped in the middle of a file: the cancel ends that batch at
    // once, the next one fails in its time instead of waiting for ever, and
    // the file after it is served by a new saver.
    void stoppedSaverIsReplacedAfterACancel()
    {
        CBackgroundSaver client;
        record(client);
        add(client, "hold1.raw");
        QTRY_VERIFY(m_log->lines.contains("started hold1.raw hold1.jpg"));
        const auto pid = pid_t(client.dataExchange()->saverProcess()->processId());
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        const auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
        client.cancelPendingTasks();
        QVERIFY(m_log->lines.contains("finished"));

        client.dataExchange()->setIdleAnswerTimeout(500);
        m_log->lines.clear();
        add(client, "b.raw");
        QTRY_VERIFY_WITH_TIMEOUT(m_log->lines.contains("finished"), 10000);
        QCOMPARE(m_log->lines, QStringList({"added 1", "statistics Abnormal termination Hangout Quillon",
                                            "error b.raw 6", "progress 0/0 0 0/0", "finished"}));
        QTRY_VERIFY(::kill(pid, 0) != 0);

        m_log->lines.clear();
        add(client, "c.raw");
        QTRY_VERIFY(m_log->lines.contains("finished"));
        QCOMPARE(m_log->lastTwo(), QStringList({"complete c.raw c.jpg", "finished"}));
        QCOMPARE(saverLog("pid").size(), 2);
    }

    // One still at work on a cancelled file, deaf meanwhile, is waited for
    // past that bound, and the next batch is saved by it; but not beyond the
    // longest wind-down, as one caught in an endless loop looks at work too.
    void busySaverIsWaitedForAfterACancel_data()
    {
        QTest::addColumn<int>("longestWindDown");
        QTest::addColumn<QStringList>("nextBatch");
        QTest::addColumn<int>("savers");
        QTest::addColumn<QString>("busyFile");
        QTest::newRow("waited for") << int(CDataExchangeClientSide::kLongestWindDownMs)
                                    << QStringList({"complete b.raw b.jpg", "finished"}) << 1 << "grind.raw";
        // Busy far beyond the bound, however late this end's timers fire.
        QTest::newRow("for too long")
            << 600 << QStringList({"progress 0/0 0 0/0", "finished"}) << 2 << "grindlong.raw";
    }

    void busySaverIsWaitedForAfterACancel()
    {
        QFETCH(int, longestWindDown);
        QFETCH(QStringList, nextBatch);
        QFETCH(int, savers);
        QFETCH(QString, busyFile);
        CBackgroundSaver client;
        record(client);
        client.dataExchange()->setIdleAnswerTimeout(300);
        client.dataExchange()->setLongestWindDown(longestWindDown);
        add(client, busyFile);
        QTRY_COMPARE(saverLog("grinding").size(), 1);
        client.cancelPendingTasks();
        QVERIFY(m_log->lines.contains("finished"));

        m_log->lines.clear();
        add(client, "b.raw");
        QTRY_VERIFY_WITH_TIMEOUT(m_log->lines.contains("finished"), 10000);
        QCOMPARE(m_log->lastTwo(), nextBatch);
        // The next saver has the usual times: on a busy machine a fresh one
        // may take longer than the short bounds above to answer.
        client.dataExchange()->setIdleAnswerTimeout(CDataExchangeClientSide::kIdleAnswerMs);
        client.dataExchange()->setLongestWindDown(CDataExchangeClientSide::kLongestWindDownMs);
        m_log->lines.clear();
        add(client, "c.raw");
        QTRY_VERIFY(m_log->lines.contains("finished"));
        QCOMPARE(m_log->lastTwo(), QStringList({"complete c.raw c.jpg", "finished"}));
        QCOMPARE(saverLog("pid").size(), savers);
    }

    // A saver that has never answered is replaced: its batch fails, whether
    // it never listens, listens and stays silent, or stops partway through
    // its first report, and the next file starts a new saver instead of
    // failing the same way.
    void silentSaverIsReplaced_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("partialReport");
        QTest::newRow("never listens") << "hang" << false;
        QTest::newRow("never answers") << "mute" << false;
        QTest::newRow("stops mid-report") << "mute" << true;
    }

    void silentSaverIsReplaced()
    {
        QFETCH(QString, mode);
        QFETCH(bool, partialReport);
        qputenv("LUM_FAKE_SAVER", mode.toUtf8());
        CBackgroundSaver client;
        record(client);
        add(client, "a.raw");
        // Shortened once the saver runs: on a loaded machine its start alone
        // may take longer, and one stopped before then leaves no trace.
        QTRY_COMPARE(saverLog("pid").size(), 1);
        client.dataExchange()->setFirstAnswerTimeout(500);
        // The start of a frame of 100 bytes: the window waits for the rest
        // while it gives up on the saver.
        QTcpSocket report;
        if (partialReport) {
            report.connectToHost(QHostAddress::LocalHost, m_appPort);
            QVERIFY(report.waitForConnected(5000));
            report.write(QByteArray::fromHex("640000000000"));
            QVERIFY(report.waitForBytesWritten(5000));
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_log->lines.contains("finished"), 30000);
        qunsetenv("LUM_FAKE_SAVER");
        QVERIFY(m_log->lines.contains("error a.raw 6"));
        // The saver given up on is reported as hung, once.
        QCOMPARE(m_log->lines.count("statistics Abnormal termination Hangout Quillon"), 1);
        QTRY_COMPARE(saverLog("pid").size(), 1);
        if (partialReport)
            QTRY_COMPARE(report.state(), QAbstractSocket::UnconnectedState);

        // The next saver has the usual time for its first answer.
        client.dataExchange()->setFirstAnswerTimeout(CDataExchangeClientSide::kFirstAnswerMs);
        m_log->lines.clear();
        add(client, "c.raw");
        QTRY_VERIFY_WITH_TIMEOUT(m_log->lines.contains("finished"), 30000);
        QCOMPARE(m_log->lastTwo(), QStringList({"complete c.raw c.jpg", "finished"}));
        QVERIFY(!m_log->lines.join('\n').contains("Abnormal termination"));
        QCOMPARE(saverLog("pid").size(), 2);
    }

    // No batch waits for a saver that cannot be reached.
    // Another saver (left by an earlier run, or another application's)
    // listens where our settings last said ours would: our link must reach
    // only the saver we start.
    void anotherSaverOnThePublishedPortIsNeverReached()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        setSetting(IPC::peerPortKey(IPC::saverPeerId()), other.serverPort());
        CBackgroundSaver client;
        record(client);
        add(client, "a.raw");
        QTRY_VERIFY_WITH_TIMEOUT(m_log->lines.contains("finished"), 60000);
        QCOMPARE(m_log->lastTwo(), QStringList({"complete a.raw a.jpg", "finished"}));
        QVERIFY(!other.hasPendingConnections());
    }

    void unreachableSaverFailsTheBatch_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("saver missing") << "missing";
        QTest::newRow("cannot listen") << "listen";
    }

    void unreachableSaverFailsTheBatch()
    {
        QFETCH(QString, failure);
        QTcpServer blocker;
        if (failure == "missing") {
            CImageSaverProcess::setProgramPath(m_dir.filePath("nowhere/Lumetrav1_saver"));
        } else {
            // The last port tried is taken, so listening has nowhere to go.
            if (!blocker.listen(QHostAddress::LocalHost, 32767))
                QSKIP("port 32767 is in use elsewhere");
            setSetting(IPC::peerPortKey(IPC::applicationPeerId()), 32767);
        }
        CBackgroundSaver client;
        record(client);
        LumTest::AppLogReader appLog;
        QVERIFY(appLog.start());
        add(client, "a.raw");
        add(client, "b.raw");
        QCOMPARE(m_log->lines, QStringList({"added 1", "added 1"}));
        // The saver is tried once for the batch, not once for each file.
        if (failure == "missing")
            QCOMPARE(appLog.take().filter(QStringLiteral(" not started: ")).size(), 1);
        QTRY_VERIFY(m_log->lines.contains("finished"));
        QCOMPARE(m_log->lines,
                 QStringList({"added 1", "added 1", "error a.raw 6", "error b.raw 6", "finished"}));
        QCOMPARE(client.dataExchange()->pendingDataCount(), 0);
        QVERIFY(!client.isProcessing());
        QVERIFY(!setting("imageSaverCrashKey").isValid());
        QCOMPARE(saverLog("pid").size(), 0);

        // Once the saver can be reached again, the next file goes through.
        blocker.close();
        init();
        m_log->lines.clear();
        add(client, "c.raw");
        QTRY_VERIFY(m_log->lines.contains("finished"));
        QCOMPARE(m_log->lastTwo(), QStringList({"complete c.raw c.jpg", "finished"}));
        QCOMPARE(saverLog("recv").value(0), "recv CFileProcessCommand " + input("c.raw"));
    }

    // Reports of files no batch waits for are dropped: they belong to a
    // batch that ended before them.
    void reportsWithoutSaver()
    {
        CBackgroundSaver client;
        record(client);
        const CProcessingProgressCommand progress(50.0, 1, 2, 1.0, 2.0);
        client.onNewCommandReceived(&progress);
        const CFileProcessingStartedCommand started(input("x.raw"), input("x.jpg"));
        client.onNewCommandReceived(&started);
        QCOMPARE(m_log->lines, QStringList());

        const CFileProcessingFinishedCommand done(input("x.raw"), input("x.jpg"), 0);
        client.onNewCommandReceived(&done);
        const CFileProcessingFinishedCommand failed(input("y.raw"), input("y.jpg"), 5);
        client.onNewCommandReceived(&failed);
        client.onNewCommandReceived(nullptr);
        const CQuitCommand unexpected;
        client.onNewCommandReceived(&unexpected);
        // A cancel with nothing pending still ends the batch, once.
        client.cancelPendingTasks();
        QCOMPARE(m_log->lines, QStringList({"finished"}));
    }

    void incomingPayloadsBecomeCommands_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("emitted");
        QTest::addColumn<bool>("known");
        const QByteArray finished =
            CFileProcessingFinishedCommand("a", "b", 0).protocolCommand()->serialize();
        QTest::newRow("saver, known") << IPC::saverPeerId() << finished << 1 << true;
        QTest::newRow("saver, unknown id")
            << IPC::saverPeerId() << IPC::CJSonProtocolCommand("CNoSuchCommand", 0).serialize() << 1 << false;
        QTest::newRow("saver, garbage") << IPC::saverPeerId() << QByteArray("not a command") << 0 << false;
        QTest::newRow("other sender") << QStringLiteral("Intruder") << finished << 0 << false;
    }

    void incomingPayloadsBecomeCommands()
    {
        QFETCH(QString, sender);
        QFETCH(QByteArray, payload);
        QFETCH(int, emitted);
        QFETCH(bool, known);
        CDataExchangeClientSide exchange;
        QList<bool> received;
        connect(&exchange, &CDataExchangeClientSide::newCommandReceived, this,
                [&](const CApplicationCommand* command) { received << (command != nullptr); });
        exchange.onIncomingDataReceived(sender, payload);
        QCOMPARE(received.size(), emitted);
        if (emitted)
            QCOMPARE(received.first(), known);
    }
};

LUM_TEST_GUILESS_MAIN(tst_BackgroundSaver)
#include "tst_BackgroundSaver.moc"
