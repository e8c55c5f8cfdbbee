#include "UtilsDllLumetrav1/NativeDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>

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

// Qt's own chooser writes the picked files into its name box (one as it is,
// several as "a" "b") and reads the box back by splitting it at every quote,
// so a name holding a quote falls apart: an empty piece names the folder, and
// the chooser opens that folder instead of answering. While the box still
// shows what the chooser wrote for the picked rows, those rows are the answer.
class CFilesDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    QStringList picked() const { return m_picked.isEmpty() ? selectedFiles() : m_picked; }

    void accept() override
    {
        const auto* view = findChild<QListView*>(QStringLiteral("listView"));
        const auto* nameBox = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!view || !view->selectionModel() || !nameBox || !nameBox->text().contains(QLatin1Char('"')))
            return QFileDialog::accept();
        QStringList paths;
        QStringList shown;
        bool quoteInName = false;
        for (const QModelIndex& row : view->selectionModel()->selectedRows()) {
            const QString path = row.data(QFileSystemModel::FilePathRole).toString();
            if (QFileInfo(path).isDir())
                continue;
            paths << path;
            shown << row.data().toString();
            quoteInName = quoteInName || shown.last().contains(QLatin1Char('"'));
        }
        if (shown.size() > 1) {
            for (QString& name : shown)
                name = QLatin1Char('"') + name + QLatin1Char('"');
        }
        if (!quoteInName || nameBox->text() != shown.join(QLatin1Char(' ')))
            return QFileDialog::accept();
        m_picked = paths;
        QDialog::accept();
    }

private:
    QStringList m_picked;
};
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
    CFilesDialog dialog(parent, caption, startFolder(folder), filter);
    dialog.setOptions(options);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QStringList paths;
    for (const QString& path : dialog.picked())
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
