/*
 * Runs the statistics handler against a local HTTP server and checks the JSON events that reach
 * it. The server and the log reader are created once in initTestCase() and shared by the tests, so
 * requests left from one test stay in the list until another clears it. Requests arrive
 * asynchronously: a test constructs a handler, calls its send methods, then polls for up to ten
 * seconds until the expected request is there. Constructing a handler already sends start-up
 * events, so later checks search by event name or action id instead of relying on position. The
 * slots run in the order they are declared, and some of them undo global settings that the
 * following ones depend on.
 */
#include "RiVurezaDizev/modules/mixpanelStatisticSender/StatisticsServer.h"
#include "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler.h"
#include "modules/qvStandalone/fileModelView/controllers/IFileDataModelControllerInterface.h"
#include "support/LogSearch.h"
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/Registry.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>

using LumTest::HttpTestServer;

namespace {
using Handler = OrvoTandemMixpanelStatisticHandler;

// Picks the send call that a row of events_data() exercises in events(). It travels through the
// test table as a plain int, which needs no metatype registration.
enum Kind
{
    // Needs no send call of its own, since events() starts an action for each row anyway.
    ActionStarted,
    ActionEnded,
    ImageProcessed,
    ImageImported,
    DragFailed,
    Copy,
    ViewInFinderOneDisk,
    ViewInFinderTwoDisks,
    Slide,
    Toggle,
};
} // namespace

/// The application's usage events, decoded from the requests a local server receives.
class tst_OrvoTandemMixpanelStatisticHandler : public QObject
{
    Q_OBJECT

    LumTest::AppLogReader m_log;
    // Owned by this object through the QObject parent given in initTestCase(), so it lives as long
    // as the test class and is not deleted by hand.
    HttpTestServer* m_server = nullptr;

    /// The last request carrying the event `name` (of the action `actionId`
    /// when given); empty when none came.
    QJsonObject findEvent(const QString& name, const QString& actionId = QString())
    {
        // Walks from the newest request to the oldest, so when several events share a name the
        // latest one wins. With an action id given, events of other batches are passed over even
        // if they arrived later.
        for (int i = m_server->requests().size() - 1; i >= 0; --i) {
            const QJsonObject event = LumTest::eventObject(m_server->requests().at(i));
            if (event.value("event").toString() == name &&
                (actionId.isEmpty() ||
                 event.value("properties").toObject().value("Action ID").toString() == actionId))
                return event;
        }
        // The empty object doubles as the "not yet" answer that the polling macros test with
        // isEmpty().
        return QJsonObject();
    }

    /// The properties of the last event `name` the server received (of the
    /// action `actionId` when given), without the base and obligatory ones.
    QJsonObject lastEvent(const QString& name, const QString& actionId = QString())
    {
        // Gives the empty object when no event matches, so callers wait with findEvent() first and
        // read the properties afterwards.
        const QJsonObject event = findEvent(name, actionId);
        QJsonObject properties = event.value("properties").toObject();
        // These values accompany the events whatever their kind, and several depend on the machine
        // or the moment of sending. Removing them lets events() compare the rest as one exact map.
        for (const char* base : {"token", "distinct_id", "time", "Build Number", "Product Language",
                                 "Product Version", "Platform", "OS version", "Orvo User ID"})
            properties.remove(QString::fromLatin1(base));
        return properties;
    }

private slots:
    void initTestCase()
    {
        // Qt Test calls this slot once before the others. The server has to be running before
        // enableStatistics() is given it, and both tokens have to be stored before a handler is
        // constructed or the project token is asked for.
        QVERIFY(m_log.start());
        m_server = new HttpTestServer(this);
        QVERIFY(m_server->start());
        m_server->setDefaultReply(HttpTestServer::Reply::ok("1"));
        LumTest::enableStatistics(*m_server, QStringLiteral("11111111111111111111111111111111"));
        // The sandbox token differs from the regular one set above, so sandboxToken() can tell
        // which of the two was selected.
        ORVO_Lumetrav1::CSettings().setValue(QStringLiteral("Statistic/SandboxToken"),
                                             QStringLiteral("22222222222222222222222222222222"));
    }

