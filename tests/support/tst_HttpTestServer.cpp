/*
 * Drives the scripted HTTP server with Qt's own network client and checks both ends: the reply the
 * client sees and the request the server kept. Each test starts a server of its own and queues its
 * replies before sending. The waits on signal spies run the event loop, without which the client
 * makes no progress.
 */
#include "support/HttpTestServer.h"
#include "support/TestMain.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using LumTest::HttpTestServer;

/// The test server answers what it is told and records what it got.
class tst_HttpTestServer : public QObject
{
    Q_OBJECT
private slots:
    void recordsRequestAndAnswersScript()
    {
        HttpTestServer server;
        QVERIFY(server.start());
        QVERIFY(server.port() != 0);
        // Replies go out in the order queued. Two are queued for three requests, so the last one
        // shows what an empty queue answers: 404.
        server.enqueue(HttpTestServer::Reply::ok("first"));
        server.enqueue(HttpTestServer::Reply::code(500, "second"));

        QNetworkAccessManager network;
        QNetworkRequest request(server.url(QStringLiteral("/a/b?x=1")));
        request.setRawHeader("X-Test", "yes");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/plain"));
        QNetworkReply* post = network.post(request, QByteArray("payload"));
        // Attaching the spy after post() loses nothing, since the reply finishes only once wait()
        // runs the event loop.
        QSignalSpy postDone(post, &QNetworkReply::finished);
        QVERIFY(postDone.wait(10000));
        QCOMPARE(post->readAll(), QByteArray("first"));
        QCOMPARE(post->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

        QNetworkReply* get = network.get(QNetworkRequest(server.url(QStringLiteral("/c"))));
        QSignalSpy getDone(get, &QNetworkReply::finished);
        QVERIFY(getDone.wait(10000));
        QCOMPARE(get->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);

        QNetworkReply* third = network.get(QNetworkRequest(server.url(QStringLiteral("/d"))));
        QSignalSpy thirdDone(third, &QNetworkReply::finished);
        QVERIFY(thirdDone.wait(10000));
        QCOMPARE(third->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

        QCOMPARE(server.requests().size(), 3);
        const HttpTestServer::Request& first = server.requests().at(0);
        QCOMPARE(first.method, QByteArray("POST"));
        QCOMPARE(first.target, QByteArray("/a/b?x=1"));
        QCOMPARE(first.path(), QByteArray("/a/b"));
        // The name was set as "X-Test" and must be found in lower case.
        QCOMPARE(first.header("x-test"), QByteArray("yes"));
        QCOMPARE(first.body, QByteArray("payload"));
        QCOMPARE(server.requests().at(1).method, QByteArray("GET"));
        // When a check above fails, the function returns before this point and the manager, parent
        // of the replies, deletes them.
        delete post;
        delete get;
        delete third;
    }

    void tricklesWithoutLength()
    {
        HttpTestServer server;
        QVERIFY(server.start());
        // The network layer reports progress at most every 100 ms.
        HttpTestServer::Reply reply = HttpTestServer::Reply::ok(QByteArray(1000, 'x'));
        reply.sendLength = false;
        // 1000 bytes in pieces of 250 make four, and 150 ms between them outlasts the progress
        // limit, so more than two signals are expected.
        reply.chunkSize = 250;
        reply.chunkIntervalMs = 150;
        server.enqueue(reply);
        QNetworkAccessManager network;
        QScopedPointer<QNetworkReply> get(network.get(QNetworkRequest(server.url(QStringLiteral("/t")))));
        QSignalSpy progress(get.data(), &QNetworkReply::downloadProgress);
        QSignalSpy done(get.data(), &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        QCOMPARE(get->readAll().size(), 1000);
        QVERIFY2(progress.size() > 2, qPrintable(QString::number(progress.size())));
        // The second argument is the expected total, which is -1 when no length was announced.
        QCOMPARE(progress.first().at(1).toLongLong(), -1LL);
    }

    void hangingReplyKeepsConnectionOpen()
    {
        HttpTestServer server;
        QVERIFY(server.start());
        HttpTestServer::Reply reply;
        reply.hang = true;
        server.enqueue(reply);
        QNetworkAccessManager network;
        QScopedPointer<QNetworkReply> get(network.get(QNetworkRequest(server.url(QStringLiteral("/h")))));
        QSignalSpy received(&server, &HttpTestServer::requestReceived);
        // Waits for the request to arrive, as this reply has no end to wait for.
        QVERIFY(received.wait(10000));
        QVERIFY(!get->isFinished());
        QCOMPARE(server.openConnections(), 1);
        get->abort();
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
LUM_TEST_GUILESS_MAIN(tst_HttpTestServer)
#include "tst_HttpTestServer.moc"
