/*
 * Runs the gate and the socket factory over real loopback connections, with both peers in this one
 * process and on one event loop. Peers find each other by the port stored in the settings, so
 * init() publishes two fresh ports before each test. The first tests cover sending, queuing,
 * reconnecting and choosing a port; then raw sockets write frames that are split, merged,
 * oversized or cut short. The last ones ask which user owns the socket at the other end. QTRY
 * macros do more than wait here: they turn the event loop that the sockets depend on.
 */
#include "support/TestMain.h"

#include "IpcTestSupport.h"

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ApplicationCommand.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/InterprocessGate.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/SocketOwner.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/TcpSocketConnection.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/TcpSocketFactory.h"

#include <UtilsDllLumetrav1/Settings.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>
#include <unistd.h>

using namespace IPC;
using ORVO_Lumetrav1::CSettings;

namespace {

const QString kAppId = applicationPeerId();
const QString kSaverId = saverPeerId();

// readPeerPort() looks up the same key, so this decides where the next connection to that peer
// goes.
void publishPort(const QString& peerId, int port)
{
    CSettings().setValue(peerPortKey(peerId), port);
}

QByteArray envelopeOf(const QString& sender, const QByteArray& payload)
{
    return CTransportOutputConnection::envelope(sender, payload);
}

// A well-formed quit command whose version is chosen by the caller, to reach the version check
// with nothing else wrong.
QByteArray payloadWithVersion(const QString& version)
{
    const QJsonObject header{{"_JsonCommandId", "CQuitCommand"},
                             {"_JsonCommandVersion", version},
                             {"_JsonCommandPriority", 0}};
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return QJsonDocument(QJsonArray{header, QJsonObject()}).toBinaryData();
    QT_WARNING_POP
}

/// A raw peer on a factory's port.
std::unique_ptr<QTcpSocket> connectTo(const QString& peerId)
{
    auto socket = std::make_unique<QTcpSocket>();
    // The port is read at the time of the call, so a factory that moved to another port while
    // listening is still found.
    socket->connectToHost(QHostAddress::LocalHost, readPeerPort(peerId));
    if (!socket->waitForConnected(5000))
        return nullptr;
    return socket;
}

} // namespace

class tst_TcpTransport : public QObject
{
    Q_OBJECT
private slots:
    // QSignalSpy can store the pointer carried by outputConnectionReady only if its type is
    // registered under the name used in the signal.
    void initTestCase() { qRegisterMetaType<CTransportOutputConnection*>("IPC::CTransportOutputConnection*"); }

    void init()
    {
        // Ports of our own, so parallel runs never meet.
        QTcpServer first;
        // Both listen at the same time, so the system has to give two different ports. They close
        // on return, which frees the ports for the test.
        QTcpServer second;
        QVERIFY(first.listen(QHostAddress::LocalHost) && second.listen(QHostAddress::LocalHost));
        publishPort(kAppId, first.serverPort());
        publishPort(kSaverId, second.serverPort());
    }

    void framesOnTheWire_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("wire");

