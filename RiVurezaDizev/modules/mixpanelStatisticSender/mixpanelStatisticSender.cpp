/*
 * Turns a usage event into a JSON document and delivers it in the query of a GET request, dropping
 * whatever the server answers. send() first asks sendingBlockedReason(), then lets eventDocument()
 * fill one properties object in three virtual steps, and finally builds the URL and starts the
 * request. The reply deletes itself once finished, whether or not the caller waits. waitForReply
 * decides only whether send() holds the caller in a local event loop or returns at once, with the
 * same time limit in both cases.
 */
#include "RiVurezaDizev/modules/mixpanelStatisticSender/mixpanelStatisticSender.h"

#include "RiVurezaDizev/modules/feedbackManager/HardwareCollector.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/LanguageManager.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/Soap.h>

#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

const char kSource[] = "RiVurezaDizev/modules/mixpanelStatisticSender/mixpanelStatisticSender";
const QString kHostKey = QStringLiteral("Statistic/Host");
const QString kSendStatKey = QStringLiteral("OrvoSendStat");
constexpr int kBuildNumber = 208;
// What Qt may hold of an answer nobody reads; one that runs past it is cut off.
constexpr qint64 kMaxUnreadAnswerBytes = 64 * 1024;

QString productLanguage()
{
    return Singleton<ORVO_Lumetrav1::CLanguageManager>::instance()->settingsAbbrv();
}

} // namespace

// Null and "" both pack to an empty array, which unpackStatisticName() turns back into an empty
// string. Hex keeps the compressed bytes printable, at two characters per byte.
QByteArray packStatisticName(const char* text)
{
    const QByteArray utf8(text);
    return utf8.isEmpty() ? QByteArray() : qCompress(utf8).toHex();
}

