/*
 * Takes the desktop application from start-up to exit: it gathers the files to open, creates the
 * single main window and passes the files to it. Paths from the command line collect in m_files
 * and are used up when the window is created, while files from a later launch arrive as messages
 * and go to the window that already exists. The init method sets the order: base start-up,
 * statistics handler, signal connections, window, then the messages held back meanwhile. Window
 * creation does nothing if a window exists, so both routes can ask for it.
 */
#include "modules/qvStandalone/Application.h"

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ImageSaveResult.h"
#include "RiVurezaDizev/modules/feedbackManager/OsVersion.h"
#include "modules/qvStandalone/fileModelView/controllers/FileDataSelectionInfoProvider.h"
#include "modules/qvStandalone/fileModelView/controllers/IPreviewInterface.h"
#include "modules/qvStandalone/fileModelView/core/FileItem.h"
#include "modules/qvStandalone/mainWindow/MainWindowResources.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserWindow.h"
#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"
#include "modules/qvStandalone/mainWindow/tasks/ImageLoaderResult.h"
#include "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler.h"
#include "modules/qvStandalone/onboarding/OnboardingDialog.h"
#include "modules/qvStandalone/processManager/ProcessManager.h"

#include <OrvoFramework/FileFormat.h>
#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/MessageBox.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QDir>
#include <QFileInfo>
#include <QMetaType>

// Outside any namespace, as Qt requires.
static void initApplicationResources()
{
    Q_INIT_RESOURCE(qvStandalone);
}

namespace {
const char kSource[] = "modules/qvStandalone/Application";
// Passed to the assert macros together with kSource. They are plain constants, so they do not
// follow when code here moves.
constexpr int kActivateUiAssertLine = 227;
constexpr int kQueueBrowserAssertLine = 251;

const QString kCrashTestOption = QStringLiteral("mkcrm");
const QString kCrashForcedKey = QStringLiteral("crashForced");

// The empty text is false; otherwise only "true" in any letter case is true.
bool textIsTrue(const QString& text)
{
    return !text.isEmpty() && text.toLower() == QLatin1String("true");
}

// Files the user opened with the program of which the window could add
// none: the user is shown nothing, so the log says why.
void logFilesNotAdded(const QList<QUrl>& urls)
{
    QStringList paths;
    // toLocalFile() returns an empty string for a URL that is not a local file, so such an entry
    // shows up in the log as a gap between commas.
    for (const QUrl& url : urls)
        paths << url.toLocalFile();
    ORVO_LOG('W', "None of the files handed over is a supported photo or a folder with one: "
                      << paths.join(QStringLiteral(", ")));
}

// Asks the meta-type system for the name first and registers only if it is unknown, so calling
// this again for the same name changes nothing.
template <typename T> void registerOnce(const char* name)
{
    if (QMetaType::type(name) == QMetaType::UnknownType)
        qRegisterMetaType<T>(name);
}
} // namespace

using StringPairList = QList<QPair<QString, QString>>;

// The names are what Qt looks up at run time, for instance to copy the arguments of a queued
// signal, so each string must match the type as signal signatures spell it.
void registerMetaTypes()
{
    registerOnce<QDir>("QDir");
    registerOnce<QFileInfo>("QFileInfo");
    registerOnce<Orvo::FileFormat>("Orvo::FileFormat");
    // One enumeration under both of its names.
    registerOnce<ProcessingStatus>("ProcessingStatus");
    registerOnce<ImageSaveResult>("ImageSaveResult");
    registerOnce<StringPairList>("StringPairList");
    registerOnce<CAbstractFileItemPtr>("CAbstractFileItemPtr");
    registerOnce<QFileInfoList>("QFileInfoList");
    registerOnce<IPreviewInterface::PreviewTrigger>("IPreviewInterface::PreviewTrigger");
    registerOnce<IPreviewInterface::ContextMenuRole>("IPreviewInterface::ContextMenuRole");
    registerOnce<CFileDataSelectionInfoProvider::ExtendedDetailedInfoMap>(
        "CFileDataSelectionInfoProvider::ExtendedDetailedInfoMap");
    // A count (32 bits) followed by each value as a double, both ways.
    qRegisterMetaType<QList<qreal>>("QList<qreal>");
    // Without the stream operators a QVariant holding this list could not be written to or read
    // from a QDataStream.
    qRegisterMetaTypeStreamOperators<QList<qreal>>("QList<qreal>");
}

CApplication::CApplication(int& argc, char** argv) : CBaseTandemApplication(argc, argv)
{
    initApplicationResources();
    registerMetaTypes();
    CImageLoaderResult::registerMetaType();
    CachedImageInfo::registerMetaType();
}

// The window is deleted here rather than left to later clean-up: it holds a pointer to
// m_hostApplications, and widgets must be gone before the application object is.
CApplication::~CApplication()
{
    ORVO_Lumetrav1::setNotFirstLaunch();
    m_files.clear();
    delete m_mainWindow;
    m_mainWindow = nullptr;
}

QStringList CApplication::styleSheets() const
{
    initMainWindowResources();
    return CBaseTandemApplication::styleSheets() << QStringLiteral(":/qss/preferences.qss")
                                                 << QStringLiteral(":/qss/aboutDlg.qss")
                                                 << QStringLiteral(":/qss/onboarding.qss")
                                                 << QStringLiteral(":/qss/mainWindow.qss");
}

void CApplication::onProcessingFinished() {}

