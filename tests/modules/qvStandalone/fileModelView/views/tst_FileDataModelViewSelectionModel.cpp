/*
 * Checks how the selection model treats rows whose status is ItemProcessing. The tests build a
 * six-row model with chosen rows being processed, select a starting set, then send a command, a
 * layout change or a Qt convenience call and compare the sorted row numbers that remain. A plain
 * Clear or Deselect has to leave the rows being processed selected, while the other commands tried
 * here act on them as Qt does.
 */
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/fileModelView/views/FileDataModelViewSelectionModel.h"

#include "support/TestMain.h"

#include <QSortFilterProxyModel>
#include <QStandardItemModel>

using Rows = QList<int>;
// Test data columns hold their values by meta type, so the flags type must be declared before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(QItemSelectionModel::SelectionFlags)

class tst_FileDataModelViewSelectionModel : public QObject
{
    Q_OBJECT

    static QStandardItemModel* makeModel(QObject* parent, const Rows& processingRows)
    {
        auto* model = new QStandardItemModel(6, 1, parent);
        for (int row = 0; row < 6; ++row) {
            // The text is the original row number, which is what the sort in the layout test
            // orders by.
            auto* item = new QStandardItem(QString::number(row));
            item->setData(processingRows.contains(row) ? ItemProcessing : ItemNotProcessed,
                          ProcessingStatusRole);
            // Rows being processed are not enabled, as the list model says.
            if (processingRows.contains(row))
                item->setFlags(Qt::ItemIsSelectable);
            model->setItem(row, item);
        }
        return model;
    }

    // Makes one single-cell range per row, so the rows may have gaps; an empty list gives an empty
    // selection.
    static QItemSelection selectionOf(const QAbstractItemModel* model, const Rows& rows)
    {
        QItemSelection selection;
        for (int row : rows)
            selection.select(model->index(row, 0), model->index(row, 0));
        return selection;
    }

    // Expands the ranges themselves, because selectedIndexes() leaves out items that are not
    // enabled, and rows being processed are built that way. Ranges come in no fixed order, hence
    // the sort.
    static Rows selectedRows(const QItemSelectionModel& selectionModel)
    {
        Rows rows;
        for (const QItemSelectionRange& range : selectionModel.selection())
            for (int row = range.top(); row <= range.bottom(); ++row)
                rows << row;
        std::sort(rows.begin(), rows.end());
        return rows;
    }

private slots:
    void select_data()
    {
        QTest::addColumn<Rows>("processing");
        QTest::addColumn<Rows>("selectedBefore");
        QTest::addColumn<Rows>("given");
        QTest::addColumn<QItemSelectionModel::SelectionFlags>("command");
        QTest::addColumn<Rows>("selectedAfter");
        // The number of selectionChanged signals the command itself may cause; 0 means it must
        // leave the selection untouched and stay silent.
        QTest::addColumn<int>("changes");

        using F = QItemSelectionModel;
        // Rows 0, 1 and 2 are selected and 1 is being processed, so Clear drops 0 and 2 in a
        // single change and leaves 1.
        QTest::newRow("clear keeps the row being processed")
            << Rows{1} << Rows{0, 1, 2} << Rows{} << F::SelectionFlags(F::Clear) << Rows{1} << 1;
        QTest::newRow("clear with nothing being processed")
            << Rows{} << Rows{0, 2} << Rows{} << F::SelectionFlags(F::Clear) << Rows{} << 1;
        QTest::newRow("clear of rows being processed only changes nothing")
            << Rows{1, 3} << Rows{1, 3} << Rows{} << F::SelectionFlags(F::Clear) << Rows{1, 3} << 0;
        QTest::newRow("clear with processing selected elsewhere ignores the given rows")
            << Rows{4} << Rows{0, 4, 5} << Rows{0} << F::SelectionFlags(F::Clear) << Rows{4} << 1;
        QTest::newRow("deselect skips rows being processed")
            << Rows{2} << Rows{1, 2, 3} << Rows{1, 2, 3} << F::SelectionFlags(F::Deselect) << Rows{2} << 1;
        QTest::newRow("deselect of rows being processed only")
            << Rows{2} << Rows{1, 2} << Rows{2} << F::SelectionFlags(F::Deselect) << Rows{1, 2} << 0;
        // Row 2 is selected and being processed, yet Toggle deselects it: the protection does not
        // extend to this command.
        QTest::newRow("toggle is not intercepted")
            << Rows{2} << Rows{2} << Rows{2} << F::SelectionFlags(F::Toggle) << Rows{} << 1;
        QTest::newRow("clear and select replaces everything")
            << Rows{2} << Rows{2, 3} << Rows{5} << F::SelectionFlags(F::ClearAndSelect) << Rows{5} << 1;
        // The added Rows flag makes this differ from a plain Deselect, so row 2 goes together with
        // row 3.
        QTest::newRow("deselect with rows is not intercepted")
            << Rows{2} << Rows{2, 3} << Rows{2, 3} << (F::Deselect | F::Rows) << Rows{} << 1;
        QTest::newRow("select adds") << Rows{} << Rows{0} << Rows{4} << F::SelectionFlags(F::Select)
                                     << Rows{0, 4} << 1;
    }

