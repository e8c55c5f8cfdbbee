/*
 * Turns application start-up, batches, single images and user gestures into statistics events:
 * each sender builds a list of named properties and passes it to sendEvent. Numeric codes become
 * readable texts through the small lookup functions at the top. The senders for actions and images
 * share state: sendActionStartedStatistics stores the start time, tab, view and a fresh id, and
 * the image and action-ended events repeat them. An action must therefore be reported as started
 * before its images and its end. The copy, drag, file-manager and comparison events take their tab
 * from the arguments and leave that state alone.
 */
#include "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler.h"

#include "RiVurezaDizev/modules/mixpanelStatisticSender/InstalledLightroomVersions.h"
#include "RiVurezaDizev/modules/mixpanelStatisticSender/mixpanelStatisticSender.h"
#include "modules/qvStandalone/externalAppsLauncher/HostApplications.h"
#include "modules/qvStandalone/fileModelView/controllers/IFileDataModelControllerInterface.h"
#include "modules/qvStandalone/utils/qvUtils.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QUuid>

namespace {

const char kSource[] = "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler";

/// Event names, property names and some value texts are kept packed.
QString n(const char* text)
{
    return unpackStatisticName(packStatisticName(text));
}

// Searches the table in order and returns the first match. A value without an entry gives an empty
// string, and the caller decides whether that is an error, a fallback or acceptable.
QString textOf(int value, std::initializer_list<std::pair<int, const char*>> texts)
{
    for (const auto& text : texts) {
        if (text.first == value)
            return QString::fromUtf8(text.second);
    }
    return QString();
}

// For codes that must have a text. The caller passes its own __LINE__, so the assertion points to
// the table lacking the value rather than to this shared helper.
QString checkedText(int value, std::initializer_list<std::pair<int, const char*>> texts, int line)
{
    const QString text = textOf(value, texts);
    ORVO_ASSERT(!text.isEmpty(), kSource, line, nullptr);
    return text;
}

// Codes run from 1 to 5. The data structs default actionType to 0, which has no entry, so a caller
// that forgets to set it trips the assertion.
QString actionTypeText(int type)
{
    return checkedText(
        type, {{1, "Optimize"}, {2, "Optimize only"}, {3, "Import"}, {4, "Open in TL"}, {5, "Open in KN"}},
        __LINE__);
}

// As with the action type, 0 is not a valid code here: the trigger has to be filled in before
// sending.
QString triggerText(int trigger)
{
    return checkedText(trigger,
                       {{1, "Button"},
                        {2, "Thumb menu"},
                        {3, "Done"},
                        {4, "User interruption"},
                        {5, "Device removal"},
                        {6, "App exit"}},
                       __LINE__);
}

// Only tabs 0 and 1 have names. Callers that may have no such tab pass `checked` as false and send
// an empty name instead of asserting.
QString tabText(int tab, bool checked = true)
{
    const QString text = tab == 0 ? n("Local disk") : tab == 1 ? n("Orvo KESTREL") : QString();
    if (checked)
        ORVO_ASSERT(!text.isEmpty(), kSource, __LINE__, nullptr);
    return text;
}

QString viewText(bool preview)
{
    return preview ? QStringLiteral("Preview mode") : QStringLiteral("Queue Browser");
}

// Unchecked: an unknown type is sent as empty text. The structs' default of 0 reads as "HQ".
QString processingTypeText(int type)
{
    return textOf(type, {{0, "HQ"}, {1, "Stilla"}, {2, "Noctis"}});
}

// Several codes share a text: 1 and 2 both report TIFF, 3 and 4 both report DNG, so the event does
// not tell those variants apart. The struct's default of -1 gives empty text.
QString outputFormatText(int format)
{
    return textOf(format, {{0, "JPEG"}, {1, "TIFF"}, {2, "TIFF"}, {3, "DNG"}, {4, "DNG"}});
}

// The numbers are those of the EXIF MeteringMode tag, which explains the jump from 6 to 255. A
// value in between, such as 7, gives empty text, not "Unknown".
QString meteringModeText(uint mode)
{
    return textOf(int(mode), {{0, "Unknown"},
                              {1, "Average"},
                              {2, "Center Weighted Average"},
                              {3, "Spot"},
                              {4, "Multi Spot"},
                              {5, "Pattern"},
                              {6, "Partial"},
                              {255, "Other"}});
}

// Unlike the metering mode, a value outside the table is reported as "Unknown", so this property
// is never empty.
QString sceneModeText(uint mode)
{
    const QString text = textOf(int(mode), {{0, "Auto"},
                                            {1, "Portrait"},
                                            {2, "Landscape"},
                                            {3, "Sport"},
                                            {4, "HDR"},
                                            {5, "Program"},
                                            {6, "Shutter"},
                                            {7, "Aperture"},
                                            {8, "Manual"},
                                            {9, "Video"},
                                            {10, "Slow Motion"},
                                            {11, "Night"}});
    return text.isEmpty() ? QStringLiteral("Unknown") : text;
}

// Gives text, not a number, with a dot and exactly two decimals whatever the locale: 0.333 becomes
// "0.33" and 2 becomes "2.00".
QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

QByteArray toByteArray(OrvoTandemMixpanelStatisticHandler::Instance instance)
{
    // Both enumerators return from the switch, so the assertion below is reached only by a value
    // cast from outside the enum. Without a default label, compilers that check switches can point
    // out a newly added enumerator.
    switch (instance) {
    case OrvoTandemMixpanelStatisticHandler::Standalone:
        return packStatisticName("Standalone");
    case OrvoTandemMixpanelStatisticHandler::Lightroom:
        return packStatisticName("Lightroom");
    }
    ORVO_ASSERT_X_RETURN_VALUE(false, kSource, __LINE__, "Bug!!!",
                               "QByteArray toByteArray(OrvoTandemMixpanelStatisticHandler::Instance)",
                               QByteArray());
    return QByteArray();
}

QByteArray folderHierarchyVariantToByteArray(const QVariant& value)
{
    // Must come before toInt(): an invalid variant converts to 0 and would otherwise be reported
    // as "By date".
    ORVO_ASSERT_X_RETURN_VALUE(value.isValid(), kSource, __LINE__, "Bug!",
                               "QByteArray folderHierarchyVariantToByteArray(const QVariant&)", QByteArray());
    switch (value.toInt()) {
    case 0:
        return packStatisticName("By date");
    case 1:
        return packStatisticName("By month");
    case 2:
        return packStatisticName("No subfolders");
    default:
        break;
    }
    ORVO_ASSERT_X_RETURN_VALUE(false, kSource, __LINE__, "Bug!!!",
                               "QByteArray folderHierarchyVariantToByteArray(const QVariant&)", QByteArray());
    return QByteArray();
}

QString statisticsProjectToken()
{
    // The value is compared as text, so "false" selects the sandbox just as "1" does; only "0"
    // means production.
    const bool sandbox =
        ORVO_Lumetrav1::CSettings::getStringFromPreferencesFile(QStringLiteral("Statistic/UseSandbox"),
                                                                QStringLiteral("0")) != QLatin1String("0");
    return ORVO_Lumetrav1::CSettings()
        .value(sandbox ? QStringLiteral("Statistic/SandboxToken")
                       : QStringLiteral("Statistic/ProductionToken"))
        .toString();
}

// The token is needed by the base class constructor, before this object's members exist, which is
// why a free function supplies it. The previous run's state is stored before the body runs because
// the termination event reads it.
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
    Properties properties = hardwareProperties();
    // Either of two applications sets this one flag. With null `launchers` both flags are reported
    // as false and the event is still sent.
    const bool knInstalled = launchers && (launchers->isInstalled(HostApplicationType::Korrin) ||
                                           launchers->isInstalled(HostApplicationType::Maresta));
    const bool tlInstalled = launchers && launchers->isInstalled(HostApplicationType::Tavella);
    properties.append({n("KN installed"), knInstalled});
    properties.append({n("TL installed"), tlInstalled});
    properties.append({n("Instance"), unpackStatisticName(toByteArray(m_instance))});
    // Read from the registry stand-in, as the launchers' installations are.
    const QStringList lightroom = wstringListToStringList(findInstalledLightroomVersions());
    // Both an empty list and a list that yields no version text end up as "None", so the property
    // always has a readable value.
    const QString lightroomVersion = lightroom.isEmpty() ? QString() : majorMinorVersion(lightroom);
    properties.append({n("Lightroom version"), lightroomVersion.isEmpty() ? n("None") : lightroomVersion});
    sendEvent(n("Application started"), properties);
}

