#include "modules/qvStandalone/externalAppsLauncher/OrvoTavellaLauncher.h"

#include <QProcess>

namespace {
// The file itself (datum true) or the folder holding it.
QString argumentFor(const QFileInfo& file, const QVariant& datum)
{
    return datum.toBool() ? file.filePath() : file.absolutePath();
}
} // namespace

QString COrvoTavellaLauncher::executablePath() const
{
    return QString();
}

QString COrvoTavellaLauncher::commandLine(const QString& executable, const QList<QFileInfo>& files,
                                          const QVariant& datum) const
{
    if (files.isEmpty() || executable.isEmpty() || !files.first().isReadable())
        return QString();
    return executable + QLatin1Char(' ') + argumentFor(files.first(), datum);
}

bool COrvoTavellaLauncher::launch(const QList<QFileInfo>& files, const QVariant& datum)
{
    if (files.isEmpty() || !files.first().isReadable())
        return false;
    const QString executable = executablePath();
    if (executable.isEmpty() || !QFileInfo::exists(executable))
        return false;
    return QProcess::startDetached(executable, {argumentFor(files.first(), datum)});
}
