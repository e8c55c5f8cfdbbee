#pragma once

#include <QMenu>
#include <QModelIndex>

/// The right-click menu of the thumbnail grid and of the preview page.
class CFileDataContextMenu : public QMenu
{
    Q_OBJECT
public:
    CFileDataContextMenu();

    /// Each adds one entry whose action data is its IPreviewInterface role.
    static QAction* addProcessEntry(CFileDataContextMenu* menu, int count);
    static QAction* addCompareEntry(CFileDataContextMenu* menu, const QModelIndex& index,
                                    bool comparisonShown);
    static QAction* addExportEntry(CFileDataContextMenu* menu, int count);
    static QAction* addDisplayInShellEntry(CFileDataContextMenu* menu, int count, bool enabled);
    static QAction* addRemoveEntry(CFileDataContextMenu* menu, int count);

    /// Runs the menu at `globalPos`; the chosen entry's role, 0 for none.
    static int execute(CFileDataContextMenu* menu, const QPoint& globalPos);
    /// The role of a chosen action (0 for none or a bad one).
    static int roleOf(const QAction* action);
};
