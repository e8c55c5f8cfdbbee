#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>

class QNetworkAccessManager;
struct ComputerData;

/// Sends one usage-statistics event as an HTTP GET to the tracking path of
/// the statistics host, the event being the Base64 of an indented JSON
/// document in the query. Nothing is sent unless the user opted in
/// ("OrvoSendStat") and a statistics host ("Statistic/Host") and a project
/// token are configured; by default none of them is.
class CMixpanelStatisticSender : public QObject
{
    Q_OBJECT
public:
    using Properties = QList<QPair<QString, QVariant>>;

    /// Every wait for a reply ends after this long.
    static constexpr int kReplyTimeoutMs = 10000;

    CMixpanelStatisticSender(const QString& token, QObject* parent);
    ~CMixpanelStatisticSender() override;

    void send(const ComputerData* data, const QString& eventName, const Properties& properties,
              bool waitForReply);

    /// The JSON document of an event, as it is sent (before Base64).
    QByteArray eventDocument(const ComputerData* data, const QString& eventName,
                             const Properties& properties);
    /// Why events are not sent; empty when they are.
    static QString sendingBlockedReason(const QString& token);

protected:
    virtual void addBaseProperties(QJsonObject& properties);
    virtual void setupObligatoryJSonParams(const ComputerData* data, QJsonObject& properties);
    virtual void addProperties(QJsonObject& properties, const Properties& eventProperties);

private:
    QString m_token;
    QString m_userId;
    QNetworkAccessManager* m_network = nullptr;
};

/// A statistics name kept packed: hex text of qCompress of its UTF-8 bytes.
QByteArray packStatisticName(const char* text);
/// The text of a packed statistics name; empty for an empty one.
QString unpackStatisticName(const QByteArray& packed);
/// Name of a Windows version (QSysInfo::WinVersion value); "unknown" for
/// any other value, and on Linux, which has none.
QString windowsVersionName(int winVersion);
QString windowsVersionName();