    // The highest installed Lightroom, cut to two parts, from the registry.
    void lightroomVersion()
    {
        {
            // The surrounding block matters: QSettings writes its pending values when it is
            // destroyed, so the entries are in the file before the handler below looks for
            // installed programs.
            QSettings registry(ORVO_Lumetrav1::CRegistry::filePath(), QSettings::IniFormat);
            const QString uninstall = QStringLiteral(
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
            // Two installed versions, 8.4 and 9.2.1. The higher one is expected and its third part
            // is dropped, which gives "9.2". The names differ too, so the match cannot depend on
            // one exact display name.
            const QList<QPair<QString, QString>> installed{{"Adobe Lightroom", "8.4"},
                                                           {"Adobe Lightroom Classic CC 9", "9.2.1"}};
            for (int i = 0; i < installed.size(); ++i) {
                // Builds one numbered subkey per program, 0 and 1, under the 64-bit view of the
                // uninstall key.
                const QString key = ORVO_Lumetrav1::CRegistry::groupPath(
                    uninstall + QString::number(i), ORVO_Lumetrav1::RegistryView::Bits64);
                registry.setValue(key + "/DisplayName", installed[i].first);
                registry.setValue(key + "/DisplayVersion", installed[i].second);
            }
        }
        m_server->clearRequests();
        // The previous run ended normally, so one start-up event is expected and waiting for
        // exactly one request is enough.
        Handler handler(QStringLiteral("appFinished"), nullptr, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, 10000);
        // Done after the event has arrived, when the handler has already read the versions. If the
        // file stayed, startUpEvents() would find a Lightroom version where it expects "None".
        QFile::remove(ORVO_Lumetrav1::CRegistry::filePath());
        const QJsonObject event = LumTest::eventObject(m_server->requests().first());
        QCOMPARE(event.value("event").toString(), QStringLiteral("Application started"));
        QCOMPARE(event.value("properties").toObject().value("Lightroom version").toString(),
                 QStringLiteral("9.2"));
    }

    void startUpEvents_data()
    {
        // The columns are the state left by the previous run, the events that must follow, and the
        // reason given for an abnormal end. The reason is blank in the first row because no
        // termination event is expected there.
        QTest::addColumn<QString>("previousRun");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("reason");
        QTest::newRow("finished") << "appFinished" << QStringList{"Application started"} << "";
        // A leftover "appStarted" means that no normal end was recorded, and it is reported as a
        // hang. The "crashed" state in the next row yields the same two events with a different
        // reason.
        QTest::newRow("hung") << "appStarted" << QStringList{"Application started", "Abnormal termination"}
                              << "Hangout";
        QTest::newRow("crashed") << "crashed" << QStringList{"Application started", "Abnormal termination"}
                                 << "Crashed";
    }

    void startUpEvents()
    {
        QFETCH(QString, previousRun);
        QFETCH(QStringList, events);
        QFETCH(QString, reason);
        m_server->clearRequests();
        Handler handler(previousRun, nullptr, nullptr);
        // Waits for the full number of events before reading names, because a row with two events
        // gets them in separate requests.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), events.size(), 10000);
        QStringList names;
        for (const auto& request : m_server->requests())
            names << LumTest::eventObject(request).value("event").toString();
        // Both lists are sorted, so the test does not depend on which of the two requests reaches
        // the server first.
        names.sort();
        QStringList expected = events;
        expected.sort();
        QCOMPARE(names, expected);
        for (const auto& request : m_server->requests()) {
            const QJsonObject event = LumTest::eventObject(request);
            const QJsonObject p = event.value("properties").toObject();
            QCOMPARE(p.value("token").toString(), QStringLiteral("11111111111111111111111111111111"));
            if (event.value("event").toString() == QLatin1String("Application started")) {
                // The default passed to toBool() is true, so a missing property fails the check
                // instead of passing as false.
                QCOMPARE(p.value("KN installed").toBool(true), false);
                QCOMPARE(p.value("TL installed").toBool(true), false);
                QCOMPARE(p.value("Instance").toString(), QStringLiteral("Standalone"));
                // Relies on lightroomVersion() having removed its registry file.
                QCOMPARE(p.value("Lightroom version").toString(), QStringLiteral("None"));
                QVERIFY(p.value("CPU count").toInt() > 0);
                QCOMPARE(p.value("Platform").toString(), QStringLiteral("Linux"));
            } else {
                // Reached only for the termination event, as the names were already compared with
                // the expected list.
                QCOMPARE(p.value("Reason").toString(), reason);
                QCOMPARE(p.value("Process").toString(), QStringLiteral("Main app"));
            }
        }
    }

    // Switches the preferences to the sandbox and back, asking for the token after each step. No
    // handler or request is involved.
    void sandboxToken()
    {
        QTemporaryDir dir;
        QSettings preferences(dir.filePath("p.ini"), QSettings::IniFormat);
        preferences.setValue("Statistic/UseSandbox", "true");
        // The QSettings object stays alive through the test, so its value has to be written out
        // explicitly before the file is loaded by path.
        preferences.sync();
        ORVO_Lumetrav1::CStorageLocation::initializeFromPreferencesFile(dir.filePath("p.ini"));
        QCOMPARE(statisticsProjectToken(), QStringLiteral("22222222222222222222222222222222"));
        // Drops the temporary preferences again. Without this the setting would remain in force,
        // and later tests would send their events under the sandbox token.
        ORVO_Lumetrav1::CStorageLocation::initializeFromPreferencesFile(QString());
        QCOMPARE(statisticsProjectToken(), QStringLiteral("11111111111111111111111111111111"));
    }

    void events_data()
    {
        // Each row names a kind of send call, the event it must produce and the full set of
        // properties left after lastEvent() has removed the common ones. A property missing from
        // the map is therefore also a claim: it must not be sent.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantMap>("expected");
        // The texts come from the codes set in events(): trigger 2 gives "Thumb menu", folder
        // hierarchy 1 "By month", processing type 2 "Noctis" and output format 3 "DNG". The counts
        // 1, 2 and 3 differ on purpose of telling the fields apart, and they add up to the 6
        // items.
        QTest::newRow("action started") << int(ActionStarted) << "Action started"
                                        << QVariantMap{{"Action type", "Optimize only"},
                                                       {"Trigger", "Thumb menu"},
                                                       {"Tab name", "Local disk"},
                                                       {"Active view", "Preview mode"},
                                                       {"Subfolders", "By month"},
                                                       {"Number of items", 6},
                                                       {"Number of JPG", 1},
                                                       {"Number of RAW", 2},
                                                       {"Number of RAW+JPG", 3},
                                                       {"Instance", "Standalone"},
                                                       {"Processing type for RAW", "Noctis"},
                                                       {"Output Format", "DNG"}};
        // The 10 items equal 4 done, 3 skipped, 2 failed and 1 remaining, not the 6 the action was
        // started with. The test sets tab and view on the started action but not on the ended one,
        // yet both are expected here.
        QTest::newRow("action ended")
            << int(ActionEnded) << "Action ended"
            << QVariantMap{{"Action type", "Optimize only"}, {"Trigger", "User interruption"},
                           {"Action duration", 0},           {"Number of items", 10},
                           {"Number of done items", 4},      {"Number of skipped items", 3},
                           {"Number of error items", 2},     {"Number of remaining items", 1},
                           {"Tab name", "Local disk"},       {"Active view", "Preview mode"},
                           {"Files deleted", "Yes"},         {"Instance", "Standalone"}};
        // Some numbers are sent as text with two decimals: 1.5 days becomes "1.50" and a bias of
        // -0.666 becomes "-0.67". ISO, shutter speed and aperture stay numbers. Metering mode 3
        // reads "Spot" and scene mode 4 "HDR".
        QTest::newRow("image processed") << int(ImageProcessed) << "Image processed"
                                         << QVariantMap{{"Days since shot", "1.50"},
                                                        {"ISO", 800},
                                                        {"Shutter speed", 0.01},
                                                        {"Aperture", 2.8},
                                                        {"Exposure compensation", "-0.67"},
                                                        {"Metering mode", "Spot"},
                                                        {"IsRAW", true},
                                                        {"Scene mode", "HDR"},
                                                        {"Tab name", "Local disk"},
                                                        {"Active view", "Preview mode"},
                                                        {"Processing type", "Stilla"},
                                                        {"Instance", "Standalone"},
                                                        {"Zoom", "1.00"}};
        // Covers an image with zero or unmapped values: metering mode 7 gives an empty text while
        // scene mode 12 gives "Unknown". Processing type and instance are absent, although
        // events() sets a processing type for this image too.
        QTest::newRow("image imported") << int(ImageImported) << "Image imported"
                                        << QVariantMap{{"Days since shot", "0.00"},
                                                       {"ISO", 100},
                                                       {"Shutter speed", 0},
                                                       {"Aperture", 0},
                                                       {"Exposure compensation", "0.00"},
                                                       {"Metering mode", ""},
                                                       {"IsRAW", false},
                                                       {"Scene mode", "Unknown"},
                                                       {"Tab name", "Local disk"},
                                                       {"Active view", "Preview mode"},
                                                       {"Zoom", "2.00"}};
        // Carries a status instead of an active view, unlike the copy event below.
        QTest::newRow("drag failed") << int(DragFailed) << "Drag & drop"
                                     << QVariantMap{{"Number of items", 3},     {"Number of JPG", 1},
                                                    {"Number of RAW", 1},       {"Number of RAW+JPG", 1},
                                                    {"Tab name", "Local disk"}, {"Status", "Failed"}};
        QTest::newRow("copy") << int(Copy) << "Copy"
                              << QVariantMap{{"Number of items", 2},         {"Number of JPG", 0},
                                             {"Number of RAW", 2},           {"Number of RAW+JPG", 0},
                                             {"Tab name", "Local disk"},     {"Active view", "Queue Browser"},
                                             {"Method", "Keyboard shortcut"}};
        // With one disk the parent folder depth is part of the event. The next row sets the same
        // depth of 3 but spans two disks, and there the property must be left out.
        QTest::newRow("view in finder, one disk")
            << int(ViewInFinderOneDisk) << "View in Finder" << QVariantMap{{"Method", "Button"},
                                                                           {"Number of items", 5},
                                                                           {"Number of viewable files", 4},
                                                                           {"Different folders", 2},
                                                                           {"Different disks", 1},
                                                                           {"Parent folder depth", 3},
                                                                           {"Tab name", "Local disk"},
                                                                           {"Active view", "Queue Browser"}};
        QTest::newRow("view in finder, two disks")
            << int(ViewInFinderTwoDisks) << "View in Finder"
            << QVariantMap{{"Method", "End of processing"}, {"Number of items", 5},
                           {"Number of viewable files", 4}, {"Different folders", 2},
                           {"Different disks", 2},          {"Tab name", "Local disk"},
                           {"Active view", "Preview mode"}};
        QTest::newRow("slide comparison") << int(Slide) << "Slide comparison"
                                          << QVariantMap{{"Method", "Context menu (preview)"},
                                                         {"Time elapsed", 2},
                                                         {"Slider moved", 7},
                                                         {"Tab name", "Local disk"}};
        QTest::newRow("toggle comparison")
            << int(Toggle) << "Toggle comparison"
            << QVariantMap{{"Method", "Middle click"}, {"Time elapsed", 850}, {"Tab name", "Local disk"}};
    }

    void events()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QVariantMap, expected);
        m_server->clearRequests();
        // The constructor sends "Application started" as well, so the list holds more than the
        // event under test and the checks below search by name.
        Handler handler(QStringLiteral("appFinished"), nullptr, nullptr);
        // An action is started for every row, because the ended and image events must carry its
        // id, and their expected tab and view match the ones set here.
        OrvoTandemMixpanelStatisticHandlerActionStartedData started;
        started.actionType = 2;
        started.trigger = 2;
        started.itemCount = 6;
        started.processedOutputCount = 1;
        started.sourceWithoutBuddyCount = 2;
        started.sourceWithBuddyCount = 3;
        started.tabKind = 0;
        started.fromPreview = 1;
        started.processingType = 2;
        started.folderHierarchy = 1;
        started.outputFormat = 3;
        handler.sendActionStartedStatistics(started);
        const QString actionId = handler.actionId();
        // A UUID in text form has 32 hexadecimal digits and 4 hyphens, 36 characters in all. With
        // enclosing braces it would be 38.
        QCOMPARE(actionId.size(), 36);
        switch (kind) {
        case ActionStarted:
            break;
        case ActionEnded: {
            OrvoTandemMixpanelStatisticHandlerActionEndedData ended;
            ended.actionType = 2;
            ended.trigger = 4;
            ended.doneCount = 4;
            ended.skippedCount = 3;
            ended.errorCount = 2;
            ended.remainingCount = 1;
            ended.filesDeleted = 2;
            ended.waitForReply = true;
            handler.sendActionEndedStatistics(ended);
            break;
        }
        case ImageProcessed:
        case ImageImported: {
            OrvoTandemMixpanelStatisticHandlerProcessedImageData image;
            // One flag chooses between the two rows' values. Exactly one of processed and imported
            // is set, since an image with both is refused, as outOfTableValuesGiveEmptyTexts()
            // shows.
            const bool processed = kind == ImageProcessed;
            image.processed = processed;
            image.imported = !processed;
            image.daysSinceShot = processed ? 1.5 : 0.0;
            image.iso = processed ? 800 : 100;
            image.exposureTime = processed ? 0.01 : 0.0;
            image.aperture = processed ? 2.8 : 0.0;
            image.exposureBias = processed ? -0.666 : 0.0;
            image.meteringMode = processed ? 3 : 7;
            image.isRaw = processed;
            image.sceneMode = processed ? 4 : 12;
            image.processingType = 1;
            image.digitalZoom = processed ? 1.0 : 2.0;
            handler.sendImageProcessingStatistics(image);
            break;
        }
        case DragFailed:
            // In the braces the third value is the item count, 3, followed by one file of each
            // sort. The row expects "Failed" as the status for the code 0 passed last.
            handler.sendDragAndDropStatistics({0, false, 3, 1, 1, 1}, 0);
            break;
        case Copy:
            // The four counts are 2, 2, 0, 0: two items, both RAW. The false before them
            // corresponds to "Queue Browser" in the expected row.
            handler.sendCopyStatistics({0, false, 2, 2, 0, 0}, QStringLiteral("Keyboard shortcut"));
            break;
        case ViewInFinderOneDisk:
        case ViewInFinderTwoDisks: {
            OrvoTandemMixpanelStatisticHandlerViewInFinderData view;
            view.itemCount = 5;
            view.viewableFileCount = 4;
            view.differentFolders = 2;
            view.differentDisks = kind == ViewInFinderOneDisk ? 1 : 2;
            view.parentFolderDepth = 3;
            // True only for the two-disk row, where "Preview mode" is expected; the one-disk row
            // gets false and "Queue Browser".
            view.activeView = kind == ViewInFinderTwoDisks;
            view.method =
                kind == ViewInFinderOneDisk ? QStringLiteral("Button") : QStringLiteral("End of processing");
            handler.sendViewInFinderStatistics(view);
            break;
        }
        case Slide:
            handler.sendSlideComparisonStatistics(Handler::SlideContextMenuPreview, 2, 7, 0, true);
            break;
        case Toggle:
            handler.sendToggleComparisonStatistics(Handler::ToggleMiddleClick, 850, 0);
            break;
        }
        // Polls by name until the event has come in, so lastEvent() below has something to read.
        QTRY_VERIFY_WITH_TIMEOUT(!findEvent(name).isEmpty(), 10000);
        QJsonObject properties = lastEvent(name);
        // Action started, action ended and the two image events carry the id of the batch. The
        // others do not, and if one did, the leftover property would break the map comparison
        // below.
        if (name != QLatin1String("Drag & drop") && name != QLatin1String("Copy") &&
            name != QLatin1String("View in Finder") && !name.endsWith(QLatin1String("comparison"))) {
            // take() checks the id and removes it in one step. The id is new for each action, so
            // it cannot stand in the table of expected values.
            QCOMPARE(properties.take("Action ID").toString(), actionId);
        }
        // The maps must match as a whole, so an extra property fails the row just as a wrong or
        // missing one does.
        QCOMPARE(properties.toVariantMap(), expected);
    }

    void actionIdsDifferPerBatch()
    {
        // The server's list is not cleared here, because the waits below look for two specific ids
        // and older requests cannot match them.
        Handler handler(QStringLiteral("appFinished"), nullptr, nullptr);
        OrvoTandemMixpanelStatisticHandlerActionStartedData started;
        started.actionType = 2;
        started.trigger = 1;
        handler.sendActionStartedStatistics(started);
        // Copied before the second send, which replaces the handler's current id.
        const QString first = handler.actionId();
        handler.sendActionStartedStatistics(started);
        QVERIFY(first != handler.actionId());
        // The ids are in the form without braces, matching the length of 36 checked in events().
        QVERIFY(!first.contains('{'));
        // Both are delivered before the next test clears the server's list.
        QTRY_VERIFY_WITH_TIMEOUT(!findEvent(QStringLiteral("Action started"), first).isEmpty() &&
                                     !findEvent(QStringLiteral("Action started"), handler.actionId()).isEmpty(),
                                 10000);
    }

    void outOfTableValuesGiveEmptyTexts()
    {
        Handler handler(QStringLiteral("appFinished"), nullptr, nullptr);
        m_log.take();
        m_server->clearRequests();
        OrvoTandemMixpanelStatisticHandlerActionStartedData started;
        started.actionType = 2;
        // Trigger 7 and folder hierarchy 5 have no text. The event is still sent, with those two
        // texts empty, and an assertion message goes to the log. Output format 0 is an ordinary
        // value that reads "JPEG".
        started.trigger = 7;
        started.folderHierarchy = 5;
        started.outputFormat = 0;
        handler.sendActionStartedStatistics(started);
        // This action's event: another test's may still arrive late.
        QTRY_VERIFY_WITH_TIMEOUT(!findEvent(QStringLiteral("Action started"), handler.actionId()).isEmpty(), 10000);
        // Looks up by action id as well as name, so an "Action started" event from an earlier test
        // that arrives late is not taken for this one.
        const QJsonObject p = lastEvent(QStringLiteral("Action started"), handler.actionId());
        QCOMPARE(p.value("Trigger").toString(), QString());
        QCOMPARE(p.value("Subfolders").toString(), QString());
        QCOMPARE(p.value("Output Format").toString(), QStringLiteral("JPEG"));
        QVERIFY(LumTest::logShows(m_log, QStringLiteral("ASSERT")));

        // An image cannot be imported and processed at once. The handler answers such data with a
        // log message and sends no request, hence the unchanged request count below.
        OrvoTandemMixpanelStatisticHandlerProcessedImageData both;
        both.imported = both.processed = true;
        // Counted after this action's event has arrived, so that delivery is not mistaken for a
        // request caused by the image.
        const int before = m_server->requests().size();
        handler.sendImageProcessingStatistics(both);
        QVERIFY(LumTest::logShows(m_log, QStringLiteral("Bug!!!")));
        QCOMPARE(m_server->requests().size(), before);
    }
};

// The include after this line brings in the moc output. It is needed because a class with Q_OBJECT
// is defined in this source file and not in a header, and it has to follow the class definition.
LUM_TEST_MAIN(tst_OrvoTandemMixpanelStatisticHandler)
#include "tst_OrvoTandemMixpanelStatisticHandler.moc"
