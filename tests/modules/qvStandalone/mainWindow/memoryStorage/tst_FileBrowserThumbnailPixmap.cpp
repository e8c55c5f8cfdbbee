/*
 * Checks the state a thumbnail pixmap carries beside its pixels: what a default and a copied
 * object hold, and how advance, settleToExif and markCancelled move the state. The moves are a
 * table over integer state values, and the test puts the starting state back between operations,
 * so no column depends on the one before.
 */
#include "support/TestMain.h"

#include "modules/qvStandalone/mainWindow/memoryStorage/FileBrowserThumbnailPixmap.h"

class tst_FileBrowserThumbnailPixmap : public QObject
{
    Q_OBJECT
private slots:
    void defaultAndCopy()
    {
        const CFileBrowserThumbnailPixmap empty;
        QVERIFY(empty.isNull());
        QCOMPARE(empty.state(), int(tlsNothingRequested));

        QPixmap pixels(8, 6);
        pixels.fill(Qt::red);
        CFileBrowserThumbnailPixmap a(pixels, tlsHiResReady);
        CFileBrowserThumbnailPixmap b;
        b = a;
        // Set after the assignment: b must keep the state it was given, since each object carries
        // its own.
        a.setState(tlsFailed);
        QCOMPARE(b.state(), int(tlsHiResReady));
        QCOMPARE(b.size(), QSize(8, 6));
    }

    // Each row: the state before, then what advance, settleToExif and
    // markCancelled answer and leave behind.
    void transitions_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("advanced");
        QTest::addColumn<int>("afterAdvance");
        QTest::addColumn<bool>("settled");
        QTest::addColumn<int>("afterSettle");
        QTest::addColumn<int>("afterCancel");
        // Followed from row to row, advance walks 1, 2, 4, 3, 5 and then answers false and stays
        // at 5.
        QTest::newRow("nothing requested") << 1 << true << 2 << false << 1 << 7;
        QTest::newRow("exif requested") << 2 << true << 4 << true << 4 << 7;
        QTest::newRow("hi-res requested") << 3 << true << 5 << true << 4 << 7;
        QTest::newRow("exif settled") << 4 << true << 3 << true << 4 << 7;
        QTest::newRow("hi-res ready") << 5 << false << 5 << true << 4 << 7;
        QTest::newRow("failed") << 6 << false << 6 << false << 6 << 7;
        // settleToExif answers true and yet leaves 7 in place, so its answer alone does not tell
        // that the state changed.
        QTest::newRow("outdated") << 7 << true << 2 << true << 7 << 7;
        // 9 stands for a value outside the table's states: even markCancelled, which turns the
        // others into 7, leaves it alone.
        QTest::newRow("unknown") << 9 << false << 9 << false << 9 << 9;
    }

    void transitions()
    {
        QFETCH(int, from);
        QFETCH(bool, advanced);
        QFETCH(int, afterAdvance);
        QFETCH(bool, settled);
        QFETCH(int, afterSettle);
        QFETCH(int, afterCancel);

        CFileBrowserThumbnailPixmap p(QPixmap(), from);
        QCOMPARE(p.advance(), advanced);
        QCOMPARE(p.state(), afterAdvance);

        // advance may have moved the state, so it is put back before the next operation.
        p.setState(from);
        QCOMPARE(p.settleToExif(), settled);
        QCOMPARE(p.state(), afterSettle);

        p.setState(from);
        p.markCancelled();
        QCOMPARE(p.state(), afterCancel);
    }
};

LUM_TEST_MAIN(tst_FileBrowserThumbnailPixmap)
#include "tst_FileBrowserThumbnailPixmap.moc"
