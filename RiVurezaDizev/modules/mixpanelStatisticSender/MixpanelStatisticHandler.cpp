#include "RiVurezaDizev/modules/mixpanelStatisticSender/MixpanelStatisticHandler.h"

#include <UtilsDllLumetrav1/Log.h>

MixpanelStatisticHandler::MixpanelStatisticHandler(const QString& projectToken, QObject* parent)
    : QObject(parent), m_projectToken(projectToken)
{
}

MixpanelStatisticHandler::~MixpanelStatisticHandler() = default;

void MixpanelStatisticHandler::sendEvent(const QString& name, const Properties& properties, bool)
{
    ++m_eventCount;
    QVariantMap values;
    for (const auto& property : properties)
        values.insert(property.first, property.second);
    emit eventHandedOver(name, values);
    ORVO_LOG('D', "Statistics event not sent (no sender): " << name << " with " << properties.size()
                                                            << " properties");
}
