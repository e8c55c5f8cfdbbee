/*
 * Builds the main window's form in code and runs the application update dialogue on top of it. The
 * constructor sets up the form first, then, in builds with the update module, connects the update
 * service and queues a first check. A reply from the service is held in one guarded pointer until
 * the window can show it, and is then executed through a delayed call. The delayed calls name
 * their target method by string, so a renamed slot is not caught by the compiler. The destructor
 * drops the queued calls before the form goes.
 */
#include "modules/qvStandalone/mainWindow/QueueBrowserWindowAbstract.h"

#include "modules/qvStandalone/FilePreview/FilePreviewContainer.h"
#include "modules/qvStandalone/mainWindow/BottomToolBar.h"
#include "modules/qvStandalone/mainWindow/FolderPathCtrl.h"
#include "modules/qvStandalone/mainWindow/MainWindowResources.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserToolBar.h"

#ifdef LUM_HAVE_APP_UPDATE
#include "RiVurezaDizev/modules/appUpdate/AbstractAppUpdateReply.h"
#include "modules/qvStandalone/qvUpdate/KestrelConnectionUpdateService.h"
#endif

#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/IconTextButton.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QAction>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

using ORVO_Lumetrav1::CDelayedCall;
using ORVO_Lumetrav1::CIconTextButton;

namespace {
// One instance shared through the singleton, so discards in this file pass the window as receiver
// to leave other objects' calls alone.
CDelayedCall* delayedCalls()
{
    return Singleton<CDelayedCall>::instance();
}

// The window owns the action as its parent. No text is given here because retranslateUi sets it,
// at start and at each change of language.
QAction* makeAction(QMainWindow* window, const char* name)
{
    auto* action = new QAction(window);
    action->setObjectName(QLatin1String(name));
    return action;
}
} // namespace

