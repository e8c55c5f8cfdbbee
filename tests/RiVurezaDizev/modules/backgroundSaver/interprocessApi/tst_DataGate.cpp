/*
 * Exercises CDataGate without sockets: fakes stand in for the factory and for both kinds of
 * connection. Outgoing data enters through send(), which asks the factory for a connection, and is
 * written once outputConnectionReady arrives; incoming data is fetched from the factory's input
 * connection when newInputConnectionAvailable is emitted. The tests emit the factory's signals by
 * hand, which lets them decide when a link appears, fails or delivers. Signal spies and the
 * recorded frames and queries then show what the gate did.
 */
#include "support/TestMain.h"

#include "IpcTestSupport.h"

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/InterprocessGate.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/TransportConnection.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/TransportFactory.h"

#include <QDataStream>
#include <QSignalSpy>

using namespace IPC;

namespace {

/// Records frames; the write numbered `failAt` (from 0) fails.
class FakeOutput : public CTransportOutputConnection
{
public:
    FakeOutput(const QString& receiverId, int failAt = -1)
        : CTransportOutputConnection(applicationPeerId(), receiverId, nullptr), m_failAt(failAt)
    {
    }
    qint64 write(const QByteArray& frame) override
    {
        // The counter moves on for failed writes too, so exactly one write fails: with failAt 1
        // the first frame is recorded, the second returns 0 and a third would be recorded again.
        // The default -1 matches no write.
        if (m_writes++ == m_failAt)
            return 0;
        frames.append(frame);
        return frame.size();
    }
    QList<QByteArray> frames;

private:
    int m_failAt;
    int m_writes = 0;
};

/// Hands out the frames it was given, one per read.
class FakeInput : public CTransportInputConnection
{
public:
    FakeInput() : CTransportInputConnection(applicationPeerId(), nullptr) {}
    qint64 read(QByteArray& frame) override
    {
        // With nothing left the frame is emptied and 0 returned, the gate's sign that nothing
        // could be read.
        frame = frames.isEmpty() ? QByteArray() : frames.takeFirst();
        return frame.size();
    }
    QList<QByteArray> frames;
};

/// Records queries; answers at once when a connection is set.
class FakeFactory : public CTransportFactory
{
public:
    FakeFactory() : CTransportFactory(applicationPeerId()) {}
    bool listen(QString*) override { return true; }
    bool isListening() const override { return true; }
    void queryOutputConnection(const QString& receiverId, bool blocking, int timeoutMs) override
    {
        queries.append(receiverId);
        // A mismatch leaves only this function, so no connection is announced afterwards. The gate
        // must ask without blocking and allow 15 seconds.
        QCOMPARE(blocking, false);
        QCOMPARE(timeoutMs, 15000);
        // Emitted from inside the query, so the gate's slot runs while its send() is still on the
        // stack.
        if (standing)
            emit outputConnectionReady(standing);
    }
    CTransportInputConnection* inputConnection() override { return input; }

    QStringList queries;
    CTransportOutputConnection* standing = nullptr;
    CTransportInputConnection* input = nullptr;
};

// Built by the production code, so these tests check the order and selection of frames; the bytes
// themselves are pinned in tst_TcpTransport.cpp.
QByteArray envelopeOf(const QString& sender, const QByteArray& payload)
{
    return CTransportOutputConnection::envelope(sender, payload);
}

// An envelope starts with the sender id as a data stream string, so this one ends just before the
// payload's length.
QByteArray senderIdOnly(const QString& sender)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_2);
    stream << sender;
    return bytes;
}

} // namespace

class tst_DataGate : public QObject
{
    Q_OBJECT
private slots:
    void queuesUntilReadyThenFlushesInOrder()
    {
        FakeFactory factory;
        // The factory lives on the stack and outlasts the gate, which must therefore not take
        // ownership of it.
        CDataGate gate(&factory, nullptr);
        QSignalSpy sent(&gate, &CDataGate::dataWasSent);
        for (const QByteArray payload : {"first", "second", "third"})
            gate.send(saverPeerId(), payload);
        QCOMPARE(factory.queries, (QStringList{saverPeerId(), saverPeerId(), saverPeerId()}));
        QCOMPARE(sent.count(), 0);

        FakeOutput out(saverPeerId());
        emit factory.outputConnectionReady(&out);
        QCOMPARE(out.frames, (QList<QByteArray>{envelopeOf(applicationPeerId(), "first"),
                                                envelopeOf(applicationPeerId(), "second"),
                                                envelopeOf(applicationPeerId(), "third")}));
        QCOMPARE(sent.count(), 3);
        // The reported size is the payload plus its 4-byte length, so "second" gives 10; the
        // sender id is not counted.
        QCOMPARE(sent.at(1), (QVariantList{saverPeerId(), qlonglong(6 + 4)}));

        // With the link standing, a send is written before it returns.
        factory.standing = &out;
        gate.send(saverPeerId(), "fourth");
        QCOMPARE(out.frames.size(), 4);
        QCOMPARE(sent.count(), 4);
    }

    void queryErrorDropsTheWholeQueue()
    {
        FakeFactory factory;
        CDataGate gate(&factory, nullptr);
        QSignalSpy failed(&gate, &CDataGate::sendingErrorOccurred);
        gate.send(saverPeerId(), "first");
        gate.send(saverPeerId(), "second");
        emit factory.outputConnectionQueryError(saverPeerId(), "socket timeout error");
        // One signal covers both lost payloads: listeners hear of the failed query, not of each
        // payload.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0), (QVariantList{saverPeerId(), "socket timeout error"}));

        gate.send(saverPeerId(), "third");
        QCOMPARE(factory.queries.size(), 3);
        FakeOutput out(saverPeerId());
        emit factory.outputConnectionReady(&out);
        // Only the payload sent after the error is written: the earlier two were dropped, not kept
        // for a later link.
        QCOMPARE(out.frames, QList<QByteArray>{envelopeOf(applicationPeerId(), "third")});
    }

