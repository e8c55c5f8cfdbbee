#pragma once

#include <QByteArray>
#include <QHostAddress>

class QTcpSocket;

namespace IPC {

/// Owner (user id) of the socket at the other end of a loopback TCP
/// connection, from the kernel's socket tables (procfs net/tcp, net/tcp6);
/// -1 when it is not found.
qint64 peerSocketOwner(const QTcpSocket* socket);
/// True when the process at the other end runs as our own user.
bool isOwnUserPeer(const QTcpSocket* socket);

/// The owner of the socket bound to `local` and connected to `remote` in
/// the text of one kernel table; -1 when no line matches.
qint64 socketOwnerInTable(const QByteArray& table, bool ipv6Table, const QHostAddress& local,
                          quint16 localPort, const QHostAddress& remote, quint16 remotePort);

} // namespace IPC
