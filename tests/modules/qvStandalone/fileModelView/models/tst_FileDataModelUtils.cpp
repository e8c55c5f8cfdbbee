/*
 * Checks the free helper functions that the file grid's model code relies on: grouping rows into
 * ranges, comparing paths, reading status and items from model indexes, ordering capture times and
 * placing the fold icon. Qt Test runs the private slots one by one; a slot with a "_data" partner
 * runs once per table row and fetches its columns by name. The tests share no state, as each
 * builds its own model or view.
 */
#include "support/TestMain.h"
#include "support/TimeZone.h"

#include "modules/qvStandalone/fileModelView/models/FileDataModelUtils.h"

#include <QListView>
#include <QStandardItemModel>

using Ranges = QList<QPair<int, int>>;
// Lets the set travel through QVariant, which the test table's columns need; Qt already handles a
// QList of QPair by itself.
Q_DECLARE_METATYPE(std::set<int>)

class tst_FileDataModelUtils : public QObject
{
    Q_OBJECT
private slots:
    void rowsToRanges_data()
    {
        QTest::addColumn<std::set<int>>("rows");
        QTest::addColumn<Ranges>("ranges");
        QTest::newRow("empty") << std::set<int>{} << Ranges{};
        QTest::newRow("runs and singles")
            << std::set<int>{2, 3, 4, 7, 9, 10} << Ranges{{2, 4}, {7, 7}, {9, 10}};
        // A set iterates in ascending order, so -1 comes first; it is dropped when other rows
        // follow, leaving 0-1 and 5-5.
        QTest::newRow("leading -1 dropped") << std::set<int>{-1, 0, 1, 5} << Ranges{{0, 1}, {5, 5}};
        // With nothing after it, -1 is kept as a range of its own.
        QTest::newRow("only -1") << std::set<int>{-1} << Ranges{{-1, -1}};
    }

    void rowsToRanges()
    {
        QFETCH(std::set<int>, rows);
        QFETCH(Ranges, ranges);
        // The "::" is required: the slot has the helper's name and would hide it.
        QCOMPARE(::rowsToRanges(rows), ranges);
    }

    void normalizedPathKey_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("dot segments") << "/photos/./day/IMG_1.CR2"
                                      << "/photos/day/IMG_1.CR2" << true;
        QTest::newRow("doubled separators") << "/photos//day/IMG_1.CR2"
                                            << "/photos/day/IMG_1.CR2" << true;
        QTest::newRow("parent segment") << "/photos/x/../day/IMG_1.CR2"
                                        << "/photos/day/IMG_1.CR2" << true;
        QTest::newRow("letter case names another file") << "/photos/img_1.cr2"
                                                        << "/photos/IMG_1.CR2" << false;
    }

    void normalizedPathKey()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        // Only equality of the keys is checked, so their exact text may change.
        QCOMPARE(::normalizedPathKey(a) == ::normalizedPathKey(b), same);
    }

    void isIndexBeingProcessed()
    {
        QStandardItemModel model(3, 1);
        // Status 1 under this role counts as being processed, while 2 does not.
        model.setData(model.index(0, 0), 1, Qt::UserRole + 6);
        model.setData(model.index(1, 0), 2, Qt::UserRole + 6);
        QVERIFY(::isIndexBeingProcessed(model.index(0, 0)));
        QVERIFY(!::isIndexBeingProcessed(model.index(1, 0)));
        // A header row carries no status.
        QVERIFY(!::isIndexBeingProcessed(model.index(2, 0)));
        QVERIFY(!::isIndexBeingProcessed(QModelIndex()));
    }

    void itemsOfRows()
    {
        qRegisterMetaType<CAbstractFileItemPtr>("CAbstractFileItemPtr");
        const CAbstractFileItemPtr a(new CFileItem(QFileInfo("/photos/a.NEF"), SourceItem, nullptr, nullptr));
        const CAbstractFileItemPtr b(new CFileItem(QFileInfo("/photos/b.NEF"), SourceItem, nullptr, nullptr));
        QStandardItemModel model(4, 1);
        model.setData(model.index(0, 0), QVariant::fromValue(a), Qt::UserRole + 10);
        // Row 1 is a header row: no item at all; row 2 holds a null item.
        model.setData(model.index(2, 0), QVariant::fromValue(CAbstractFileItemPtr()), Qt::UserRole + 10);
        model.setData(model.index(3, 0), QVariant::fromValue(b), Qt::UserRole + 10);

        QCOMPARE(::itemFromIndex(model.index(0, 0)), a);
        QVERIFY(!::itemFromIndex(model.index(1, 0)));
        // The rows are deliberately out of order: 3, 1, 2, 0 must give b, a, so the result follows
        // the list passed in and skips the missing and null items.
        const QModelIndexList rows{model.index(3, 0), model.index(1, 0), model.index(2, 0),
                                   model.index(0, 0)};
        QCOMPARE(::itemsFromIndexes(rows), (QList<CAbstractFileItemPtr>{b, a}));
    }

    // The clock's reading orders a day's photos, as the grid does, also
    // through the hour the change to summer time skips, whose times the
    // image wrapper gives the offset in force then.
    void captureClockOrdersAsTheGrid()
    {
        const LumTest::TimeZoneScope paris("Europe/Paris");
        const QDate day(2026, 3, 29);
        // By UTC instant these would sort differently: 02:30 at +2 h is 00:30 UTC, before 01:50 at
        // +1 h, which is 00:50 UTC. Only the clock reading keeps 02:30 ahead.
        const QList<QDateTime> newestFirst{QDateTime(day, QTime(3, 10)),
                                           QDateTime(day, QTime(2, 30), Qt::OffsetFromUTC, 7200),
                                           QDateTime(day, QTime(1, 50))};
        for (int i = 1; i < newestFirst.size(); ++i)
            QVERIFY(captureClockMSecs(newestFirst[i - 1]) > captureClockMSecs(newestFirst[i]));
        // 01:50 is 110 minutes after midnight, so the values differ by 6,600,000 ms.
        QCOMPARE(captureClockMSecs(QDateTime(day, QTime(1, 50))) - captureClockMSecs(QDateTime(day, QTime())),
                 qint64(110) * 60 * 1000);
    }

    void headerFoldIconRect()
    {
        QStandardItemModel model(2, 1);
        QListView view;
        view.setModel(&model);
        view.resize(300, 200);
        const QModelIndex row = model.index(1, 0);
        const QRect visual = view.visualRect(row);
        // A row no wider than 30 pixels could not tell the icon's width from the row's.
        QVERIFY(visual.width() > 30);

        const QRect icon = ::headerFoldIconRect(&view, row);
        QCOMPARE(icon.left(), visual.left());
        QCOMPARE(icon.width(), 30);
        QCOMPARE(icon.top(), visual.top());
        QCOMPARE(icon.height(), visual.height());

        QVERIFY(::headerFoldIconRect(nullptr, row).isNull());
        QVERIFY(::headerFoldIconRect(&view, QModelIndex()).isNull());
    }
};

LUM_TEST_MAIN(tst_FileDataModelUtils)
#include "tst_FileDataModelUtils.moc"
