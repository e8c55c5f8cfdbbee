#include "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler.h"

#include "modules/qvStandalone/externalAppsLauncher/HostApplications.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Settings.h>

namespace {
const char kSource[] = "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler";
} // namespace

QString statisticsProjectToken()
{
    const bool sandbox =
        ORVO_Lumetrav1::CSettings::getStringFromPreferencesFile(QStringLiteral("Statistic/UseSandbox"),
                                                                QStringLiteral("0")) != QLatin1String("0");
    return ORVO_Lumetrav1::CSettings()
        .value(sandbox ? QStringLiteral("Statistic/SandboxToken")
                       : QStringLiteral("Statistic/ProductionToken"))
        .toString();
}

OrvoTandemMixpanelStatisticHandler::OrvoTandemMixpanelStatisticHandler(const QString& previousRunState,
                                                                       QObject* parent,
                                                                       CHostApplications* launchers)
    : MixpanelStatisticHandler(statisticsProjectToken(), parent), m_previousRunState(previousRunState)
{
    sendApplicationStartedStatistics(launchers);
    sendAbnormalTerminationStatistics();
}

void OrvoTandemMixpanelStatisticHandler::sendApplicationStartedStatistics(CHostApplications* launchers)
{
    const bool knInstalled = launchers && (launchers->isInstalled(HostApplicationType::Korrin) ||
                                           launchers->isInstalled(HostApplicationType::Maresta));
    const bool tlInstalled = launchers && launchers->isInstalled(HostApplicationType::Tavella);
    sendEvent(QStringLiteral("Application started"),
              {{QStringLiteral("KN installed"), knInstalled},
               {QStringLiteral("TL installed"), tlInstalled},
               {QStringLiteral("Instance"), QStringLiteral("Standalone")},
               {QStringLiteral("Lightroom version"), QStringLiteral("None")}});
}

void OrvoTandemMixpanelStatisticHandler::sendAbnormalTerminationStatistics()
{
    // Only the very first run has no previous state.
    ORVO_ASSERT(!m_previousRunState.isEmpty(), kSource, __LINE__, nullptr);
    QString reason;
    if (m_previousRunState == QLatin1String("appStarted"))
        reason = QStringLiteral("Hangout");
    else if (m_previousRunState == QLatin1String("crashed"))
        reason = QStringLiteral("Crashed");
    if (reason.isEmpty())
        return;
    sendEvent(QStringLiteral("Abnormal termination"),
              {{QStringLiteral("Reason"), reason}, {QStringLiteral("Process"), QStringLiteral("Main app")}});
}

void OrvoTandemMixpanelStatisticHandler::sendImageSaverTerminationStatistics(bool crashed)
{
    sendEvent(QStringLiteral("Abnormal termination"),
              {{QStringLiteral("Reason"), crashed ? QStringLiteral("Crashed") : QStringLiteral("Hangout")},
               {QStringLiteral("Process"), QStringLiteral("Quillon")}});
}
