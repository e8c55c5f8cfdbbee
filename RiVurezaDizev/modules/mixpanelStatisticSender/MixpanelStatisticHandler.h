#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

/// Base of the usage-statistics handlers: turns events into requests of the
/// statistics sender. Nothing leaves the machine yet: there is no sender and
/// no hardware report to wait for, so events are only written to the log.
class MixpanelStatisticHandler : public QObject
{
    Q_OBJECT
public:
    using Properties = QList<QPair<QString, QVariant>>;

    MixpanelStatisticHandler(const QString& projectToken, QObject* parent);
    ~MixpanelStatisticHandler() override;

    QString projectToken() const { return m_projectToken; }
    /// Hands one event to the sender.
    void sendEvent(const QString& name, const Properties& properties, bool waitForReply = false);
    /// Events handed over so far (the stand-in keeps a count for the log).
    int eventCount() const { return m_eventCount; }

signals:
    /// An event was handed to the sender.
    void eventHandedOver(QString name, QVariantMap properties);

private:
    QString m_projectToken;
    int m_eventCount = 0;
};
