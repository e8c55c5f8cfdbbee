/*
 * Lets the user pick an application in a dialog and opens the selected photos in it.
 * exportItemsToApplication() looks up which files exist for each photo, shows
 * ExportToApplicationDlg with the two counts, and passes the resulting paths to the chosen
 * program. The dialog lists the applications found, the programs chosen earlier, a separator and a
 * row for browsing. Rows carry a path or marker under Qt::UserRole and, under kItemTypeRole, an
 * AppItemType by which rows are found again. The last choice, the browsed folder and the custom
 * programs are kept in the settings.
 */
#include "modules/qvStandalone/exportToApplication/ExportToApplication.h"

#include "modules/qvStandalone/exportToApplication/CustomAppSelectionComboBox.h"
#include "modules/qvStandalone/exportToApplication/InstalledExternalApps.h"
#include "modules/qvStandalone/fileModelView/core/FileItem.h"

#include <UtilsDllLumetrav1/AppStyle.h>
#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DesktopEntry.h>
#include <UtilsDllLumetrav1/IconViewer.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/NativeDialogs.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const char kSource[] = "modules/qvStandalone/exportToApplication/ExportToApplication";

const QString kDefaultDirKey = QStringLiteral("ExportToApplicationDefaultDir");
const QString kSelectedAppKey = QStringLiteral("ExportToApplicationSelectedApp");
const QString kCustomAppsKey = QStringLiteral("ExportToApplicationCustomApps");
const QString kCustomAppPathKey = QStringLiteral("ExportToApplicationCustomAppPath");
const QString kSelectCustomAppData = QStringLiteral("selectCustomAppItem");
constexpr int kItemTypeRole = Qt::UserRole + 1;

bool namesExistingFileOrFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

/// Icon files are small pictures; a larger one is not worth decoding here.
constexpr qint64 kMaxIconBytes = 1024 * 1024;
/// Nor one that claims more pixels than this: a few hundred kilobytes of PNG
/// can claim 30000 pixels square, which Qt would decode whole (gigabytes,
/// for half a minute) while the dialog is built.
constexpr qint64 kMaxIconPixels = 2048 * 2048;

// A bare name is looked up in the icon theme. An absolute path has to pass checks of kind, file
// size, format and pixels first; what fails one gets an empty icon, and the application is listed
// without a picture.
QIcon applicationIcon(const QString& iconName)
{
    if (iconName.isEmpty())
        return QIcon();
    const QFileInfo file(iconName);
    if (!file.isAbsolute())
        return QIcon::fromTheme(iconName);
    // The icon is read while the dialog is built: a pipe named as the icon
    // would hold the window until something writes to it.
    if (!file.isFile() || file.size() > kMaxIconBytes)
        return QIcon();
    // A drawing is drawn at the size asked for, whatever size it names. Of
    // pictures, only the single ones whose size their header states are
    // read: an icon file of several (ico, icns) names sizes its pictures
    // need not keep, and Qt decodes them all.
    QImageReader reader(iconName);
    const QByteArray format = reader.format();
    if (format == "svg" || format == "svgz")
        return QIcon(iconName);
    static const QList<QByteArray> kPictures{"png", "xpm", "jpeg", "bmp"};
    const QSize size = reader.size();
    // The product counts, not a single side: 4096 by 1024 gives exactly 4194304 and passes, 30000
    // by 30000 gives 900000000 and does not. The cast keeps 50000 by 50000, beyond a 32-bit int,
    // from overflowing.
    if (!kPictures.contains(format) || !size.isValid() ||
        qint64(size.width()) * size.height() > kMaxIconPixels)
        return QIcon();
    return QIcon(iconName);
}

QFrame* horizontalLine(QWidget* parent, const QString& name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}
} // namespace

