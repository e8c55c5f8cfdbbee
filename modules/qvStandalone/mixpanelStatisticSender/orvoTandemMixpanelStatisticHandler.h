#pragma once

#include "RiVurezaDizev/modules/mixpanelStatisticSender/MixpanelStatisticHandler.h"

class CHostApplications;

/// The application's usage-statistics handler. It chooses the project token
/// and sends the start-up events from its constructor.
class OrvoTandemMixpanelStatisticHandler : public MixpanelStatisticHandler
{
    Q_OBJECT
public:
    enum Instance
    {
        Standalone = 1,
        Lightroom = 2,
    };

    OrvoTandemMixpanelStatisticHandler(const QString& previousRunState, QObject* parent,
                                       CHostApplications* launchers);

    QString previousRunState() const { return m_previousRunState; }
    Instance instance() const { return m_instance; }

    void sendApplicationStartedStatistics(CHostApplications* launchers);
    void sendAbnormalTerminationStatistics();
    /// The saver process crashed (true) or its previous run never ended (false).
    void sendImageSaverTerminationStatistics(bool crashed);

private:
    Instance m_instance = Standalone;
    QString m_previousRunState;
};

/// The statistics project token: the sandbox one when the preferences file
/// sets "Statistic/UseSandbox" to anything but "0". Tokens are settings, not
/// part of the program; both are empty until configured.
QString statisticsProjectToken();
