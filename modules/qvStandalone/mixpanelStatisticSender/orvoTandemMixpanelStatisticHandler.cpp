#include "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler.h"

#include "modules/qvStandalone/externalAppsLauncher/HostApplications.h"
#include "modules/qvStandalone/fileModelView/controllers/IFileDataModelControllerInterface.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QUuid>

namespace {
const char kSource[] = "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler";

QString nameOf(int value, std::initializer_list<std::pair<int, const char*>> names)
{
    for (const auto& name : names) {
        if (name.first == value)
            return QString::fromLatin1(name.second);
    }
    return QString::number(value);
}

QString actionTypeName(int type)
{
    return nameOf(
        type, {{1, "Optimize"}, {2, "Optimize only"}, {3, "Import"}, {4, "Open in TL"}, {5, "Open in KN"}});
}

QString triggerName(int trigger)
{
    return nameOf(trigger, {{1, "Button"},
                            {2, "Thumb menu"},
                            {3, "Done"},
                            {4, "User interruption"},
                            {5, "Device removal"},
                            {6, "App exit"}});
}

QString tabName(int tabKind)
{
    return nameOf(tabKind, {{0, "Local disk"}, {1, "Orvo KESTREL"}});
}

QString activeView(int fromPreview)
{
    return fromPreview == 1 ? QStringLiteral("Preview mode") : QStringLiteral("Queue Browser");
}

QString meteringModeName(uint mode)
{
    return nameOf(int(mode), {{0, "Unknown"},
                              {1, "Average"},
                              {2, "Center-weighted average"},
                              {3, "Spot"},
                              {4, "Multi-spot"},
                              {5, "Multi-segment"},
                              {6, "Partial"},
                              {255, "Other"}});
}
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

MixpanelStatisticHandler::Properties OrvoTandemMixpanelStatisticHandler::actionContext() const
{
    return {{QStringLiteral("Action ID"), m_actionId},
            {QStringLiteral("Tab name"), tabName(m_actionTabKind)},
            {QStringLiteral("Active view"), activeView(m_actionFromPreview)},
            {QStringLiteral("Instance"), QStringLiteral("Standalone")}};
}

void OrvoTandemMixpanelStatisticHandler::sendActionStartedStatistics(
    const OrvoTandemMixpanelStatisticHandlerActionStartedData& data)
{
    m_actionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_actionStart = QDateTime::currentDateTimeUtc();
    m_actionTabKind = data.tabKind;
    m_actionFromPreview = data.fromPreview;
    Properties properties{{QStringLiteral("Action type"), actionTypeName(data.actionType)},
                          {QStringLiteral("Trigger"), triggerName(data.trigger)},
                          {QStringLiteral("Number of items"), data.itemCount},
                          {QStringLiteral("Number of JPG"), data.processedOutputCount},
                          {QStringLiteral("Number of RAW"), data.sourceWithoutBuddyCount},
                          {QStringLiteral("Number of RAW+JPG"), data.sourceWithBuddyCount},
                          {QStringLiteral("Processing type for RAW"), data.processingType},
                          {QStringLiteral("Output Format"), data.outputFormat}};
    if (data.folderHierarchy.isValid())
        properties.append({QStringLiteral("Subfolders"), data.folderHierarchy});
    properties.append(actionContext());
    sendEvent(QStringLiteral("Action started"), properties);
}

void OrvoTandemMixpanelStatisticHandler::sendActionEndedStatistics(
    const OrvoTandemMixpanelStatisticHandlerActionEndedData& data)
{
    const double duration = m_actionStart.isValid()
                                ? double(m_actionStart.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0
                                : 0.0;
    Properties properties{{QStringLiteral("Action type"), actionTypeName(data.actionType)},
                          {QStringLiteral("Trigger"), triggerName(data.trigger)},
                          {QStringLiteral("Action duration"), duration},
                          {QStringLiteral("Number of items"),
                           data.doneCount + data.skippedCount + data.errorCount + data.remainingCount},
                          {QStringLiteral("Number of done items"), data.doneCount},
                          {QStringLiteral("Number of skipped items"), data.skippedCount},
                          {QStringLiteral("Number of error items"), data.errorCount},
                          {QStringLiteral("Number of remaining items"), data.remainingCount}};
    if (data.filesDeleted != 0)
        properties.append(
            {QStringLiteral("Files deleted"),
             nameOf(data.filesDeleted, {{1, "Yes"}, {2, "No (dialog)"}, {3, "No (preference)"}})});
    properties.append(actionContext());
    sendEvent(QStringLiteral("Action ended"), properties, data.waitForReply);
}

void OrvoTandemMixpanelStatisticHandler::sendImageProcessingStatistics(
    const OrvoTandemMixpanelStatisticHandlerProcessedImageData& data)
{
    ORVO_ASSERT_X_RETURN(data.imported != data.processed, kSource, __LINE__, nullptr,
                         "void OrvoTandemMixpanelStatisticHandler::sendImageProcessingStatistics(const "
                         "OrvoTandemMixpanelStatisticHandlerProcessedImageData&)");
    Properties properties{{QStringLiteral("Days since shot"), data.daysSinceShot},
                          {QStringLiteral("ISO"), data.iso},
                          {QStringLiteral("Shutter speed"), data.exposureTime},
                          {QStringLiteral("Aperture"), data.aperture},
                          {QStringLiteral("Exposure compensation"), data.exposureBias},
                          {QStringLiteral("Metering mode"), meteringModeName(data.meteringMode)},
                          {QStringLiteral("IsRAW"), data.isRaw},
                          {QStringLiteral("Scene mode"), data.sceneMode}};
    if (data.processed)
        properties.append({QStringLiteral("Processing type"),
                           nameOf(data.processingType, {{0, "HQ"}, {1, "Stilla"}, {2, "Noctis"}})});
    properties.append({QStringLiteral("Zoom"), data.digitalZoom});
    properties.append(actionContext());
    sendEvent(data.imported ? QStringLiteral("Image imported") : QStringLiteral("Image processed"),
              properties);
}

void OrvoTandemMixpanelStatisticHandler::sendImageSaverTerminationStatistics(bool crashed)
{
    sendEvent(QStringLiteral("Abnormal termination"),
              {{QStringLiteral("Reason"), crashed ? QStringLiteral("Crashed") : QStringLiteral("Hangout")},
               {QStringLiteral("Process"), QStringLiteral("Quillon")}});
}

namespace {
MixpanelStatisticHandler::Properties transferCounts(const SelectionTransferCounts& counts)
{
    return {{QStringLiteral("Number of items"), counts.itemCount},
            {QStringLiteral("Number of JPG"), counts.processedOutputs},
            {QStringLiteral("Number of RAW"), counts.sourcesWithoutBuddy},
            {QStringLiteral("Number of RAW+JPG"), counts.sourcesWithBuddy}};
}
} // namespace

void OrvoTandemMixpanelStatisticHandler::sendDragAndDropStatistics(const SelectionTransferCounts& counts,
                                                                   int dropAction)
{
    Properties properties = transferCounts(counts);
    properties << qMakePair(QStringLiteral("Tab name"), QVariant(tabName(counts.tab)))
               << qMakePair(QStringLiteral("Status"),
                            QVariant(dropAction != 0 ? QStringLiteral("Success") : QStringLiteral("Failed")));
    sendEvent(QStringLiteral("Drag & drop"), properties);
}

void OrvoTandemMixpanelStatisticHandler::sendCopyStatistics(const SelectionTransferCounts& counts,
                                                            const QString& method)
{
    Properties properties = transferCounts(counts);
    properties << qMakePair(QStringLiteral("Tab name"), QVariant(tabName(counts.tab)))
               << qMakePair(QStringLiteral("Active view"), QVariant(activeView(counts.previewShown ? 1 : 0)))
               << qMakePair(QStringLiteral("Method"), QVariant(method));
    sendEvent(QStringLiteral("Copy"), properties);
}