// The order matters: the form creates the widgets, the separator must exist before custom programs
// can be inserted ahead of it, and the stored choice can be found only once its row is there. The
// two counts are numbers of photos, with each photo in one of them.
ExportToApplicationDlg::ExportToApplicationDlg(int unprocessedCount, int processedCount, QWidget* parent)
    : ORVO_Lumetrav1::CVNBaseDialog(parent)
{
    // Makes the embedded style sheet and icon available before buildForm() reads them; resources
    // linked in from a static library need this call.
    Q_INIT_RESOURCE(exportToApplication);
    qRegisterMetaType<AppItemType>("AppItemType");
    buildForm();

    for (const InstalledAppInfo& app : findInstalledExternalApps())
        addKnownApplication(app.displayName, app.executablePath, app.iconName);

    m_apps->insertSeparator(m_apps->count());
    m_apps->setItemData(m_apps->count() - 1, int(AppItemType::Separator), kItemTypeRole);
    m_apps->addItem(tr("Select custom software..."), kSelectCustomAppData);
    m_apps->setItemData(m_apps->count() - 1, int(AppItemType::SelectCustomApplication), kItemTypeRole);

    loadCustomApplications();

    if (unprocessedCount > 0) {
        // With 3 unprocessed and 2 processed photos the text speaks of some files; with none
        // processed it speaks of the whole selection.
        m_unprocessedLabel->setText(
            processedCount > 0
                ? tr("Some of the RAW files you selected were not processed. These files will be exported as "
                     "original images.")
                : tr("The RAW files you selected were not processed. These files will be exported as "
                     "original "
                     "images."));
        m_unprocessedWidget->show();
    }
    // Fills the %1 that buildForm() left in the text, so 3 and 2 read as 5 photos. The placeholder
    // is gone afterwards.
    m_exportNPhotosLabel->setText(m_exportNPhotosLabel->text().arg(unprocessedCount + processedCount));
    // Without any output, listed() sends the originals anyway, so the box would make no
    // difference.
    m_exportOriginals->setEnabled(processedCount > 0);

    // Connected after the list is filled, so the slots do not run for half-built rows.
    connect(m_apps, QOverload<int>::of(&QComboBox::activated), this,
            &ExportToApplicationDlg::onAppItemActivated);
    connect(m_apps, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ExportToApplicationDlg::onCurrentAppItemChanged);
    connect(m_apps, &QComboBox::currentTextChanged, this, &ExportToApplicationDlg::onCurrentTextChanged);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_exportButton, &QPushButton::clicked, this, &ExportToApplicationDlg::onExport);

    const QVariant stored = ORVO_Lumetrav1::CSettings().value(kSelectedAppKey);
    int row = -1;
    if (stored.isValid() && !stored.toString().isEmpty())
        row = m_apps->findData(stored.toString(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A stored program that has no row any more falls back to the browse row. Setting the index
    // from code does not emit activated(), so no file dialog opens by itself.
    if (row < 0)
        row = indexOfItemType(AppItemType::SelectCustomApplication);
    m_apps->setCurrentIndex(row);
    // The restored row may have been current already, which signals no change.
    onCurrentAppItemChanged(m_apps->currentIndex());
    onCurrentTextChanged(m_apps->currentText());
}

ExportToApplicationDlg::~ExportToApplicationDlg() = default;

// Builds the widgets from the outside in: a frame filling the dialog, and in it title, content and
// buttons from top to bottom. Parents own their widgets, so nothing is deleted by hand. The
// constructor relies on the member pointers set here, and shows the notice about unprocessed
// files, hidden at first, when it is needed.
void ExportToApplicationDlg::buildForm()
{
    setObjectName(QStringLiteral("ExportToApplicationDlg"));
    setWindowTitle(tr("Export to application"));
    resize(742, 418);
    setMinimumSize(459, 294);
    setStyleSheet(ORVO_Lumetrav1::readQss(QStringLiteral(":/qss/exportToApplication.qss")));

    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("roundedFrame"));
    outer->addWidget(frame);

    auto* main = new QVBoxLayout(frame);
    main->setObjectName(QStringLiteral("verticalLayout"));
    main->setSpacing(0);
    main->setContentsMargins(0, 0, 0, 0);

    auto* titleLayout = new QHBoxLayout;
    titleLayout->setObjectName(QStringLiteral("exportNPhotosLabelLayout"));
    titleLayout->setContentsMargins(20, 15, 11, 14);
    m_exportNPhotosLabel = new QLabel(frame);
    m_exportNPhotosLabel->setObjectName(QStringLiteral("exportNPhotosLabel"));
    m_exportNPhotosLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_exportNPhotosLabel->setText(tr(
        "<html><head/><body><p>Export <span style=\" font-weight:600;\">%1</span> photos</p></body></html>"));
    // A rich-text label takes the mouse press for its links; this one has
    // none, and the press must reach the dialog, which is dragged by it.
    m_exportNPhotosLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    titleLayout->addWidget(m_exportNPhotosLabel);
    main->addLayout(titleLayout);
    main->addWidget(horizontalLine(frame, QStringLiteral("underExportNPhotosLine")));

    auto* content = new QVBoxLayout;
    content->setObjectName(QStringLiteral("contentLayout"));
    content->setSpacing(0);
    content->setContentsMargins(13, 0, 11, 0);

    m_unprocessedWidget = new QWidget(frame);
    m_unprocessedWidget->setObjectName(QStringLiteral("unprocessedImageWidget"));
    auto* unprocessedLayout = new QHBoxLayout(m_unprocessedWidget);
    unprocessedLayout->setObjectName(QStringLiteral("unprocessedImageLayout"));
    auto* icon = new ORVO_Lumetrav1::CIconViewer(m_unprocessedWidget);
    icon->setObjectName(QStringLiteral("iconWidget"));
    icon->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    icon->setMinimumSize(32, 32);
    icon->setProperty("icon",
                      QIcon(QStringLiteral(":/icons/exportToApplication/unprocessed_images_info_icon.svg")));
    unprocessedLayout->addWidget(icon);
    m_unprocessedLabel = new QLabel(m_unprocessedWidget);
    m_unprocessedLabel->setObjectName(QStringLiteral("unprocessedImageMessageLabel"));
    m_unprocessedLabel->setWordWrap(true);
    unprocessedLayout->addWidget(m_unprocessedLabel, 1);
    m_unprocessedWidget->hide();
    content->addWidget(m_unprocessedWidget);

    auto* selection = new QWidget(frame);
    selection->setObjectName(QStringLiteral("softwareSelectionLayout"));
    selection->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* selectionLayout = new QHBoxLayout(selection);
    selectionLayout->setObjectName(QStringLiteral("horizontalLayout"));
    selectionLayout->setSpacing(20);
    selectionLayout->setContentsMargins(29, 0, 29, 0);
    auto* labels = new QVBoxLayout;
    labels->setObjectName(QStringLiteral("exportToLabelsLayout"));
    labels->setSpacing(5);
    labels->addItem(new QSpacerItem(20, 29, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout_3"));
    row->setSpacing(20);
    // Only the left margin is set to 0; the other three are read back and kept.
    row->setContentsMargins(0, row->contentsMargins().top(), row->contentsMargins().right(),
                            row->contentsMargins().bottom());
    auto* exportTo = new QLabel(tr("Export to..."), selection);
    exportTo->setObjectName(QStringLiteral("exportToLabel"));
    exportTo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(exportTo);
    m_apps = new CustomAppSelectionComboBox(selection);
    m_apps->setObjectName(QStringLiteral("appsToExportComboBox"));
    m_apps->setMaxVisibleItems(11);
    // Deprecated in Qt 5.15 but still the one that sizes by the minimum
    // contents length without counting the icon.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    m_apps->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLength);
    QT_WARNING_POP
    m_apps->setIconSize(QSize(20, 20));
    row->addWidget(m_apps, 1);
    labels->addLayout(row);
    labels->addItem(new QSpacerItem(20, 42, QSizePolicy::Minimum, QSizePolicy::Expanding));
    selectionLayout->addLayout(labels);
    content->addWidget(selection);

    content->addWidget(horizontalLine(frame, QStringLiteral("aboveExportOriginalRAWLabelLine")));
    auto* checkLayout = new QHBoxLayout;
    checkLayout->setObjectName(QStringLiteral("exportOriginalRAWCheckboxLayout"));
    checkLayout->setContentsMargins(26, 21, 17, 21);
    m_exportOriginals = new QCheckBox(tr("Export original RAW file(s) too"), frame);
    m_exportOriginals->setObjectName(QStringLiteral("exportOriginalRAWCheckbox"));
    checkLayout->addWidget(m_exportOriginals);
    content->addLayout(checkLayout);
    main->addLayout(content);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("bottomButtonsLayout"));
    buttons->setSpacing(20);
    buttons->setContentsMargins(26, 0, 17, 20);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_cancelButton = new QPushButton(tr("Cancel"), frame);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_exportButton = new QPushButton(tr("Export"), frame);
    m_exportButton->setObjectName(QStringLiteral("exportButton"));
    // Both stay auto-default, as a dialog's buttons are: the one the keyboard
    // has reached answers Return and Enter. Elsewhere Return exports, once an
    // application is chosen, rather than falling to Cancel, the first button.
    for (QPushButton* button : {m_cancelButton, m_exportButton}) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setMinimumHeight(36);
        buttons->addWidget(button);
    }
    m_exportButton->setDefault(true);
    // Switched on by onCurrentAppItemChanged() once the current row's path exists.
    m_exportButton->setEnabled(false);
    main->addLayout(buttons);
}

