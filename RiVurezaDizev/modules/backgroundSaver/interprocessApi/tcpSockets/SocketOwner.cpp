#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/SocketOwner.h"

#include <UtilsDllLumetrav1/Log.h>

#include <QFile>
#include <QStringList>
#include <QTcpSocket>
#include <QtEndian>

#include <cstring>
#include <unistd.h>

namespace IPC {
namespace {

QString hexWord(quint32 word)
{
    return QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0')).toUpper();
}

// The kernel prints an address as the 32-bit words of its network-order
// bytes, each in the machine's own order, followed by ":" and the port.
QString tableEndpoint(const QHostAddress& address, quint16 port, bool ipv6Table)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    QString text;
    if (!ipv6Table) {
        if (!isV4)
            return QString();
        text = hexWord(qToBigEndian(v4));
    } else {
        Q_IPV6ADDR bytes;
        if (isV4) {
            std::memset(&bytes, 0, sizeof bytes);
            bytes[10] = bytes[11] = 0xff;
            qToBigEndian(v4, &bytes[12]);
        } else {
            bytes = address.toIPv6Address();
        }
        for (int i = 0; i < 4; ++i) {
            quint32 word;
            std::memcpy(&word, &bytes[4 * i], sizeof word);
            text += hexWord(word);
        }
    }
    return text + QLatin1Char(':') + QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

qint64 socketOwnerInTable(const QByteArray& table, bool ipv6Table, const QHostAddress& local,
                          quint16 localPort, const QHostAddress& remote, quint16 remotePort)
{
    const QByteArray wantedLocal = tableEndpoint(local, localPort, ipv6Table).toLatin1();
    const QByteArray wantedRemote = tableEndpoint(remote, remotePort, ipv6Table).toLatin1();
    if (wantedLocal.isEmpty() || wantedRemote.isEmpty())
        return -1;
    // Columns: slot, local, remote, state, queues, timer, retransmits, uid, ...
    const QList<QByteArray> lines = table.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 8)
            continue;
        if (fields.at(1).toUpper() != wantedLocal || fields.at(2).toUpper() != wantedRemote)
            continue;
        bool ok = false;
        const qint64 uid = fields.at(7).toLongLong(&ok);
        return ok && uid >= 0 ? uid : -1;
    }
    return -1;
}

qint64 peerSocketOwner(const QTcpSocket* socket)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return -1;
    // Whoever refuses the peer says "another user": the real reason goes here.
    QStringList unreadable;
    for (const bool ipv6Table : {false, true}) {
        QFile file(ipv6Table ? QStringLiteral("/proc/net/tcp6") : QStringLiteral("/proc/net/tcp"));
        if (!file.open(QIODevice::ReadOnly)) {
            unreadable << file.fileName() + QStringLiteral(": ") + file.errorString();
            continue;
        }
        // The peer's socket is bound to its address and connected to ours.
        const qint64 uid =
            socketOwnerInTable(file.readAll(), ipv6Table, socket->peerAddress(), socket->peerPort(),
                               socket->localAddress(), socket->localPort());
        if (uid >= 0)
            return uid;
    }
    if (unreadable.size() == 2)
        ORVO_LOG('E', "Socket tables cannot be read: " << unreadable.join(QStringLiteral("; ")));
    else
        ORVO_LOG('W', "Socket of " << socket->peerAddress().toString() << ':' << socket->peerPort()
                                   << " not found in the socket tables");
    return -1;
}

bool isOwnUserPeer(const QTcpSocket* socket)
{
    return peerSocketOwner(socket) == qint64(::geteuid());
}

} // namespace IPC
