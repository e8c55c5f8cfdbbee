#include "UtilsDllLumetrav1/NativeDialogs.h"

#include <QFileInfo>

namespace ORVO_Lumetrav1 {
namespace {
CNativeDialogs* g_override = nullptr;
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
        QFileDialog::getOpenFileNames(parent, caption, folder, filter, nullptr, options);
    QStringList paths;
    for (const QString& path : picked)
        paths << QFileInfo(path).absoluteFilePath();
    return paths;
}

QString CNativeDialogs::getOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                        const QString& filter, QString* selectedFilter,
                                        QFileDialog::Options options)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter, selectedFilter, options);
}

QString CNativeDialogs::getSaveFileName(QWidget* parent, const QString& caption, const QString& path,
                                        const QString& filter, QString* selectedFilter,
                                        QFileDialog::Options options)
{
    return QFileDialog::getSaveFileName(parent, caption, path, filter, selectedFilter, options);
}

QString CNativeDialogs::getExistingDirectory(QWidget* parent, const QString& caption, const QString& folder,
                                             QFileDialog::Options options)
{
    return QFileDialog::getExistingDirectory(parent, caption, folder, options);
}

} // namespace ORVO_Lumetrav1