// Gives the current row's data as it stands: on the browse row that is the marker text, not a
// path.
QString ExportToApplicationDlg::selectedApplicationPath() const
{
    return m_apps->currentData(Qt::UserRole).toString();
}

bool ExportToApplicationDlg::exportOriginalRawFiles() const
{
    return m_exportOriginals->isChecked();
}

// Needs the QStandardItemModel a QComboBox has by default, since its items can be switched off one
// by one. A row outside the list has no item; that is logged and changes nothing.
void ExportToApplicationDlg::setAppItemEnabled(int index, bool enabled)
{
    auto* model = qobject_cast<QStandardItemModel*>(m_apps->model());
    ORVO_ASSERT_X_RETURN(model, kSource, __LINE__, "Model was not set",
                         "void ExportToApplicationDlg::setAppItemEnabled(int, bool)");
    QStandardItem* item = model->item(index);
    if (!item) {
        ORVO_LOG('E', "Cannot get item pointer");
        return;
    }
    item->setEnabled(enabled);
}

// Appends at the end, so known applications have to be added before the separator to stay above
// it.
int ExportToApplicationDlg::addKnownApplication(const QString& name, const QString& path,
                                                const QString& iconName)
{
    m_apps->addItem(applicationIcon(iconName), name, path);
    const int row = m_apps->count() - 1;
    m_apps->setItemData(row, int(AppItemType::KnownApplication), kItemTypeRole);
    return row;
}

