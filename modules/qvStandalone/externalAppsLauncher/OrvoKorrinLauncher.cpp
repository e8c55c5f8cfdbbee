#include "modules/qvStandalone/externalAppsLauncher/OrvoKorrinLauncher.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QTextStream>

namespace {
// One absolute path per line; false when the file cannot be written.
bool writeCommandFile(QFile& file, const QList<QFileInfo>& files)
{
    QTextStream out(&file);
    for (const QFileInfo& info : files)
        out << info.absoluteFilePath() << '\n';
    out.flush();
    return out.status() == QTextStream::Ok;
}
} // namespace

QString COrvoKorrinLauncher::executablePath() const
{
    return QString();
}

QString COrvoKorrinLauncher::commandLine(const QString& executable, const QList<QFileInfo>& files,
                                         const QVariant&) const
{
    if (files.isEmpty() || executable.isEmpty())
        return QString();
    return executable + QStringLiteral(" -filelist=") + commandFileName;
}

bool COrvoKorrinLauncher::launch(const QList<QFileInfo>& files, const QVariant& datum)
{
    const QString executable = executablePath();
    if (files.isEmpty() || executable.isEmpty() || !QFileInfo::exists(executable))
        return false;
    QTemporaryFile commandFile;
    if (!datum.toString().isEmpty())
        commandFile.setFileTemplate(datum.toString() + QStringLiteral(".XXXXXX"));
    // The started program reads the file after we are gone: keep it.
    commandFile.setAutoRemove(false);
    if (!commandFile.open() || !writeCommandFile(commandFile, files))
        return false;
    commandFileName = commandFile.fileName();
    commandFile.close();
    return QProcess::startDetached(executable, {QStringLiteral("-filelist=") + commandFileName});
}
