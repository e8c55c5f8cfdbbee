/*
 * Builds SOAP 1.1 requests, posts them over HTTP(S) and turns each answer into either a method
 * element or a fault. The caller sets host and action, then submits a message; the transport
 * serializes it, starts the time-out and returns to the event loop. A finished reply is parsed
 * into m_response, while a time-out or an oversized body drops the reply and stores a fault
 * instead. These paths end in responseReady(), after which the caller reads getResponse() and
 * checks isFault(). A request replaced by a newer one is dropped without a signal.
 */
#include "UtilsDllLumetrav1/Soap.h"

#include "UtilsDllLumetrav1/Log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace ORVO_Lumetrav1 {
namespace {

// Both written into requests and demanded of responses, so an envelope of another SOAP version is
// refused.
const QString kEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
constexpr int kDefaultTimeoutMs = 30000;
/// Responses are small; a larger body is not read.
constexpr qint64 kMaxResponseBytes = 1024 * 1024;

/// Answers are a few levels deep; a reply nested deeper is refused before it can exhaust the stack.
constexpr int kMaxElementDepth = 32;

// Expects the reader on a start element and leaves it on the matching end element, which lets the
// caller's loop go on with the next sibling. The body's first element has depth 0, so depth 32 is
// still read and 33 is refused. An error raised at any level makes readNext() return Invalid in
// the callers as well, so the whole recursion unwinds; the caller must then check hasError(), as
// the element returned is incomplete.
QtSoapType readElement(QXmlStreamReader& xml, int depth = 0)
{
    if (depth > kMaxElementDepth) {
        xml.raiseError(QStringLiteral("SOAP response nested too deeply"));
        return QtSoapType();
    }
    // The name is copied now, since the reader's own name changes with the next token.
    QtSoapType element(xml.name().toString());
    QString text;
    QList<QtSoapType> children;
    while (xml.readNext() != QXmlStreamReader::Invalid) {
        if (xml.isEndElement())
            break;
        // Text may come in several pieces, so it is joined.
        if (xml.isCharacters())
            text += xml.text();
        else if (xml.isStartElement())
            children.append(readElement(xml, depth + 1));
    }
    // Text next to child elements is dropped: in an indented reply it is just the white space
    // between them.
    QtSoapType result(element.name(), children.isEmpty() ? text : QString());
    for (const QtSoapType& child : qAsConst(children))
        result.append(child);
    return result;
}

} // namespace

QString defaultUpdateServiceHost()
{
    return QStringLiteral("updates.lumetra.invalid");
}

bool isBareHost(const QString& host)
{
    const QUrl url(QStringLiteral("http://") + host, QUrl::TolerantMode);
    // A slash after the name is tolerated: the request's own path replaces it.
    return url.isValid() && !url.host().isEmpty() &&
           (url.path().isEmpty() || url.path() == QLatin1String("/")) && !url.hasQuery() &&
           !url.hasFragment() && url.userInfo().isEmpty();
}

const QtSoapType& QtSoapType::operator[](const QString& name) const
{
    // Static, so the returned reference stays valid and look-ups can be chained: a missing step
    // gives an invalid element, whose own children are missing too.
    static const QtSoapType invalid;
    for (const QtSoapType& child : m_children) {
        if (child.m_name == name)
            return child;
    }
    return invalid;
}

void QtSoapMessage::setMethod(const QString& name, const QString& namespaceUri)
{
    m_method = QtSoapType(name);
    m_namespace = namespaceUri;
    // Drops earlier arguments, so the method must be set before they are added.
    m_arguments.clear();
}

void QtSoapMessage::addMethodArgument(const QString& name, const QString& namespaceUri, const QString& value)
{
    Q_UNUSED(namespaceUri)
    m_arguments.append({name, value});
    // Kept twice: toXmlString() writes from m_arguments, while method() shows the same values as
    // child elements.
    m_method.append(QtSoapType(name, value));
}

QString QtSoapMessage::toXmlString(int indent) const
{
    Q_UNUSED(indent)
    QString out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    // Declared before the first element is started, so the prefix lands on the Envelope.
    xml.writeNamespace(kEnvelopeNs, QStringLiteral("soap"));
    xml.writeStartElement(kEnvelopeNs, QStringLiteral("Envelope"));
    xml.writeStartElement(kEnvelopeNs, QStringLiteral("Body"));
    xml.writeStartElement(m_method.name());
    // Must follow the method's start tag and precede its content: the declaration then belongs to
    // that element, and the arguments inherit it.
    if (!m_namespace.isEmpty())
        xml.writeDefaultNamespace(m_namespace);
    for (const auto& argument : m_arguments)
        xml.writeTextElement(argument.first, argument.second);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

// True means that the envelope was readable, not that the call succeeded: a SOAP fault returns
// true as well, so isFault() has to be checked. Only the first element of the body is read.
bool QtSoapMessage::setContent(const QByteArray& bytes)
{
    clear();
    QXmlStreamReader xml(bytes);
    // A SOAP message has no document type declaration. One could declare an
    // entity that the reader expands again at every reference, so that a small
    // answer fills the memory; Qt refuses a declaration after the root element.
    while (xml.readNext() != QXmlStreamReader::StartElement && !xml.atEnd()) {
        if (xml.tokenType() == QXmlStreamReader::DTD) {
            setFault(QStringLiteral("SOAP response declares a document type"));
            return false;
        }
    }
    if (!xml.isStartElement() || xml.name() != QLatin1String("Envelope") ||
        xml.namespaceUri() != kEnvelopeNs) {
        setFault(QStringLiteral("Not a SOAP envelope"));
        return false;
    }
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Body")) {
            // Passes over a Header with all its content; otherwise the next read would step into
            // its children.
            xml.skipCurrentElement();
            continue;
        }
        if (!xml.readNextStartElement())
            break;
        const QtSoapType first = readElement(xml);
        // Covers XML that breaks off or is nested too deeply; the partial element is dropped and
        // the reader's message becomes the fault text.
        if (xml.hasError())
            break;
        if (first.name() == QLatin1String("Fault")) {
            setFault(first[QStringLiteral("faultstring")].toString());
            if (m_faultString.isEmpty())
                m_faultString = QStringLiteral("SOAP fault");
            return true;
        }
        m_method = first;
        return true;
    }
    setFault(xml.hasError() ? xml.errorString() : QStringLiteral("No SOAP body"));
    return false;
}

