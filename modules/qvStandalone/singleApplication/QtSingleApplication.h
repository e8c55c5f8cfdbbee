#pragma once

#include <QApplication>

class QtLocalPeer;
class QWidget;

/// QApplication that knows whether another instance of it runs for this
/// user, and passes text messages from later launches to the first one.
class QtSingleApplication : public QApplication
{
    Q_OBJECT
public:
    QtSingleApplication(const QString& id, int& argc, char** argv);
    ~QtSingleApplication() override;

    /// Forwards to the peer (see QtLocalPeer::otherInstanceRunning).
    bool otherInstanceRunning();
    QtLocalPeer* peer() const;
    QString id() const;

public slots:
    bool sendMessage(const QString& message, int timeout);
    bool sendMessage(const QString& message);

signals:
    void messageReceived(const QString& message);

private:
    QtLocalPeer* m_peer = nullptr;
};
