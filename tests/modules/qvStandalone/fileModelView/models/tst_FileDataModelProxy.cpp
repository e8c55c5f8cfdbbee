/*
 * Checks how the proxy turns a flat list of dated source rows into day headers followed by that
 * day's items, newest first. The tests change a small source model by hand; its insert, remove,
 * change and reset signals drive the proxy, whose rows are then read back as text or through its
 * index mappings, with signal spies counting what it announced. A fresh source, proxy and model
 * tester are set up in that order around each test, so the tester follows the proxy from its empty
 * state. Expected results are either written out or taken from a second proxy that got the same
 * rows one at a time.
 */
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxy.h"

#include "support/TestMain.h"
#include "support/TimeZone.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// The result is in local time, so the instant it stands for depends on the time zone in force.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 5, day), QTime(hour, minute));
}

/// A list model of named rows with capture dates, changed by hand.
class DatedRows : public QAbstractListModel
{
public:
    struct Row
    {
        QString name;
        QDateTime date;
    };

    // A valid parent has no rows, which keeps the list flat.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_rows.size();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return QVariant();
        if (role == Qt::DisplayRole)
            return m_rows.at(index.row()).name;
        if (role == GroupDateRole)
            return m_rows.at(index.row()).date;
        // Other roles give an invalid variant, so a header, folding or size answer seen through
        // the proxy cannot come from here.
        return QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // The extra flag makes these rows differ from the default ones, so headerRows can tell
        // whether item flags come from the source.
        return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
    }

    // The list must not be empty: the announced last row would then lie before the first, which
    // beginInsertRows does not accept. With three rows present, adding two announces rows 3 to 4.
    void append(const QList<Row>& rows)
    {
        beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size() + rows.size() - 1);
        m_rows += rows;
        endInsertRows();
    }
    // Both ends are inclusive, as in beginRemoveRows. The end passed to erase is exclusive, hence
    // the + 1: remove(3, 4) takes out two rows.
    void remove(int first, int last)
    {
        beginRemoveRows(QModelIndex(), first, last);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        endRemoveRows();
    }
    // Announces a change without altering the row, which is enough to watch what the proxy passes
    // on. An empty role list means that any role may have changed.
    void touch(int row, const QVector<int>& roles) { emit dataChanged(index(row), index(row), roles); }
    void resetTo(const QList<Row>& rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }

private:
    QList<Row> m_rows;
};

/// The proxy's rows as text: "#<day>" for headers, the name for items.
QStringList layout(const QAbstractItemModel& proxy)
{
    QStringList rows;
    for (int row = 0; row < proxy.rowCount(); ++row) {
        const QModelIndex index = proxy.index(row, 0);
        // Items have no value for this role, and an invalid variant reads as false. The header of
        // undated rows has an invalid date, whose day() is 0, so it shows up as "#0".
        if (index.data(HeaderRowRole).toBool())
            rows << QStringLiteral("#%1").arg(index.data(GroupDateRole).toDate().day());
        else
            rows << index.data().toString();
    }
    return rows;
}

} // namespace

