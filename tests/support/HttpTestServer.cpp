/*
 * Serves scripted HTTP replies on the loopback interface and records the requests it gets. A new
 * connection gets a record that gathers bytes until headers and body are complete; the request is
 * then stored, paired with the next queued reply or the default one, and announced by a signal
 * before the answer goes out. The body is sent at once or in timed chunks, after which the
 * connection is closed, so each connection carries one request. Everything is driven by Qt signals
 * and needs a running event loop.
 */
#include "support/HttpTestServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace LumTest {
namespace {

QByteArray reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

constexpr int kMaxHeaderBytes = 64 * 1024;

} // namespace

// State of one client, kept until the server is destroyed, even after its socket has gone. The
// QPointer turns null when the socket is deleted, so it has to be tested before use.
struct HttpTestServer::Connection
{
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool answered = false;
    // The part of the body that is still to be sent.
    QByteArray pending;
    Reply reply;
    int index = -1;
    // A child of the socket, so it cannot fire once the socket is deleted.
    QTimer* timer = nullptr;
};

QByteArray HttpTestServer::Request::path() const
{
    const int query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

QUrl HttpTestServer::Request::url() const
{
    // The result carries no port, unlike HttpTestServer::url(); only path and query distinguish
    // one request from another.
    return QUrl(QString::fromLatin1("http://127.0.0.1") + QString::fromLatin1(target));
}

HttpTestServer::Reply HttpTestServer::Reply::ok(const QByteArray& body, const QByteArray& contentType)
{
    Reply reply;
    reply.body = body;
    reply.headers.append({"Content-Type", contentType});
    return reply;
}

HttpTestServer::Reply HttpTestServer::Reply::code(int status, const QByteArray& body)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

HttpTestServer::Reply HttpTestServer::Reply::redirect(int code, const QByteArray& location)
{
    Reply reply;
    reply.status = code;
    reply.headers.append({"Location", location});
    return reply;
}

HttpTestServer::HttpTestServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    // A request nobody scripted gets an answer instead of leaving the client waiting.
    m_defaultReply = Reply::code(404, "not found");
    connect(m_server, &QTcpServer::newConnection, this, &HttpTestServer::onNewConnection);
}

HttpTestServer::~HttpTestServer()
{
    for (Connection* connection : qAsConst(m_connections)) {
        if (connection->socket)
            connection->socket->abort();
        delete connection;
    }
}

bool HttpTestServer::start()
{
    // Port 0 lets the system pick a free one, so port() and the URLs built from it are meaningful
    // only after this succeeds.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 HttpTestServer::port() const
{
    return m_server->serverPort();
}

QUrl HttpTestServer::url(const QString& path) const
{
    // The path is appended as it stands and must begin with a slash.
    return QUrl(QStringLiteral("http://") + hostAndPort() + path);
}

QString HttpTestServer::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(port());
}

void HttpTestServer::enqueue(const Reply& reply)
{
    m_replies.enqueue(reply);
}

void HttpTestServer::setDefaultReply(const Reply& reply)
{
    m_defaultReply = reply;
}

int HttpTestServer::openConnections() const
{
    int open = 0;
    for (const Connection* connection : m_connections) {
        // Hanging and stalled connections count as open until one side closes them.
        if (connection->socket && connection->socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    }
    return open;
}

void HttpTestServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto* connection = new Connection;
        connection->socket = socket;
        m_connections.append(connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Deleting the socket here is what clears the QPointer in its record.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void HttpTestServer::onReadyRead(QTcpSocket* socket)
{
    Connection* connection = nullptr;
    for (Connection* candidate : qAsConst(m_connections)) {
        if (candidate->socket == socket)
            connection = candidate;
    }
    if (!connection || connection->answered)
        return;
    connection->buffer += socket->readAll();
    // A request may arrive in pieces; each arrival extends the buffer and parsing starts again
    // from the beginning.
    const int headerEnd = connection->buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (connection->buffer.size() > kMaxHeaderBytes)
            socket->abort();
        return;
    }
    const QList<QByteArray> lines = connection->buffer.left(headerEnd).split('\n');
    Request request;
    // Trimming removes the carriage return left by the split. "GET /a HTTP/1.1" gives method "GET"
    // and target "/a"; value() yields empty strings when parts are absent.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        // Only the first colon separates, so "Host: a:80" keeps "a:80" as its value. Names are
        // lower-cased, which the length lookup below depends on.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    const int length = request.headers.value("content-length", "0").toInt();
    // The 4 is the blank line's "\r\n\r\n": with headers ending at 50 and a length of 10, 64 bytes
    // must be there.
    if (connection->buffer.size() < headerEnd + 4 + length)
        return;
    request.body = connection->buffer.mid(headerEnd + 4, length);
    // Set before the signal, so that data arriving while a slot runs an event loop cannot handle
    // the request twice.
    connection->answered = true;
    m_requests.append(request);
    const int index = m_requests.size() - 1;
    // Chosen before the signal: a reply queued by a slot serves a later request.
    const Reply reply = m_replies.isEmpty() ? m_defaultReply : m_replies.dequeue();
    emit requestReceived(index);
    // A slot may have caused the socket to be deleted.
    if (connection->socket)
        answer(connection, reply, index);
}

void HttpTestServer::answer(Connection* connection, const Reply& reply, int index)
{
    if (reply.hang)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonFor(reply.status) + "\r\n";
    for (const auto& header : reply.headers)
        head += header.first + ": " + header.second + "\r\n";
    // Announces the full body even if the reply stalls early, so the client sees that bytes are
    // missing.
    if (reply.sendLength)
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    connection->socket->write(head);
    connection->reply = reply;
    connection->index = index;
    // With a body of 100 bytes, a `stallAfter` of 30 sends 30, 0 sends the head alone and a
    // negative value sends everything.
    connection->pending = reply.stallAfter >= 0 ? reply.body.left(int(reply.stallAfter)) : reply.body;
    if (reply.chunkSize <= 0) {
        connection->socket->write(connection->pending);
        connection->pending.clear();
        // Nothing is pending now, so this call only closes or stalls the connection.
        sendNextChunk(connection);
        return;
    }
    connection->timer = new QTimer(connection->socket);
    connection->timer->setInterval(reply.chunkIntervalMs);
    connect(connection->timer, &QTimer::timeout, this, [this, connection] { sendNextChunk(connection); });
    connection->timer->start();
    // The first chunk leaves without waiting for an interval. The timer is already running, so a
    // body that fits into one chunk can stop it again.
    sendNextChunk(connection);
}

void HttpTestServer::sendNextChunk(Connection* connection)
{
    if (!connection->socket)
        return;
    if (!connection->pending.isEmpty()) {
        // Ten bytes in chunks of 4 leave as 4, 4 and 2; the call that sends the last piece goes on
        // to finish the reply.
        const int size =
            connection->reply.chunkSize > 0 ? connection->reply.chunkSize : connection->pending.size();
        connection->socket->write(connection->pending.left(size));
        connection->socket->flush();
        connection->pending.remove(0, size);
        if (!connection->pending.isEmpty())
            return;
    }
    // Otherwise further ticks could finish the same reply again.
    if (connection->timer)
        connection->timer->stop();
    // A stalled reply keeps its connection open and never reports replyFinished.
    if (connection->reply.stallAfter >= 0)
        return;
    // Qt still sends what is buffered before closing, so the signal means that the body was handed
    // over, not that the client has read it.
    connection->socket->disconnectFromHost();
    emit replyFinished(connection->index);
}

} // namespace LumTest
