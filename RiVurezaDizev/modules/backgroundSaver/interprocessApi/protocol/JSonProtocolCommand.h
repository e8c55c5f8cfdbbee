#pragma once

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/protocol/ProtocolCommand.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QSharedPointer>

namespace IPC {

/// A protocol command encoded as Qt binary JSON: the array [header, body].
class CJSonProtocolCommand : public CProtocolCommand
{
public:
    CJSonProtocolCommand(const QString& name, int priority);

    QByteArray serialize() const override;
    /// A new command from a payload, or null when the payload is not one.
    static QSharedPointer<CJSonProtocolCommand> deserialize(const QByteArray& data);

    int valuesCount() const override;
    void setValue(const QString& key, const QVariant& value) override;
    void removeValue(const QString& key) override;
    QVariant value(const QString& key) const override;
    bool hasValue(const QString& key) const override;
    QStringList keys() const override;
    void clear() override;

private:
    QJsonObject m_body;
};

/// A value as stored in a command body: its JSON form, or for values
/// without one, the array [type, Base64 of the value's data stream].
QJsonValue variantToJson(const QVariant& value);
/// The inverse of variantToJson.
QVariant jsonToVariant(const QJsonValue& value);

} // namespace IPC