void QtSoapMessage::setFault(const QString& text)
{
    m_fault = true;
    m_faultString = text;
    // A fault leaves no method element behind, so a caller cannot take up a half-valid answer.
    m_method = QtSoapType();
}

void QtSoapMessage::clear()
{
    m_namespace.clear();
    m_method = QtSoapType();
    m_arguments.clear();
    m_fault = false;
    m_faultString.clear();
}

QtSoapHttpTransport::QtSoapHttpTransport(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(kDefaultTimeoutMs);
    connect(m_timer, &QTimer::timeout, this, &QtSoapHttpTransport::onTimeout);
}

QtSoapHttpTransport::~QtSoapHttpTransport()
{
    if (m_reply) {
        // abort() emits finished() at once, so the connection is cut first; otherwise onFinished()
        // would run on an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void QtSoapHttpTransport::setHost(const QString& host, bool useSecureHttp, int port)
{
    m_host = host;
    m_secure = useSecureHttp;
    m_port = port;
}

void QtSoapHttpTransport::setAction(const QString& action)
{
    m_action = action;
}

void QtSoapHttpTransport::setTimeout(int milliseconds)
{
    // Applies to later requests; with one in flight, the timer starts over with the new interval.
    m_timer->setInterval(milliseconds);
}

void QtSoapHttpTransport::submitRequest(QtSoapMessage& request, const QString& path)
{
    if (m_reply) {
        // Cut off before the abort, so the old request cannot report itself as the answer to the
        // new one.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_response.clear();
    QUrl url(
        QStringLiteral("%1://%2").arg(m_secure ? QStringLiteral("https") : QStringLiteral("http"), m_host));
    // Port 0 leaves a port written in the host in place; a positive one overrides it.
    if (m_port > 0)
        url.setPort(m_port);
    url.setPath(path);
    // The host is checked as it was set, because setPath() has already replaced any path that came
    // with it in `url`.
    if (!isBareHost(m_host) || !url.isValid()) {
        // Without what comes before an "@": a login written into the setting.
        ORVO_LOG('E', "SOAP request not sent: invalid host " << m_host.section(QLatin1Char('@'), -1));
        m_response.setFault(QStringLiteral("Invalid host"));
        // Sent from the event loop, so that here too the answer arrives after submitRequest() has
        // returned.
        QTimer::singleShot(0, this, &QtSoapHttpTransport::responseReady);
        return;
    }
    QNetworkRequest httpRequest(url);
    httpRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/xml;charset=utf-8"));
    httpRequest.setRawHeader("SOAPAction", '"' + m_action.toUtf8() + '"');
    // A redirect is not followed, so the request goes to no host other than the one set.
    httpRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt would otherwise ask for packed answers and unpack them whole before
    // the size cap sees a byte: a few megabytes could unpack to gigabytes.
    httpRequest.setRawHeader("Accept-Encoding", "identity");
    m_reply = m_network->post(httpRequest, request.toXmlString().toUtf8());
    connect(m_reply, &QNetworkReply::finished, this, &QtSoapHttpTransport::onFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &QtSoapHttpTransport::onDownloadProgress);
    // Runs for the whole exchange and is not restarted by incoming data, so a server that trickles
    // bytes is cut off too.
    m_timer->start();
}

void QtSoapHttpTransport::onFinished()
{
    m_timer->stop();
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    reply->deleteLater();
    // Without an HTTP answer, as when the connection fails, this is 0 and the network error
    // becomes the fault.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A SOAP fault comes with status 500 and a readable envelope.
    const QByteArray body = reply->bytesAvailable() <= kMaxResponseBytes ? reply->readAll() : QByteArray();
    // A 404 ends here with Qt's error text, while a 500 goes on to the parser. An unreadable body
    // leaves a fault from setContent() in both remaining cases, but is logged only for status 200.
    if (reply->error() != QNetworkReply::NoError && status != 500) {
        m_response.setFault(reply->errorString());
    } else if (!m_response.setContent(body) && status == 200) {
        ORVO_LOG('W', "SOAP response is not readable: " << m_response.faultString());
    }
    emit responseReady();
}

void QtSoapHttpTransport::onTimeout()
{
    ORVO_LOG('W', "SOAP request timed out");
    abandon(QStringLiteral("Request timed out"));
}

void QtSoapHttpTransport::onDownloadProgress(qint64 received)
{
    // Stop reading at the cap rather than buffering whatever the server sends.
    if (received <= kMaxResponseBytes)
        return;
    ORVO_LOG('W', "SOAP response refused: larger than " << kMaxResponseBytes << " bytes");
    abandon(QStringLiteral("Response too large"));
}

void QtSoapHttpTransport::abandon(const QString& why)
{
    if (!m_reply)
        return;
    m_timer->stop();
    QNetworkReply* reply = m_reply;
    // Cleared and disconnected before abort(), whose immediate finished() would otherwise reach
    // onFinished() and give a second answer.
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    m_response.setFault(why);
    // Comes last, once the state is settled, since a receiver may submit the next request from its
    // slot.
    emit responseReady();
}

} // namespace ORVO_Lumetrav1
