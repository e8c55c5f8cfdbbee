#include "UtilsDllLumetrav1/FileUtils.h"

#include <QCoreApplication>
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

} // namespace ORVO_Lumetrav1
