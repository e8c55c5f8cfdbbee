#pragma once

#include <QAbstractProxyModel>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QModelIndex>
#include <QSize>
#include <QVector>

#include <memory>
#include <vector>

/// Groups the list model's items by capture day, newest day first, with one
/// header row before each day's items (newest first). A header can be folded,
/// which collapses the size hints of its items.
class CFileDataModelProxy : public QAbstractProxyModel
{
    Q_OBJECT
public:
    /// One proxy row: a header (no source row) or an item. Small, as there
    /// is one a photo: the source index is made when asked for.
    struct RowEntry
    {
        QDateTime time;
        int sourceRow = -1;
        quint8 checkState = Qt::Checked;
        bool headerChecked = false;

        bool isHeader() const { return sourceRow < 0; }
        bool operator==(const RowEntry& other) const;
    };

    explicit CFileDataModelProxy(QObject* parent = nullptr);
    ~CFileDataModelProxy() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndex buddy(const QModelIndex& index) const override;
    void setSourceModel(QAbstractItemModel* model) override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

    /// What a header row answers for `role`; false for item rows.
    bool dateHeaderData(int row, int role, QVariant& result) const;
    /// Header rows span `headerWidth`; item cells are squares of `cellSize`.
    void setSizeHints(int headerWidth, int cellSize);
    /// The source row behind a row; -1 for a header row or a row outside
    /// the list.
    int sourceRowAt(int row) const
    {
        return row >= 0 && row < rowTotal() ? m_rows[std::size_t(row)].sourceRow : -1;
    }
    /// The proxy row of a source row, -1 when none.
    int rowOfSourceRow(int sourceRow) const;
    /// The header row above an item row, -1 when none.
    int headerRowOf(int row) const;
    /// The header rows, top to bottom.
    const QVector<int>& headerRows() const;

protected slots:
    void resetInternalData();

private:
    Q_INVOKABLE void onRowsInsertedToSourceModel(const QModelIndex& parent, int first, int last);
    Q_INVOKABLE void onRowsRemovedFromSourceModel(const QModelIndex& parent, int first, int last);
    Q_INVOKABLE void onSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                         const QVector<int>& roles);
    Q_INVOKABLE void onSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    Q_INVOKABLE void onSourceModelAboutToBeReset();
    Q_INVOKABLE void onSourceModelReset();

    int rowTotal() const { return int(m_rows.size()); }
    /// The source index of an item row; invalid for a header.
    QModelIndex sourceIndexOf(const RowEntry& entry) const;
    /// Negative when `a` goes first, positive when `b` does.
    int compare(const RowEntry& a, const RowEntry& b) const;

    /// Places the source rows first..last among the rows, where inserting
    /// them one by one would, and announces each run of adjacent new rows
    /// with one pair of insertion signals, or many runs at once.
    void insertSourceRows(int first, int last);
    /// Announces the new rows of `ordered`, the final list, as one block
    /// after the old rows, then moves them to their places with a layout
    /// change that carries persistent indexes along. Leaves the old list in
    /// `ordered`.
    void insertAsBlock(std::vector<RowEntry>& ordered, const std::vector<bool>& isNew);
    /// The group date of a source row; read from the list model without
    /// data() when it is the source.
    QDateTime sourceGroupDate(int sourceRow) const;
    /// The row list changed: the source-row and header tables are rebuilt
    /// when next asked.
    void rowsMoved()
    {
        m_sourceRowsValid = false;
        m_headerRowsValid = false;
    }
    void updateSourceRows() const;
    /// Brings a table that was current before source rows first..last and
    /// the run of rows erasedFirst..erasedLast went up to date, where a
    /// rebuild would read every entry again.
    void sourceRowsRemoved(int first, int last, int erasedFirst, int erasedLast);
    /// Re-announces a header, so that filters above re-test it when the set
    /// of its items changed.
    void touchHeader(int headerRow);

    /// A vector: a list would hold each entry in a heap node of its own.
    std::vector<RowEntry> m_rows;
    QSize m_headerSizeHint{0, 25};
    QSize m_cellSizeHint{-1, -1};
    QList<QDate> m_foldedDates;
    QList<QMetaObject::Connection> m_sourceConnections;
    /// Proxy row of each source row, as the entries store them (-1: none).
    mutable QVector<int> m_rowOfSource;
    mutable bool m_sourceRowsValid = false;
    /// Counts the table's rebuilds: a removal tells from it whether the
    /// table it began with is still the one held.
    mutable quint64 m_sourceRowsBuilt = 0;
    /// Kept between changes of the rows: a selection's count asks for it
    /// at each click, and a folder holds far fewer days than photos.
    mutable QVector<int> m_headerRows;
    mutable bool m_headerRowsValid = false;

    /// Working space of insertSourceRows(), kept with its capacity so that
    /// each merge does not fault in fresh pages again (but for the keys of
    /// a large one).
    struct Insertion;
    std::unique_ptr<Insertion> m_insertion;
};
