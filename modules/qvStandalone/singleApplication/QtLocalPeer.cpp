#include "modules/qvStandalone/singleApplication/QtLocalPeer.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

QtLocalPeer::QtLocalPeer(QObject* parent, const QString& appId)
    : QObject(parent), m_id(appId.isEmpty() ? QCoreApplication::applicationFilePath() : appId)
{
    m_server = new QLocalServer(this);
}

QtLocalPeer::~QtLocalPeer() = default;

bool QtLocalPeer::otherInstanceRunning()
{
    return false;
}

bool QtLocalPeer::sendMessage(const QString& message, int timeout)
{
    return false;
}

QString QtLocalPeer::applicationId() const
{
    return m_id;
}

QString QtLocalPeer::socketName() const
{
    return m_socketName;
}

QString QtLocalPeer::serverPath() const
{
    return m_folder + QLatin1Char('/') + m_socketName;
}

QString QtLocalPeer::lockFilePath() const
{
    return m_lockFile.fileName();
}

void QtLocalPeer::receiveConnection() {}
