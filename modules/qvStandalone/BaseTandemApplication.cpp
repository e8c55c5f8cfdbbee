/*
 * Brings the application up in two stages and takes it down again. The constructor starts the
 * run-state watch and sets up plug-in paths, language, font, thread pool and host launchers;
 * init() then reads the command line and preferences, opens the log, starts the engine and applies
 * the style. Steps that depend on subclass overrides wait for init(), since virtual calls made in
 * the constructor reach only this class. exec() runs the main loop, and the destructor waits for
 * pool tasks before it finalizes the modules and then the engine.
 */
#include "modules/qvStandalone/BaseTandemApplication.h"

#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"
#include "RiVurezaDizev/modules/correctionEngine/CEutils.h"
#include "RiVurezaDizev/modules/crashReporter/CrashWatcher.h"
#include "modules/qvStandalone/externalAppsLauncher/OrvoKorrinLauncher.h"
#include "modules/qvStandalone/externalAppsLauncher/OrvoMarestaLauncher.h"
#include "modules/qvStandalone/externalAppsLauncher/OrvoTavellaLauncher.h"
#include "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler.h"

#include <UtilsDllLumetrav1/AppStyle.h>
#include <UtilsDllLumetrav1/LanguageManager.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Logger.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kMinimumPoolThreads = 4;
} // namespace

CBaseTandemApplication::CBaseTandemApplication(int& argc, char** argv) : SingleApplicationProtocol(argc, argv)
{
    m_crashWatcher = std::make_unique<ORVO_Lumetrav1::CCrashWatcher>(ApplicationId);
    m_previousRunState = m_crashWatcher->start(ApplicationId);

    // Qt plug-ins beside the executable come first.
    if (argc > 0 && argv && argv[0]) {
        QStringList paths = QCoreApplication::libraryPaths();
        // A relative argv[0] resolves against the current directory: "bin/app" started from /opt
        // puts /opt/bin first.
        paths.prepend(QFileInfo(QString::fromLatin1(argv[0])).absolutePath());
        QCoreApplication::setLibraryPaths(paths);
    }

    auto* languageManager = Singleton<ORVO_Lumetrav1::CLanguageManager>::instance();
    // Loaded before the connection below, so the font object is not told of this first language
    // and gets it through loadAppFontsForLanguage().
    languageManager->loadLanguageForApp(0);
    connect(languageManager, &ORVO_Lumetrav1::CLanguageManager::languageAboutToBeChanged, &m_applicationFont,
            &ORVO_Lumetrav1::ApplicationFont::onLanguageChanged);
    connect(&m_applicationFont, &ORVO_Lumetrav1::ApplicationFont::applicationFontChanged, this,
            &CBaseTandemApplication::applyQSS);
    // Connected first, so a change signalled during this load reaches applyQSS(); styleSheets()
    // still gives the base list there, and init() applies the sheets again.
    m_applicationFont.loadAppFontsForLanguage(languageManager->currentLanguage());

    // With 2 ideal threads the pool gets 4, with 16 it gets 16.
    QThreadPool::globalInstance()->setMaxThreadCount(
        std::max(kMinimumPoolThreads, QThread::idealThreadCount()));

    m_hostApplications.setLauncher(HostApplicationType::Tavella, new COrvoTavellaLauncher);
    m_hostApplications.setLauncher(HostApplicationType::Korrin, new COrvoKorrinLauncher);
    m_hostApplications.setLauncher(HostApplicationType::Maresta, new COrvoMarestaLauncher);
}

CBaseTandemApplication::~CBaseTandemApplication()
{
    // No pool task may still use the modules or the engine below.
    QThreadPool::globalInstance()->waitForDone();
    Singleton<CAFModulesManager>::instance()->finalize();
    finalizeEngine();
    // The members go in reverse order: parser, crash watcher (records
    // "appFinished"), font, launchers, run state, handler pointer.
}

