#pragma once

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QTimer;

namespace ORVO_Lumetrav1 {

/// Host of the maker's update service. Requests go to the configured host;
/// this one only names the services' SOAP namespace.
QString defaultUpdateServiceHost();

/// True when `host`, a setting that names a server, is a host name with an
/// optional port and nothing else but a closing slash. Such settings are put after "http://";
/// an address written into one ("https://name/...") would make "https" the
/// host and send the request in clear to whatever answers to that name.
bool isBareHost(const QString& host);

/// One element of a SOAP message: a name, a text value and child elements.
class QtSoapType
{
public:
    QtSoapType() = default;
    QtSoapType(const QString& name, const QString& value = QString()) : m_name(name), m_value(value) {}

    QString name() const { return m_name; }
    /// The element's text; empty for a missing element.
    QString toString() const { return m_value; }
    bool isValid() const { return !m_name.isEmpty(); }
    /// The first child of that local name; an invalid element when there is none.
    const QtSoapType& operator[](const QString& name) const;
    const QList<QtSoapType>& children() const { return m_children; }
    void append(const QtSoapType& child) { m_children.append(child); }

private:
    QString m_name;
    QString m_value;
    QList<QtSoapType> m_children;
};

/// A SOAP 1.1 message: a request built by method and arguments, or a
/// response read back from XML.
class QtSoapMessage
{
public:
    void setMethod(const QString& name, const QString& namespaceUri);
    /// Arguments are plain text elements, in the order they are added.
    void addMethodArgument(const QString& name, const QString& namespaceUri, const QString& value);
    /// The envelope as XML; `indent` is accepted for compatibility (the text is compact).
    QString toXmlString(int indent = 0) const;
    /// The method element: of a request, the one set; of a response, the body's first element.
    const QtSoapType& method() const { return m_method; }
    QString methodNamespace() const { return m_namespace; }

    /// Reads a response envelope; false (and a fault) when it is not one.
    bool setContent(const QByteArray& xml);
    bool isFault() const { return m_fault; }
    QString faultString() const { return m_faultString; }
    void setFault(const QString& text);
    void clear();

private:
    QString m_namespace;
    QtSoapType m_method;
    QList<QPair<QString, QString>> m_arguments;
    bool m_fault = false;
    QString m_faultString;
};

/// Sends SOAP requests over HTTP(S) POST and hands the response back through
/// `responseReady()`. One request at a time: a new one abandons the last.
/// Every request is bounded by a time-out, after which the response is a
/// fault and `networkReply()` is null.
class QtSoapHttpTransport : public QObject
{
    Q_OBJECT
public:
    explicit QtSoapHttpTransport(QObject* parent = nullptr);
    ~QtSoapHttpTransport() override;

    /// `host` may carry a port ("name:8080"); port 0 keeps that or the scheme's default.
    void setHost(const QString& host, bool useSecureHttp = false, int port = 0);
    void setAction(const QString& action);
    void setTimeout(int milliseconds);
    void submitRequest(QtSoapMessage& request, const QString& path);
    const QtSoapMessage& getResponse() const { return m_response; }
    /// The reply of the request in flight, or during responseReady() the one
    /// that just finished; null after a time-out, and also once the event
    /// loop has deleted a finished reply.
    QNetworkReply* networkReply() const { return m_reply; }

signals:
    void responseReady();

private:
    void onFinished();
    void onTimeout();
    void onDownloadProgress(qint64 received);
    /// Drops the request in flight and answers with a fault saying why.
    void abandon(const QString& why);

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer* m_timer = nullptr;
    QString m_host;
    bool m_secure = false;
    int m_port = 0;
    QString m_action;
    QtSoapMessage m_response;
};

} // namespace ORVO_Lumetrav1