// Gives the first row of the type. For custom programs that is the one added longest ago, because
// new ones go in just before the separator. Returns -1 after an assertion when there is none.
int ExportToApplicationDlg::indexOfItemType(AppItemType type) const
{
    for (int row = 0; row < m_apps->count(); ++row) {
        const QVariant data = m_apps->itemData(row, kItemTypeRole);
        // An unset type would convert to 0 and pass for the type with that value, hence the
        // validity test.
        if (data.isValid() && data.toInt() == int(type))
            return row;
    }
    ORVO_ASSERT(false, kSource, __LINE__, "");
    return -1;
}

// Inserts the program ahead of the separator and returns its row. With three known applications in
// rows 0 to 2 and the separator in 3, the first custom program takes row 3 and the second row 4.
// Past the limit the oldest one makes room. Duplicates are not looked for here; onBrowse() does
// that before calling.
int ExportToApplicationDlg::addCustomApplication(const QString& path)
{
    const QString name = ORVO_Lumetrav1::getApplicationName(path);
    if (++m_customCount > kMaxCustomApplications) {
        m_apps->removeItem(indexOfItemType(AppItemType::CustomApplication));
        --m_customCount;
    }
    // Looked up after the removal, which moves the separator up by one.
    const int row = indexOfItemType(AppItemType::Separator);
    m_apps->insertItem(row, name, path);
    m_apps->setItemData(row, int(AppItemType::CustomApplication), kItemTypeRole);
    m_apps->setItemData(row, name, Qt::ToolTipRole);
    m_apps->setToolTip(name);
    return row;
}

