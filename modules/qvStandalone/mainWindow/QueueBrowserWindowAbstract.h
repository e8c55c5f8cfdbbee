/*
 * Splits the main window into a plain struct of form widgets and an abstract window class that
 * creates and owns it. The class handles update replies itself and leaves screen mode, processing
 * and the current controller to pure virtual functions. Code that holds only this type can
 * therefore drive the concrete window. The update members and methods exist in builds without the
 * update module too, where they stay null or do nothing.
 */
#pragma once

#include <QMainWindow>
#include <QPointer>

class AbstractAppUpdateReply;
class AbstractAppUpdateService;
class BottomToolBar;
class CLocalDriveController;
class CQueueBrowserToolBar;
class FilePreviewContainer;
class FolderPathCtrl;
class QAction;
class QGridLayout;
class QHBoxLayout;
class QMenu;
class QMenuBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
namespace ORVO_Lumetrav1 {
class CIconTextButton;
}

/// The widgets of the main window's form.
struct Ui_CQueueBrowserWindow
{
    // None of these pointers has an initial value, so they may be read only after setupUi has run.
    // The widgets belong to their Qt parents and not to this struct.
    QAction* actionPreferences;
    QAction* actionCheck_for_updates;
    QAction* actionOnlineUserGuide;
    QAction* actionHelp;
    QAction* actionAbout;
    QAction* actionQuit;
    QAction* actionOnboarding;
    QAction* actionKeyboardShortcuts;
    QWidget* mainWidget;
    QVBoxLayout* mainWidgetLayout;
    QStackedWidget* mainStackedWidget;
    QWidget* wQBrowserPage;
    QGridLayout* wQBrowserPageLayout;
    CQueueBrowserToolBar* toolBar;
    QWidget* wLeftToolBar;
    QVBoxLayout* verticalLayout_8;
    ORVO_Lumetrav1::CIconTextButton* pbLocalDiskMode;
    QStackedWidget* swFileModeStackedWidget;
    QWidget* wLocalDrivePage;
    QVBoxLayout* wLocalDrivePageLayout;
    QWidget* wLocalDriveToolBar;
    QHBoxLayout* horizontalLayout_2;
    QPushButton* pbBrowseLocalDisk;
    QPushButton* pbClearTumbnails;
    FolderPathCtrl* lLocalDrivePath;
    QWidget* localDriveWidget;
    QVBoxLayout* verticalLayout;
    BottomToolBar* bottomToolBar;
    QWidget* wFilePreviewPage;
    QVBoxLayout* wFilePreviewPageLayout;
    FilePreviewContainer* wFilePreviewContainer;
    QMenuBar* menuBar;
    QMenu* menu_File;
    QMenu* menuHelp;

    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);
};

/// The main window's first level: its form, menus and actions, the
/// application update service and the showing of its replies, and the
/// operations the concrete window provides.
class CQueueBrowserWindowAbstract : public QMainWindow
{
    Q_OBJECT
public:
    explicit CQueueBrowserWindowAbstract(Qt::WindowFlags flags = {});
    ~CQueueBrowserWindowAbstract() override;

    // Valid as long as the window lives, since the destructor deletes the struct.
    Ui_CQueueBrowserWindow* form() const { return ui; }
    /// The update reply that waits to be shown, or null.
    AbstractAppUpdateReply* pendingUpdateReply() const;

public slots:
    void showWindowTopmost();
    virtual void retranslate();
    // Returns a guarded copy that turns null when the service is destroyed. It is null from the
    // start in builds without the update module.
    QPointer<AbstractAppUpdateService> appUpdateService() const { return m_updateService; }
    virtual bool isFullScreenMode() = 0;
    virtual bool canChangeScreenMode() = 0;
    virtual void setFullScreenMode(bool) = 0;
    virtual void onFullScreenModeEntered() = 0;
    virtual void onFullScreenModeLeft() = 0;
    virtual void setScreenModeText(const QString&) = 0;
    virtual CLocalDriveController* currentController() = 0;
    virtual void onChangeScreenMode() = 0;
    virtual void onOptimizingProgressChanged(int processedCount, int totalCount, double currentProgress) = 0;
    virtual void onProcessingStarted(bool bCopyAndOptimization) = 0;
    virtual void onProcessingFinished() = 0;
    /// A check the user asked for.
    void checkAppUpdate();
    void onAppUpdateReplyReady(AbstractAppUpdateReply* reply);
    // A slot because the delayed call finds it by the name "execUpdateReply".
    void execUpdateReply();

protected:
    void showEvent(QShowEvent* event) override;

    // Created in the constructor's initialiser list and deleted in the destructor, so derived
    // classes can use it from their own constructor body on.
    Ui_CQueueBrowserWindow* ui;

private:
    // Declared without a condition, so the class has the same layout in each source file whether
    // or not the update macro is defined there.
    QPointer<AbstractAppUpdateService> m_updateService;
    QPointer<AbstractAppUpdateReply> m_pendingUpdateReply;
};