int CBaseTandemApplication::exec()
{
    // A quit signal ends every event loop running when it comes; a modal
    // dialog shown during start-up runs the only one, and the main loop,
    // started afterwards, would never hear of it.
    if (ORVO_Lumetrav1::CCrashWatcher::quitRequested()) {
        ORVO_LOG('I', "Quit was asked for during start-up");
        // quit() has no effect before a loop runs, so a zero timer delivers it once the main loop
        // has started.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return SingleApplicationProtocol::exec();
}

bool CBaseTandemApplication::init()
{
    // Comes first because it sets the storage location from the preferences file, before the log
    // is opened.
    parseCommandLine();
    ORVO_Lumetrav1::initLogger(QStringLiteral("Lumetrav1") + QStringLiteral(".txt"), ORVO_Lumetrav1::ltFile);
    ORVO_Lumetrav1::CStorageLocation::logInformation();

    if (!initializeEngine()) {
        ORVO_LOG('E', "Could not initialize engine.");
        return false;
    }

    ORVO_Lumetrav1::setupApplicationIcon();
    QApplication::setStyle(new ORVO_Lumetrav1::CustomAppStyle);
    applyQSS();

    CAFModulesManager* modules = Singleton<CAFModulesManager>::instance();
    // A module failure is only logged and start-up goes on, whereas an engine failure above ends
    // init() with false.
    if (modules->init())
        modules->checkNewCafDbVersion();
    else
        ORVO_LOG('E', "Cannot initialize CAFModulesManager");
    return true;
}

QStringList CBaseTandemApplication::styleSheets() const
{
    return {QStringLiteral(":/qss/custom.qss"), QStringLiteral(":/qss/dialogs.qss"),
            QStringLiteral(":/qss/menu.qss"), QStringLiteral(":/qss/message_box.qss"),
            QStringLiteral(":/qss/win.qss")};
}

OrvoTandemMixpanelStatisticHandler* CBaseTandemApplication::statisticsHandler() const
{
    return m_statisticsHandler.data();
}

// Has to be called before destruction, when the watcher records the end of the run.
void CBaseTandemApplication::leaveRunStateAsFound()
{
    m_crashWatcher->leaveStateAsFound();
}

void CBaseTandemApplication::applyQSS()
{
    QString text;
    const QStringList sheets = styleSheets();
    for (const QString& sheet : sheets)
        text += ORVO_Lumetrav1::readQss(sheet);
    // One call replaces the whole application sheet; in the joined text a later sheet wins over an
    // earlier one for rules of equal specificity.
    setStyleSheet(text);
}

// Hooks for subclasses, empty here: options are declared before parsing, and the other two run
// once the storage location is set.
void CBaseTandemApplication::addCommandLineOptions(QCommandLineParser&) {}

void CBaseTandemApplication::processCommandLineOptions(QCommandLineParser&) {}

void CBaseTandemApplication::processPositionalArguments(QCommandLineParser&) {}

void CBaseTandemApplication::parseCommandLine()
{
    addCommandLineOptions(m_parser);
    // Unknown options and missing values end the process here, with code 1.
    m_parser.process(*this);

    const QStringList names = m_parser.optionNames();
    for (const QString& name : names) {
        // value() gives the last value of a repeated option: "--x 1 --x 2" prints two lines, both
        // with 2.
        const QByteArray line = "parsed cmdline item :" + name.toLocal8Bit() +
                                ": val  :" + m_parser.value(name).toLocal8Bit() + ":\n";
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }

    // A path from the command line wins and is also passed to the crash watcher; otherwise the
    // default path is used.
    QString path = ORVO_Lumetrav1::CSettings::getPreferencesFilePathFromCommandLine(m_parser, QString());
    if (!path.isEmpty())
        ORVO_Lumetrav1::CCrashWatcher::setPreferencesFilePath(path);
    else
        path = ORVO_Lumetrav1::CStorageLocation::getDefaultPreferencesFilePath();
    ORVO_Lumetrav1::CStorageLocation::initializeFromPreferencesFile(path);

    processCommandLineOptions(m_parser);
    processPositionalArguments(m_parser);
}
