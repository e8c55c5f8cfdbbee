/*
 * Paints single cells of the file browser's list into images and compares chosen pixels,
 * rectangles, icons and tool tips with expected values. The photo tests start from photoRow(),
 * which fills a plain QStandardItemModel with the roles the delegate reads, so no real files or
 * file model are needed. The painting tests then change one or two roles, let paintCell() draw the
 * row off screen and probe the result at points derived from the delegate's own geometry
 * functions. Those geometry functions are pinned to fixed numbers in geometry(), so the probes
 * rest on checked positions. The tool tip and header tests use a QListView as well, because they
 * need a widget.
 */
#include "modules/qvStandalone/fileModelView/delegates/LocalDriveModelDelegate.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/mainWindow/memoryStorage/FileBrowserThumbnailPixmap.h"

#include "support/TestMain.h"
#include "support/WidgetShot.h"

#include <QHelpEvent>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QToolTip>

namespace {
const QColor kAccent(QStringLiteral("#31ddd3"));
const QColor kBackground(QStringLiteral("#151515"));
const QColor kThumbnail(200, 40, 40);

// Compares channel by channel and ignores alpha; each channel may differ by up to the tolerance.
// Against kBackground, whose channels are 21, a grey of 31 passes with the default 12 and a grey
// of 34 does not.
bool near(QRgb pixel, const QColor& colour, int tolerance = 12)
{
    return qAbs(qRed(pixel) - colour.red()) <= tolerance &&
           qAbs(qGreen(pixel) - colour.green()) <= tolerance &&
           qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

QString describe(QRgb pixel)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}
} // namespace

// Each private slot is one test. A slot ending in _data fills a table first, and its namesake then
// runs once for each row of it.
class tst_FileDataModelDelegate : public QObject
{
    Q_OBJECT

    /// One photo row with a 400 x 300 thumbnail of a flat colour.
    QStandardItem* photoRow(QStandardItemModel& model)
    {
        auto* item = new QStandardItem;
        // The flat colour makes any pixel inside the thumbnail as good as another, so an expected
        // value can be computed from kThumbnail alone. The 4:3 size has to match the QSize(400,
        // 300) that the tests pass to thumbnailRect().
        QPixmap pixmap(400, 300);
        pixmap.fill(kThumbnail);
        item->setData(pixmap, Qt::DecorationRole);
        item->setData(QStringLiteral("/photos/IMG_0001.CR2"), EffectivePathRole);
        item->setData(QStringLiteral("/photos/IMG_0001.CR2"), ExistingFileRole);
        item->setData(ItemNotProcessed, ProcessingStatusRole);
        item->setData(tlsExifSettled, ThumbnailStateRole);
        // 1.0 means that no fade-in is running, so the thumbnail is drawn at full size and
        // opacity.
        item->setData(1.0, ThumbnailAnimationRole);
        item->setData(0, ErrorCodeRole);
        // The model takes ownership here; the returned pointer lets a test change roles afterwards
        // and stays valid while the row exists.
        model.appendRow(item);
        return item;
    }

    QImage paintCell(QStandardItemModel& model, QStyle::State state,
                     const QRect& cell = QRect(0, 0, 206, 206))
    {
        CLocalDriveModelDelegate delegate;
        // The image reaches from the origin to the cell's far corner, so a cell that does not
        // start at (0, 0) still fits. QRect::right() is left + width - 1, hence the + 1: a 206
        // wide cell at 0 gives 206 columns.
        QImage image(cell.right() + 1, cell.bottom() + 1, QImage::Format_ARGB32_Premultiplied);
        // White is far from the dark colours the tests expect, so a place the delegate leaves
        // unpainted cannot pass for background.
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = cell;
        option.state = state;
        delegate.paint(&painter, option, model.index(0, 0));
        // Painting must end before the image is returned, while the painter still refers to it.
        painter.end();
        return image;
    }

private slots:
    void geometry_data()
    {
        QTest::addColumn<QRect>("cell");
        QTest::addColumn<QRect>("badge");
        QTest::addColumn<QRect>("enlarge");
        QTest::addColumn<QRect>("checkMark");
        QTest::addColumn<QRect>("thumbnailOf4x3");

        // Inner rectangle: 4 px in at the top left, 3 px at the bottom right.
        QTest::newRow("206 at the origin")
            << QRect(0, 0, 206, 206) << QRect(5, 5, 38, 38) << QRect(161, 161, 38, 38)
            << QRect(173, 4, 28, 28) << QRect(38, 55, 130, 97);
        QTest::newRow("245 moved") << QRect(10, 20, 245, 245) << QRect(15, 25, 38, 38)
                                   << QRect(210, 220, 38, 38) << QRect(222, 24, 28, 28)
                                   << QRect(48, 80, 169, 126);
        QTest::newRow("300") << QRect(0, 0, 300, 300) << QRect(5, 5, 38, 38) << QRect(255, 255, 38, 38)
                             << QRect(267, 4, 28, 28) << QRect(38, 66, 224, 168);
    }

