/*
 * Adds the single-instance channel to QApplication by forwarding to one QtLocalPeer, owned as a
 * child object, whose incoming messages are emitted again as this class's own signal.
 */
#include "modules/qvStandalone/singleApplication/QtSingleApplication.h"

#include "modules/qvStandalone/singleApplication/QtLocalPeer.h"

#include <QWidget>

QtSingleApplication::QtSingleApplication(const QString& id, int& argc, char** argv)
    : QApplication(argc, argv), m_peer(new QtLocalPeer(this, id))
{
    connect(m_peer, &QtLocalPeer::messageReceived, this, &QtSingleApplication::messageReceived);
}

QtSingleApplication::~QtSingleApplication() = default;

bool QtSingleApplication::otherInstanceRunning()
{
    return m_peer->otherInstanceRunning();
}

QtLocalPeer* QtSingleApplication::peer() const
{
    return m_peer;
}

QString QtSingleApplication::id() const
{
    return m_peer->applicationId();
}

bool QtSingleApplication::sendMessage(const QString& message, int timeout)
{
    return m_peer->sendMessage(message, timeout);
}

bool QtSingleApplication::sendMessage(const QString& message)
{
    // The 5000 ms apply separately to connecting, writing and waiting for the answer, so the whole
    // call can take longer.
    return sendMessage(message, 5000);
}