void OrvoTandemMixpanelStatisticHandler::sendAbnormalTerminationStatistics()
{
    ORVO_ASSERT(!m_previousRunState.isEmpty(), kSource, __LINE__, nullptr);
    QString reason;
    // A state still at "appStarted" is reported as a hang and "crashed" as a crash. Other states
    // leave the reason empty, and no event is sent.
    if (m_previousRunState == QLatin1String("appStarted"))
        reason = n("Hangout");
    else if (m_previousRunState == QLatin1String("crashed"))
        reason = n("Crashed");
    if (reason.isEmpty())
        return;
    sendEvent(n("Abnormal termination"), {{n("Reason"), reason}, {n("Process"), n("Main app")}});
}

// Uses the same event name as the main application's termination; the "Process" property tells the
// two apart.
void OrvoTandemMixpanelStatisticHandler::sendImageSaverTerminationStatistics(bool crashed)
{
    sendEvent(n("Abnormal termination"),
              {{n("Reason"), crashed ? n("Crashed") : n("Hangout")}, {n("Process"), n("Quillon")}});
}

void OrvoTandemMixpanelStatisticHandler::sendActionStartedStatistics(
    const OrvoTandemMixpanelStatisticHandlerActionStartedData& data)
{
    // Taken first, so that the duration reported at the end counts from this call.
    m_actionStartTime = QDateTime::currentDateTime();
    Properties properties{{n("Action type"), actionTypeText(data.actionType)}};
    // Tab and view are kept as they were at the start. Later events of the batch report these
    // values even if the user has switched tab or view since.
    m_tab = data.tabKind;
    m_previewModeActive = data.fromPreview == 1;
    properties.append({n("Trigger"), triggerText(data.trigger)});
    properties.append({n("Tab name"), tabText(m_tab)});
    properties.append({n("Active view"), viewText(m_previewModeActive)});
    // Actions without a folder hierarchy leave the property out. The check also keeps an invalid
    // variant from reaching the assertion in the conversion.
    if (data.folderHierarchy.isValid())
        properties.append(
            {n("Subfolders"), unpackStatisticName(folderHierarchyVariantToByteArray(data.folderHierarchy))});
    properties.append({n("Number of items"), data.itemCount});
    properties.append({n("Number of JPG"), data.processedOutputCount});
    properties.append({n("Number of RAW"), data.sourceWithoutBuddyCount});
    properties.append({n("Number of RAW+JPG"), data.sourceWithBuddyCount});
    // Replaces the previous id, so one action is tracked at a time: image events sent after this
    // belong to the new one. Without braces the id has 36 characters, hyphens included.
    m_actionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    properties.append({n("Action ID"), m_actionId});
    properties.append({n("Instance"), unpackStatisticName(toByteArray(m_instance))});
    properties.append({n("Processing type for RAW"), processingTypeText(data.processingType)});
    properties.append({n("Output Format"), outputFormatText(data.outputFormat)});
    sendEvent(n("Action started"), properties);
}

