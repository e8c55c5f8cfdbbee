// The saver process: processes the application's files in the background.

#include "SaverService.h"

#include "RiVurezaDizev/modules/crashReporter/CrashWatcher.h"

#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStandardPaths>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    // An application that dies without a word still ends its saver.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        return 0;

    // No windows: image encoding needs no display connection.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Lumetrav1_saver"));

    QCommandLineParser parser;
    parser.addOption(
        QCommandLineOption(QStringLiteral("mode"), QStringLiteral("Storage mode."), QStringLiteral("mode")));
    ORVO_Lumetrav1::CSettings::addPreferencesFileOption(parser);
    parser.process(app);
    // An application running in test mode reads a test profile; its saver
    // must read and write the same one.
    if (parser.value(QStringLiteral("mode")) == QLatin1String("test"))
        QStandardPaths::setTestModeEnabled(true);
    const QString preferences =
        ORVO_Lumetrav1::CSettings::getPreferencesFilePathFromCommandLine(parser, QString());
    ORVO_Lumetrav1::CStorageLocation::initializeFromPreferencesFile(
        preferences.isEmpty() ? ORVO_Lumetrav1::CStorageLocation::getDefaultPreferencesFilePath()
                              : preferences);

    ORVO_Lumetrav1::initLogger(QStringLiteral("Lumetrav1_saver.txt"));
    ORVO_Lumetrav1::CCrashWatcher::setModuleName(QStringLiteral("Orvo Lumetra_saver"));
    if (!preferences.isEmpty())
        ORVO_Lumetrav1::CCrashWatcher::setPreferencesFilePath(preferences);
    ORVO_Lumetrav1::CCrashWatcher::installHandlers();
    ORVO_LOG('I', "Saver started, pid "
                      << ::getpid()
                      << (parser.isSet(QStringLiteral("mode"))
                              ? QStringLiteral(", mode ") + parser.value(QStringLiteral("mode"))
                              : QString()));

    LumetraSaver::SaverService service(LumetraSaver::SaverService::processorFromSettings());
    QObject::connect(&service, &LumetraSaver::SaverService::exitRequested, &app, &QCoreApplication::exit,
                     Qt::QueuedConnection);
    if (!service.start())
        return 1;
    const int code = app.exec();
    // A file still running was stopped with the end; given a moment, it takes
    // away what it made (the photo's own output folder, the hidden temporary
    // file on file systems without unnamed ones). One stuck in the decoder
    // is cut off: no destructor runs past this point.
    service.windDown();
    ORVO_LOG('I', "Saver ends with " << code);
    ORVO_Lumetrav1::shutdownLogger();
    ::_exit(code);
}
