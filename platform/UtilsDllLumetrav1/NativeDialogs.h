#pragma once

#include <QFileDialog>
#include <QStringList>

namespace ORVO_Lumetrav1 {

/// The file dialogs the program asks the user through. One instance serves
/// the process; a replacement can be installed (tests answer the dialogs).
class CNativeDialogs
{
public:
    virtual ~CNativeDialogs() = default;

    static CNativeDialogs* getInstance();
    /// Makes `dialogs` the instance (not owned); null restores the default.
    static void setInstance(CNativeDialogs* dialogs);

    /// Files picked in one folder, as absolute paths; empty when cancelled.
    virtual QStringList getOpenFileNamesFromOneDirectory(QWidget* parent, const QString& caption,
                                                         const QString& filter, const QString& folder,
                                                         QFileDialog::Options options = {});
    virtual QString getOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter, QString* selectedFilter = nullptr,
                                    QFileDialog::Options options = {});
    virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& path,
                                    const QString& filter, QString* selectedFilter = nullptr,
                                    QFileDialog::Options options = {});
    virtual QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& folder,
                                         QFileDialog::Options options = QFileDialog::ShowDirsOnly);
};

} // namespace ORVO_Lumetrav1
