#pragma once

#include "support/HttpTestServer.h"

#include <UtilsDllLumetrav1/Settings.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace LumTest {

/// Turns statistics on against a local server: opt-in, host and token.
inline void enableStatistics(const HttpTestServer& server,
                             const QString& token = QStringLiteral("0123456789abcdef0123456789abcdef"))
{
    ORVO_Lumetrav1::CSettings settings;
    settings.setValue(QStringLiteral("OrvoSendStat"), QStringLiteral("1"));
    settings.setValue(QStringLiteral("Statistic/Host"), server.hostAndPort());
    settings.setValue(QStringLiteral("Statistic/ProductionToken"), token);
}

inline void disableStatistics()
{
    ORVO_Lumetrav1::CSettings settings;
    settings.remove(QStringLiteral("OrvoSendStat"));
    settings.remove(QStringLiteral("Statistic/Host"));
    settings.remove(QStringLiteral("Statistic/ProductionToken"));
}

/// The JSON bytes an event request carries in its query, or empty when the
/// request is not a tracking request.
inline QByteArray eventJson(const HttpTestServer::Request& request)
{
    const QByteArray prefix = "/track/?ip=1&data=";
    if (request.method != "GET" || !request.target.startsWith(prefix))
        return QByteArray();
    return QByteArray::fromBase64(request.target.mid(prefix.size()));
}

inline QJsonObject eventObject(const HttpTestServer::Request& request)
{
    return QJsonDocument::fromJson(eventJson(request)).object();
}

} // namespace LumTest