    void failedWriteLosesOnlyThatPayload()
    {
        FakeFactory factory;
        CDataGate gate(&factory, nullptr);
        QSignalSpy sent(&gate, &CDataGate::dataWasSent);
        QSignalSpy failed(&gate, &CDataGate::sendingErrorOccurred);
        for (const QByteArray payload : {"first", "second", "third"})
            gate.send(saverPeerId(), payload);

        // The flush writes "first", fails on "second" and stops there. "third" stays queued
        // although this link could have taken it, and goes out with the next ready connection.
        FakeOutput flaky(saverPeerId(), 1);
        emit factory.outputConnectionReady(&flaky);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0), (QVariantList{saverPeerId(), QString()}));

        FakeOutput out(saverPeerId());
        emit factory.outputConnectionReady(&out);
        QCOMPARE(out.frames, QList<QByteArray>{envelopeOf(applicationPeerId(), "third")});
    }

    void ignoresSendsThatCannotGo_data()
    {
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("no receiver") << QString() << QByteArray("x");
        QTest::newRow("own id") << applicationPeerId() << QByteArray("x");
        QTest::newRow("empty payload") << saverPeerId() << QByteArray();
    }

    void ignoresSendsThatCannotGo()
    {
        QFETCH(QString, receiver);
        QFETCH(QByteArray, payload);
        FakeFactory factory;
        CDataGate gate(&factory, nullptr);
        gate.send(receiver, payload);
        QCOMPARE(factory.queries, QStringList());
    }

    void readyConnectionForAnUnknownReceiverWritesNothing()
    {
        FakeFactory factory;
        CDataGate gate(&factory, nullptr);
        IpcTest::LogWatch log;
        // No payload was queued for this receiver, so the gate has nothing to write and logs an
        // assertion.
        FakeOutput out("Somebody");
        emit factory.outputConnectionReady(&out);
        QVERIFY(out.frames.isEmpty());
        QCOMPARE(log.count("ASSERT in InterprocessGate.cpp"), 1);
    }

    void handsOnWhatTheSaverSent_data()
    {
        QTest::addColumn<QByteArray>("frame");
        // An empty list in this column or the next means that the signal must not be emitted.
        QTest::addColumn<QVariantList>("received");
        QTest::addColumn<QVariantList>("readingError");
        QTest::addColumn<QString>("logged");

        const QByteArray payload(20, 'p');
        QTest::newRow("payload") << envelopeOf(saverPeerId(), payload) << QVariantList{saverPeerId(), payload}
                                 << QVariantList() << QString();
        QTest::newRow("sender id only") << senderIdOnly(saverPeerId()) << QVariantList()
                                        << QVariantList{saverPeerId(), QString()} << QString();
        // The length still announces 20 bytes while 15 follow. The sender id was read before the
        // gap, so the error can name the peer.
        QTest::newRow("cut inside the payload")
            << envelopeOf(saverPeerId(), payload).chopped(5) << QVariantList()
            << QVariantList{saverPeerId(), QString()} << QString();
        QTest::newRow("nothing read")
            << QByteArray() << QVariantList() << QVariantList{QString(), QString()} << QString();
        // A well-formed frame from a peer that is not expected raises neither signal; only the log
        // tells of it.
        QTest::newRow("unexpected sender") << envelopeOf("Intruder", payload) << QVariantList()
                                           << QVariantList() << "unexpected sender \"Intruder\"";
    }

    void handsOnWhatTheSaverSent()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QVariantList, received);
        QFETCH(QVariantList, readingError);
        QFETCH(QString, logged);

        FakeFactory factory;
        FakeInput input;
        input.frames.append(frame);
        // Set before the signal, because the gate fetches the connection in response to it.
        factory.input = &input;
        CDataGate gate(&factory, nullptr);
        QSignalSpy incoming(&gate, &CDataGate::incomingDataReceived);
        QSignalSpy failed(&gate, &CDataGate::readingErrorOccurred);
        IpcTest::LogWatch log;
        emit factory.newInputConnectionAvailable();

        QCOMPARE(incoming.count(), received.isEmpty() ? 0 : 1);
        if (!received.isEmpty())
            QCOMPARE(incoming.at(0), received);
        QCOMPARE(failed.count(), readingError.isEmpty() ? 0 : 1);
        if (!readingError.isEmpty())
            QCOMPARE(failed.at(0), readingError);
        if (!logged.isEmpty())
            QCOMPARE(log.count(logged), 1);
    }

    void noInputConnectionIsLogged()
    {
        FakeFactory factory;
        CDataGate gate(&factory, nullptr);
        QSignalSpy failed(&gate, &CDataGate::readingErrorOccurred);
        IpcTest::LogWatch log;
        emit factory.newInputConnectionAvailable();
        QCOMPARE(failed.count(), 0);
        QCOMPARE(log.count("ASSERT in InterprocessGate.cpp"), 1);
    }

    void outlivesItsFactory()
    {
        auto* factory = new FakeFactory;
        CDataGate gate(factory, nullptr);
        // The test passes by not crashing, and that includes the gate's destructor, which runs
        // after the factory is gone.
        delete factory;
        gate.send(saverPeerId(), "x"); // must not reach the deleted factory
    }
};

LUM_TEST_GUILESS_MAIN(tst_DataGate)
#include "tst_DataGate.moc"
