/*
 * Builds the entries of the photo menu and turns the chosen one into a number the caller can act
 * on. Each add method makes its text from a count, then passes the new action through finish,
 * which stores the role in the action's data and sets whether it can be chosen. After the entries
 * are added, execute shows the menu and roleOf reads that data back, so an action that skipped
 * finish would come out as no action.
 */
#include "modules/qvStandalone/fileModelView/controllers/FileDataContextMenu.h"

#include "modules/qvStandalone/fileModelView/controllers/IPreviewInterface.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserUtils.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QDir>
#include <QFile>

namespace {
const char kSource[] = "FileDataContextMenu.cpp";
constexpr int kProcessAssertLine = 47;
constexpr int kCompareIndexAssertLine = 64;
constexpr int kExportAssertLine = 93;
constexpr int kDisplayAssertLine = 112;
constexpr int kRemoveAssertLine = 131;
constexpr int kRoleAssertLine = 152;

QAction* finish(QAction* action, int role, bool enabled, int line, const char* message)
{
    ORVO_ASSERT(action, kSource, line, message);
    if (!action)
        return nullptr;
    action->setData(role);
    action->setEnabled(enabled);
    return action;
}
} // namespace

CFileDataContextMenu::CFileDataContextMenu() : QMenu(nullptr)
{
    // The new flags are added to the current ones: replacing them would lose the popup type that
    // QMenu sets for itself.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::NoDropShadowWindowHint);
    setObjectName(QStringLiteral("thumbContextMenu"));
}

QAction* CFileDataContextMenu::addProcessEntry(CFileDataContextMenu* menu, int count)
{
    // A count of 0 gets the singular text too, but the entry is then disabled.
    const QString text = count < 2 ? tr("Process RAW photo to JPEG or DNG")
                                   : tr("Process %1 RAW photos to JPEG or DNG").arg(count);
    return finish(menu->addAction(text), IPreviewInterface::ProcessPhotos, count > 0, kProcessAssertLine,
                  "Bug!!!");
}

QAction* CFileDataContextMenu::addCompareEntry(CFileDataContextMenu* menu, const QModelIndex& index,
                                               bool comparisonShown)
{
    ORVO_ASSERT(index.isValid(), kSource, kCompareIndexAssertLine, "invalid index");
    if (!index.isValid())
        return nullptr;
    const QString shown = CQueueBrowserUtils::imagePathForIndex(index);
    // An empty processed path would name the working folder; an output that
    // is the row's own file has nothing to be compared with.
    const QString processedPath = index.data(ProcessedPathRole).toString();
    const QFileInfo processed(processedPath.isEmpty() ? QString() : QDir(processedPath).absolutePath());
    const CAbstractFileItemPtr item = index.data(FileItemRole).value<CAbstractFileItemPtr>();
    // The canonical path resolves links, so a link to the photo counts as the photo itself. It is
    // empty for a missing file; a lost source therefore does not block the comparison.
    const QString ownPath =
        item ? QFileInfo(item->attribute(faSourcePath).toString()).canonicalFilePath() : QString();
    // The processed file is known to exist before its canonical path is compared, since that path
    // would be empty for a missing file.
    const bool enabled = !shown.isEmpty() && QFile::exists(shown) && !processedPath.isEmpty() &&
                         processed.isFile() && processed.canonicalFilePath() != ownPath &&
                         index.data(ProcessingStatusRole).toInt() == ItemProcessed && !comparisonShown;
    QAction* action = menu->addAction(tr("Compare processing results"));
    return finish(action, IPreviewInterface::CompareResults, enabled, kCompareIndexAssertLine, "Bug!!!");
}

QAction* CFileDataContextMenu::addExportEntry(CFileDataContextMenu* menu, int count)
{
    const QString text =
        (count == 1 ? tr("Export to application") : tr("Export %1 photo(s) to application").arg(count)) +
        QStringLiteral("...");
    return finish(menu->addAction(text), IPreviewInterface::ExportToApplication, count > 0, kExportAssertLine,
                  "Bug!!! [Export to] Action is not valid");
}

// The text and the enabled state come separately because the caller counts files for the one and
// photos for the other.
QAction* CFileDataContextMenu::addDisplayInShellEntry(CFileDataContextMenu* menu, int count, bool enabled)
{
    const QString text = count < 2 ? tr("Display in Explorer") : tr("Display %1 in Explorer").arg(count);
    return finish(menu->addAction(text), IPreviewInterface::DisplayInExplorer, enabled, kDisplayAssertLine,
                  "Bug!!!");
}

QAction* CFileDataContextMenu::addRemoveEntry(CFileDataContextMenu* menu, int count)
{
    const QString text = count == 1 ? tr("Remove photo") : tr("Remove %1 photo(s)").arg(count);
    return finish(menu->addAction(text), IPreviewInterface::RemovePhotos, count > 0, kRemoveAssertLine,
                  "Bug!!! [Remove] Action is not valid");
}

int CFileDataContextMenu::roleOf(const QAction* action)
{
    // QMenu::exec returns null when the menu is closed without a choice, so this is an ordinary
    // case and raises no assertion.
    if (!action)
        return IPreviewInterface::NoAction;
    bool ok = false;
    const int role = action->data().toInt(&ok);
    ORVO_ASSERT(ok, kSource, kRoleAssertLine, "action data is not a role");
    return ok ? role : int(IPreviewInterface::NoAction);
}

int CFileDataContextMenu::execute(CFileDataContextMenu* menu, const QPoint& globalPos)
{
    return roleOf(menu->exec(globalPos));
}
