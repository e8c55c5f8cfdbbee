/*
 * Builds the whole application object in this process, starts it with chosen arguments and
 * settings, and checks window, log, stored settings and statistics. makeApplication() keeps the
 * argument storage and the application's init() does the start-up; destruction is part of what is
 * tested, so the block that holds the object matters. The tests share one log, one set of settings
 * and one temporary folder; the slot init() resets two settings, and tests that depend on others
 * set them first.
 */
#include "support/TestData.h"
#include "support/TestMain.h"

#include "RiVurezaDizev/modules/crashReporter/posix/PosixCrashWatcherImplementation.h"
#include "modules/qvStandalone/Application.h"
#include "modules/qvStandalone/localBrowser/LocalDriveController.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserWindow.h"
#include "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler.h"
#include "modules/qvStandalone/onboarding/OnboardingDialog.h"

#include <UtilsDllLumetrav1/Logger.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QSettings>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <memory>

// Each test builds its own application object in this process, the way main
// does, so start-up and shut-down can be followed step by step.
class tst_Application : public QObject
{
    Q_OBJECT
private:
    // Lives for the whole run, so photos copied into it stay. Each test uses file names of its
    // own, since QFile::copy() fails when the target exists.
    QTemporaryDir m_dir;
    // Owns the bytes that m_argv points into. QCoreApplication keeps a reference to argc and the
    // argv pointer, so these three members must not be refilled while an application object lives.
    QList<QByteArray> m_argumentBytes;
    std::vector<char*> m_argv;
    int m_argc = 0;

    QString preferencesFile(bool onboardingDisabled)
    {
        const QString path = m_dir.filePath(onboardingDisabled ? "quiet.ini" : "onboarding.ini");
        QSettings preferences(path, QSettings::IniFormat);
        preferences.setValue("Onboarding/Disable", onboardingDisabled ? "1" : "0");
        // The caller can read the file at once: the QSettings object writes its changes when it is
        // destroyed at this return.
        return path;
    }

    // Replaces the stored arguments, so the previous application must be gone by now; Qt allows
    // only one at a time anyway. With {"--preferences", path} argc becomes 3, program name
    // included.
    std::unique_ptr<CApplication> makeApplication(const QStringList& arguments)
    {
        m_argumentBytes = {QByteArray("tst_Application")};
        for (const QString& argument : arguments)
            m_argumentBytes << argument.toLocal8Bit();
        m_argv.clear();
        // Pointers are taken after the list is complete, and by reference, so they point into the
        // stored arrays and not into copies.
        for (QByteArray& bytes : m_argumentBytes)
            m_argv.push_back(bytes.data());
        m_argv.push_back(nullptr);
        m_argc = int(m_argumentBytes.size());
        return std::make_unique<CApplication>(m_argc, m_argv.data());
    }

    // The log lines written from `offset` on, without time and thread.
    static QStringList logLinesFrom(qint64 offset)
    {
        QFile log(ORVO_Lumetrav1::loggerInstance()->filePath());
        if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
            return {};
        QStringList lines;
        for (const QByteArray& line : log.readAll().split('\n')) {
            // Joins the character at index 24, the level, to the text that starts with the blank
            // after the first "]", which gives lines such as "I Config folder: ...". Where "] " is
            // not found, the index is -1 and the whole line is kept behind that character.
            if (!line.isEmpty())
                lines << QString::fromUtf8(line.mid(24, 1) + line.mid(line.indexOf("] ") + 1));
        }
        return lines;
    }

    static qint64 logSize()
    {
        return ORVO_Lumetrav1::loggerInstance()
                   ? QFileInfo(ORVO_Lumetrav1::loggerInstance()->filePath()).size()
                   : 0;
    }

    // An invalid QVariant removes the key, so a test can tell "not set" from a stored value.
    static void setSetting(const QString& key, const QVariant& value)
    {
        ORVO_Lumetrav1::CSettings settings;
        if (value.isValid())
            settings.setValue(key, value);
        else
            settings.remove(key);
    }

private slots:
    // Runs before each test and data row, so a value that one test stored under these keys does
    // not reach the next, even after a failure.
    void init()
    {
        setSetting("OrvoTitlePoolMaxRAM64", QVariant());
        setSetting("crashForced", QVariant());
    }

