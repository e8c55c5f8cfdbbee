/*
 * Checks the texts shown for a photo's exposure, aperture, numbers, file sizes and date, and the
 * choice of the file sizes and image path for a model row. The formatting cases are tables of
 * input and expected text, with rows placed at the limits where rounding or the unit changes. The
 * row cases build a small QStandardItemModel, fill only the roles in question and use temporary
 * files of known length. Together they fix which source wins when several are present: the file
 * item, then the sizes role, then the existing file.
 */
#include "modules/qvStandalone/mainWindow/QueueBrowserUtils.h"

#include "modules/qvStandalone/fileModelView/core/FileItem.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"

#include "support/TestMain.h"

#include <QStandardItemModel>
#include <QTemporaryDir>

class tst_QueueBrowserUtils : public QObject
{
    Q_OBJECT
private slots:
    void exposureTimeText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // Zero stands for an unknown time and gives an empty text, which also avoids taking 1 / 0.
        QTest::newRow("none") << 0.0 << QString();
        QTest::newRow("one second") << 1.0 << "1.00\"";
        QTest::newRow("long") << 2.5 << "2.50\"";
        // 30 / 7 is 4.2857, shown as 4.29. From one second upwards the time is written as a
        // decimal with two places.
        QTest::newRow("long, rounded to two places") << 30.0 / 7.0 << "4.29\"";
        QTest::newRow("fraction") << 1.0 / 250.0 << "1/250\"";
        // Below a second the text is 1 over the rounded reciprocal: 1 / 0.8 = 1.25 becomes 1. The
        // choice of form goes by the time itself, so this stays a fraction and does not become
        // 1.00.
        QTest::newRow("just below a second") << 0.8 << "1/1\"";
        // 1 / 0.4 = 2.5: halves go up.
        QTest::newRow("half rounds up") << 0.4 << "1/3\"";
        // The reciprocal is 3.2, which rounds to 3, the same text as for 0.4.
        QTest::newRow("below half rounds down") << 1.0 / 3.2 << "1/3\"";
        QTest::newRow("very short") << 1.0 / 8000.0 << "1/8000\"";
    }
    void exposureTimeText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(CQueueBrowserUtils::exposureTimeText(seconds), text);
    }

    void apertureText_data()
    {
        QTest::addColumn<double>("fNumber");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0.0 << QString();
        // The decimal is kept even when it is zero, unlike in numberText, where it is dropped.
        QTest::newRow("whole") << 8.0 << "f/8.0";
        QTest::newRow("one decimal") << 2.8 << "f/2.8";
        QTest::newRow("rounded") << 5.66 << "f/5.7";
        QTest::newRow("wide") << 1.4 << "f/1.4";
    }
    void apertureText()
    {
        QFETCH(double, fNumber);
        QFETCH(QString, text);
        QCOMPARE(CQueueBrowserUtils::apertureText(fNumber), text);
    }
    void numberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("one decimal") << 1.5 << "1.5";
        // Rounding to one place comes first and gives 2.0; the zero decimal is then dropped. In
        // the same way 2.96 becomes 3 and 0.04 becomes 0.
        QTest::newRow("rounds to whole") << 2.04 << "2";
        QTest::newRow("rounds up to whole") << 2.96 << "3";
        QTest::newRow("tiny") << 0.04 << "0";
        // 1023 / 1024 is 0.999, which rounds to 1.0 and so to "1".
        QTest::newRow("just below one") << 1023.0 / 1024 << "1";
        QTest::newRow("large") << 5120.0 << "5120";
    }
    void numberText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(CQueueBrowserUtils::numberText(value), text);
    }

    void fileSizeText_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("second");
        QTest::addColumn<int>("buddyType");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("secondText");
        QTest::addColumn<int>("buddy");
        QTest::addColumn<QString>("unit");
        // A negative size means there is no file. Everything then stays empty and the buddy type
        // is reset to 0, although a second size and a type were passed in.
        QTest::newRow("missing") << qint64(-1) << qint64(5) << 2 << QString() << QString() << 0 << QString();
        QTest::newRow("bytes") << qint64(1023) << qint64(-1) << 0 << "1023" << QString() << 0 << "B";
        // The unit is chosen from the byte count before rounding. 1048575 is one byte short of a
        // megabyte, so it stays in KB, and 1023.999 is then rounded to 1024.
        QTest::newRow("just below a megabyte")
            << qint64(1048575) << qint64(-1) << 0 << "1024" << QString() << 0 << "KB";
        QTest::newRow("exactly one megabyte")
            << qint64(1048576) << qint64(-1) << 0 << "1" << QString() << 0 << "MB";
        QTest::newRow("kilobytes with buddy") << qint64(1024) << qint64(2048) << 2 << "1"
                                              << "2" << 2 << "KB";
        // The first size alone picks the unit. 1000 bytes are about 0.001 MB, so the second size
        // reads "0".
        QTest::newRow("second shares the unit") << qint64(2097152) << qint64(1000) << 3 << "2"
                                                << "0" << 3 << "MB";
        // 1536 / 1024 = 1.5. Without a second size the passed type 3 is reset to 0, so the type
        // never claims a buddy that has no size.
        QTest::newRow("no buddy type without second")
            << qint64(1536) << qint64(-1) << 3 << "1.5" << QString() << 0 << "KB";
        // The qint64 in front makes the whole product 64 bits wide; 5368709120 would overflow an
        // int. Divided by 1048576 it gives 5120.
        QTest::newRow("no unit above MB")
            << qint64(5) * 1024 * 1024 * 1024 << qint64(-1) << 0 << "5120" << QString() << 0 << "MB";
    }
    void fileSizeText()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, second);
        QFETCH(int, buddyType);
        const FileSizeText text = CQueueBrowserUtils::fileSizeText(size, second, buddyType);
        QTEST(text.size, "first");
        QTEST(text.secondSize, "secondText");
        QTEST(text.buddyType, "buddy");
        QTEST(text.unit, "unit");
    }

    // The preview's short and long size texts.
    void sizeTexts_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<QString>("longText");
        QTest::newRow("raw and DNG") << "24.5"
                                     << "61.2" << 2 << "24.5 + 61.2 MB"
                                     << "RAW 24.5 MB + DNG 61.2 MB";
        QTest::newRow("raw and JPEG") << "24.5"
                                      << "3" << 3 << "24.5 + 3 MB"
                                      << "RAW 24.5 MB + JPEG 3 MB";
        QTest::newRow("other buddy") << "24.5"
                                     << "3" << 1 << "24.5 + 3 MB"
                                     << "RAW 24.5 MB + %1 3 MB";
        // With a single size the short text shows it alone, without a plus sign, and the long text
        // stays empty. The next row does the same when only the second size is known.
        QTest::newRow("not processed") << "24.5" << QString() << 0 << "24.5 MB" << QString();
        QTest::newRow("only the output") << QString() << "61.2" << 2 << "61.2 MB" << QString();
        // The unit is set to MB for this row too, so a unit without any size must not produce a
        // text.
        QTest::newRow("nothing") << QString() << QString() << 0 << QString() << QString();
    }
    void sizeTexts()
    {
        QFETCH(QString, value);
        QFETCH(QString, second);
        QFETCH(int, flag);
        // The item is filled by hand, so the case tests only how the texts are joined and not how
        // the sizes are formatted.
        FileSizeTextItem item;
        item.size = value;
        item.secondSize = second;
        item.buddyType = flag;
        item.unit = QStringLiteral("MB");
        QTEST(item.shortText(), "shortText");
        QTEST(item.longText(), "longText");
    }

    void dateTimeText()
    {
        // An invalid date gives an empty text. In the valid one, day, hour, minute and second are
        // padded to two digits: 7 becomes 07 and 9:5:2 becomes 09:05:02.
        QCOMPARE(CQueueBrowserUtils::dateTimeText(QDateTime()), QString());
        QCOMPARE(CQueueBrowserUtils::dateTimeText(QDateTime(QDate(2024, 3, 7), QTime(9, 5, 2))),
                 QStringLiteral("07 Mar 2024 09:05:02"));
    }

    void fileSizesOfARow()
    {
        // A row without an item falls back to its sizes role, then to its existing file.
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("a.dng")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3000, 'x'));
        // Closing flushes the 3000 bytes, so that the size read from disk further down is
        // complete.
        file.close();
        QStandardItemModel model;
        auto* withSizes = new QStandardItem;
        withSizes->setData(QVariantList{qlonglong(2048), qlonglong(4096)}, FileSizesRole);
        auto* withFile = new QStandardItem;
        withFile->setData(file.fileName(), ExistingFileRole);
        // The model takes ownership of the items. Row 0 has only the sizes role, row 1 only a file
        // path, and row 2 nothing at all.
        model.appendRow(withSizes);
        model.appendRow(withFile);
        model.appendRow(new QStandardItem);
        FileSizeText sizes = CQueueBrowserUtils::fileSizesText(model.index(0, 0));
        QCOMPARE(sizes.size, QStringLiteral("2"));
        QCOMPARE(sizes.secondSize, QStringLiteral("4"));
        QCOMPARE(sizes.unit, QStringLiteral("KB"));
        sizes = CQueueBrowserUtils::fileSizesText(model.index(1, 0));
        // 3000 / 1024 = 2.93, shown as 2.9. There is no second size, as this row knows a single
        // file.
        QCOMPARE(sizes.size, QStringLiteral("2.9"));
        QVERIFY(sizes.secondSize.isEmpty());
        // A row without any source gives the empty result, the same as for a missing file.
        QCOMPARE(CQueueBrowserUtils::fileSizesText(model.index(2, 0)).unit, QString());
    }

    // A photo's own size and its output's, whatever its processing state.
    void fileSizesOfAPhotoAndItsOutput_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("not processed") << int(ItemNotProcessed);
        QTest::newRow("processing") << int(ItemProcessing);
        QTest::newRow("processed") << int(ItemProcessed);
    }

    void fileSizesOfAPhotoAndItsOutput()
    {
        QFETCH(int, status);
        QTemporaryDir dir;
        // The QFile is closed by its destructor when the lambda returns, so the bytes are on disk
        // before the items below are created.
        const auto write = [&](const QString& name, int size) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(size, 'x'));
        };
        write(QStringLiteral("a.crw"), 3000);
        write(QStringLiteral("a.dng"), 6144);
        auto source = QSharedPointer<CFileItem>::create(QFileInfo(dir.filePath(QStringLiteral("a.crw"))),
                                                        SourceItem, nullptr, nullptr);
        auto output = QSharedPointer<CFileItem>::create(QFileInfo(dir.filePath(QStringLiteral("a.dng"))),
                                                        ProcessedOutputItem, nullptr, nullptr);
        // Connects the output to its source, which is how the row can report both sizes although
        // only the source is stored in the model.
        source->setBuddy(CFileItem::ProcessedDngBuddy, output, false);
        source->setProcessingStatus(status);
        QStandardItemModel model;
        auto* row = new QStandardItem;
        // QVariant remembers the exact type put into it, so the pointer is converted to the base
        // type first; a reader asking for CAbstractFileItemPtr would not find a pointer to the
        // derived class.
        row->setData(QVariant::fromValue(CAbstractFileItemPtr(source)), FileItemRole);
        // These sizes would give "1", "2" and the unit B. Getting 2.9 and 6 KB below (3000 and
        // 6144 bytes) shows that the item comes before the role.
        row->setData(QVariantList{qlonglong(1), qlonglong(2)}, FileSizesRole); // stale
        model.appendRow(row);
        const FileSizeText sizes = CQueueBrowserUtils::fileSizesText(model.index(0, 0));
        QCOMPARE(sizes.size, QStringLiteral("2.9"));
        QCOMPARE(sizes.secondSize, QStringLiteral("6"));
        QCOMPARE(sizes.unit, QStringLiteral("KB"));
        QCOMPARE(sizes.buddyType, int(CFileItem::ProcessedDngBuddy));
    }

    void imagePathForIndex()
    {
        QTemporaryDir dir;
        const QString original = dir.filePath(QStringLiteral("a.dng"));
        // Opening for writing creates an empty file, which is all this case needs. The "out"
        // folder is never made, so the output path names a file that does not exist.
        QFile(original).open(QIODevice::WriteOnly);
        const QString output = dir.filePath(QStringLiteral("out/a.dng"));
        QStandardItemModel model;
        auto* buddy = new QStandardItem;
        buddy->setData(true, HasBuddyRole);
        buddy->setData(original, OriginalPathRole);
        buddy->setData(output, EffectivePathRole);
        // The reverse of the row above: the original path is the one that does not exist, and the
        // effective path names the existing file. Both rows must give the existing file.
        auto* movedOutput = new QStandardItem;
        movedOutput->setData(true, HasBuddyRole);
        movedOutput->setData(output, OriginalPathRole);
        movedOutput->setData(output, ProcessedPathRole);
        movedOutput->setData(original, EffectivePathRole);
        auto* missing = new QStandardItem;
        missing->setData(dir.filePath(QStringLiteral("gone.dng")), EffectivePathRole);
        model.appendRow(buddy);
        model.appendRow(movedOutput);
        model.appendRow(missing);
        // An invalid index gives an empty path.
        QCOMPARE(CQueueBrowserUtils::imagePathForIndex(QModelIndex()), QString());
        QCOMPARE(CQueueBrowserUtils::imagePathForIndex(model.index(0, 0)), original);
        QCOMPARE(CQueueBrowserUtils::imagePathForIndex(model.index(1, 0)), original);
        // With only an effective path set, that path is returned even though nothing exists there.
        QCOMPARE(CQueueBrowserUtils::imagePathForIndex(model.index(2, 0)),
                 dir.filePath(QStringLiteral("gone.dng")));
    }
};

LUM_TEST_GUILESS_MAIN(tst_QueueBrowserUtils)
#include "tst_QueueBrowserUtils.moc"