// Fills the form's pointers, which hold nothing usable before this call. Widgets and names come
// first, then the texts, the start pages and last the connections by name, since each of these
// steps needs the objects made before it.
void Ui_CQueueBrowserWindow::setupUi(QMainWindow* window)
{
    // Called ahead of the first ":/icons" path used below.
    initMainWindowResources();
    // A name given earlier is kept. QueueBrowserWindowState uses the object name as its settings
    // group, so another name here would make the saved geometry unreachable.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("CQueueBrowserWindow"));
    window->resize(994, 718);
    actionPreferences = makeAction(window, "actionPreferences");
    // On macOS, Qt moves actions with the preferences, about and quit roles into the application
    // menu. Elsewhere they stay in the menus they are added to below.
    actionPreferences->setMenuRole(QAction::PreferencesRole);
    actionCheck_for_updates = makeAction(window, "actionCheck_for_updates");
    actionOnlineUserGuide = makeAction(window, "actionOnlineUserGuide");
    actionHelp = makeAction(window, "actionHelp");
    actionAbout = makeAction(window, "actionAbout");
    actionAbout->setMenuRole(QAction::AboutRole);
    actionQuit = makeAction(window, "actionQuit");
    actionQuit->setMenuRole(QAction::QuitRole);
    actionOnboarding = makeAction(window, "actionOnboarding");
    // The action is added to the Help menu below but stays out of sight until some code makes it
    // visible.
    actionOnboarding->setVisible(false);
    actionKeyboardShortcuts = makeAction(window, "actionKeyboardShortcuts");

    mainWidget = new QWidget(window);
    mainWidget->setObjectName(QStringLiteral("mainWidget"));
    mainWidgetLayout = new QVBoxLayout(mainWidget);
    mainWidgetLayout->setObjectName(QStringLiteral("mainWidgetLayout"));
    mainWidgetLayout->setSpacing(0);
    mainWidgetLayout->setContentsMargins(0, 0, 0, 0);
    mainStackedWidget = new QStackedWidget(mainWidget);
    mainStackedWidget->setObjectName(QStringLiteral("mainStackedWidget"));

    // Created without a parent because addWidget() on the stacked widget takes ownership. The same
    // goes for the other two pages.
    wQBrowserPage = new QWidget();
    wQBrowserPage->setObjectName(QStringLiteral("wQBrowserPage"));
    wQBrowserPageLayout = new QGridLayout(wQBrowserPage);
    wQBrowserPageLayout->setObjectName(QStringLiteral("wQBrowserPageLayout"));
    wQBrowserPageLayout->setSpacing(0);
    wQBrowserPageLayout->setContentsMargins(0, 0, 0, 0);
    toolBar = new CQueueBrowserToolBar(wQBrowserPage);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    toolBar->setMinimumSize(0, 0);
    // The grid has two columns. The tool bar fills row 0 across both, the left bar and the file
    // area share row 1, and the bottom bar spans row 2.
    wQBrowserPageLayout->addWidget(toolBar, 0, 0, 1, 2);

    wLeftToolBar = new QWidget(wQBrowserPage);
    wLeftToolBar->setObjectName(QStringLiteral("wLeftToolBar"));
    // Equal minimum and maximum fix the width at 69. The 16777215 is Qt's largest widget size, so
    // the height has no limit.
    wLeftToolBar->setMinimumSize(69, 0);
    wLeftToolBar->setMaximumSize(69, 16777215);
    verticalLayout_8 = new QVBoxLayout(wLeftToolBar);
    verticalLayout_8->setObjectName(QStringLiteral("verticalLayout_8"));
    verticalLayout_8->setSpacing(53);
    verticalLayout_8->setContentsMargins(0, 0, 0, 0);
    // One expanding spacer above the button and one below share the spare height equally, which
    // keeps the button in the middle.
    verticalLayout_8->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    pbLocalDiskMode = new CIconTextButton(wLeftToolBar);
    pbLocalDiskMode->setObjectName(QStringLiteral("pbLocalDiskMode"));
    pbLocalDiskMode->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    verticalLayout_8->addWidget(pbLocalDiskMode);
    verticalLayout_8->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    wQBrowserPageLayout->addWidget(wLeftToolBar, 1, 0);
    // A hidden widget takes no room in the grid, so the file area gets the full width until the
    // bar is shown.
    wLeftToolBar->setVisible(false);

    swFileModeStackedWidget = new QStackedWidget(wQBrowserPage);
    swFileModeStackedWidget->setObjectName(QStringLiteral("swFileModeStackedWidget"));
    wLocalDrivePage = new QWidget();
    wLocalDrivePage->setObjectName(QStringLiteral("wLocalDrivePage"));
    wLocalDrivePage->setStyleSheet(QString());
    wLocalDrivePageLayout = new QVBoxLayout(wLocalDrivePage);
    wLocalDrivePageLayout->setObjectName(QStringLiteral("wLocalDrivePageLayout"));
    wLocalDrivePageLayout->setSpacing(0);
    wLocalDrivePageLayout->setContentsMargins(0, 0, 0, 0);
    wLocalDriveToolBar = new QWidget(wLocalDrivePage);
    wLocalDriveToolBar->setObjectName(QStringLiteral("wLocalDriveToolBar"));
    wLocalDriveToolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    wLocalDriveToolBar->setMinimumHeight(45);
    wLocalDriveToolBar->setStyleSheet(QString());
    horizontalLayout_2 = new QHBoxLayout(wLocalDriveToolBar);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_2->addItem(new QSpacerItem(15, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
    pbBrowseLocalDisk = new QPushButton(wLocalDriveToolBar);
    pbBrowseLocalDisk->setObjectName(QStringLiteral("pbBrowseLocalDisk"));
    pbBrowseLocalDisk->setEnabled(true);
    pbBrowseLocalDisk->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QIcon browseIcon;
    // Both states get the same pictures, so a checked button looks like an unchecked one. Two
    // states with three ordinary modes and one disabled mode each make eight entries.
    for (QIcon::State state : {QIcon::Off, QIcon::On}) {
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Selected})
            browseIcon.addFile(QStringLiteral(":/icons/localDiskToolBar/browse_button.svg"), QSize(), mode,
                               state);
        browseIcon.addFile(QStringLiteral(":/icons/localDiskToolBar/browse_button_disabled.svg"), QSize(),
                           QIcon::Disabled, state);
    }
    pbBrowseLocalDisk->setIcon(browseIcon);
    horizontalLayout_2->addWidget(pbBrowseLocalDisk);
    horizontalLayout_2->addItem(new QSpacerItem(14, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
    pbClearTumbnails = new QPushButton(wLocalDriveToolBar);
    pbClearTumbnails->setObjectName(QStringLiteral("pbClearTumbnails"));
    pbClearTumbnails->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    horizontalLayout_2->addWidget(pbClearTumbnails);
    horizontalLayout_2->addItem(new QSpacerItem(15, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
    lLocalDrivePath = new FolderPathCtrl(wLocalDriveToolBar);
    lLocalDrivePath->setObjectName(QStringLiteral("lLocalDrivePath"));
    horizontalLayout_2->addWidget(lLocalDrivePath);
    horizontalLayout_2->addItem(new QSpacerItem(18, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    wLocalDrivePageLayout->addWidget(wLocalDriveToolBar);
    // Stays empty here. Its layout is ready to take the view of the local drive page.
    localDriveWidget = new QWidget(wLocalDrivePage);
    localDriveWidget->setObjectName(QStringLiteral("localDriveWidget"));
    localDriveWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout = new QVBoxLayout(localDriveWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    wLocalDrivePageLayout->addWidget(localDriveWidget);
    swFileModeStackedWidget->addWidget(wLocalDrivePage);
    wQBrowserPageLayout->addWidget(swFileModeStackedWidget, 1, 1);

    bottomToolBar = new BottomToolBar(wQBrowserPage);
    bottomToolBar->setObjectName(QStringLiteral("bottomToolBar"));
    bottomToolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Minimum and maximum height are both 115, so the bar keeps its height when the window grows.
    bottomToolBar->setMinimumSize(0, 115);
    bottomToolBar->setMaximumSize(16777215, 115);
    wQBrowserPageLayout->addWidget(bottomToolBar, 2, 0, 1, 2);
    // Only row 1 and column 1 have a stretch, so extra space goes to the file area and not to the
    // bars.
    wQBrowserPageLayout->setRowStretch(1, 1);
    wQBrowserPageLayout->setColumnStretch(1, 1);
    mainStackedWidget->addWidget(wQBrowserPage);

    wFilePreviewPage = new QWidget();
    wFilePreviewPage->setObjectName(QStringLiteral("wFilePreviewPage"));
    wFilePreviewPageLayout = new QVBoxLayout(wFilePreviewPage);
    wFilePreviewPageLayout->setObjectName(QStringLiteral("wFilePreviewPageLayout"));
    wFilePreviewPageLayout->setSpacing(0);
    wFilePreviewPageLayout->setContentsMargins(0, 0, 0, 0);
    wFilePreviewContainer = new FilePreviewContainer(wFilePreviewPage);
    wFilePreviewContainer->setObjectName(QStringLiteral("wFilePreviewContainer"));
    wFilePreviewPageLayout->addWidget(wFilePreviewContainer);
    // The order of the addWidget() calls gives the page numbers: the browser is 0 and the preview
    // is 1. The setCurrentIndex(0) below relies on it.
    mainStackedWidget->addWidget(wFilePreviewPage);
    mainWidgetLayout->addWidget(mainStackedWidget);
    window->setCentralWidget(mainWidget);

    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuBar->setGeometry(QRect(0, 0, 994, 25));
    menu_File = new QMenu(menuBar);
    menu_File->setObjectName(QStringLiteral("menu_File"));
    menuHelp = new QMenu(menuBar);
    menuHelp->setObjectName(QStringLiteral("menuHelp"));
    window->setMenuBar(menuBar);
    menuBar->addAction(menu_File->menuAction());
    menuBar->addAction(menuHelp->menuAction());
    menu_File->addAction(actionPreferences);
    menu_File->addSeparator();
    menu_File->addAction(actionQuit);
    menuHelp->addAction(actionOnlineUserGuide);
    menuHelp->addAction(actionKeyboardShortcuts);
    menuHelp->addAction(actionHelp);
    menuHelp->addAction(actionCheck_for_updates);
    menuHelp->addSeparator();
    menuHelp->addAction(actionAbout);
    menuHelp->addAction(actionOnboarding);

    // Has to wait until the menus and buttons exist, because it writes to them through the form's
    // pointers without a test.
    retranslateUi(window);
    mainStackedWidget->setCurrentIndex(0);
    swFileModeStackedWidget->setCurrentIndex(0);
    // Connects slots of the window named on_object_signal to children with that object name. It
    // finds only children that exist and are named by now, and a changed object name silently
    // loses its connection.
    QMetaObject::connectSlotsByName(window);
}

// Can be run again at any time after setupUi. Each run overwrites the texts below, including
// changes made to them since the last run.
void Ui_CQueueBrowserWindow::retranslateUi(QMainWindow* window)
{
    // Clears the title, so a title set elsewhere has to be set again after each call.
    window->setWindowTitle(QString());
    // The context string is the key for looking up translations. It must stay equal to the one in
    // the translation files even if the class is renamed.
    auto tr = [](const char* text) { return QCoreApplication::translate("CQueueBrowserWindow", text); };
    actionPreferences->setText(tr("Preferences"));
    actionCheck_for_updates->setText(tr("Check for updates"));
    // The %1 is not replaced here. Code that fills it in, here and in the onboarding text, has to
    // run after each call of this method.
    actionOnlineUserGuide->setText(tr("%1 Online User Guide"));
    actionHelp->setText(tr("Help"));
    actionAbout->setText(tr("About"));
    actionQuit->setText(tr("Exit"));
    // The key sequence is translated too, so a language can bring its own shortcut.
    actionQuit->setShortcut(QKeySequence(tr("Alt+F4")));
    actionOnboarding->setText(tr("What is %1?"));
    actionKeyboardShortcuts->setText(tr("Keyboard Shortcuts"));
    pbLocalDiskMode->setText(tr("Local Drive"));
    pbBrowseLocalDisk->setText(tr("Add photos"));
    pbClearTumbnails->setText(tr("Clear tumbnails"));
    menuHelp->setTitle(tr("&Help"));
    menu_File->setTitle(tr("&File"));
}

CQueueBrowserWindowAbstract::CQueueBrowserWindowAbstract(Qt::WindowFlags flags)
    : QMainWindow(nullptr, flags), ui(new Ui_CQueueBrowserWindow)
{
    ui->setupUi(this);
#ifdef LUM_HAVE_APP_UPDATE
    // The window is the service's parent and deletes it. The member is only a guarded reference,
    // which the other methods test.
    auto* service = new KestrelConnectionUpdateService(this);
    m_updateService = service;
    // Connected before any check is started, so that no reply can arrive unheard.
    connect(service, &AbstractAppUpdateService::ready, this,
            &CQueueBrowserWindowAbstract::onAppUpdateReplyReady);
    // Put off so that the constructor does not wait for the check. It passes false where
    // checkAppUpdate passes true, which tells this automatic check from one the user asked for.
    delayedCalls()->invokeWithArgs(2000, service, "checkUpdate", QVariant(false), true);
#else
    // Without the update module there is nothing to ask: the menu entry
    // stays visible but cannot be chosen.
    ui->actionCheck_for_updates->setEnabled(false);
#endif
}

CQueueBrowserWindowAbstract::~CQueueBrowserWindowAbstract()
{
    // Must come first: a call still queued for this window would otherwise reach a destroyed
    // object. Deleting the form frees only the struct of pointers, and the widgets go later with
    // their parent window.
    delayedCalls()->discard(this);
    delete ui;
}

void CQueueBrowserWindowAbstract::showWindowTopmost()
{
    // The qualifier selects the free function. Without it the lookup would stop at this method,
    // which takes no argument.
    ORVO_Lumetrav1::showWindowTopmost(this);
}

void CQueueBrowserWindowAbstract::retranslate()
{
    ui->retranslateUi(this);
}

void CQueueBrowserWindowAbstract::checkAppUpdate()
{
#ifdef LUM_HAVE_APP_UPDATE
    if (m_updateService)
        m_updateService->checkUpdate(true);
#endif
}

// Decides between showing a reply soon, keeping it for later and dropping it. A forced reply is
// shown even if the window was hidden, another one waits for showEvent, and one that arrives while
// a reply is being shown is dropped.
void CQueueBrowserWindowAbstract::onAppUpdateReplyReady(AbstractAppUpdateReply* reply)
{
#ifndef LUM_HAVE_APP_UPDATE
    Q_UNUSED(reply);
#else
    if (!m_updateService || !reply)
        return;
    // If this makes the window visible, showEvent may queue a call for the reply held so far. The
    // discard further down removes it again.
    if (reply->isForced())
        showWindowTopmost();
    if (m_pendingUpdateReply && m_pendingUpdateReply->isExecuting()) {
        reply->deleteLater();
        return;
    }
    // A reply that was never shown is replaced; nobody else owns it.
    if (m_pendingUpdateReply && m_pendingUpdateReply != reply)
        m_pendingUpdateReply->deleteLater();
    m_pendingUpdateReply = reply;
    // With a hidden window and a reply that is not forced nothing is queued. The reply stays in
    // the member until showEvent finds it.
    if (reply->isForced() || isVisible()) {
        // Discarding first leaves at most one queued call, even if several replies or show events
        // follow each other quickly.
        delayedCalls()->discard(this, "execUpdateReply");
        delayedCalls()->invoke(1, this, "execUpdateReply", true);
    }
#endif
}

// Qt also sends show events when a minimised window comes back, so this can run many times.
// Without a waiting reply it adds nothing to the base behaviour.
void CQueueBrowserWindowAbstract::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
#ifdef LUM_HAVE_APP_UPDATE
    if (m_pendingUpdateReply) {
        delayedCalls()->discard(this, "execUpdateReply");
        delayedCalls()->invoke(1, this, "execUpdateReply", true);
    }
#endif
}

AbstractAppUpdateReply* CQueueBrowserWindowAbstract::pendingUpdateReply() const
{
#ifdef LUM_HAVE_APP_UPDATE
    return m_pendingUpdateReply.data();
#else
    return nullptr;
#endif
}

void CQueueBrowserWindowAbstract::execUpdateReply()
{
#ifdef LUM_HAVE_APP_UPDATE
    // The reply may have been deleted between queuing and running, and the guarded pointer is then
    // null.
    if (!m_pendingUpdateReply)
        return;
    AbstractAppUpdateReply* reply = m_pendingUpdateReply;
    // The member stays set while this runs, so onAppUpdateReplyReady can see through isExecuting()
    // that a reply is open. It is cleared only afterwards, which lets the next reply in.
    reply->exec(this);
    reply->deleteLater();
    m_pendingUpdateReply.clear();
#endif
}
