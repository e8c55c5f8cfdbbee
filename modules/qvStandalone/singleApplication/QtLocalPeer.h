#pragma once

#include "modules/qvStandalone/singleApplication/QtLockedFile.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

/// One end of the single-instance channel: holds the per-user lock and, in
/// the first instance, listens for messages from later launches.
class QtLocalPeer : public QObject
{
    Q_OBJECT
public:
    /// Longest message the first instance accepts, in bytes.
    static constexpr quint32 MaxMessageSize = 1024 * 1024;

    explicit QtLocalPeer(QObject* parent = nullptr, const QString& appId = QString());
    ~QtLocalPeer() override;

    /// True when another process holds the lock. The first call that takes
    /// the lock makes this process the first instance and starts listening.
    bool otherInstanceRunning();
    /// Sends one message to the first instance and waits for its "ack".
    bool sendMessage(const QString& message, int timeout);

    QString applicationId() const;
    /// Name of the local socket ("qtsingleapp-" prefix, checksum, user id).
    QString socketName() const;
    /// Full path of the listening socket in the per-user folder.
    QString serverPath() const;
    QString lockFilePath() const;

signals:
    void messageReceived(const QString& message);

protected slots:
    void receiveConnection();

private:
    void readMessage(QLocalSocket* socket);

    QString m_id;
    QString m_socketName;
    QLocalServer* m_server = nullptr;
    QtLP_Private::QtLockedFile m_lockFile;
    QString m_folder;
};
