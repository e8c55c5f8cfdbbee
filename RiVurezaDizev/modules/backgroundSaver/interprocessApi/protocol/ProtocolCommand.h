#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace IPC {

/// A named, versioned command of keyed values that turns into one payload
/// and back; the unit both processes exchange.
class CProtocolCommand
{
public:
    CProtocolCommand(const QString& name, int priority);
    virtual ~CProtocolCommand();

    virtual QByteArray serialize() const = 0;
    virtual int valuesCount() const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void removeValue(const QString& key) = 0;
    virtual QVariant value(const QString& key) const = 0;
    virtual bool hasValue(const QString& key) const = 0;
    virtual QStringList keys() const = 0;
    virtual void clear() = 0;

    QString name() const { return m_name; }
    QString version() const { return m_version; }
    int priority() const { return m_priority; }

    /// The only version a received command may carry.
    static QString protocolVersion();

protected:
    QString m_name;
    int m_priority = 0;
    QString m_version;
};

} // namespace IPC