bool CApplication::init()
{
    // The start-up runs event loops of its own (the statistics handler waits
    // for the hardware report in one). A later launch served meanwhile has
    // been told its files arrived, so they wait here until the window is up.
    QStringList earlyMessages;
    // The lambda writes to a local list by reference, so this connection must be cut on every path
    // out of init.
    const QMetaObject::Connection holding =
        connect(this, &QtSingleApplication::messageReceived, this,
                [&earlyMessages](const QString& message) { earlyMessages << message; });
    if (!CBaseTandemApplication::init()) {
        disconnect(holding);
        return false;
    }

    m_statisticsHandler =
        new OrvoTandemMixpanelStatisticHandler(m_previousRunState, this, &m_hostApplications);
    connect(Singleton<CProcessManager>::instance(), &IProcessManager::processingFinished, this,
            &CApplication::onProcessingFinished);
    // No event loop runs between this line and the next, so a message is neither lost nor handled
    // twice during the switch.
    disconnect(holding);
    connect(this, &QtSingleApplication::messageReceived, this, &CApplication::onActivateUiMessageReceived);
    // Creates the window, which the replay below relies on. It may also block in the onboarding
    // dialog; messages arriving then go straight to the slot, ahead of the held ones.
    onActionQueueBrowser();
    for (const QString& message : qAsConst(earlyMessages))
        onActivateUiMessageReceived(message);
    QGuiApplication::setQuitOnLastWindowClosed(true);
    checkOsSupportsNoctis();
    return true;
}

void CApplication::addCommandLineOptions(QCommandLineParser& parser)
{
    // The third argument makes the option take a value: "--mkcrm TRUE" turns it on, while "--mkcrm
    // 1" leaves it off.
    parser.addOption(QCommandLineOption(kCrashTestOption, QString(), QStringLiteral("makeCrashEnabled")));
    ORVO_Lumetrav1::CSettings::addPreferencesFileOption(parser);
}

// A true setting wins even over "--mkcrm false". A setting with any other value does not switch
// the test off; it just leaves the decision to the option.
void CApplication::processCommandLineOptions(QCommandLineParser& parser)
{
    const ORVO_Lumetrav1::CSettings settings;
    if (settings.contains(kCrashForcedKey) && textIsTrue(settings.value(kCrashForcedKey).toString()))
        m_crashTestEnabled = true;
    else if (parser.isSet(kCrashTestOption))
        m_crashTestEnabled = textIsTrue(parser.value(kCrashTestOption));
    else
        m_crashTestEnabled = false;
}

// Paths that do not exist are dropped without a message. The rest must be in m_files before
// createMainWindow runs, as it reads the list only once.
void CApplication::processPositionalArguments(QCommandLineParser& parser)
{
    const QStringList arguments = decodableArguments(parser.positionalArguments());
    for (const QString& argument : arguments) {
        const QString path = argumentPath(argument);
        if (QFileInfo::exists(path))
            m_files.append(QUrl::fromLocalFile(path));
    }
}

void CApplication::createMainWindow()
{
    if (m_mainWindow)
        return;
    m_mainWindow = new CQueueBrowserWindow(&m_hostApplications);
    m_mainWindow->retranslate();
    // The window is called even with an empty list, so the second test keeps an ordinary start
    // without files out of the log.
    if (!m_mainWindow->addFilesFromUrls(m_files) && !m_files.isEmpty())
        logFilesNotAdded(m_files);
    m_files.clear();
}

void CApplication::onActionQueueBrowser()
{
    if (!m_mainWindow)
        createMainWindow();
    if (!m_mainWindow) {
        ORVO_ASSERT(m_mainWindow, kSource, kQueueBrowserAssertLine, nullptr);
        return;
    }
    ORVO_LOG('D', "onActionQueueBrowser " << 1);
    if (m_mainWindow->isMaximized())
        m_mainWindow->showMaximized();
    m_mainWindow->activateToTopmost();

    // exec() blocks until the dialog is closed, so during start-up the rest of init waits for the
    // user.
    if (!wasOnboardingShown() && isOnboardingEnabled()) {
        OnboardingDialog dialog(m_mainWindow);
        dialog.exec();
    }
}

// Text that is not an activation message is ignored. A valid one raises the window even if it
// carries no files, as when the program is simply launched a second time.
void CApplication::onActivateUiMessageReceived(QString message)
{
    if (!isActivationMessage(message))
        return;
    createMainWindow();
    ORVO_ASSERT_X_RETURN(m_mainWindow, kSource, kActivateUiAssertLine, "Bug!!!",
                         "void CApplication::onActivateUiMessageReceived(QString)");
    ORVO_Lumetrav1::showWindowTopmost(m_mainWindow);
    const QList<QUrl> urls = parseActivationMessage(message);
    if (!urls.isEmpty() && !m_mainWindow->addFilesFromUrls(urls))
        logFilesNotAdded(urls);
}

// Only informs the user; start-up goes on either way. The box takes the main window as its parent,
// so init calls this after the window exists.
void CApplication::checkOsSupportsNoctis()
{
    if (osSupportsNoctis())
        return;
    ORVO_LOG('D', "Current version of OS does not support Noctis functionality");
    ORVO_Lumetrav1::CMessageBox box(m_mainWindow);
    // The product name is filled in after tr() has run, so every translation has to keep the %1
    // placeholder.
    box.showOSUpdateIsRequired(
        tr("Operating System upgrade is required"),
        tr("Your Operating System is not supported by <span style=\"font-family: "
           "RobotoBold;\">%1</span>.<br>To "
           "process your images with our latest and most<br>powerful denoising and demosaicing "
           "algorithm<br>Noctis please update your Operating System.<br><br>Please contact Orvo Support for "
           "any "
           "question.")
            .arg(QStringLiteral("Orvo Lumetra")),
        QStringLiteral(":/icons/messagebox/icon_error_red.svg"));
}