    void select()
    {
        QFETCH(Rows, processing);
        QFETCH(Rows, selectedBefore);
        QFETCH(Rows, given);
        QFETCH(QItemSelectionModel::SelectionFlags, command);
        QFETCH(Rows, selectedAfter);
        QFETCH(int, changes);

        // Declared before the selection model and so destroyed after it, which keeps the item
        // model alive for as long as it is used.
        QObject owner;
        QStandardItemModel* model = makeModel(&owner, processing);
        CFileDataModelViewSelectionModel selectionModel(model);
        selectionModel.select(selectionOf(model, selectedBefore), QItemSelectionModel::Select);
        QCOMPARE(selectedRows(selectionModel), selectedBefore);

        // Attached after the starting selection, so that only signals from the tested command are
        // counted.
        QSignalSpy spy(&selectionModel, &QItemSelectionModel::selectionChanged);
        selectionModel.select(selectionOf(model, given), command);
        QCOMPARE(selectedRows(selectionModel), selectedAfter);
        QCOMPARE(spy.count(), changes);
    }

    // A layout change (a filter invalidated at a scan's end, rows moved into
    // place) keeps the selection, rows being processed included, though Qt
    // carries only enabled rows across it.
    void layoutChangeKeepsRowsBeingProcessed_data()
    {
        QTest::addColumn<bool>("throughFilter");
        QTest::newRow("filter invalidated") << true;
        QTest::newRow("rows sorted") << false;
    }

    void layoutChangeKeepsRowsBeingProcessed()
    {
        QFETCH(bool, throughFilter);
        QObject owner;
        QStandardItemModel* source = makeModel(&owner, Rows{2});
        QSortFilterProxyModel filter;
        filter.setSourceModel(source);
        QAbstractItemModel* model = throughFilter ? static_cast<QAbstractItemModel*>(&filter) : source;
        CFileDataModelViewSelectionModel selectionModel(model);
        selectionModel.select(selectionOf(model, Rows{0, 2, 4}), QItemSelectionModel::Select);
        if (throughFilter) {
            filter.invalidate();
            QCOMPARE(selectedRows(selectionModel), (Rows{0, 2, 4}));
        } else {
            // Old row r moves to 5 - r: the selected rows 0, 2 and 4 land on 5, 3 and 1, with the
            // row being processed now at 3.
            source->sort(0, Qt::DescendingOrder); // rows 5 4 3 2 1 0
            QCOMPARE(selectedRows(selectionModel), (Rows{1, 3, 5}));
        }
        // An extension of the selection, as a Shift+click makes, keeps them.
        Rows expected = selectedRows(selectionModel);
        // Picks a row outside the selection: 1 when the selection is 0, 2, 4 and 0 when it is 1,
        // 3, 5.
        const int unselected = expected.first() == 0 ? 1 : 0;
        // SelectCurrent replaces whatever Qt still holds as the current selection. The older rows
        // survive only if the layout change left them outside that part, giving 0, 1, 2, 4 or 0,
        // 1, 3, 5.
        selectionModel.select(selectionOf(model, Rows{unselected}), QItemSelectionModel::SelectCurrent);
        expected << unselected;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(selectedRows(selectionModel), expected);
    }

    // The index overload and QItemSelectionModel::clearSelection reach the
    // same rules.
    void indexOverloadAndClearSelection()
    {
        QObject owner;
        QStandardItemModel* model = makeModel(&owner, Rows{0});
        CFileDataModelViewSelectionModel selectionModel(model);
        selectionModel.select(selectionOf(model, Rows{0, 1}), QItemSelectionModel::Select);
        // Row 0 is being processed, so deselecting it by index changes nothing; clearSelection
        // below then drops row 1 alone.
        selectionModel.select(model->index(0, 0), QItemSelectionModel::Deselect);
        QCOMPARE(selectedRows(selectionModel), (Rows{0, 1}));
        selectionModel.clearSelection();
        QCOMPARE(selectedRows(selectionModel), Rows{0});
    }
};

LUM_TEST_MAIN(tst_FileDataModelViewSelectionModel)
#include "tst_FileDataModelViewSelectionModel.moc"
