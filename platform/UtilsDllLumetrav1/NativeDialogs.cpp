#include "UtilsDllLumetrav1/NativeDialogs.h"

#include <QDir>
#include <QFileInfo>

namespace ORVO_Lumetrav1 {
namespace {
CNativeDialogs* g_override = nullptr;

// Qt's dialogs open in the working directory when the folder they are given
// is empty or gone, which is wherever the program happened to be started
// from. The home folder is where people expect a file dialog to begin.
QString startFolder(const QString& folder)
{
    if (!folder.isEmpty() && QFileInfo::exists(folder))
        return folder;
    return QDir::homePath();
}

// A save dialog may be given a file name to propose: it is kept, in the home
// folder when its own folder is missing or was never named.
QString startSavePath(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || info.isDir())
        return startFolder(path);
    if (info.isAbsolute() && info.dir().exists())
        return path;
    return QDir(QDir::homePath()).filePath(info.fileName());
}
} // namespace

CNativeDialogs* CNativeDialogs::getInstance()
{
    static CNativeDialogs standard;
    return g_override ? g_override : &standard;
}

void CNativeDialogs::setInstance(CNativeDialogs* dialogs)
{
    g_override = dialogs;
}

QStringList CNativeDialogs::getOpenFileNamesFromOneDirectory(QWidget* parent, const QString& caption,
                                                             const QString& filter, const QString& folder,
                                                             QFileDialog::Options options)
{
    const QStringList picked =
        QFileDialog::getOpenFileNames(parent, caption, startFolder(folder), filter, nullptr, options);
    QStringList paths;
    for (const QString& path : picked)
        paths << QFileInfo(path).absoluteFilePath();
    return paths;
}

QString CNativeDialogs::getOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                        const QString& filter, QString* selectedFilter,
                                        QFileDialog::Options options)
{
    return QFileDialog::getOpenFileName(parent, caption, startFolder(folder), filter, selectedFilter, options);
}

QString CNativeDialogs::getSaveFileName(QWidget* parent, const QString& caption, const QString& path,
                                        const QString& filter, QString* selectedFilter,
                                        QFileDialog::Options options)
{
    return QFileDialog::getSaveFileName(parent, caption, startSavePath(path), filter, selectedFilter, options);
}

QString CNativeDialogs::getExistingDirectory(QWidget* parent, const QString& caption, const QString& folder,
                                             QFileDialog::Options options)
{
    return QFileDialog::getExistingDirectory(parent, caption, startFolder(folder), options);
}

} // namespace ORVO_Lumetrav1
