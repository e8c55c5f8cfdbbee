#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QQueue>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace LumTest {

/// A small HTTP/1.1 server for tests, on 127.0.0.1 and a port the system
/// picks. It records every request and answers each with the next scripted
/// reply (or the default reply when none is queued), then closes the
/// connection. Replies can trickle their body, stall part-way or never come.
class HttpTestServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        /// The request target as sent: path and query.
        QByteArray target;
        /// Header names in lower case.
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;

        QByteArray path() const;
        QUrl url() const;
        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    };

    struct Reply
    {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        /// Send "Content-Length"; without it the body ends when the connection closes.
        bool sendLength = true;
        /// Bytes of body per write; 0 sends it at once.
        int chunkSize = 0;
        /// Pause between chunks.
        int chunkIntervalMs = 20;
        /// Send the headers and this many body bytes, then nothing more (the
        /// connection stays open). -1 sends everything.
        qint64 stallAfter = -1;
        /// Read the request and never answer.
        bool hang = false;

        static Reply ok(const QByteArray& body, const QByteArray& contentType = "application/octet-stream");
        static Reply code(int status, const QByteArray& body = QByteArray());
        static Reply redirect(int code, const QByteArray& location);
    };

    explicit HttpTestServer(QObject* parent = nullptr);
    ~HttpTestServer() override;

    /// Listens on 127.0.0.1 with a free port; false when that fails.
    bool start();
    quint16 port() const;
    /// "http://127.0.0.1:<port>" followed by `path`.
    QUrl url(const QString& path = QString()) const;
    /// "127.0.0.1:<port>", for settings that take a host.
    QString hostAndPort() const;

    void enqueue(const Reply& reply);
    void setDefaultReply(const Reply& reply);
    const QList<Request>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    /// Connections still open (hanging, stalled or trickling).
    int openConnections() const;

signals:
    void requestReceived(int index);
    /// A reply was sent completely and its connection closed.
    void replyFinished(int index);

private:
    struct Connection;

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(Connection* connection, const Reply& reply, int index);
    void sendNextChunk(Connection* connection);

    QTcpServer* m_server = nullptr;
    QList<Request> m_requests;
    QQueue<Reply> m_replies;
    Reply m_defaultReply;
    QList<Connection*> m_connections;
};

} // namespace LumTest
