#pragma once

#include <QByteArray>
#include <QHostAddress>

class QTcpSocket;

namespace IPC {

/// Owner (user id) of the socket at the other end of a loopback TCP
/// connection, asked of the kernel by the connection's ends, or read from
/// its socket tables (procfs net/tcp, net/tcp6) where it cannot be asked;
/// -1 when it is not found.
qint64 peerSocketOwner(const QTcpSocket* socket);
/// True when the process at the other end runs as our own user.
bool isOwnUserPeer(const QTcpSocket* socket);

/// The owner of the socket bound to `local` and connected to `remote`, asked
/// of the kernel's socket diagnostics (netlink) by exactly those ends; -1
/// when the kernel knows no such socket, -2 when it cannot be asked.
qint64 socketOwnerFromKernel(const QHostAddress& local, quint16 localPort, const QHostAddress& remote,
                             quint16 remotePort);

/// The owner of the socket bound to `local` and connected to `remote` in
/// the text of one kernel table; -1 when no line matches.
qint64 socketOwnerInTable(const QByteArray& table, bool ipv6Table, const QHostAddress& local,
                          quint16 localPort, const QHostAddress& remote, quint16 remotePort);

} // namespace IPC