void OrvoTandemMixpanelStatisticHandler::sendActionEndedStatistics(
    const OrvoTandemMixpanelStatisticHandlerActionEndedData& data)
{
    // Milliseconds become minutes, and the trip through text rounds them to two decimals while
    // still sending a number: 90500 ms is 1.50833 minutes and is sent as 1.51. If no action was
    // started, the duration is 0.
    const double minutes =
        m_actionStartTime.isValid()
            ? QString::number(m_actionStartTime.msecsTo(QDateTime::currentDateTime()) / 60000.0, 'f', 2)
                  .toDouble()
            : 0.0;
    // The total is the sum of the four outcomes: 10 done, 2 skipped, 1 failed and 3 remaining give
    // 16. The id and start time are not cleared here, so an image reported after the end still
    // carries this batch's id.
    Properties properties{
        {n("Action type"), actionTypeText(data.actionType)},
        {n("Trigger"), triggerText(data.trigger)},
        {n("Action duration"), minutes},
        {n("Number of items"), data.remainingCount + data.skippedCount + data.doneCount + data.errorCount},
        {n("Number of done items"), data.doneCount},
        {n("Number of skipped items"), data.skippedCount},
        {n("Number of error items"), data.errorCount},
        {n("Number of remaining items"), data.remainingCount},
        {n("Action ID"), m_actionId},
        {n("Tab name"), tabText(m_tab)},
        {n("Active view"), viewText(m_previewModeActive)}};
    // 0 means there is nothing to report about deletion, and the property is left out.
    if (data.filesDeleted != 0)
        properties.append(
            {n("Files deleted"),
             textOf(data.filesDeleted, {{1, "No (dialog)"}, {2, "Yes"}, {3, "No (preference)"}})});
    properties.append({n("Instance"), unpackStatisticName(toByteArray(m_instance))});
    sendEvent(n("Action ended"), properties, data.waitForReply);
}

