/*
 * Prepares usage events for sending and makes sure a hardware record exists first. The constructor
 * runs waitForHardwareData(), which starts a collector and spins a local event loop until m_data
 * is set or the time is up. sendEvent() counts and announces the event, creates the sender if
 * there is none yet and passes it m_data. From the end of the first wait m_data is non-null,
 * pointing either to the collector's record or to the empty one owned here.
 */
#include "RiVurezaDizev/modules/mixpanelStatisticSender/MixpanelStatisticHandler.h"

#include "RiVurezaDizev/modules/feedbackManager/HardwareCollector.h"
#include "RiVurezaDizev/modules/mixpanelStatisticSender/mixpanelStatisticSender.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

const char kSource[] = "RiVurezaDizev/modules/mixpanelStatisticSender/MixpanelStatisticHandler";

// Rounds by way of text, so the JSON number stays short: 7.8125 becomes "7.8" and then 7.8.
double oneDecimal(double value)
{
    return QString::number(value, 'f', 1).toDouble();
}

QString name(const char* text)
{
    return unpackStatisticName(packStatisticName(text));
}

} // namespace

MixpanelStatisticHandler::MixpanelStatisticHandler(const QString& projectToken, QObject* parent)
    : QObject(parent), m_token(projectToken)
{
    // Events are processed inside this call, so other slots can run before the constructor
    // returns, at a time when the derived part of the object does not exist yet.
    waitForHardwareData();
}

MixpanelStatisticHandler::~MixpanelStatisticHandler() = default;

void MixpanelStatisticHandler::onHardwareDataTakenFromCollector(const ComputerData* pData)
{
    // The first record wins. One that arrives after the time-out is ignored because m_data already
    // points to the empty record, so pointers handed out by hardwareData() stay the current ones.
    // Only the pointer is kept, so the record must outlive its use here.
    if (pData && !m_data)
        m_data = pData;
}

void MixpanelStatisticHandler::waitForHardwareData()
{
    if (m_data)
        return;
    // A collector that is already a child is used again, which avoids a second collection and a
    // second connection to the slot.
    auto* collector = findChild<HardwareCollector*>(QString(), Qt::FindDirectChildrenOnly);
    if (!collector) {
        collector = new HardwareCollector(m_priority, this);
        connect(collector, &HardwareCollector::finished, this,
                &MixpanelStatisticHandler::onHardwareDataTakenFromCollector);
        collector->start();
    }
    // Wait in a local loop that only the collector's answer or the time-out
    // ends; the record arrives as a queued call from the pool thread.
    QEventLoop loop;
    connect(collector, &HardwareCollector::finished, &loop, &QEventLoop::quit);
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QElapsedTimer elapsed;
    elapsed.start();
    // A quit alone does not prove that a record came, since the slot ignores null. The loop then
    // goes on with the time that is left: after a null answer at 3000 ms the timer is set to 7000
    // ms.
    while (!m_data && elapsed.elapsed() < kHardwareTimeoutMs) {
        timeout.start(int(kHardwareTimeoutMs - elapsed.elapsed()));
        loop.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!m_data) {
        ORVO_LOG('W', "Hardware information not collected in time; statistics go on without it");
        if (!m_emptyData) {
            m_emptyData = std::make_unique<ComputerData>();
            m_emptyData->platform = QStringLiteral("Linux");
        }
        // With m_data set, later calls return at once, so the full time-out is paid no more than
        // once per handler.
        m_data = m_emptyData.get();
    }
}

void MixpanelStatisticHandler::sendEvent(const QString& eventName, const Properties& properties,
                                         bool waitForReply)
{
    if (eventName.isEmpty() || properties.isEmpty()) {
        ORVO_ASSERT(false, kSource, 72, nullptr);
        return;
    }
    ++m_eventCount;
    QVariantMap values;
    // The map is for the signal: a repeated name keeps its last value there, while the sender gets
    // the list as it was passed.
    for (const auto& property : properties)
        values.insert(property.first, property.second);
    emit eventHandedOver(eventName, values);
    if (!m_sender)
        m_sender = new CMixpanelStatisticSender(m_token, this);
    waitForHardwareData();
    m_sender->send(m_data, eventName, properties, waitForReply);
}

MixpanelStatisticHandler::Properties MixpanelStatisticHandler::hardwareProperties() const
{
    if (!m_data) {
        ORVO_ASSERT(false, kSource, 119, nullptr);
        return Properties();
    }
    // Sizes are divided by 1024 before rounding: a stored 8000 is reported as 7.8.
    Properties result{{name("CPU model"), m_data->cpuModel},
                      {name("CPU speed"), oneDecimal(m_data->cpuSpeed)},
                      {name("CPU count"), m_data->cpuCount},
                      {name("Memory size"), oneDecimal(m_data->memorySize / 1024.0)},
                      {name("Swap size"), oneDecimal(m_data->swapSize / 1024.0)},
                      {name("Display count"), m_data->displays.size()}};
    // Details are given for the first two displays at most, though "Display count" covers them
    // all. Numbering starts at 1, so index 0 yields "Display1 model".
    for (int i = 0; i < std::min(2, int(m_data->displays.size())); ++i) {
        const DisplayData& display = m_data->displays.at(i);
        const QString number = QString::number(i + 1);
        result.append({name("Display%1 model").arg(number), display.model});
        result.append({name("Display%1 width").arg(number), display.width});
        result.append({name("Display%1 height").arg(number), display.height});
        result.append({name("Display%1 resolution").arg(number), display.resolution});
        result.append({name("Display%1 hires").arg(number), display.hires});
    }
    return result;
}
