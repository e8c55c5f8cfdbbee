#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/SocketOwner.h"

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/LogThrottle.h"

#include <UtilsDllLumetrav1/Log.h>

#include <QFile>
#include <QStringList>
#include <QTcpSocket>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace IPC {
namespace {

constexpr qint64 kNoSocket = -1;
constexpr qint64 kCannotAsk = -2;

// An address as the kernel's socket id holds it: network-order bytes, an
// IPv4 address in the first word. A dual-stack socket connected to an IPv4
// address is found by its IPv4 ends.
bool toSocketId(const QHostAddress& address, int* family, __be32 (&words)[4])
{
    std::memset(words, 0, sizeof words);
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4) {
        *family = AF_INET;
        words[0] = qToBigEndian(v4);
        return true;
    }
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    *family = AF_INET6;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    std::memcpy(words, &bytes, sizeof words);
    return true;
}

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

qint64 socketOwnerFromKernel(const QHostAddress& local, quint16 localPort, const QHostAddress& remote,
                             quint16 remotePort)
{
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message;
    std::memset(&message, 0, sizeof message);
    inet_diag_req_v2& request = message.request;
    int family = 0;
    int remoteFamily = 0;
    if (remotePort == 0 || !toSocketId(local, &family, request.id.idiag_src) ||
        !toSocketId(remote, &remoteFamily, request.id.idiag_dst) || family != remoteFamily)
        return kNoSocket;
    request.sdiag_family = quint8(family);
    request.sdiag_protocol = IPPROTO_TCP;
    request.idiag_states = ~0U;
    request.id.idiag_sport = qToBigEndian(localPort);
    request.id.idiag_dport = qToBigEndian(remotePort);
    request.id.idiag_cookie[0] = request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;

    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return kCannotAsk;
    sockaddr_nl kernel;
    std::memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    alignas(nlmsghdr) char answer[8192];
    ssize_t size = -1;
    // The kernel answers within the send: nothing to wait for.
    if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) == ssize_t(sizeof message))
        size = ::recv(fd, answer, sizeof answer, MSG_DONTWAIT);
    ::close(fd);
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
    if (size < 0 || !NLMSG_OK(header, size_t(size)))
        return kCannotAsk;
    if (header->nlmsg_type == NLMSG_ERROR) {
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
        return header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error == -ENOENT ? kNoSocket
                                                                                              : kCannotAsk;
    }
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return kCannotAsk;
    const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
    // Without a connection of these ends the kernel may answer with the
    // listener on the local port, which has no remote end.
    if (found->id.idiag_sport != request.id.idiag_sport || found->id.idiag_dport != request.id.idiag_dport)
        return kNoSocket;
    return qint64(found->idiag_uid);
}

qint64 peerSocketOwner(const QTcpSocket* socket)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return -1;
    // The peer's socket is bound to its address and connected to ours.
    const qint64 owner = socketOwnerFromKernel(socket->peerAddress(), socket->peerPort(),
                                               socket->localAddress(), socket->localPort());
    // A kernel without the TCP lookup answers as for a socket that is gone,
    // so that answer counts only once the lookup has found a socket; until
    // then, and where the kernel cannot be asked, its tables are read, which
    // takes long when they are long.
    static std::atomic<bool> kernelFindsSockets{false};
    if (owner >= 0) {
        kernelFindsSockets = true;
        return owner;
    }
    QStringList unreadable;
    if (owner == kCannotAsk || !kernelFindsSockets) {
        for (const bool ipv6Table : {false, true}) {
            QFile file(ipv6Table ? QStringLiteral("/proc/net/tcp6") : QStringLiteral("/proc/net/tcp"));
            if (!file.open(QIODevice::ReadOnly)) {
                unreadable << file.fileName() + QStringLiteral(": ") + file.errorString();
                continue;
            }
            const qint64 uid =
                socketOwnerInTable(file.readAll(), ipv6Table, socket->peerAddress(), socket->peerPort(),
                                   socket->localAddress(), socket->localPort());
            if (uid >= 0)
                return uid;
        }
    }
    // Whoever refuses the peer says "another user": the real reason goes
    // here, though not for each of a peer that keeps coming.
    thread_local CLogThrottle failureLog;
    QString more;
    if (!failureLog.admit(&more))
        return -1;
    if (unreadable.size() == 2)
        ORVO_LOG('E', "Socket tables cannot be read: " << unreadable.join(QStringLiteral("; ")) << more);
    else
        ORVO_LOG('W', "Socket of " << socket->peerAddress().toString() << ':' << socket->peerPort()
                                   << " not found in the socket tables" << more);
    return -1;
}

bool isOwnUserPeer(const QTcpSocket* socket)
{
    return peerSocketOwner(socket) == qint64(::geteuid());
}

} // namespace IPC
