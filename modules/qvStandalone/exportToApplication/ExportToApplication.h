#pragma once

#include <UtilsDllLumetrav1/VNBaseDialog.h>

#include <QList>
#include <QSharedPointer>
#include <QStringList>

class CAbstractFileItem;
class CustomAppSelectionComboBox;
class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

/// What a row of the application list is (stored under Qt::UserRole + 1).
enum class AppItemType : int
{
    KnownApplication = 0,
    CustomApplication = 1,
    SelectCustomApplication = 2,
    Separator = 3,
};
Q_DECLARE_METATYPE(AppItemType)

/// The modal dialog in which the user picks the application that opens the
/// selected photos: an installed photo application or one the user chose,
/// remembered with the last choice and browse folder in the settings store.
class ExportToApplicationDlg : public ORVO_Lumetrav1::CVNBaseDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxCustomApplications = 5;

    ExportToApplicationDlg(int unprocessedCount, int processedCount, QWidget* parent = nullptr);
    ~ExportToApplicationDlg() override;

    /// The current row's application (a desktop entry or a program).
    QString selectedApplicationPath() const;
    bool exportOriginalRawFiles() const;

    void setAppItemEnabled(int index, bool enabled);
    int addKnownApplication(const QString& name, const QString& path, const QString& iconName);
    int addCustomApplication(const QString& path);
    int indexOfItemType(AppItemType type) const;
    void saveCustomApplications();
    void loadCustomApplications();

    CustomAppSelectionComboBox* applicationList() const { return m_apps; }

public slots:
    void onBrowse();
    void onAppItemActivated(int index);
    void onCurrentAppItemChanged(int index);
    void onCurrentTextChanged(QString text);
    void onExport();

private:
    void buildForm();

    int m_customCount = 0;
    QLabel* m_exportNPhotosLabel = nullptr;
    QWidget* m_unprocessedWidget = nullptr;
    QLabel* m_unprocessedLabel = nullptr;
    CustomAppSelectionComboBox* m_apps = nullptr;
    QCheckBox* m_exportOriginals = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_exportButton = nullptr;
};

/// The files handed to the application for `items`, item by item: the
/// source when originals are asked for or there is no processed output,
/// then the processed output when there is one. Files that do not exist are
/// left out; a missing output counts as none.
QStringList exportFileList(const QList<QSharedPointer<CAbstractFileItem>>& items, bool withOriginals);

/// The main window's export action: counts the processed items, runs the
/// dialog and, when it is accepted, opens the files in the chosen
/// application. False when nothing was started, also when none of the
/// files exists.
bool exportItemsToApplication(QWidget* parent, const QList<QSharedPointer<CAbstractFileItem>>& items);