// Writes the custom programs in list order, oldest first, so that loading restores the order in
// which they give way. beginWriteArray() gets no size, so QSettings derives it from the elements
// written.
void ExportToApplicationDlg::saveCustomApplications()
{
    ORVO_Lumetrav1::CSettings settings;
    QSettings* store = settings.qSettings();
    store->beginWriteArray(kCustomAppsKey);
    int index = 0;
    for (int row = 0; row < m_apps->count(); ++row) {
        if (m_apps->itemData(row, kItemTypeRole).toInt() != int(AppItemType::CustomApplication) ||
            !m_apps->itemData(row, kItemTypeRole).isValid())
            continue;
        store->setArrayIndex(index++);
        const QVariant path = m_apps->itemData(row, Qt::UserRole);
        if (!path.isValid() || path.toString().isEmpty()) {
            ORVO_ASSERT(false, kSource, __LINE__,
                        QStringLiteral("Incorrect item data with index %1").arg(row).toUtf8().constData());
            continue;
        }
        store->setValue(kCustomAppPathKey, path);
    }
    store->endArray();
}

// Collects the stored paths first and adds rows once the settings array is closed. An empty
// element is reported and left out. Rows are added in stored order, so if more are stored than the
// limit allows, the last ones remain.
void ExportToApplicationDlg::loadCustomApplications()
{
    ORVO_Lumetrav1::CSettings settings;
    QSettings* store = settings.qSettings();
    const int size = store->beginReadArray(kCustomAppsKey);
    // A size edited by hand may name far more elements than are stored; only
    // those up to the last one stored are walked, not billions on this thread.
    int lastStored = 0;
    // QSettings numbers array groups from 1, so the highest number is also how many to walk:
    // groups 1 to 3 with a stored size of 5 give 3, and the assertion names indexes 3 to 4. A
    // group name that is no number converts to 0 and does not count.
    for (const QString& group : store->childGroups())
        lastStored = std::max(lastStored, group.toInt());
    const int walked = std::min(size, lastStored);
    if (walked < size) {
        ORVO_ASSERT(false, kSource, __LINE__,
                    QStringLiteral("Incorrect item data with index %1 to %2")
                        .arg(walked)
                        .arg(size - 1)
                        .toUtf8()
                        .constData());
    }
    QStringList paths;
    for (int index = 0; index < walked; ++index) {
        store->setArrayIndex(index);
        const QVariant path = store->value(kCustomAppPathKey);
        if (!path.isValid() || path.toString().isEmpty()) {
            ORVO_ASSERT(false, kSource, __LINE__,
                        QStringLiteral("Incorrect item data with index %1").arg(index).toUtf8().constData());
            continue;
        }
        paths << path.toString();
    }
    store->endArray();
    for (const QString& path : qAsConst(paths))
        addCustomApplication(path);
}

void ExportToApplicationDlg::onAppItemActivated(int index)
{
    // Arrow keys, Page Down, End, a typed letter or the wheel on the closed
    // list pass the row on their way: only a choice in the open list asks
    // for a program, or stepping down the list would open a file dialog.
    if (m_apps->isStepping())
        return;
    // Deferred to the event loop, so the list finishes handling the choice before the file dialog
    // opens. Tied to this dialog, the call is dropped if the dialog is gone by then.
    if (m_apps->itemData(index, Qt::UserRole).toString() == kSelectCustomAppData)
        QTimer::singleShot(0, this, &ExportToApplicationDlg::onBrowse);
}