void OrvoTandemMixpanelStatisticHandler::sendImageProcessingStatistics(
    const OrvoTandemMixpanelStatisticHandlerProcessedImageData& data)
{
    // Exactly one of the two flags must be set, because the event name at the end is chosen by
    // `imported` alone.
    ORVO_ASSERT_X_RETURN(data.imported != data.processed, kSource, __LINE__, "Bug!!!",
                         "void OrvoTandemMixpanelStatisticHandler::sendImageProcessingStatistics(const "
                         "OrvoTandemMixpanelStatisticHandlerProcessedImageData&)");
    // Days since shot and exposure compensation go out as two-decimal text, while ISO, shutter
    // speed and aperture stay numbers. Tab and view come from the action started last, not from
    // `data`.
    Properties properties{{n("Days since shot"), twoDecimals(data.daysSinceShot)},
                          {n("ISO"), data.iso},
                          {n("Shutter speed"), data.exposureTime},
                          {n("Aperture"), data.aperture},
                          {n("Exposure compensation"), twoDecimals(data.exposureBias)},
                          {n("Metering mode"), meteringModeText(data.meteringMode)},
                          {n("IsRAW"), data.isRaw},
                          {n("Scene mode"), sceneModeText(data.sceneMode)},
                          {n("Tab name"), tabText(m_tab)},
                          {n("Active view"), viewText(m_previewModeActive)}};
    // An import involves no processing type, so these properties accompany processed images only.
    if (data.processed) {
        properties.append({n("Processing type"), processingTypeText(data.processingType)});
        properties.append({n("Instance"), unpackStatisticName(toByteArray(m_instance))});
    }
    properties.append({n("Action ID"), m_actionId});
    properties.append({n("Zoom"), twoDecimals(data.digitalZoom)});
    sendEvent(data.imported ? n("Image imported") : n("Image processed"), properties);
}

