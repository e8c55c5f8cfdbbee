#pragma once

#include <QSet>
#include <QSize>
#include <QSortFilterProxyModel>

#include "modules/qvStandalone/fileModelView/core/FileItem.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"

class CFileDataModelProxy;

namespace QueueBrowser {
/// The browser's filter-bar flags.
enum FilterType
{
    NotImported = 1,
    Imported = 2,
    Unprocessed = 4,
    Optimized = 8,
    Raw = 32,
    Jpeg = 64,
};
using FilterTypes = int;
} // namespace QueueBrowser

/// The model the photo browser's view shows: hides the rows the filter-bar
/// flags exclude, item kinds the browser does not show and outputs attached
/// to a source, and keeps a date header only while an item of its day shows.
class CFileDataModelProxyFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit CFileDataModelProxyFilter(bool showHeaderRows, QObject* parent = nullptr);

    QModelIndex parent(const QModelIndex& child) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    QModelIndex buddy(const QModelIndex& index) const override;

    QueueBrowser::FilterTypes filterTypes() const { return m_filterTypes; }
    /// False when the flags are already set; else re-filters every row.
    bool setFilterTypes(QueueBrowser::FilterTypes types);
    /// Items of this FileItemKind are never shown.
    void hideKind(int kind);
    QSet<int> hiddenKinds() const { return m_hiddenKinds; }
    bool isKindAccepted(const CAbstractFileItemPtr& item) const;
    /// The filter-bar test of an item row.
    bool applyFilter(const QModelIndex& index) const;
    /// Source rows that pass with the filter-bar flags ignored.
    int countRowsIgnoringFilter();

    /// While set, the filter-bar flags are ignored; only kind rules apply.
    bool bypass = false;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    /// The kind rule for an item of `kind` that has a buddy or not.
    bool acceptsKind(int kind, bool hasBuddy) const;
    /// The filter-bar test of the row `index` holding `item`, read through
    /// the row's data().
    bool passesFilter(const QModelIndex& index, const CAbstractFileItem& item, bool hasBuddy) const;
    /// Both tests of an item row: its kind, then the filter bar.
    bool acceptsItem(const QModelIndex& index, const CAbstractFileItemPtr& item) const;
    /// The same tests on the facts the list model keeps of a row.
    bool acceptsFacts(const CFileDataModel::FilterFacts& facts) const;
    /// Before every row is tested: lets the list model bring its facts up to date.
    void refreshListModelFacts() const;

    /// The list model under the source, when the source is the list model
    /// itself or the date-header proxy right above it; then `dates` is that
    /// proxy (or null). Rows of these models are tested without data().
    const CFileDataModel* listModelBelow(const CFileDataModelProxy** dates) const;
    /// filterAcceptsRow() read straight from the list model's items.
    bool acceptsRowDirectly(int sourceRow, const CFileDataModelProxy* dates,
                            const CFileDataModel& items) const;

    const bool m_showHeaderRows;
    QueueBrowser::FilterTypes m_filterTypes = 0;
    QSet<int> m_hiddenKinds;
};

/// The same filter for the film strip: no header rows, one fixed cell size.
class CFilmStripModelProxyFilter : public CFileDataModelProxyFilter
{
    Q_OBJECT
public:
    explicit CFilmStripModelProxyFilter(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QSize m_itemSize{72, 72};
};