// Cancelling returns early and leaves the current row as it is. Otherwise the program's row is
// selected, which runs onCurrentAppItemChanged() and with it the check that enables Export. A new
// program is added to the list and saved; one already listed is only selected.
void ExportToApplicationDlg::onBrowse()
{
    const QString folder =
        ORVO_Lumetrav1::CSettings().value(kDefaultDirKey, ORVO_Lumetrav1::applicationsFolder()).toString();
    const QString filter = tr("Application files") + QStringLiteral(" (") +
                           ORVO_Lumetrav1::executableFileFilter() + QStringLiteral(")");
    const QString chosen =
        ORVO_Lumetrav1::CNativeDialogs::getInstance()->getOpenFileName(this, tr("Open"), folder, filter);
    if (chosen.isEmpty())
        return;
    // As chosen, links kept: a program reached through a link may act by the
    // name it is started under, as an image suite's viewer does.
    const QString path = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
    // Searches the known applications as well as the custom ones, so a program is not listed
    // twice. Case counts, as two paths differing only in case can be two files.
    const int existing = m_apps->findData(path, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (existing >= 0) {
        m_apps->setCurrentIndex(existing);
    } else {
        m_apps->setCurrentIndex(addCustomApplication(path));
        saveCustomApplications();
    }
    ORVO_Lumetrav1::CSettings().setValue(kDefaultDirKey, QFileInfo(path).absolutePath());
}

void ExportToApplicationDlg::onCurrentAppItemChanged(int index)
{
    // Has the style worked out again for the new row, since style sheet rules are not re-evaluated
    // when only the list's data changes.
    m_apps->style()->unpolish(m_apps);
    m_apps->style()->polish(m_apps);
    // A program deleted since it was listed leaves Export disabled. Row -1 has no data and counts
    // as an empty path.
    m_exportButton->setEnabled(namesExistingFileOrFolder(m_apps->itemData(index, Qt::UserRole).toString()));
}

void ExportToApplicationDlg::onCurrentTextChanged(QString text)
{
    // The closed field cuts long names short, so the tooltip carries the full one.
    m_apps->setToolTip(text);
}

// Remembers the choice only if it still exists, so a vanished program does not replace the
// previous one in the settings. accept() ends exec() in exportItemsToApplication(), which then
// reads the choice from the dialog.
void ExportToApplicationDlg::onExport()
{
    const QString path = selectedApplicationPath();
    if (namesExistingFileOrFolder(path))
        ORVO_Lumetrav1::CSettings().setValue(kSelectedAppKey, path);
    accept();
}

namespace {

/// What one photo has to hand over: its original and its output, each
/// empty when the file is not there. An output deleted outside the program
/// leaves only the original.
struct ExportFiles
{
    QString source;
    QString output;
};

// A null item gives two empty paths. An item that is not a CFileItem has no output here, so only
// its source can be handed over.
ExportFiles exportFilesOf(const QSharedPointer<CAbstractFileItem>& item)
{
    ExportFiles files;
    if (!item)
        return files;
    const QString source = item->attribute(faSourcePath).toString();
    if (QFile::exists(source))
        files.source = source;
    const auto* fileItem = dynamic_cast<const CFileItem*>(item.data());
    const QString output = fileItem ? fileItem->processedFilePath() : QString();
    if (QFile::exists(output))
        files.output = output;
    return files;
}

// A photo with both files gives just its output, or the original followed by the output when
// withOriginals is set. One without an output gives its original either way; one with neither adds
// nothing.
QStringList listed(const QList<ExportFiles>& photos, bool withOriginals)
{
    QStringList files;
    for (const ExportFiles& photo : photos) {
        if ((withOriginals || photo.output.isEmpty()) && !photo.source.isEmpty())
            files << QDir::toNativeSeparators(photo.source);
        if (!photo.output.isEmpty())
            files << QDir::toNativeSeparators(photo.output);
    }
    return files;
}

} // namespace

QStringList exportFileList(const QList<QSharedPointer<CAbstractFileItem>>& items, bool withOriginals)
{
    QList<ExportFiles> photos;
    for (const QSharedPointer<CAbstractFileItem>& item : items)
        photos << exportFilesOf(item);
    return listed(photos, withOriginals);
}

// Returns true only when the files were passed on; nothing to export, a cancelled dialog and a
// failed opening give false. Of five items, one with neither file and two with an output, the
// dialog gets 2 unprocessed and 2 processed and says 4 photos.
bool exportItemsToApplication(QWidget* parent, const QList<QSharedPointer<CAbstractFileItem>>& items)
{
    // Each photo is looked at once. Those with nothing left to hand over are
    // neither counted nor sent; one whose output is gone counts as not
    // processed, since its original goes in its place.
    QList<ExportFiles> photos;
    int processed = 0;
    for (const QSharedPointer<CAbstractFileItem>& item : items) {
        const ExportFiles files = exportFilesOf(item);
        if (files.source.isEmpty() && files.output.isEmpty())
            continue;
        photos << files;
        if (!files.output.isEmpty())
            ++processed;
    }
    if (photos.isEmpty())
        return false;
    ExportToApplicationDlg dialog(photos.size() - processed, processed, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog is closed but still alive here, so its choices can be read. The files found
    // before it opened are used as they were.
    const QString application = dialog.selectedApplicationPath();
    if (!ORVO_Lumetrav1::openFilesInApplication(application,
                                                listed(photos, dialog.exportOriginalRawFiles()))) {
        ORVO_LOG('E', "Failed to open files in application: " << application);
        return false;
    }
    return true;
}