QString unpackStatisticName(const QByteArray& packed)
{
    if (packed.isEmpty())
        return QString();
    const QByteArray bytes = qUncompress(QByteArray::fromHex(packed));
    // Text ends at the first zero byte, if there is one: the bytes of "XP" followed by zeros give
    // "XP". Input that cannot be uncompressed gives no bytes and so an empty string.
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

QString windowsVersionName(int winVersion)
{
    // Built once, on the first call. The lookup needs an exact value: 0x00a0 gives "WINDOWS8",
    // while 0x00a1 is not in the table and gives "unknown".
    static const QList<QPair<int, QByteArray>> names{
        {0x0010, packStatisticName("NT")},       {0x0020, packStatisticName("2000")},
        {0x0030, packStatisticName("XP")},       {0x0040, packStatisticName("2003")},
        {0x0080, packStatisticName("VISTA")},    {0x0090, packStatisticName("WINDOWS7")},
        {0x00a0, packStatisticName("WINDOWS8")}, {0x00b0, packStatisticName("WINDOWS8_1")},
        {0x00c0, packStatisticName("WINDOWS10")}};
    for (const auto& name : names) {
        if (name.first == winVersion)
            return unpackStatisticName(name.second);
    }
    return unpackStatisticName(packStatisticName("unknown"));
}

QString windowsVersionName()
{
    // Zero is not in the table, so this form yields "unknown".
    return windowsVersionName(0);
}

// The user ID is read once here and stays the same for the life of the sender. The network manager
// is a child and goes with it.
CMixpanelStatisticSender::CMixpanelStatisticSender(const QString& token, QObject* parent)
    : QObject(parent), m_token(token), m_userId(ORVO_Lumetrav1::getUserID()),
      m_network(new QNetworkAccessManager(this))
{
}

CMixpanelStatisticSender::~CMixpanelStatisticSender() = default;

QString CMixpanelStatisticSender::sendingBlockedReason(const QString& token)
{
    ORVO_Lumetrav1::CSettings settings;
    // A missing key reads as 0, so sending stays off until something else is stored. The settings
    // are consulted for each event, and the first obstacle found is the one reported.
    if (settings.value(kSendStatKey, 0).toString() == QLatin1String("0"))
        return QStringLiteral("statistics are switched off");
    if (settings.value(kHostKey).toString().trimmed().isEmpty())
        return QStringLiteral("no statistics host is configured");
    if (token.isEmpty())
        return QStringLiteral("no statistics token is configured");
    return QString();
}

void CMixpanelStatisticSender::addBaseProperties(QJsonObject& properties)
{
    properties.insert(QStringLiteral("token"), m_token);
    properties.insert(QStringLiteral("distinct_id"), m_userId);
    // JSON numbers are doubles. Milliseconds since 1970 lie far below 2^53, so the value stays
    // exact.
    properties.insert(QStringLiteral("time"), double(QDateTime::currentMSecsSinceEpoch()));
}

void CMixpanelStatisticSender::setupObligatoryJSonParams(const ComputerData* data, QJsonObject& properties)
{
    // The record is dereferenced below and must not be null. MixpanelStatisticHandler meets this
    // by passing an empty record when none was collected.
    ORVO_ASSERT_X_RETURN(
        data, kSource, 100, "Wait until data will ready!!!",
        "virtual void CMixpanelStatisticSender::setupObligatoryJSonParams(const ComputerData*, "
        "QJsonObject&)");
    properties.insert(unpackStatisticName(packStatisticName("Build Number")), kBuildNumber);
    properties.insert(unpackStatisticName(packStatisticName("Product Language")), productLanguage());
    // Composes "1.0.12" from its three parts.
    properties.insert(unpackStatisticName(packStatisticName("Product Version")),
                      QStringLiteral("%1.%2.%3").arg(1).arg(0).arg(12));
    properties.insert(unpackStatisticName(packStatisticName("Platform")), data->platform);
    properties.insert(unpackStatisticName(packStatisticName("OS version")), windowsVersionName());
    properties.insert(unpackStatisticName(packStatisticName("Orvo User ID")), m_userId);
}

void CMixpanelStatisticSender::addProperties(QJsonObject& properties, const Properties& eventProperties)
{
    // insert() replaces an existing key, and this step runs last: an event property named
    // "Platform" overrides the one set from the hardware record.
    for (const auto& property : eventProperties)
        properties.insert(property.first, QJsonValue::fromVariant(property.second));
}

QByteArray CMixpanelStatisticSender::eventDocument(const ComputerData* data, const QString& eventName,
                                                   const Properties& properties)
{
    QJsonObject values;
    addBaseProperties(values);
    setupObligatoryJSonParams(data, values);
    addProperties(values, properties);
    QJsonObject event;
    event.insert(QStringLiteral("event"), eventName);
    event.insert(QStringLiteral("properties"), values);
    return QJsonDocument(event).toJson(QJsonDocument::Indented);
}

void CMixpanelStatisticSender::send(const ComputerData* data, const QString& eventName,
                                    const Properties& properties, bool waitForReply)
{
    const QString blocked = sendingBlockedReason(m_token);
    if (!blocked.isEmpty()) {
        ORVO_LOG('D', "Statistics event " << eventName << " not sent: " << blocked);
        return;
    }
    const QByteArray document = eventDocument(data, eventName, properties);
    QString host = ORVO_Lumetrav1::CSettings().value(kHostKey).toString().trimmed();
    // One trailing slash is dropped because the path appended below starts with its own: "myhost/"
    // becomes "myhost".
    if (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    const QUrl url(QStringLiteral("http://") + host + QStringLiteral("/track/?ip=1&data=") +
                       QString::fromLatin1(document.toBase64()),
                   QUrl::TolerantMode);
    // A setting that carries a path or a user name can still form a valid URL, so the host text is
    // tested on its own as well.
    if (!ORVO_Lumetrav1::isBareHost(host) || !url.isValid()) {
        ORVO_LOG('E', "Statistics event " << eventName << " not sent: invalid statistics host");
        return;
    }
    QNetworkRequest request(url);
    // Redirects are not followed, so the event goes to the configured host and is not passed on to
    // another.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The answer is never read: keep what a server sends small and unpacked.
    request.setRawHeader("Accept-Encoding", "identity");
    // Guarded, because the reply deletes itself after finishing, which can happen before the code
    // below looks at it again.
    QPointer<QNetworkReply> reply = m_network->get(request);
    reply->setReadBufferSize(kMaxUnreadAnswerBytes);
    // What arrives is dropped, so the answer can finish; one that runs on
    // past any real answer is cut off rather than waited for.
    QNetworkReply* answer = reply.data();
    connect(answer, &QNetworkReply::readyRead, answer, [answer, received = qint64(0)]() mutable {
        // The count runs over the whole answer, not one chunk: 40000 bytes and then 30000 make
        // 70000, above the limit of 65536, and the reply is aborted. Skipping also empties the
        // limited read buffer, which would otherwise fill up and stall the transfer.
        received += answer->skip(answer->bytesAvailable());
        if (received > kMaxUnreadAnswerBytes)
            answer->abort();
    });
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    if (!waitForReply) {
        // Nobody waits for it, but it is not left open for good either.
        QTimer::singleShot(kReplyTimeoutMs, reply, [reply] {
            // abort() makes the reply emit finished, which leads to its deletion. The timer has
            // the reply as its context, so it does nothing once the reply is gone.
            if (reply && !reply->isFinished())
                reply->abort();
        });
        return;
    }
    // Other events are still processed during this wait, so slots of the caller can run before
    // send() returns.
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kReplyTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Both tests are needed: after an answer the reply may be deleted already, or finished and
    // still waiting for its deletion.
    if (reply && !reply->isFinished()) {
        ORVO_LOG('W', "Statistics event " << eventName << " not answered in time");
        reply->abort();
    }
}
