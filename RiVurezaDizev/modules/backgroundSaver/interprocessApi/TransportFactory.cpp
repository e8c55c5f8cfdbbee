/*
 * Names the two processes and pairs them up, and gives connection releases an empty default that a
 * transport can override when it has something to free or reuse.
 */
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/TransportFactory.h"

#include <UtilsDllLumetrav1/Assert.h>

namespace IPC {

CTransportFactory::CTransportFactory(const QString& peerId) : QObject(nullptr), m_peerId(peerId)
{
    ORVO_ASSERT(!m_peerId.isEmpty(), "TransportFactory.cpp", __LINE__, "Bug!!!");
}

void CTransportFactory::releaseOutputConnection(CTransportOutputConnection*) {}

void CTransportFactory::releaseInputConnection(CTransportInputConnection*) {}

QString applicationPeerId()
{
    return QStringLiteral("Orvo Lumetra");
}

QString saverPeerId()
{
    return QStringLiteral("ImageSaverDaemon");
}

QString counterpartPeerId(const QString& peerId)
{
    // Any id other than the application's, the saver's included, is paired with the application.
    return peerId == applicationPeerId() ? saverPeerId() : applicationPeerId();
}

} // namespace IPC
