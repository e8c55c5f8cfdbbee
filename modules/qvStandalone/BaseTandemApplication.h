#pragma once

#include "modules/qvStandalone/externalAppsLauncher/HostApplications.h"
#include "modules/qvStandalone/singleApplication/SingleApplicationProtocol.h"

#include <UtilsDllLumetrav1/ApplicationFont.h>

#include <QCommandLineParser>
#include <QPointer>
#include <QStringList>

#include <memory>

class OrvoTandemMixpanelStatisticHandler;

namespace ORVO_Lumetrav1 {
class CCrashWatcher;
}

/// The product's application base: run-state watching, command line and
/// preferences file, language, fonts, style and the services every start
/// brings up and every end takes down, in that order.
class CBaseTandemApplication : public SingleApplicationProtocol
{
    Q_OBJECT
public:
    CBaseTandemApplication(int& argc, char** argv);
    ~CBaseTandemApplication() override;

    /// Brings the services up; false ends the process with -1.
    virtual bool init();
    /// Runs the main event loop. A quit asked for before it runs (while a
    /// modal dialog ran its own loop during start-up) ends it at once.
    static int exec();
    /// The style-sheet resources, applied in this order.
    virtual QStringList styleSheets() const;

    /// The usage-statistics handler, or null.
    OrvoTandemMixpanelStatisticHandler* statisticsHandler() const;
    /// How the previous run ended, as found at construction.
    QString previousRunState() const { return m_previousRunState; }
    CHostApplications* hostApplications() { return &m_hostApplications; }
    ORVO_Lumetrav1::ApplicationFont* applicationFont() { return &m_applicationFont; }

    /// For a launch that hands over to the running instance: the run-state
    /// record stays as that instance left it.
    void leaveRunStateAsFound();

public slots:
    /// Rebuilds and installs the application style sheet.
    void applyQSS();

protected:
    virtual void addCommandLineOptions(QCommandLineParser& parser);
    virtual void processCommandLineOptions(QCommandLineParser& parser);
    virtual void processPositionalArguments(QCommandLineParser& parser);

    QPointer<OrvoTandemMixpanelStatisticHandler> m_statisticsHandler;
    QString m_previousRunState;
    CHostApplications m_hostApplications;

private:
    void parseCommandLine();

    ORVO_Lumetrav1::ApplicationFont m_applicationFont;
    std::unique_ptr<ORVO_Lumetrav1::CCrashWatcher> m_crashWatcher;
    QCommandLineParser m_parser;
};