    void geometry()
    {
        QFETCH(QRect, cell);
        QFETCH(QRect, badge);
        QFETCH(QRect, enlarge);
        QFETCH(QRect, checkMark);
        QFETCH(QRect, thumbnailOf4x3);
        QCOMPARE(CFileDataModelDelegate::badgeRect(cell), badge);
        QCOMPARE(CFileDataModelDelegate::enlargeRect(cell), enlarge);
        QCOMPARE(CFileDataModelDelegate::checkMarkRect(cell), checkMark);
        QCOMPARE(CFileDataModelDelegate::thumbnailRect(cell, QSize(400, 300)), thumbnailOf4x3);
        QVERIFY(CFileDataModelDelegate::thumbnailRect(cell, QSize()).isNull());
        // A panorama's thumbnail of one pixel's height keeps a line of it.
        const QRect line = CFileDataModelDelegate::thumbnailRect(cell, QSize(400, 1));
        // Scaled down to a 130 px box, the height would be 130 / 400 = 0.325 px and round to
        // nothing; it is raised to 1.
        QCOMPARE(line.size(), QSize(CFileDataModelDelegate::thumbnailBox(cell).width(), 1));
    }

    void statusIcon_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("hasProcessedPath");
        QTest::addColumn<bool>("badge");
        QTest::newRow("not processed") << 0 << false << false;
        // An existing output earns a badge even when the status is not processed, as for a photo
        // whose output was made earlier. The last row shows the limit: a negative status gives
        // none, output or not.
        QTest::newRow("not processed with an output") << 0 << true << true;
        QTest::newRow("processing with an output") << 1 << true << true;
        QTest::newRow("processing") << 1 << false << false;
        QTest::newRow("processed") << 2 << false << true;
        QTest::newRow("negative") << -1 << true << false;
    }

    void statusIcon()
    {
        QFETCH(int, status);
        QFETCH(bool, hasProcessedPath);
        QFETCH(bool, badge);
        CLocalDriveModelDelegate delegate;
        QCOMPARE(!delegate.statusIcon(status, hasProcessedPath).isNull(), badge);
    }

    void pixmapTargets_data()
    {
        QTest::addColumn<QSize>("pixmap");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRectF>("target");
        // The targets lie in a 100 x 100 square. Fitting 400 x 200 scales by 100 / 400, giving 100
        // x 50 with (100 - 50) / 2 = 25 above it.
        QTest::newRow("fit landscape")
            << QSize(400, 200) << int(Qt::KeepAspectRatio) << QRectF(0, 25, 100, 50);
        QTest::newRow("fit portrait")
            << QSize(200, 400) << int(Qt::KeepAspectRatio) << QRectF(25, 0, 50, 100);
        // The height of 0.25 is raised to 1 and still centred: (100 - 1) / 2 = 49.5.
        QTest::newRow("fit a line") << QSize(400, 1) << int(Qt::KeepAspectRatio) << QRectF(0, 49.5, 100, 1);
        // Covering scales by the larger factor, 100 / 200, to 200 x 100. The left edge is (100 -
        // 200) / 2 = -50, and one pixel is then added to width and height without moving that
        // corner.
        QTest::newRow("cover landscape, one pixel larger")
            << QSize(400, 200) << int(Qt::KeepAspectRatioByExpanding) << QRectF(-50, 0, 201, 101);
    }

    void pixmapTargets()
    {
        QFETCH(QSize, pixmap);
        QFETCH(int, mode);
        QFETCH(QRectF, target);
        QCOMPARE(
            CKestrelDelegate::pixmapTargetRect(QRectF(0, 0, 100, 100), pixmap, Qt::AspectRatioMode(mode)),
            target);
    }

    // The picture: thumbnail in its box, selection frame, dimming, progress.
    void paintsAPhotoCell()
    {
        QStandardItemModel model;
        photoRow(model);
        const QRect thumbnail = CFileDataModelDelegate::thumbnailRect(QRect(0, 0, 206, 206), QSize(400, 300));

        QImage plain = paintCell(model, QStyle::State_Enabled);
        QVERIFY2(near(plain.pixel(thumbnail.center()), kThumbnail),
                 qPrintable(describe(plain.pixel(thumbnail.center()))));
        // The thumbnail spans x 38 to 167, so x = 20 lies beside it, and x = 2 lies in the 4 px
        // margin where the selection frame appears below.
        QVERIFY(near(plain.pixel(20, 100), kBackground));
        QVERIFY(near(plain.pixel(2, 100), kBackground));

        const QImage selected = paintCell(model, QStyle::State_Enabled | QStyle::State_Selected);
        QVERIFY2(near(selected.pixel(2, 100), kAccent), qPrintable(describe(selected.pixel(2, 100))));
        // The check mark sits in the top-right corner.
        QVERIFY(near(selected.pixel(CFileDataModelDelegate::checkMarkRect(QRect(0, 0, 206, 206)).topLeft() +
                                    QPoint(6, 6)),
                     kAccent, 40));
        QVERIFY(!near(plain.pixel(CFileDataModelDelegate::checkMarkRect(QRect(0, 0, 206, 206)).topLeft() +
                                  QPoint(6, 6)),
                      kAccent, 40));

        // A failed processing dims the thumbnail to half.
        model.item(0)->setData(6, ErrorCodeRole);
        const QImage failed = paintCell(model, QStyle::State_Enabled);
        const QRgb dimmed = failed.pixel(thumbnail.left() + 3, thumbnail.top() + 3);
        // The dimming goes towards black: 200 / 2 = 100 and 40 / 2 = 20. A blend with the
        // background would give (200 + 21) / 2 = 110 in red, which the tolerance of 6 rejects.
        QVERIFY2(near(dimmed, QColor(100, 20, 20), 6), qPrintable(describe(dimmed)));
        // The error is taken back so that the dimming checked next can come only from the missing
        // State_Enabled.
        model.item(0)->setData(0, ErrorCodeRole);

        // Being processed: dimmed (not enabled), checked, a progress line.
        model.item(0)->setData(ItemProcessing, ProcessingStatusRole);
        model.item(0)->setData(0.5, ProcessingProgressRole);
        const QImage processing = paintCell(model, QStyle::State_None);
        const int lineY = thumbnail.bottom();
        // At a progress of 0.5 the line covers about the left 65 of 130 px in the thumbnail's
        // bottom row, so the probe 5 px from the left is accent and the one 5 px from the right is
        // not.
        QVERIFY2(near(processing.pixel(thumbnail.left() + 5, lineY), kAccent),
                 qPrintable(describe(processing.pixel(thumbnail.left() + 5, lineY))));
        QVERIFY(!near(processing.pixel(thumbnail.right() - 5, lineY), kAccent));
        const QRgb disabled = processing.pixel(thumbnail.left() + 3, thumbnail.top() + 3);
        QVERIFY2(near(disabled, QColor(100, 20, 20), 6), qPrintable(describe(disabled)));
        // The check mark shows although State_Selected is not set; being processed is enough.
        QVERIFY(near(processing.pixel(CFileDataModelDelegate::checkMarkRect(QRect(0, 0, 206, 206)).topLeft() +
                                      QPoint(6, 6)),
                     kAccent, 40));
    }

    void fadeInGrowsFromTheCentre()
    {
        QStandardItemModel model;
        photoRow(model)->setData(0.5, ThumbnailAnimationRole);
        const QRect thumbnail = CFileDataModelDelegate::thumbnailRect(QRect(0, 0, 206, 206), QSize(400, 300));
        const QImage image = paintCell(model, QStyle::State_Enabled);
        // The corner of the full-size thumbnail is still background.
        QVERIFY(near(image.pixel(thumbnail.topLeft() + QPoint(2, 2)), kBackground));
        // The centre is the thumbnail at half opacity over the background.
        const QRgb centre = image.pixel(thumbnail.center());
        // Unlike the dimming above, a fade-in blends with the background, so 0x15 = 21 enters the
        // sum: red is (200 + 21) / 2 = 110, green and blue are (40 + 21) / 2 = 30.
        QVERIFY2(near(centre, QColor((200 + 0x15) / 2, (40 + 0x15) / 2, (40 + 0x15) / 2), 8),
                 qPrintable(describe(centre)));
    }

    void failedThumbnailAndCaption()
    {
        QStandardItemModel model;
        // The item keeps its red pixmap under Qt::DecorationRole, so the result shows that the
        // state decides what is drawn, not a missing pixmap.
        photoRow(model)->setData(tlsFailed, ThumbnailStateRole);
        const QImage image = paintCell(model, QStyle::State_Enabled | QStyle::State_MouseOver);
        const QRect thumbnail = CFileDataModelDelegate::thumbnailRect(QRect(0, 0, 206, 206), QSize(400, 300));
        // No thumbnail drawn: the not-available picture instead.
        QVERIFY(!near(image.pixel(thumbnail.center() + QPoint(30, 0)), kThumbnail, 30));
    }

    void statusToolTip()
    {
        QStandardItemModel model;
        photoRow(model);
        CLocalDriveModelDelegate delegate;
        QCOMPARE(delegate.statusToolTip(model.index(0, 0)), QString());
        // Processed without an item record: nothing to tell.
        model.item(0)->setData(ItemProcessed, ProcessingStatusRole);
        QCOMPARE(delegate.statusToolTip(model.index(0, 0)), QString());
    }

    void fileNameToolTipShownAsWritten_data()
    {
        QTest::addColumn<QString>("name");
        // Qt's tool tips render text that looks like rich text, which would swallow the tags in
        // such names. The entities row guards the opposite case: text that already looks escaped
        // must not be decoded.
        QTest::newRow("tag") << "IMG<b>_0001.CR2";
        QTest::newRow("entities") << "a&lt;b&gt;.NEF";
        QTest::newRow("line break") << "x<br>y.NEF";
        QTest::newRow("ampersand") << "Tom & Jerry.CR2";
    }

    void fileNameToolTipShownAsWritten()
    {
        QFETCH(QString, name);
        QStandardItemModel model;
        photoRow(model)->setData(name, Qt::ToolTipRole);
        QListView view;
        view.setViewMode(QListView::IconMode);
        view.setModel(&model);
        CLocalDriveModelDelegate delegate;
        // The view does not take ownership of the delegate, which therefore lives on the stack.
        view.setItemDelegate(&delegate);
        view.resize(400, 400);
        view.show();
        // The cell's position on the screen is meaningful only once the window is shown and laid
        // out.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Over the middle of the thumbnail, away from the badges.
        const QPoint centre = view.visualRect(model.index(0, 0)).center();
        const QPoint global = view.viewport()->mapToGlobal(centre);
        QCursor::setPos(global);
        QHelpEvent event(QEvent::ToolTip, centre, global);
        // sendEvent() delivers at once, so the tip can be read straight after it.
        QApplication::sendEvent(view.viewport(), &event);
        QCOMPARE(LumTest::shownToolTip(), name);
        // The tool tip belongs to the whole application; left open, it could be mistaken for the
        // next row's.
        QToolTip::hideText();
    }

    void headerRow()
    {
        QStandardItemModel model;
        auto* header = new QStandardItem(QStringLiteral("Monday, 1 January 2018"));
        header->setData(true, HeaderRowRole);
        header->setData(Qt::Checked, Qt::CheckStateRole);
        header->setData(true, HeaderCheckedRole);
        model.appendRow(header);
        QListView view;
        view.setModel(&model);
        CLocalDriveModelDelegate delegate;
        QImage image(400, 25, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 400, 25);
        option.state = QStyle::State_None;
        option.widget = &view;
        delegate.paint(&painter, option, model.index(0, 0));
        painter.end();
        // The first and last of the 25 rows are probed, so the header's background must fill its
        // full height.
        QVERIFY(near(image.pixel(200, 0), QColor(QStringLiteral("#2f2f2f")), 4));
        QVERIFY(near(image.pixel(200, 24), QColor(QStringLiteral("#2f2f2f")), 4));
        // The date of a fully selected group is drawn in the highlight colour.
        bool accent = false;
        // Where the glyphs fall depends on the font, so the area is searched for one accent pixel.
        // The tolerance of 60 cannot admit the background: its green is 47 against the accent's
        // 221.
        for (int x = 30; x < 200 && !accent; ++x)
            for (int y = 5; y < 20 && !accent; ++y)
                accent = near(image.pixel(x, y), kAccent, 60);
        QVERIFY(accent);
    }
};

// A Q_OBJECT class defined in a .cpp needs its generated .moc included in the same file, or its
// meta-object would be missing at link time.
LUM_TEST_MAIN(tst_FileDataModelDelegate)
#include "tst_FileDataModelDelegate.moc"
