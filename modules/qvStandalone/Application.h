#pragma once

#include "modules/qvStandalone/BaseTandemApplication.h"

#include <QList>
#include <QUrl>

class CQueueBrowserWindow;

/// The application object: one per process, on the stack of main.
class CApplication : public CBaseTandemApplication
{
    Q_OBJECT
public:
    CApplication(int& argc, char** argv);
    ~CApplication() override;

    bool init() override;
    QStringList styleSheets() const override;

    /// Whether the main window offers the crash-test actions.
    bool isCrashTestEnabled() const { return m_crashTestEnabled; }
    CQueueBrowserWindow* mainWindow() const { return m_mainWindow; }

public slots:
    void onActivateUiMessageReceived(QString message);
    void onActionQueueBrowser();
    /// The end of a batch; nothing to do at the application level.
    void onProcessingFinished();

protected:
    void addCommandLineOptions(QCommandLineParser& parser) override;
    void processCommandLineOptions(QCommandLineParser& parser) override;
    void processPositionalArguments(QCommandLineParser& parser) override;

private:
    void createMainWindow();
    void checkOsSupportsNoctis();

    CQueueBrowserWindow* m_mainWindow = nullptr;
    bool m_crashTestEnabled = false;
    QList<QUrl> m_files;
};

/// Registers the types that cross threads and queued connections.
void registerMetaTypes();