    // Under the application's look a check box shows a box that stands out from the surface it sits
    // on, and ticking it changes that box.
    static void checkBoxesShowTheirBox(QWidget* window)
    {
        // A plain panel of the window's look carries the box, as the filter bar does.
        auto* panel = new QWidget(window);
        panel->setAttribute(Qt::WA_StyledBackground);
        auto* box = new QCheckBox(QStringLiteral("Optimized"), panel);
        box->adjustSize();
        // The ten extra pixels leave bare panel at the right edge, where the surface colour is
        // sampled.
        panel->resize(box->width() + 10, box->height());
        QStyleOptionButton option;
        option.initFrom(box);
        // The rectangle is in the box's coordinates. The box sits at the panel's origin, so the
        // same numbers address the grabbed image.
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const auto standingOut = [panel, indicator] {
            const QImage image = panel->grab().toImage();
            const QColor surface = image.pixelColor(image.width() - 1, 0);
            int count = 0;
            for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
                for (int x = indicator.left(); x <= indicator.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Adds 1 for a pixel whose three channel differences sum to more than 60:
                    // against a surface of 40, 40, 40 a pixel of 60, 60, 60 differs by 60 and is
                    // not counted, while 61, 60, 60 is.
                    count += qAbs(c.red() - surface.red()) + qAbs(c.green() - surface.green()) +
                                 qAbs(c.blue() - surface.blue()) >
                             60;
                }
            }
            return count;
        };
        const int unchecked = standingOut();
        // For an indicator 13 pixels wide this asks for 26 distinct pixels; a one-pixel outline of
        // a 13 by 13 box has 48.
        QVERIFY2(unchecked >= indicator.width() * 2, "an unticked box cannot be seen");
        box->setChecked(true);
        QVERIFY2(standingOut() > unchecked + indicator.width(), "a ticked box looks like an unticked one");
        delete panel;
    }

    void startsUpInOrderAndShutsDown()
    {
        LUM_REQUIRE_TESTDATA();
        const QString photo = m_dir.filePath("IMG_0001.NEF");
        QVERIFY(QFile::copy(LumTest::testDataFile("raw/RAW_NIKON_D1.NEF"), photo));
        // Named from its folder, with a name Qt would read as a resource's.
        QVERIFY(QFile::copy(photo, m_dir.path() + "/:IMG_0002.NEF"));
        const QString startFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        const QString preferences = preferencesFile(true);
        const qint64 offset = logSize();
        {
            auto app = makeApplication(
                {"--preferences", preferences, photo, ":IMG_0002.NEF", m_dir.filePath("missing.CR2")});
            // At least four workers, and every core of a larger machine.
            QCOMPARE(QThreadPool::globalInstance()->maxThreadCount(), qMax(4, QThread::idealThreadCount()));
            const bool started = app->init();
            // Restored before the result is checked, so a failed start-up does not leave later
            // tests in the temporary folder.
            QVERIFY(QDir::setCurrent(startFolder));
            QVERIFY(started);

            const QStringList lines = logLinesFrom(offset);
            const QStringList expected = {"I Config folder: ",
                                          "I Log folder: ",
                                          "I Single instance folder: ",
                                          "I Crash folder: ",
                                          "I Database folder: ",
                                          "I Disk cache folder: ",
                                          "I Preferences file: " + preferences,
                                          "D onActionQueueBrowser 1"};
            // Each search starts after the previous hit, so the lines must come in this order
            // while others may stand between. A missing line gives -1, which is not greater than
            // "at", even for the first.
            int at = -1;
            for (const QString& line : expected) {
                const int found =
                    lines.indexOf(QRegularExpression("^" + QRegularExpression::escape(line) + ".*"), at + 1);
                QVERIFY2(found > at,
                         qPrintable("missing or out of order: " + line + "\n" + lines.join('\n')));
                at = found;
            }
            QVERIFY(!lines.join('\n').contains("Could not initialize engine."));
            // A crash report is made with the preferences file the user chose.
            const QByteArray reportArguments =
                Singleton<ORVO_Lumetrav1::CPosixCrashWatcherImplementation>::instance()
                    ->crashReportArguments();
            QVERIFY2(reportArguments.endsWith(" --preferences \"" + preferences.toLocal8Bit() + '"'),
                     reportArguments.constData());

            CQueueBrowserWindow* window = app->mainWindow();
            QVERIFY(window);
            QVERIFY(window->isVisible());
            QTRY_COMPARE(window->windowTitle(), QStringLiteral("Orvo Lumetra 1.0"));
            // Only the existing positional files reach the browser.
            QTRY_VERIFY(window->currentController()->itemCount() == 2 &&
                        !window->currentController()->isScanning());
            QVERIFY(app->statisticsHandler());
            QVERIFY(!app->isCrashTestEnabled());
            QVERIFY(!window->findChild<QAction*>("actionCrash"));
            // All six style sheets, in order.
            QVERIFY(app->styleSheet().contains("QMainWindow#CQueueBrowserWindow"));
            // Of two equally specific rules the later one wins, so the order of the joined sheets
            // affects the look.
            QVERIFY(app->styleSheet().indexOf("QMenuBar") < app->styleSheet().indexOf("QComboBox"));
            // The record says "appStarted" while the program runs and "appFinished" once the block
            // below has destroyed it; previousRunReachesStatistics() shows what the next run makes
            // of it.
            QCOMPARE(ORVO_Lumetrav1::CSettings().value("Orvo Lumetra").toString(),
                     QStringLiteral("appStarted"));
            // A font change installs the whole style sheet again.
            const QString styleSheet = app->styleSheet();
            // Cleared first, since otherwise the comparison would pass even if the signal did
            // nothing.
            app->setStyleSheet(QString());
            emit app->applicationFont()->applicationFontChanged();
            QCOMPARE(app->styleSheet(), styleSheet);

            // Called by hand: Qt Test does not run a slot with parameters as a test.
            checkBoxesShowTheirBox(window);

            // quit() has no effect before exec() has started, so the zero timer defers it to the
            // first turn of the loop.
            QTimer::singleShot(0, app.get(), &QCoreApplication::quit);
            QCOMPARE(app->exec(), 0);
        }
        QCOMPARE(ORVO_Lumetrav1::CSettings().value("Orvo Lumetra").toString(), QStringLiteral("appFinished"));
        QVERIFY(!ORVO_Lumetrav1::isFirstLaunch());
    }

    void engineFailureStopsStartUp()
    {
        // This value is what makes the application's init() fail here; the slot init() removes it
        // again before the next test.
        setSetting("OrvoTitlePoolMaxRAM64", 0);
        {
            auto app = makeApplication({"--preferences", preferencesFile(true)});
            QVERIFY(!app->init());
            QVERIFY(!app->mainWindow());
            QVERIFY(!app->statisticsHandler());
            QVERIFY(logLinesFrom(0).contains("E Could not initialize engine."));
        }
        // The full shut-down still ran.
        QCOMPARE(ORVO_Lumetrav1::CSettings().value("Orvo Lumetra").toString(), QStringLiteral("appFinished"));
    }

    void crashTestSwitch_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QVariant>("crashForced");
        QTest::addColumn<bool>("enabled");
        // An invalid QVariant leaves crashForced unset. The rows show that the text "true", in
        // upper or lower case, turns the switch on, that "1" and "yes" do not, and that a forced
        // true overrides the option while a forced false does not.
        QTest::newRow("no option") << QStringList() << QVariant() << false;
        QTest::newRow("true after equals") << QStringList{"--mkcrm=true"} << QVariant() << true;
        QTest::newRow("TRUE after blank") << QStringList{"--mkcrm", "TRUE"} << QVariant() << true;
        QTest::newRow("1 is false") << QStringList{"--mkcrm=1"} << QVariant() << false;
        QTest::newRow("yes is false") << QStringList{"--mkcrm", "yes"} << QVariant() << false;
        QTest::newRow("forced wins") << QStringList{"--mkcrm=false"} << QVariant("True") << true;
        QTest::newRow("forced false leaves the option")
            << QStringList{"--mkcrm=true"} << QVariant("false") << true;
        QTest::newRow("forced false alone") << QStringList() << QVariant("false") << false;
    }

    void crashTestSwitch()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QVariant, crashForced);
        QFETCH(bool, enabled);
        setSetting("crashForced", crashForced);
        auto app = makeApplication(arguments + QStringList{"--preferences", preferencesFile(true)});
        QVERIFY(app->init());
        QCOMPARE(app->isCrashTestEnabled(), enabled);
        // The window offers the crash actions exactly when the switch is on.
        QCOMPARE(bool(app->mainWindow()->findChild<QAction*>("actionCrash")), enabled);
    }

    void previousRunReachesStatistics_data()
    {
        QTest::addColumn<QString>("previousRun");
        QTest::addColumn<int>("events");
        QTest::newRow("finished") << "appFinished" << 1;
        QTest::newRow("hung or killed") << "appStarted" << 2;
        QTest::newRow("crashed") << "crashed" << 2;
    }

    void previousRunReachesStatistics()
    {
        QFETCH(QString, previousRun);
        QFETCH(int, events);
        // Stored before the application exists, because the running program replaces this record
        // with "appStarted". previousRunState() must hold the old text already before init().
        setSetting("Orvo Lumetra", previousRun);
        auto app = makeApplication({"--preferences", preferencesFile(true)});
        QCOMPARE(app->previousRunState(), previousRun);
        QVERIFY(app->init());
        QVERIFY(app->statisticsHandler());
        QCOMPARE(app->statisticsHandler()->previousRunState(), previousRun);
        // "Application started", then "Abnormal termination" when the run did not finish.
        QCOMPARE(app->statisticsHandler()->eventCount(), events);
    }

    void onboardingRunsOnceAndRecordsIt()
    {
        // Without the key this counts as a first run. The first pass stores it, and the second
        // pass finds it there.
        setSetting(kOnboardingWasShownKey, QVariant());
        // The first run shows the dialog; the next one does not.
        for (const bool expected : {true, false}) {
            auto app = makeApplication({"--preferences", preferencesFile(false)});
            bool shown = false;
            // Start-up runs nested event loops before the dialog (the statistics
            // handler waits for the hardware record in one), so the check repeats
            // until it runs inside the dialog's own loop.
            QTimer closer;
            // The timer is created after the application, whose event loop it needs, and so is
            // also destroyed before it.
            closer.setInterval(10);
            connect(&closer, &QTimer::timeout, [&shown, &closer] {
                if (auto* dialog = qobject_cast<OnboardingDialog*>(QApplication::activeModalWidget())) {
                    shown = true;
                    closer.stop();
                    // init() waits inside the modal dialog, so start-up would not go on without
                    // this.
                    dialog->accept();
                }
            });
            closer.start();
            QVERIFY(app->init());
            closer.stop();
            QCOMPARE(shown, expected);
            QVERIFY(ORVO_Lumetrav1::CSettings().value(kOnboardingWasShownKey).toBool());
        }
    }

    void activationMessageBringsFiles()
    {
        LUM_REQUIRE_TESTDATA();
        const QString photo = m_dir.filePath("IMG_0002.NEF");
        QVERIFY(QFile::copy(LumTest::testDataFile("raw/RAW_NIKON_D1.NEF"), photo));
        auto app = makeApplication({"--preferences", preferencesFile(true)});
        QVERIFY(app->init());
        CLocalDriveController* browser = app->mainWindow()->currentController();
        app->onActivateUiMessageReceived("something-else:\"" + photo + "\"");
        // Leaves time for a scan started by mistake to show; right after the call it might not
        // have found anything yet.
        QTest::qWait(100);
        QCOMPARE(browser->itemCount(), 0);
        QVERIFY(!browser->isScanning());
        app->onActivateUiMessageReceived("activate-main-ui:\"" + photo + "\"");
        QTRY_VERIFY(browser->itemCount() == 1 && !browser->isScanning());
        // A later launch without files brings a minimized window back.
        app->mainWindow()->showMinimized();
        QVERIFY(app->mainWindow()->isMinimized());
        app->onActivateUiMessageReceived("activate-main-ui");
        QVERIFY(!app->mainWindow()->isMinimized());
        QVERIFY(app->mainWindow()->isVisible());
        QTest::qWait(100);
        QTRY_VERIFY(!browser->isScanning());
        QCOMPARE(browser->itemCount(), 1);
    }

    // Closing the window, with nothing being processed, ends the program.
    void closingTheWindowQuits()
    {
        auto app = makeApplication({"--preferences", preferencesFile(true)});
        QVERIFY(app->init());
        bool quitByClosing = true;
        QTimer::singleShot(0, app->mainWindow(), &QWidget::close);
        // Ends exec() if closing the window did not. exec() returns 0 either way, so the flag
        // tells the two apart.
        QTimer::singleShot(5000, app.get(), [&quitByClosing] {
            quitByClosing = false;
            QCoreApplication::quit();
        });
        QCOMPARE(app->exec(), 0);
        QVERIFY2(quitByClosing, "the program ran on with its window closed");
    }

    // A later launch can be served while the start-up still runs (the
    // statistics handler waits for the hardware report in an event loop of
    // its own); it was told its files arrived, so they must.
    void activationDuringStartUpIsKept()
    {
        LUM_REQUIRE_TESTDATA();
        const QString photo = m_dir.filePath("IMG_0003.NEF");
        QVERIFY(QFile::copy(LumTest::testDataFile("raw/RAW_NIKON_D1.NEF"), photo));
        auto app = makeApplication({"--preferences", preferencesFile(true)});
        CApplication* raw = app.get();
        // Posted, not called: it runs in the first event loop that turns, which is the nested one
        // inside init(), before start-up is complete. The lambda copies a raw pointer because a
        // unique_ptr cannot be copied.
        QMetaObject::invokeMethod(
            raw, [raw, photo] { emit raw->messageReceived("activate-main-ui:\"" + photo + "\""); },
            Qt::QueuedConnection);
        QVERIFY(app->init());
        CLocalDriveController* browser = app->mainWindow()->currentController();
        QTRY_VERIFY(browser->itemCount() == 1 && !browser->isScanning());
    }

    void metaTypesAreRegistered()
    {
        // Constructing the application is enough to register the types; init() is not called.
        auto app = makeApplication({});
        for (const char* name :
             {"QDir", "QFileInfo", "Orvo::FileFormat", "ProcessingStatus", "ImageSaveResult",
              "StringPairList", "CAbstractFileItemPtr", "QFileInfoList", "QList<qreal>", "CImageLoaderResult",
              "CachedImageInfo", "IPreviewInterface::PreviewTrigger", "IPreviewInterface::ContextMenuRole",
              "CFileDataSelectionInfoProvider::ExtendedDetailedInfoMap"})
            QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
        QCOMPARE(QMetaType::type("ImageSaveResult"), QMetaType::type("ProcessingStatus"));
        // QList<qreal> streams as a 32-bit count and doubles.
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            const QList<qreal> values{1.5, -2.0};
            QVERIFY(QMetaType::save(out, QMetaType::type("QList<qreal>"), &values));
        }
        // Two values give 4 + 16 = 20 bytes.
        QCOMPARE(bytes.size(), 4 + 2 * 8);
    }
};

// Written out because the tests create their own application objects, and only one may exist at a
// time. The command line goes to Qt Test; the applications get their arguments from
// makeApplication().
int main(int argc, char** argv)
{
    LumTest::isolateProfile();
    // The platform is chosen when a QApplication is constructed, so this must come before the
    // first test. A value set by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tst_Application tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_Application.moc"