class tst_FileDataModelProxy : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_source.reset(new DatedRows);
        m_proxy.reset(new CFileDataModelProxy);
        m_proxy->setSourceModel(m_source.get());
        // Attached while the proxy is still empty, so the tester also checks the signals of the
        // first insertion. In QtTest mode a broken model rule fails the running test.
        m_tester.reset(new QAbstractItemModelTester(m_proxy.get(),
                                                    QAbstractItemModelTester::FailureReportingMode::QtTest));
    }

    void cleanup()
    {
        // Taken down in reverse order of construction, so that neither the tester nor the proxy is
        // left watching a deleted model.
        m_tester.reset();
        m_proxy.reset();
        m_source.reset();
    }

    void daysNewestFirst_data()
    {
        // Each list gives the order in which the indexes of the row list are appended. The
        // expected layout is the same for the three, so the arrival order must not show in the
        // result.
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("in order") << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("reversed") << QList<int>{4, 3, 2, 1, 0};
        QTest::newRow("mixed") << QList<int>{2, 4, 0, 3, 1};
    }
    void daysNewestFirst()
    {
        QFETCH(QList<int>, order);
        const QList<DatedRows::Row> rows{{"early", at(3, 8)},
                                         {"noon", at(3, 12)},
                                         {"evening", at(3, 19)},
                                         {"before", at(1, 23)},
                                         {"undated", QDateTime()}};
        // One row per insertion, each with its own signals.
        QSignalSpy inserted(m_proxy.get(), &QAbstractItemModel::rowsInserted);
        for (int i : order)
            m_source->append({rows.at(i)});
        // Days and times run newest first, and the undated row comes after the oldest day under a
        // header of its own.
        QCOMPARE(layout(*m_proxy),
                 QStringList({"#3", "evening", "noon", "early", "#1", "before", "#0", "undated"}));
        // Three of the five insertions also need a new header. Header and first item must arrive
        // in a single signal, which makes five signals and not eight.
        QCOMPARE(inserted.size(), 5);
        // Each item row maps back to its own source row.
        for (int row = 0; row < m_proxy->rowCount(); ++row) {
            const QModelIndex index = m_proxy->index(row, 0);
            // A header has no source row, so it maps to an invalid index, and that maps back to an
            // invalid index too.
            QCOMPARE(m_proxy->mapFromSource(m_proxy->mapToSource(index)),
                     index.data(HeaderRowRole).toBool() ? QModelIndex() : index);
        }
    }

    void sameTimeByDisplayText()
    {
        m_source->append({{"b", at(5, 10)}, {"B", at(5, 10)}, {"a", at(5, 10)}});
        // Times run downwards, but ties are settled by ascending text with case taken into
        // account: "B" sorts before "a" by character code. A comparison that ignored case would
        // put "a" first.
        QCOMPARE(layout(*m_proxy), QStringList({"#5", "B", "a", "b"}));
    }

    // A camera that keeps its clock through the change to summer time
    // writes times of the hour the change skips; they keep their place by
    // the clock, as the day's header does, one by one and in one batch.
    void hourSummerTimeSkipsByTheClock_data()
    {
        QTest::addColumn<bool>("oneByOne");
        QTest::newRow("one by one") << true;
        QTest::newRow("in one batch") << false;
    }
    void hourSummerTimeSkipsByTheClock()
    {
        QFETCH(bool, oneByOne);
        // Set before the local times below are built, because what they mean depends on the zone.
        const LumTest::TimeZoneScope paris("Europe/Paris");
        const QDate day(2026, 3, 29);
        // The image wrapper gives a skipped time the offset in force then.
        const auto skipped = [&day](int hour, int minute) {
            // The offset is 7200 seconds, two hours ahead of UTC. The skipped 02:10 is thus 00:10
            // UTC, earlier than the ordinary 01:20, which is 00:20 UTC. Sorting by instant would
            // place 02h10 after 01h20 in this newest-first list; sorting by the clock keeps it
            // before.
            return QDateTime(day, QTime(hour, minute), Qt::OffsetFromUTC, 7200);
        };
        const QList<DatedRows::Row> rows{{"01h20", QDateTime(day, QTime(1, 20))}, {"02h10", skipped(2, 10)},
                                         {"03h40", QDateTime(day, QTime(3, 40))}, {"02h30", skipped(2, 30)},
                                         {"01h50", QDateTime(day, QTime(1, 50))}, {"02h50", skipped(2, 50)},
                                         {"03h10", QDateTime(day, QTime(3, 10))}};
        if (oneByOne) {
            for (const DatedRows::Row& row : rows)
                m_source->append({row});
        } else {
            m_source->append(rows);
        }
        // The first row is the day's header and is dropped, as only the order of the items matters
        // here.
        QCOMPARE(layout(*m_proxy).mid(1),
                 QStringList({"03h40", "03h10", "02h50", "02h30", "02h10", "01h50", "01h20"}));
    }

    void batchMatchesOneByOne_data()
    {
        QTest::addColumn<int>("existing");
        QTest::addColumn<int>("added");
        QTest::addColumn<bool>("mixedSpecs");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("firstTime");
        const QByteArray utc("UTC");
        const QDateTime may = at(1, 8);
        // The numbers are the rows present beforehand and the rows added in one batch. With none
        // beforehand, the test also demands that a single signal announces the batch.
        QTest::newRow("into an empty proxy") << 0 << 60 << false << utc << may;
        QTest::newRow("among existing days") << 25 << 60 << false << utc << may;
        QTest::newRow("one row") << 10 << 1 << false << utc << may;
        QTest::newRow("local, UTC and offset times") << 0 << 90 << true << utc << may;
        QTest::newRow("mixed times among existing") << 30 << 90 << true << utc << may;
        // Large insertions are put under their days before each day is sorted.
        QTest::newRow("a large insertion") << 0 << 900 << false << utc << may;
        QTest::newRow("a large insertion among existing") << 40 << 900 << false << utc << may;
        QTest::newRow("a large insertion of mixed times") << 0 << 900 << true << utc << may;
        // New rows between old ones in many places go in as one block.
        QTest::newRow("between many old rows") << 300 << 300 << false << utc << may;
        QTest::newRow("mixed times between many old rows") << 300 << 300 << true << utc << may;
        // Around the night the clocks go back, one day holds local times in
        // and out of daylight-saving time, which times of day cannot order.
        const QByteArray berlin("Europe/Berlin");
        // The generated times start at 01:00 and reach up to 04:02 on five days from 26 October.
        // They therefore cover the night of 27 October 2024, when 03:00 goes back to 02:00 in this
        // zone.
        const QDateTime october(QDate(2024, 10, 26), QTime(1, 0));
        QTest::newRow("daylight-saving change") << 0 << 90 << false << berlin << october;
        QTest::newRow("large daylight-saving change") << 0 << 900 << false << berlin << october;
        QTest::newRow("large daylight-saving change, mixed") << 20 << 900 << true << berlin << october;
    }
    // Feeds the same rows to two proxies: the reference gets them singly, the tested one gets the
    // existing rows and then the rest as one batch. Both must end with the same rows in the same
    // places, whichever way the batch was inserted.
    void batchMatchesOneByOne()
    {
        QFETCH(int, existing);
        QFETCH(int, added);
        QFETCH(bool, mixedSpecs);
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, firstTime);
        const LumTest::TimeZoneScope inZone(zone.constData());
        // Few days, few distinct times and repeated names: many rows tie.
        // Times in other specs are ordered by the full comparison, local ones
        // by their day and time of day first: both must agree.
        QList<DatedRows::Row> rows;
        // The pattern repeats after 60 rows. Row 1 falls two days, three hours and one minute
        // after the first time, which is 3 May 11:01 when starting from 1 May 08:00, and is named
        // "n1"; row 61 gets the same name and time. Such full ties show whether both ways of
        // inserting settle equal rows alike.
        for (int i = 0; i < existing + added; ++i) {
            // Built anew from date and time of day, so the local time is read in the zone of this
            // data row and not in the one in force when the table was filled.
            const QDateTime local(firstTime.date().addDays((i * 7) % 5),
                                  firstTime.time().addSecs(3600 * ((i * 3) % 4) + 60 * ((i * 13) % 3)));
            // Every eleventh row is undated, starting with the first. The conversions below leave
            // such a row undated.
            QDateTime date = i % 11 == 0 ? QDateTime() : local;
            if (mixedSpecs && i % 4 == 1)
                date = date.toUTC();
            else if (mixedSpecs && i % 4 == 2)
                date = date.toOffsetFromUtc(5400);
            // A day beyond 32 bits, newest of all.
            if (mixedSpecs && i % 97 == 50)
                date = QDateTime(QDate::fromJulianDay(qint64(1) << 32), QTime(12, 0), Qt::UTC);
            rows << DatedRows::Row{QStringLiteral("n%1").arg(i % 3), date};
        }
        // Declared before the proxy that reads it, so it is destroyed after that proxy.
        DatedRows oneByOne;
        CFileDataModelProxy reference;
        reference.setSourceModel(&oneByOne);
        for (const DatedRows::Row& row : qAsConst(rows))
            oneByOne.append({row});

        // Without existing rows the call is skipped, since append needs at least one row.
        if (existing > 0)
            m_source->append(rows.mid(0, existing));
        // Created after the existing rows went in, so it counts only the signals of the batch.
        QSignalSpy inserted(m_proxy.get(), &QAbstractItemModel::rowsInserted);
        m_source->append(rows.mid(existing));
        QCOMPARE(layout(*m_proxy), layout(reference));
        // Rows with equal names look alike in the layout, so the source row behind each one is
        // compared as well. Headers give -1 on both sides.
        for (int row = 0; row < m_proxy->rowCount(); ++row)
            QCOMPARE(m_proxy->mapToSource(m_proxy->index(row, 0)).row(),
                     reference.mapToSource(reference.index(row, 0)).row());
        // Among existing rows the number of blocks depends on where the new rows fall, so only an
        // upper limit is checked: no more signals than separate insertions would send.
        if (existing == 0)
            QCOMPARE(inserted.size(), 1);
        else
            QVERIFY(inserted.size() <= added);
        // Each source row maps to its own proxy row and back.
        for (int s = 0; s < m_source->rowCount(); ++s) {
            const QModelIndex source = m_source->index(s, 0);
            QCOMPARE(m_proxy->mapToSource(m_proxy->mapFromSource(source)), source);
            // The direct row lookup must agree with the lookup through indexes.
            QCOMPARE(m_proxy->rowOfSourceRow(s), m_proxy->mapFromSource(source).row());
        }
    }

    void headerRows()
    {
        m_source->append({{"x", at(5, 10)}});
        const QModelIndex header = m_proxy->index(0, 0);
        const QModelIndex item = m_proxy->index(1, 0);
        // A header can be neither selected nor edited, whereas an item keeps the flags of its
        // source row.
        QCOMPARE(header.flags(), Qt::NoItemFlags);
        QCOMPARE(item.flags(), m_source->index(0, 0).flags());
        QVERIFY(!item.data(HeaderRowRole).isValid());
        QCOMPARE(header.data(Qt::DisplayRole).toString(),
                 QLocale::system().toString(QDate(2024, 5, 5), QLocale::LongFormat));
        QCOMPARE(header.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
        // The check state tells whether the day is open, and a new day starts open.
        // HeaderCheckedRole below is a separate mark, which starts unset.
        QCOMPARE(header.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(header.data(GroupDateRole), QVariant(QDate(2024, 5, 5)));
        QCOMPARE(header.data(HeaderCheckedRole).toBool(), false);
        QVERIFY(!header.data(FileItemRole).isValid());
        QVERIFY(!m_proxy->mapToSource(header).isValid());
        QVERIFY(m_proxy->hasChildren());
        QVERIFY(!m_proxy->hasChildren(header));
        QCOMPARE(m_proxy->headerRowOf(1), 0);
        // Only item rows have a header above them; asking for the header row itself gives -1.
        QCOMPARE(m_proxy->headerRowOf(0), -1);
        QCOMPARE(m_proxy->rowOfSourceRow(0), 1);
        // The source has just one row, so row 1 is out of range and gives -1.
        QCOMPARE(m_proxy->rowOfSourceRow(1), -1);

        QSignalSpy changed(m_proxy.get(), &QAbstractItemModel::dataChanged);
        QVERIFY(m_proxy->setData(header, true, HeaderCheckedRole));
        // Setting the value already held is refused and sends no signal, which is why one notice
        // is expected below.
        QVERIFY(!m_proxy->setData(header, true, HeaderCheckedRole));
        QCOMPARE(header.data(HeaderCheckedRole).toBool(), true);
        QCOMPARE(changed.size(), 1);
    }

    // Folding a day leaves its items in the proxy and only makes their size hints invalid, so row
    // numbers stay as they are. The rows here are #5, b, a, #4, c, numbered 0 to 4.
    void folding()
    {
        m_source->append({{"a", at(5, 10)}, {"b", at(5, 11)}, {"c", at(4, 9)}});
        m_proxy->setSizeHints(300, 120);
        const QModelIndex header = m_proxy->index(0, 0);
        // The first hint is the width of headers, which are 25 high; the second is the side of the
        // square items.
        QCOMPARE(header.data(Qt::SizeHintRole).toSize(), QSize(300, 25));
        QCOMPARE(m_proxy->index(1, 0).data(Qt::SizeHintRole).toSize(), QSize(120, 120));

        QSignalSpy changed(m_proxy.get(), &QAbstractItemModel::dataChanged);
        QVERIFY(m_proxy->setData(header, int(Qt::Unchecked), Qt::CheckStateRole));
        QVERIFY(!m_proxy->setData(header, int(Qt::Unchecked), Qt::CheckStateRole));
        QCOMPARE(changed.size(), 1);
        // Only the header is announced, and only for its check state, although the size hints of
        // its items change with it.
        QCOMPARE(changed.at(0).at(0).toModelIndex(), header);
        QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{Qt::CheckStateRole});
        QCOMPARE(m_proxy->index(1, 0).data(Qt::SizeHintRole).toSize(), QSize(-1, -1));
        QCOMPARE(m_proxy->index(2, 0).data(Qt::SizeHintRole).toSize(), QSize(-1, -1));
        // The other day stays open.
        QCOMPARE(m_proxy->index(4, 0).data(Qt::SizeHintRole).toSize(), QSize(120, 120));

        QVERIFY(m_proxy->setData(header, int(Qt::Checked), Qt::CheckStateRole));
        QCOMPARE(m_proxy->index(1, 0).data(Qt::SizeHintRole).toSize(), QSize(120, 120));
    }

    void sizeHintsAnnouncedOnce()
    {
        QList<DatedRows::Row> rows;
        for (int i = 0; i < 5; ++i)
            rows << DatedRows::Row{QStringLiteral("r%1").arg(i), at(1 + i, 10)};
        m_source->append(rows);
        // Five items on five different days make five headers as well.
        QCOMPARE(m_proxy->rowCount(), 10);
        QSignalSpy changed(m_proxy.get(), &QAbstractItemModel::dataChanged);
        // This pair must leave the proxy silent, with no notice for its ten rows.
        m_proxy->setSizeHints(0, -1);
        QCOMPARE(changed.size(), 0);
        m_proxy->setSizeHints(200, 100);
        m_proxy->setSizeHints(200, 100);
        // The repeated call adds nothing: one notice spans rows 0 to 9, headers and items alike.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 9);
        QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{Qt::SizeHintRole});
    }

    void removal()
    {
        // Source rows 0..7; days 5 (four items), 4 (two), 3 (one), 2 (one).
        m_source->append({{"s0", at(5, 1)},
                          {"s1", at(5, 2)},
                          {"s2", at(4, 1)},
                          {"s3", at(3, 1)},
                          {"s4", at(4, 2)},
                          {"s5", at(5, 3)},
                          {"s6", at(2, 1)},
                          {"s7", at(5, 4)}});
        QCOMPARE(layout(*m_proxy),
                 QStringList({"#5", "s7", "s5", "s1", "s0", "#4", "s4", "s2", "#3", "s3", "#2", "s6"}));
        QSignalSpy removed(m_proxy.get(), &QAbstractItemModel::rowsRemoved);

        // s3 is the only item of its day (header goes with it, in one removal
        // of two rows); s4 is one of two.
        m_source->remove(3, 4);
        QCOMPARE(layout(*m_proxy), QStringList({"#5", "s7", "s5", "s1", "s0", "#4", "s2", "#2", "s6"}));
        QCOMPARE(removed.size(), 2);
        // Last minus first plus one gives the number of rows in each removal. A set is compared
        // because the order of the two removals is left open.
        const QSet<int> sizes{removed.at(0).at(2).toInt() - removed.at(0).at(1).toInt() + 1,
                              removed.at(1).at(2).toInt() - removed.at(1).at(1).toInt() + 1};
        QCOMPARE(sizes, QSet<int>({1, 2}));
        // Source row 7 is row 5 now.
        const QModelIndex s7 = m_proxy->index(1, 0);
        QCOMPARE(m_proxy->mapToSource(s7), m_source->index(5, 0));
        QCOMPARE(m_proxy->mapFromSource(m_source->index(5, 0)), s7);
        // s6 was source row 6 and has moved up to 4 after two rows before it went. It is the only
        // item of the oldest day, so it must be the last proxy row.
        QCOMPARE(m_proxy->rowOfSourceRow(4), m_proxy->rowCount() - 1);

        // The last items go: the tester checks the announcement against
        // the rows still shown.
        m_source->remove(0, 5);
        QCOMPARE(m_proxy->rowCount(), 0);
        QVERIFY(!m_proxy->hasChildren());
    }

    // Removals keep the way from source rows to rows and back, also when
    // they are followed by more: a run of rows in one day is accounted for
    // without a new reading of all rows.
    void removalKeepsMapping_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QStringList>("after");
        // Source rows a, b (day 5), c, d (day 4), e (day 3).
        QTest::newRow("one of two") << 0 << 0 << QStringList({"#5", "b", "#4", "d", "c", "#3", "e"});
        QTest::newRow("last of its day") << 4 << 4 << QStringList({"#5", "b", "a", "#4", "d", "c"});
        QTest::newRow("a whole day, first") << 0 << 1 << QStringList({"#4", "d", "c", "#3", "e"});
        QTest::newRow("a whole day, between") << 2 << 3 << QStringList({"#5", "b", "a", "#3", "e"});
        // Takes b and c, one item from each of two days. Both days keep an item and hence their
        // headers.
        QTest::newRow("across two days") << 1 << 2 << QStringList({"#5", "a", "#4", "d", "#3", "e"});
    }
    void removalKeepsMapping()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QStringList, after);
        m_source->append(
            {{"a", at(5, 1)}, {"b", at(5, 2)}, {"c", at(4, 1)}, {"d", at(4, 2)}, {"e", at(3, 1)}});
        // Checks each remaining source row in both directions, so a row number that was not
        // shifted after a removal shows up.
        const auto checkMapping = [this] {
            for (int s = 0; s < m_source->rowCount(); ++s) {
                const QModelIndex source = m_source->index(s, 0);
                const QModelIndex row = m_proxy->mapFromSource(source);
                QVERIFY(row.isValid());
                QCOMPARE(m_proxy->mapToSource(row), source);
                QCOMPARE(m_proxy->rowOfSourceRow(s), row.row());
            }
        };
        m_source->remove(first, last);
        QCOMPARE(layout(*m_proxy), after);
        checkMapping();
        // The last source row, then the first, one at a time.
        m_source->remove(m_source->rowCount() - 1, m_source->rowCount() - 1);
        checkMapping();
        m_source->remove(0, 0);
        checkMapping();
    }

    // A change in an item must also be announced for the header of its day, even though the header
    // has no source row of its own.
    void dataChangeReachesHeader()
    {
        m_source->append({{"a", at(5, 10)}, {"b", at(5, 11)}, {"c", at(4, 9)}});
        QCOMPARE(layout(*m_proxy), QStringList({"#5", "b", "a", "#4", "c"}));
        QSignalSpy changed(m_proxy.get(), &QAbstractItemModel::dataChanged);
        m_source->touch(0, {ProcessingStatusRole});
        // Rows 0 (header) and 2 (a) are not adjacent: two notices, ascending.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.at(1).at(0).toModelIndex().row(), 2);
        QCOMPARE(changed.at(1).at(2).value<QVector<int>>(), QVector<int>{ProcessingStatusRole});
        changed.clear();
        m_source->touch(2, {});
        // Here header and item are neighbours, rows 3 and 4, so a single notice covers both.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 3);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 4);
    }

    void resetKeepsRemainingRows()
    {
        m_source->append({{"a", at(5, 10)}, {"b", at(4, 11)}});
        // A day is folded first, so that the reset meets a proxy holding state of its own besides
        // the rows.
        m_proxy->setData(m_proxy->index(0, 0), int(Qt::Unchecked), Qt::CheckStateRole);
        QSignalSpy reset(m_proxy.get(), &QAbstractItemModel::modelReset);
        m_source->resetTo({});
        QCOMPARE(reset.size(), 1);
        QCOMPARE(m_proxy->rowCount(), 0);

        // Filling the source through a reset sends no insert signals, so the proxy has to read the
        // rows itself and group them anew. One source reset must give exactly one proxy reset,
        // whether rows come or go.
        m_source->resetTo({{"c", at(2, 10)}, {"d", at(3, 11)}});
        QCOMPARE(reset.size(), 2);
        QCOMPARE(layout(*m_proxy), QStringList({"#3", "d", "#2", "c"}));
    }

    void sourceWithRowsIsTakenOver()
    {
        // A local source is used because the shared one is connected while still empty. It is
        // declared before the proxy and so outlives it.
        DatedRows source;
        source.append({{"a", at(5, 10)}, {"b", at(4, 11)}});
        CFileDataModelProxy proxy;
        proxy.setSourceModel(&source);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(layout(proxy), QStringList({"#5", "a", "#4", "b"}));
        // Shows that the proxy follows later changes too, and does not just read the rows once.
        // Row a was alone on its day, so its header goes with it.
        source.remove(0, 0);
        QCOMPARE(layout(proxy), QStringList({"#4", "b"}));
    }

private:
    // Declared from source to tester: members are destroyed in reverse order, which matches the
    // order in cleanup.
    std::unique_ptr<DatedRows> m_source;
    std::unique_ptr<CFileDataModelProxy> m_proxy;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

LUM_TEST_MAIN(tst_FileDataModelProxy)
#include "tst_FileDataModelProxy.moc"
