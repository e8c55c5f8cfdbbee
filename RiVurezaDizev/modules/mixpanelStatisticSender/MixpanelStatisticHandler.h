#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class CMixpanelStatisticSender;
struct ComputerData;

/// Base of the usage-statistics handlers: makes sure the hardware record of
/// this computer exists before any event leaves, and hands every event to the
/// statistics sender (created with the first event).
class MixpanelStatisticHandler : public QObject
{
    Q_OBJECT
public:
    using Properties = QList<QPair<QString, QVariant>>;

    /// The wait for the hardware record ends after this long; events then
    /// carry an empty record.
    static constexpr int kHardwareTimeoutMs = 10000;

    /// Collects the hardware record before it returns.
    MixpanelStatisticHandler(const QString& projectToken, QObject* parent);
    ~MixpanelStatisticHandler() override;

    QString projectToken() const { return m_token; }
    /// Hands one event to the sender; an empty name or list sends nothing.
    void sendEvent(const QString& name, const Properties& properties, bool waitForReply = false);
    /// The hardware description the "Application started" event carries.
    Properties hardwareProperties() const;
    /// Returns when the hardware record is there (or its wait timed out).
    void waitForHardwareData();
    const ComputerData* hardwareData() const { return m_data; }
    CMixpanelStatisticSender* sender() const { return m_sender; }
    /// Events handed over so far.
    int eventCount() const { return m_eventCount; }

public slots:
    bool allowToSend() { return true; }
    void onHardwareDataTakenFromCollector(const ComputerData* pData);

signals:
    /// An event was handed to the sender (sent or not, as the sender decides).
    void eventHandedOver(QString name, QVariantMap properties);

private:
    QString m_token;
    int m_priority = 2147483647;
    CMixpanelStatisticSender* m_sender = nullptr;
    const ComputerData* m_data = nullptr;
    std::unique_ptr<ComputerData> m_emptyData;
    int m_eventCount = 0;
};