        const QByteArray senderId = QByteArray::fromHex("004f00720076006f0020004c0075006d006500740072 0061");
        // The frame length is little-endian and does not count itself: 4 + 24 + 4 + 10 = 42, hex
        // 2a. The lengths inside the envelope are big-endian, as QDataStream writes them.
        QTest::newRow("ten bytes") << QByteArray("0123456789")
                                   << QByteArray::fromHex("2a000000") + QByteArray::fromHex("00000018") + senderId +
                                          QByteArray::fromHex("0000000a") + "0123456789";
        QTest::newRow("quit command") << IpcTest::quitCommandPayload()
                                      << QByteArray::fromHex("d0000000") + QByteArray::fromHex("00000018") +
                                             senderId + QByteArray::fromHex("000000b0") +
                                             IpcTest::quitCommandPayload();
    }

    void framesOnTheWire()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, wire);

        QTcpServer saver;
        QVERIFY(saver.listen(QHostAddress::LocalHost, readPeerPort(kSaverId)));
        CTcpSocketFactory app(kAppId);
        CDataGate gate(&app, nullptr);
        QSignalSpy sent(&gate, &CDataGate::dataWasSent);
        gate.send(kSaverId, payload);
        QTRY_COMPARE(sent.count(), 1);
        // Payload and its length field only: ten bytes are reported as 14, although 46 go over the
        // wire.
        QCOMPARE(sent.at(0), (QVariantList{kSaverId, qlonglong(payload.size() + 4)}));

        QTRY_VERIFY(saver.hasPendingConnections());
        QTcpSocket* peer = saver.nextPendingConnection();
        QTRY_COMPARE(peer->bytesAvailable(), qint64(wire.size()));
        QCOMPARE(peer->readAll().toHex(), wire.toHex());
    }

    void writingOnAClosedSocketFails()
    {
        IpcTest::LogWatch log;
        CTcpSocketOuputConnection connection(kAppId, kSaverId, new QTcpSocket, nullptr);
        // An empty write is a silent no-op, while a real one on the unconnected socket also
        // returns 0 but logs the state and an assertion.
        QCOMPARE(connection.write(QByteArray()), 0);
        QCOMPARE(log.lines(), QStringList());
        QCOMPARE(connection.write("abc"), 0);
        QCOMPARE(log.count("Unexpected socket state: QAbstractSocket::UnconnectedState"), 1);
        QCOMPARE(log.count("ASSERT in TcpSocketConnection.cpp"), 1);
    }

    void commandsTravelBothWays()
    {
        CTcpSocketFactory app(kAppId);
        CTcpSocketFactory saver(kSaverId);
        // Both must listen: the answer does not use the connection of the request but a new one to
        // the application's own port.
        QVERIFY(app.listen() && saver.listen());
        CDataGate appGate(&app, nullptr);
        CDataGate saverGate(&saver, nullptr);
        QSignalSpy atSaver(&saverGate, &CDataGate::incomingDataReceived);
        QSignalSpy atApp(&appGate, &CDataGate::incomingDataReceived);

        const ApplicationCommand::CFileProcessCommand request("/in/a.nef", "/out", QString(), {}, 20.0, 90, 0,
                                                              QString(), 0);
        appGate.send(kSaverId, request.protocolCommand()->serialize());
        QTRY_COMPARE(atSaver.count(), 1);
        QCOMPARE(atSaver.at(0).at(0).toString(), kAppId);
        std::unique_ptr<ApplicationCommand::CApplicationCommand> got(ApplicationCommand::createCommand(
            CJSonProtocolCommand::deserialize(atSaver.at(0).at(1).toByteArray())));
        auto* file = dynamic_cast<ApplicationCommand::CFileProcessCommand*>(got.get());
        QVERIFY(file);
        QCOMPARE(file->inputFileName(), QStringLiteral("/in/a.nef"));

        const ApplicationCommand::CFileProcessingFinishedCommand report("/in/a.nef", "/out/a.jpg", 0);
        saverGate.send(kAppId, report.protocolCommand()->serialize());
        QTRY_COMPARE(atApp.count(), 1);
        QCOMPARE(atApp.at(0).at(0).toString(), kSaverId);
        std::unique_ptr<ApplicationCommand::CApplicationCommand> back(ApplicationCommand::createCommand(
            CJSonProtocolCommand::deserialize(atApp.at(0).at(1).toByteArray())));
        auto* finished = dynamic_cast<ApplicationCommand::CFileProcessingFinishedCommand*>(back.get());
        QVERIFY(finished);
        QCOMPARE(finished->outputFileName(), QStringLiteral("/out/a.jpg"));
    }

    void largeFramesAreCarriedAndLogged()
    {
        CTcpSocketFactory app(kAppId);
        CTcpSocketFactory saver(kSaverId);
        QVERIFY(saver.listen());
        CDataGate appGate(&app, nullptr);
        CDataGate saverGate(&saver, nullptr);
        QSignalSpy received(&saverGate, &CDataGate::incomingDataReceived);
        IpcTest::LogWatch log;
        // An envelope of exactly 10 MiB: 4 + 24 bytes of sender id, 4 of length.
        QByteArray payload(0xA00000 - 32, 'x');
        payload[0] = 'a';
        payload[payload.size() - 1] = 'z';
        appGate.send(kSaverId, payload);
        // Size alone is no reason to refuse this frame; it is delivered whole and merely logged.
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(1).toByteArray(), payload);
        // Before and after writing, and on reading.
        QCOMPARE(log.count("ASSERT in TcpSocketConnection.cpp"), 3);
    }

    void gateQueuesUntilTheSaverListens()
    {
        CTcpSocketFactory app(kAppId);
        CDataGate appGate(&app, nullptr);
        QSignalSpy sent(&appGate, &CDataGate::dataWasSent);
        for (const QByteArray payload : {"one", "two", "three"})
            appGate.send(kSaverId, payload);
        // Nobody listens on the saver's port yet, so the payloads wait in the gate while the query
        // keeps trying.
        QCOMPARE(sent.count(), 0);

        CTcpSocketFactory saver(kSaverId);
        QVERIFY(saver.listen());
        CDataGate saverGate(&saver, nullptr);
        QSignalSpy received(&saverGate, &CDataGate::incomingDataReceived);
        QTRY_COMPARE(received.count(), 3);
        QCOMPARE(sent.count(), 3);
        QCOMPARE(received.at(0).at(1).toByteArray(), QByteArray("one"));
        QCOMPARE(received.at(1).at(1).toByteArray(), QByteArray("two"));
        QCOMPARE(received.at(2).at(1).toByteArray(), QByteArray("three"));

        // With the link standing, the frame goes out before send returns.
        appGate.send(kSaverId, "four");
        QCOMPARE(sent.count(), 4);
        QTRY_COMPARE(received.count(), 4);
    }

    void queryTimesOutWithTheLastSocketError()
    {
        // The saver's port is held bound, not listening, while it must refuse:
        // a free port is only free until another process listens on it.
        QTcpSocket hold;
        QVERIFY(
            hold.bind(QHostAddress::LocalHost, readPeerPort(kSaverId), QAbstractSocket::DontShareAddress));
        CTcpSocketFactory app(kAppId);
        QSignalSpy failed(&app, &CTransportFactory::outputConnectionQueryError);
        app.queryOutputConnection(kSaverId, false, 200);
        // A query that does not block reports through the event loop, so nothing may have come
        // yet.
        QCOMPARE(failed.count(), 0);
        QVERIFY(failed.wait(10000));
        // After the timeout the error text is that of the last attempt's socket, not a general
        // timeout message.
        QCOMPARE(failed.at(0), (QVariantList{kSaverId, "Connection refused"}));

        // A blocking query answers before it returns.
        app.queryOutputConnection(kSaverId, true, 200);
        QCOMPARE(failed.count(), 2);

        hold.close();
        QTcpServer saver;
        QVERIFY(saver.listen(QHostAddress::LocalHost, readPeerPort(kSaverId)));
        QSignalSpy ready(&app, &CTransportFactory::outputConnectionReady);
        app.queryOutputConnection(kSaverId, true, 5000);
        QCOMPARE(ready.count(), 1);
    }

    void lostSaverIsReconnected()
    {
        CTcpSocketFactory app(kAppId);
        CDataGate appGate(&app, nullptr);
        // Turns null if the factory deletes the socket, so the wait below may look at it in either
        // case.
        QPointer<QTcpSocket> link;
        // Catches the application's end of the link as it becomes ready; connected before the
        // first send so as not to miss it. The factory under test emits its own socket
        // connections, which makes the static cast valid.
        connect(&app, &CTransportFactory::outputConnectionReady, this, [&](CTransportOutputConnection* connection) {
            link = static_cast<CTcpSocketOuputConnection*>(connection)->socket();
        });
        auto first = std::make_unique<CTcpSocketFactory>(kSaverId);
        QVERIFY(first->listen());
        auto firstGate = std::make_unique<CDataGate>(first.get(), nullptr);
        QSignalSpy atFirst(firstGate.get(), &CDataGate::incomingDataReceived);
        appGate.send(kSaverId, "one");
        QTRY_COMPARE(atFirst.count(), 1);
        QVERIFY(link);

        // The gate goes first because it works on the factory; destroying the factory then closes
        // the saver's end.
        firstGate.reset();
        first.reset();
        // The loss must have reached this side, or "two" would be written into a socket that still
        // counts as connected, and vanish.
        QTRY_VERIFY(!link || link->state() != QAbstractSocket::ConnectedState);

        // The new saver publishes another port.
        QTcpServer probe;
        // Borrows a free port from the system to learn its number, then closes so that the second
        // saver can take it.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        publishPort(kSaverId, probe.serverPort());
        probe.close();
        CTcpSocketFactory second(kSaverId);
        QVERIFY(second.listen());
        CDataGate secondGate(&second, nullptr);
        QSignalSpy atSecond(&secondGate, &CDataGate::incomingDataReceived);
        IpcTest::LogWatch log;
        appGate.send(kSaverId, "two");
        // Succeeds only if the port is read again for the reconnection, since the old one has lost
        // its listener.
        QTRY_COMPARE(atSecond.count(), 1);
        QCOMPARE(atSecond.at(0).at(1).toByteArray(), QByteArray("two"));
        QCOMPARE(log.count("Output connection with ImageSaverDaemon are loose. Try to reconnect..."), 1);
    }

    void peerPorts_data()
    {
        QTest::addColumn<QString>("peerId");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("port");
        QTest::newRow("application") << kAppId << QVariant() << 10503;
        QTest::newRow("saver") << kSaverId << QVariant() << 10504;
        // Any id other than the exact application id falls to 10504, so a change of case is enough
        // to get the saver's port.
        QTest::newRow("any other peer") << "Somebody" << QVariant() << 10504;
        QTest::newRow("case matters") << "orvo lumetra" << QVariant() << 10504;
        QTest::newRow("published") << kSaverId << QVariant(12345) << 12345;
        QTest::newRow("published as text") << kAppId << QVariant("12347") << 12347;
        QTest::newRow("garbage") << kAppId << QVariant("port") << 10503;
        QTest::newRow("zero") << kSaverId << QVariant(0) << 10504;
        // Cut to 16 bits, 70000 would become 4464, a port nobody named; out of range counts as not
        // published.
        QTest::newRow("beyond 16 bits") << kAppId << QVariant(70000) << 10503;
    }

    void peerPorts()
    {
        QFETCH(QString, peerId);
        QFETCH(QVariant, stored);
        QFETCH(int, port);
        CSettings settings;
        // init() has published a port for both peers already; without the removal the rows for the
        // defaults would read that one.
        settings.remove(peerPortKey(peerId));
        if (stored.isValid())
            settings.setValue(peerPortKey(peerId), stored);
        settings.sync();
        QCOMPARE(int(readPeerPort(peerId)), port);
    }

    void listenStepsPastBusyPorts()
    {
        QTcpServer blocker;
        // Starts low and odd, leaving the factory plenty of room to step upwards, and moves on by
        // two if the port is taken.
        int busy = 21001;
        while (!blocker.listen(QHostAddress::LocalHost, quint16(busy)) && busy < 31001)
            busy += 2;
        QVERIFY(blocker.isListening());
        publishPort(kAppId, busy);

        CTcpSocketFactory app(kAppId);
        QString error = "stale";
        QVERIFY(app.listen(&error));
        QVERIFY(error.isEmpty());
        const int port = readPeerPort(kAppId);
        // The factory steps by two, so an odd and an even start, such as the defaults 10503 and
        // 10504, cannot run into each other.
        QVERIFY2(port > busy && (port - busy) % 2 == 0, qPrintable(QString::number(port)));
        // connectTo() reads the stored port, which proves that the port the factory moved to was
        // also published.
        const auto peer = connectTo(kAppId);
        QVERIFY(peer);
        QTRY_VERIFY(app.hasInputConnection());
    }

    void listenStaysOnTheNamedPortWhenTheStoreCannotBeWritten()
    {
        // A folder where the store's file should be: no one can write it,
        // root included.
        const QString store = CSettings::storeFilePath();
        QFile::remove(store);
        QVERIFY(QDir().mkpath(store));
        // Runs on every way out, including a failed check, so that later tests find a writable
        // store.
        const auto restore = qScopeGuard([&] { QDir(store).removeRecursively(); });
        QVERIFY(!CSettings().qSettings()->isWritable());

        const int named = readPeerPort(kAppId);
        QTcpServer blocker;
        blocker.listen(QHostAddress::LocalHost, quint16(named)); // or taken already
        CTcpSocketFactory app(kAppId);
        QString error;
        // Listening elsewhere would leave the peer calling the named port.
        QVERIFY(!app.listen(&error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!app.isListening());
    }

    void listenDoesNotStepBeyondTheLastPort()
    {
        QTcpServer blocker;
        QVERIFY(blocker.listen(QHostAddress::LocalHost));
        const int busy = blocker.serverPort();
        // Below 32767 the factory may still step on to a free port, so the refusal can be seen
        // only from there upwards.
        if (busy < 32767)
            QSKIP("this system hands out ports below the last stepped port");
        publishPort(kAppId, busy);
        CTcpSocketFactory app(kAppId);
        QString error;
        QVERIFY(!app.listen(&error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!app.isListening());
        // A failed listen() leaves the published port as it was.
        QCOMPARE(int(readPeerPort(kAppId)), busy);
    }

    void framing_data()
    {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<bool>("peerLeaves");
        QTest::addColumn<QByteArrayList>("payloads");

        // This frame has 47 bytes: 4 of length, 4 + 32 of sender id, 4 of payload length and 3 of
        // payload.
        const QByteArray one = IpcTest::frameOf(envelopeOf(kSaverId, "one"));
        const QByteArray two = IpcTest::frameOf(envelopeOf(kSaverId, "two"));
        QTest::newRow("two frames in one segment") << QByteArrayList{one + two} << false
                                                   << QByteArrayList{"one", "two"};
        QTest::newRow("two frames, then the peer goes") << QByteArrayList{one + two} << true
                                                        << QByteArrayList{"one", "two"};
        QTest::newRow("length in two pieces") << QByteArrayList{one.left(2), one.mid(2, 2), one.mid(4)} << false
                                              << QByteArrayList{"one"};
        // The cuts at 9 and 29 both fall inside the sender id, which fills bytes 8 to 39 of the
        // frame; the last piece has 18 bytes.
        QTest::newRow("frame in many pieces") << QByteArrayList{one.left(9), one.mid(9, 20), one.mid(29)} << true
                                              << QByteArrayList{"one"};
        // Four zero bytes are a frame of length 0; it yields neither a payload nor an error, and
        // the next frame follows directly.
        QTest::newRow("empty frame skipped") << QByteArrayList{QByteArray(4, '\0') + one} << false
                                             << QByteArrayList{"one"};
    }

    void framing()
    {
        QFETCH(QByteArrayList, chunks);
        QFETCH(bool, peerLeaves);
        QFETCH(QByteArrayList, payloads);

        CTcpSocketFactory app(kAppId);
        QVERIFY(app.listen());
        CDataGate gate(&app, nullptr);
        QSignalSpy received(&gate, &CDataGate::incomingDataReceived);
        QSignalSpy failed(&gate, &CDataGate::readingErrorOccurred);
        const auto peer = connectTo(kAppId);
        QVERIFY(peer);

        // Later pieces arrive while the first read waits for them.
        int next = 0;
        // Writes one piece and arms a timer for the next, so the reader sees the pieces apart;
        // after the last piece the peer leaves if the row asks for it. It is a std::function
        // because a lambda held by auto could not name itself.
        std::function<void()> writeNext = [&] {
            peer->write(chunks.at(next++));
            peer->flush();
            if (next < chunks.size())
                QTimer::singleShot(20, writeNext);
            else if (peerLeaves)
                peer->disconnectFromHost();
        };
        writeNext();
        QTRY_COMPARE(received.count(), payloads.size());
        for (int i = 0; i < payloads.size(); ++i)
            QCOMPARE(received.at(i), (QVariantList{kSaverId, payloads.at(i)}));
        // A peer that leaves between two frames is a normal end, not a reading error.
        QCOMPARE(failed.count(), 0);
    }

    void aBurstOfFramesIsReadWithoutWaitingForPolls()
    {
        CTcpSocketFactory app(kAppId);
        QVERIFY(app.listen());
        CDataGate gate(&app, nullptr);
        QSignalSpy received(&gate, &CDataGate::incomingDataReceived);
        const auto peer = connectTo(kAppId);
        QVERIFY(peer);

        constexpr int kFrames = 40;
        QByteArray burst;
        for (int i = 0; i < kFrames; ++i)
            burst += IpcTest::frameOf(envelopeOf(kSaverId, QByteArray::number(i)));
        peer->write(burst);
        QVERIFY(peer->waitForBytesWritten(5000));
        // The first frame covers accepting the connection and the first poll; the time limit
        // applies to what is left of the burst.
        QTRY_VERIFY(received.count() > 0);
        // The rest is already buffered: it must come in a few turns of the event loop, not at one
        // frame per 50 ms poll (two seconds for this burst).
        QElapsedTimer clock;
        clock.start();
        // A loop of its own, because QTRY_COMPARE would allow five seconds and so let 40 polls of
        // 50 ms pass as well.
        while (received.count() < kFrames && clock.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCOMPARE(received.count(), kFrames);
        QCOMPARE(received.last(), (QVariantList{kSaverId, QByteArray::number(kFrames - 1)}));
    }

    void hostileFramesEndCleanly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("peerLeaves");
        // True when our side must close the connection; it stays false for the peer that leaves by
        // itself.
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("readingError");
        // Delivered means handed on by the gate, which does not look into the payload; parsing it
        // is left to deserialize().
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<QString>("logged");

        const QByteArray quit = IpcTest::frameOf(envelopeOf(kSaverId, IpcTest::quitCommandPayload()));
        QTest::newRow("huge length") << QByteArray::fromHex("ffffffff") + "abc" << false << true << true << false
                                     << "Refused a frame of 4294967295 bytes";
        // Little-endian 0x04000001, which is one byte more than 64 MiB.
        QTest::newRow("beyond the limit") << QByteArray::fromHex("01000004") + "abc" << false << true << true << false
                                          << "Refused a frame of 67108865 bytes";
        QTest::newRow("cut short by the peer") << quit.left(50) << true << false << true << false << QString();
        // Of the 50 bytes sent, 4 are the length, which leaves 46; the envelope needs 4 + 32 + 4 +
        // 176 = 216.
        QTest::newRow("stalls mid-frame") << quit.left(50) << false << true << true << false
                                          << "Frame stalled after 46 of 216 bytes";
        // The frame is dropped but the connection stays, and the gate logs the id it did not
        // expect.
        QTest::newRow("wrong sender") << IpcTest::frameOf(envelopeOf("Intruder", IpcTest::quitCommandPayload()))
                                      << false << false << false << false << "unexpected sender \"Intruder\"";
        QTest::newRow("not binary JSON") << IpcTest::frameOf(envelopeOf(kSaverId, "[{\"_JsonCommandId\":1},{}]"))
                                         << false << false << false << true << QString();
        QTest::newRow("wrong version") << IpcTest::frameOf(envelopeOf(kSaverId, payloadWithVersion("1.0.12.207")))
                                       << false << false << false << true << "wrong protocol version";
    }

    void hostileFramesEndCleanly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, peerLeaves);
        QFETCH(bool, dropped);
        QFETCH(bool, readingError);
        QFETCH(bool, delivered);
        QFETCH(QString, logged);

        CTcpSocketFactory app(kAppId);
        // A short limit, so that the stalling row does not have to sit out the normal one.
        app.setFrameStallTimeout(200);
        QVERIFY(app.listen());
        CDataGate gate(&app, nullptr);
        QSignalSpy received(&gate, &CDataGate::incomingDataReceived);
        QSignalSpy failed(&gate, &CDataGate::readingErrorOccurred);
        IpcTest::LogWatch log;

        const auto peer = connectTo(kAppId);
        QVERIFY(peer);
        peer->write(bytes);
        peer->flush();
        if (peerLeaves)
            peer->disconnectFromHost();
        if (readingError)
            QTRY_COMPARE(failed.count(), 1);
        if (delivered) {
            QTRY_COMPARE(received.count(), 1);
            // Has to run before the log is checked, since the row with the wrong version gets its
            // line from this call, not from the transport.
            QVERIFY(!CJSonProtocolCommand::deserialize(received.at(0).at(1).toByteArray()));
        }
        if (!logged.isEmpty())
            QTRY_COMPARE(log.count(logged), 1);
        if (dropped)
            QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
        // In rows that skip a wait above, this is what shows that the signal did not come.
        QCOMPARE(received.count(), delivered ? 1 : 0);
        QCOMPARE(failed.count(), readingError ? 1 : 0);

        // The next peer is heard.
        peer->disconnectFromHost();
        // Only one peer is held at a time, so the next would be turned away while this one is
        // still registered.
        QTRY_VERIFY(!app.hasInputConnection());
        const auto next = connectTo(kAppId);
        QVERIFY(next);
        next->write(IpcTest::frameOf(envelopeOf(kSaverId, IpcTest::quitCommandPayload())));
        QTRY_COMPARE(received.count(), delivered ? 2 : 1);
        QCOMPARE(received.last().at(1).toByteArray(), IpcTest::quitCommandPayload());
    }

    void peerLeavingAfterAnEmptyFrameDoesNotStall()
    {
        CTcpSocketFactory app(kAppId);
        app.setFrameStallTimeout(200);
        QVERIFY(app.listen());
        CDataGate gate(&app, nullptr);
        QSignalSpy received(&gate, &CDataGate::incomingDataReceived);
        IpcTest::LogWatch log;
        const auto peer = connectTo(kAppId);
        QVERIFY(peer);
        // A whole frame, an empty one, then a length of 16 with just 3 bytes behind it. Skipping
        // the empty frame makes the reader start on the broken one while the peer is already
        // leaving.
        peer->write(IpcTest::frameOf(envelopeOf(kSaverId, "one")) + QByteArray(4, '\0') +
                    QByteArray::fromHex("10000000") + "cut");
        peer->disconnectFromHost();
        QTRY_COMPARE(received.count(), 1);
        QTRY_VERIFY(!app.hasInputConnection());
        // A read must not wait for bytes of a peer that is already gone.
        QCOMPARE(log.count("Frame stalled"), 0);
    }

    // The saver's last reports, sent just before it went, are read on demand
    // before the event loop has seen them; its end is told too, so that a
    // saver started next is heard.
    void lastFramesOfAPeerThatWentAreReadOnDemand()
    {
        CTcpSocketFactory app(kAppId);
        QVERIFY(app.listen());
        CDataGate gate(&app, nullptr);
        QSignalSpy received(&gate, &CDataGate::incomingDataReceived);
        auto peer = connectTo(kAppId);
        QVERIFY(peer);
        // The connection must be accepted before the peer leaves, because accepting takes a turn
        // of the event loop.
        QTRY_VERIFY(app.hasInputConnection());

        peer->write(IpcTest::frameOf(envelopeOf(kSaverId, "one")) +
                    IpcTest::frameOf(envelopeOf(kSaverId, "two")));
        // Writes without turning the event loop, so the factory's side learns nothing of the
        // frames yet.
        QVERIFY(peer->waitForBytesWritten(5000));
        peer->disconnectFromHost();
        // The state is looked at first: waitForDisconnected() returns false on a socket that has
        // already disconnected.
        QVERIFY(peer->state() == QAbstractSocket::UnconnectedState || peer->waitForDisconnected(5000));
        QCOMPARE(received.count(), 0);

        gate.readRemainingInput();
        QCOMPARE(received.count(), 2);
        QCOMPARE(received.at(1).at(1).toByteArray(), QByteArray("two"));
        // Checked without waiting, so the call itself must have let go of the connection.
        QVERIFY(!app.hasInputConnection());

        const auto next = connectTo(kAppId);
        QVERIFY(next);
        next->write(IpcTest::frameOf(envelopeOf(kSaverId, "three")));
        QTRY_COMPARE(received.count(), 3);
        QCOMPARE(received.last().at(1).toByteArray(), QByteArray("three"));
    }

    // One peer at a time: a second connection is closed and goes at once,
    // its data unread, while the first keeps talking.
    void secondPeerIsClosedAtOnce()
    {
        CTcpSocketFactory app(kAppId);
        QVERIFY(app.listen());
        CDataGate gate(&app, nullptr);
        QSignalSpy received(&gate, &CDataGate::incomingDataReceived);
        const auto first = connectTo(kAppId);
        QVERIFY(first);
        QTRY_VERIFY(app.hasInputConnection());
        // Taken with the first peer accepted; the count returning to it shows that the refused
        // socket was deleted, not merely closed.
        const int socketsBefore = app.findChildren<QTcpSocket*>().size();

        // Connecting succeeds even for a peer that will be refused, because the system completes
        // the handshake before the factory accepts.
        const auto second = connectTo(kAppId);
        QVERIFY(second);
        second->write(IpcTest::frameOf(envelopeOf(kSaverId, "unread")));
        QTRY_COMPARE(second->state(), QAbstractSocket::UnconnectedState);
        QTRY_COMPARE(app.findChildren<QTcpSocket*>().size(), socketsBefore);

        first->write(IpcTest::frameOf(envelopeOf(kSaverId, "read")));
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(1).toByteArray(), QByteArray("read"));
    }

    // A factory left without a way to tell who the peer is trusts nobody.
    void peersOfAnotherUserAreRefused_data()
    {
        QTest::addColumn<bool>("withoutCheck");
        QTest::newRow("another user") << false;
        QTest::newRow("no check") << true;
    }
    void peersOfAnotherUserAreRefused()
    {
        QFETCH(bool, withoutCheck);
        CTcpSocketFactory app(kAppId);
        // Installed before listen(), so the first peer already meets it. The second row installs
        // an empty PeerCheck, which has to count as a refusal.
        app.setPeerCheck(withoutCheck ? CTcpSocketFactory::PeerCheck()
                                      : [](const QTcpSocket*) { return false; });
        QVERIFY(app.listen());
        CDataGate gate(&app, nullptr);
        QSignalSpy received(&gate, &CDataGate::incomingDataReceived);
        IpcTest::LogWatch log;

        // Each is refused; one that keeps coming does not fill the log.
        for (int i = 0; i < 3; ++i) {
            const auto intruder = connectTo(kAppId);
            QVERIFY(intruder);
            intruder->write(IpcTest::frameOf(envelopeOf(kSaverId, IpcTest::quitCommandPayload())));
            QTRY_COMPARE(intruder->state(), QAbstractSocket::UnconnectedState);
            QVERIFY(!app.hasInputConnection());
        }
        QCOMPARE(received.count(), 0);
        QCOMPARE(log.count("of another user"), 1);

        // Nor do our commands go to a port that another user holds.
        QTcpServer squatter;
        // The server belongs to this process, but the check calls every socket foreign, or is
        // absent, so the query treats it like another user's.
        QVERIFY(squatter.listen(QHostAddress::LocalHost, readPeerPort(kSaverId)));
        QSignalSpy failed(&app, &CTransportFactory::outputConnectionQueryError);
        app.queryOutputConnection(kSaverId, false, 1000);
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0), (QVariantList{kSaverId, "receiver port is held by another user"}));
    }

    // Another user listens first on the port the saver named; the saver
    // moves to another port and publishes it while the query goes on.
    void receiverThatMovedFromAForeignListenerIsReached_data()
    {
        QTest::addColumn<bool>("blocking");
        QTest::newRow("waiting for the signal") << false;
        QTest::newRow("blocking") << true;
    }
    void receiverThatMovedFromAForeignListenerIsReached()
    {
        QFETCH(bool, blocking);
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost, readPeerPort(kSaverId)));
        QTcpServer saver;
        QVERIFY(saver.listen(QHostAddress::LocalHost));
        // The new port is published only when the query has reached the old one, so the query has
        // to read the port again before its next try. In the blocking row the signal must arrive
        // inside the call, which therefore has to keep events running.
        connect(&squatter, &QTcpServer::newConnection, this,
                [&] { publishPort(kSaverId, saver.serverPort()); });
        CTcpSocketFactory app(kAppId);
        const quint16 foreignPort = squatter.serverPort();
        // Tells the two servers apart by port, as both belong to the same user here.
        app.setPeerCheck(
            [foreignPort](const QTcpSocket* socket) { return socket->peerPort() != foreignPort; });
        QSignalSpy ready(&app, &CTransportFactory::outputConnectionReady);
        QSignalSpy failed(&app, &CTransportFactory::outputConnectionQueryError);
        IpcTest::LogWatch log;

        app.queryOutputConnection(kSaverId, blocking, 15000);
        // Either outcome ends the wait, so a failure shows at once in the next line and not as a
        // timeout.
        QTRY_COMPARE(ready.count() + failed.count(), 1);
        QCOMPARE(failed.count(), 0);
        QTRY_VERIFY(saver.hasPendingConnections());
        // Proves that the foreign listener was really tried first.
        QVERIFY(squatter.hasPendingConnections());
        QCOMPARE(log.count("Port " + QString::number(foreignPort) +
                           " of ImageSaverDaemon is held by another user"),
                 1);
    }

    void ownerOfARealPeer()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(client.waitForConnected(5000));
        QTRY_VERIFY(server.hasPendingConnections());
        QTcpSocket* accepted = server.nextPendingConnection();
        // Asks for the owner of the far end; both ends belong to this process, so its effective
        // user id is expected from either side. The wide signed type leaves -1 free for an unknown
        // owner.
        QCOMPARE(peerSocketOwner(accepted), qint64(geteuid()));
        QCOMPARE(peerSocketOwner(&client), qint64(geteuid()));
        QVERIFY(isOwnUserPeer(accepted));
        QTcpSocket unconnected;
        QCOMPARE(peerSocketOwner(&unconnected), qint64(-1));
    }

    // The kernel is asked by the connection's ends, without its tables.
    void ownerAskedOfTheKernel_data()
    {
        QTest::addColumn<QString>("listenOn");
        QTest::addColumn<QString>("connectTo");
        QTest::newRow("IPv4") << "127.0.0.1"
                              << "127.0.0.1";
        QTest::newRow("IPv6") << "::1"
                              << "::1";
        // The client names the IPv4 listener by its IPv4-mapped IPv6 address, so the two ends may
        // describe the same connection in different families.
        QTest::newRow("dual-stack client") << "127.0.0.1"
                                           << "::ffff:127.0.0.1";
    }

    void ownerAskedOfTheKernel()
    {
        QFETCH(QString, listenOn);
        QFETCH(QString, connectTo);
        QTcpServer server;
        if (!server.listen(QHostAddress(listenOn)))
            QSKIP(qPrintable("No loopback address " + listenOn + ": " + server.errorString()));
        QTcpSocket client;
        client.connectToHost(QHostAddress(connectTo), server.serverPort());
        QVERIFY(client.waitForConnected(5000));
        QTRY_VERIFY(server.hasPendingConnections());
        QTcpSocket* accepted = server.nextPendingConnection();
        const qint64 me = geteuid();
        // The first address and port name the socket whose owner is wanted, the second pair its
        // remote end; the next call asks for the other side of the same connection.
        QCOMPARE(socketOwnerFromKernel(client.localAddress(), client.localPort(), client.peerAddress(),
                                       client.peerPort()),
                 me);
        QCOMPARE(socketOwnerFromKernel(accepted->localAddress(), accepted->localPort(),
                                       accepted->peerAddress(), accepted->peerPort()),
                 me);
        QCOMPARE(peerSocketOwner(accepted), me);
        // The listener is on the port but connected to nobody.
        QCOMPARE(socketOwnerFromKernel(server.serverAddress(), server.serverPort(), server.serverAddress(),
                                       server.serverPort()),
                 qint64(-1));
    }

    void ownerInKernelTables_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<bool>("ipv6");
        QTest::addColumn<qint64>("owner");

        const QByteArray head = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
                                "timeout inode\n";
        // 127.0.0.1:40000 connected to 127.0.0.1:10503, and the listener's side of it.
        const QByteArray peer = "   1: 0100007F:9C40 0100007F:2907 01 00000000:00000000 00:00000000 00000000  4242 "
                                "       0 81234 1 0000000000000000 20 4 30 10 -1\n";
        const QByteArray ours = "   2: 0100007F:2907 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000 "
                                "       0 81235 1 0000000000000000 20 4 30 10 -1\n";
        const QByteArray mapped = "   0: 0000000000000000FFFF00000100007F:9C40 0000000000000000FFFF00000100007F:2907 01 "
                                  "00000000:00000000 00:00000000 00000000  4343        0 81236 1 0000000000000000\n";
        // Our own line comes first, so a lookup that ignores direction would answer 1000.
        QTest::newRow("peer's line") << head + ours + peer << false << qint64(4242);
        QTest::newRow("only our own side") << head + ours << false << qint64(-1);
        QTest::newRow("dual-stack peer") << head + mapped << true << qint64(4343);
        // The line ends before the user id column, so there is no owner to report.
        QTest::newRow("short line") << head + "   1: 0100007F:9C40 0100007F:2907 01\n" << false << qint64(-1);
    }

    void ownerInKernelTables()
    {
        QFETCH(QByteArray, table);
        QFETCH(bool, ipv6);
        QFETCH(qint64, owner);
        const QHostAddress loopback(QHostAddress::LocalHost);
        // The peer's end, port 40000, is given first and ours second, which selects the line with
        // that local address.
        QCOMPARE(socketOwnerInTable(table, ipv6, loopback, 40000, loopback, 10503), owner);
    }
};

LUM_TEST_GUILESS_MAIN(tst_TcpTransport)
#include "tst_TcpTransport.moc"
