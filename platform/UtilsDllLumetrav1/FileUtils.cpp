#include "UtilsDllLumetrav1/FileUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace ORVO_Lumetrav1 {

qint64 calculateFileSize(const QFileInfo& info)
{
    const QFileInfo fresh(info.absoluteFilePath());
    if (!fresh.exists() || !fresh.isFile())
        return 0;
    return fresh.size();
}

bool isUndecodableFileName(const QString& path)
{
    // A name may hold the replacement character itself, written validly:
    // then it is there under the very same name.
    if (!path.contains(QChar::ReplacementCharacter))
        return false;
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) != 0;
}

QString undecodableFileNameText()
{
    return QCoreApplication::translate("QObject",
                                       "the file name is not valid in the system's character encoding");
}

QString filePathInFolder(const QString& folder, const QString& name)
{
    // The folder as QDir gives it: no separator at its end but the root's.
    const QString path = QDir(folder).path();
    if (path.endsWith(QLatin1Char('/')))
        return path + name;
    return path + QLatin1Char('/') + name;
}

} // namespace ORVO_Lumetrav1