void OrvoTandemMixpanelStatisticHandler::sendDragAndDropStatistics(const SelectionTransferCounts& counts,
                                                                   int dropAction)
{
    // The tab name is unchecked here, so a drag from another tab sends an empty name. A drop
    // action of 0 is Qt::IgnoreAction, meaning that no target took the photos.
    sendEvent(n("Drag & drop"),
              {{n("Number of items"), counts.itemCount},
               {n("Number of JPG"), counts.processedOutputs},
               {n("Number of RAW"), counts.sourcesWithoutBuddy},
               {n("Number of RAW+JPG"), counts.sourcesWithBuddy},
               {n("Tab name"), tabText(counts.tab, false)},
               {n("Status"), dropAction != 0 ? QStringLiteral("Success") : QStringLiteral("Failed")}});
}

void OrvoTandemMixpanelStatisticHandler::sendCopyStatistics(const SelectionTransferCounts& counts,
                                                            const QString& method)
{
    // Here the tab is checked: copying is expected to come from tab 0 or 1.
    sendEvent(n("Copy"), {{n("Number of items"), counts.itemCount},
                          {n("Number of JPG"), counts.processedOutputs},
                          {n("Number of RAW"), counts.sourcesWithoutBuddy},
                          {n("Number of RAW+JPG"), counts.sourcesWithBuddy},
                          {n("Tab name"), tabText(counts.tab)},
                          {n("Active view"), viewText(counts.previewShown)},
                          {n("Method"), method}});
}

void OrvoTandemMixpanelStatisticHandler::sendViewInFinderStatistics(
    const OrvoTandemMixpanelStatisticHandlerViewInFinderData& data)
{
    Properties properties{{n("Method"), data.method},
                          {n("Number of items"), data.itemCount},
                          {n("Number of viewable files"), data.viewableFileCount},
                          {n("Different folders"), data.differentFolders},
                          {n("Different disks"), data.differentDisks}};
    // The folder depth is added only when all the files are on one disk; for 0 or several disks
    // the property is absent.
    if (data.differentDisks == 1)
        properties.append({n("Parent folder depth"), data.parentFolderDepth});
    properties.append({n("Tab name"), tabText(data.tab)});
    properties.append({n("Active view"), viewText(data.activeView)});
    sendEvent(n("View in Finder"), properties);
}

void OrvoTandemMixpanelStatisticHandler::sendSlideComparisonStatistics(int method, qint64 timeElapsed,
                                                                       qint64 sliderMoved, int tab,
                                                                       bool waitForReply)
{
    // The numbers are those of SlideComparisonMethod. Another number unpacks an empty byte array,
    // without an assertion.
    const QString methodText = unpackStatisticName(method == 1   ? packStatisticName("End of processing")
                                                   : method == 2 ? packStatisticName("Context menu (QB)")
                                                   : method == 3 ? packStatisticName("Context menu (preview)")
                                                   : method == 4 ? packStatisticName("Button")
                                                   : method == 5 ? packStatisticName("Image switching")
                                                                 : QByteArray());
    sendEvent(n("Slide comparison"),
              {{n("Method"), methodText},
               {n("Time elapsed"), timeElapsed},
               {n("Slider moved"), sliderMoved},
               {n("Tab name"), tabText(tab, false)}},
              waitForReply);
}

void OrvoTandemMixpanelStatisticHandler::sendToggleComparisonStatistics(int method, qint64 timeElapsed,
                                                                        int tab)
{
    // These numbers follow ToggleComparisonMethod and are not interchangeable with the slide
    // methods: 1 is "Button" here but "End of processing" there. "Time elapsed" also differs, in
    // milliseconds here and in seconds there.
    const QString methodText = unpackStatisticName(method == 1   ? packStatisticName("Button")
                                                   : method == 2 ? packStatisticName("Keyboard shortcut")
                                                   : method == 3 ? packStatisticName("Middle click")
                                                                 : QByteArray());
    sendEvent(
        n("Toggle comparison"),
        {{n("Method"), methodText}, {n("Time elapsed"), timeElapsed}, {n("Tab name"), tabText(tab, false)}});
}
