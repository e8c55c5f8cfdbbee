/*
 * Checks how two value types travel through QVariant: cached image facts written to and read from
 * a QDataStream, and a loader result passed by value. The stream tests pin the exact bytes,
 * because entries stored earlier must stay readable. Both types are registered before the tests
 * run, since reading a user type back looks it up by the name in the stream.
 */
#include "support/TestMain.h"

#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"
#include "modules/qvStandalone/mainWindow/tasks/ImageLoaderResult.h"

#include <QTemporaryDir>

class tst_ImageLoaderTypes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        CachedImageInfo::registerMetaType();
        CImageLoaderResult::registerMetaType();
    }

    // Each hex value is a bool byte, two 32-bit numbers for the size and two 64-bit ones,
    // big-endian. 6000 by 4000 becomes 00001770 00000fa0, 25000000 becomes 00000000017d7840, and
    // -1 is all f.
    void cachedInfoStreamForm_data()
    {
        QTest::addColumn<bool>("fromExif");
        QTest::addColumn<QSize>("fullSize");
        QTest::addColumn<qint64>("sourceSize");
        QTest::addColumn<qint64>("sourceChangeTime");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("embedded preview")
            << true << QSize(-1, -1) << qint64(25000000) << qint64(1700000000123)
            << QByteArray("01ffffffffffffffff00000000017d78400000018bcfe5687b");
        QTest::newRow("full resolution")
            << false << QSize(6000, 4000) << qint64(25000000) << qint64(1700000000123)
            << QByteArray("000000177000000fa000000000017d78400000018bcfe5687b");
        QTest::newRow("file state unknown")
            << false << QSize(6000, 4000) << qint64(-1) << qint64(-1)
            << QByteArray("000000177000000fa0ffffffffffffffffffffffffffffffff");
    }

    void cachedInfoStreamForm()
    {
        QFETCH(bool, fromExif);
        QFETCH(QSize, fullSize);
        QFETCH(qint64, sourceSize);
        QFETCH(qint64, sourceChangeTime);
        QFETCH(QByteArray, hex);
        const CachedImageInfo info{fromExif, fullSize, sourceSize, sourceChangeTime};
        // The header expected below starts with 0x400, the first user type id in Qt 5. The name
        // length 0x10 counts the 15 letters of CachedImageInfo plus a closing zero byte.
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            // The version fixes how the variant is laid out, so writer and reader must set the
            // same one.
            out.setVersion(QDataStream::Qt_5_6);
            out << QVariant::fromValue(info);
        }
        // Type id of a user type, not null, the type's name, then the value.
        QCOMPARE(bytes.toHex(), QByteArray("0000040000"
                                           "00000010") +
                                    QByteArray("CachedImageInfo").toHex() + "00" + hex);

        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_5_6);
        QVariant back;
        in >> back;
        QCOMPARE(CachedImageInfo::fromVariant(back), info);
    }

    // An entry stored before the file's size and status change time were
    // kept reads whole, with them unknown.
    void cachedInfoWithoutFileState()
    {
        // The value here is only 9 bytes, the flag and the size, where a full one has 25. The
        // stream must still end with status Ok, and both missing numbers come back as -1.
        const QByteArray bytes =
            QByteArray::fromHex(QByteArray("000004000000000010") + QByteArray("CachedImageInfo").toHex() +
                                "00000000177000000fa0");
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_5_6);
        QVariant back;
        in >> back;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(CachedImageInfo::fromVariant(back), (CachedImageInfo{false, QSize(6000, 4000), -1, -1}));
    }

    // A variant of another type yields the default value; even a QSize of 3 by 4 is not taken as
    // the full size.
    void cachedInfoFromOtherValues()
    {
        const CachedImageInfo fallback;
        QVERIFY(fallback.fromExifThumbnail);
        QCOMPARE(fallback.fullSize, QSize(-1, -1));
        QCOMPARE(CachedImageInfo::fromVariant(QVariant()), fallback);
        QCOMPARE(CachedImageInfo::fromVariant(QVariant(QStringLiteral("text"))), fallback);
        QCOMPARE(CachedImageInfo::fromVariant(QVariant(QSize(3, 4))), fallback);
    }

    void resultTakesTheFileTimeAndShares()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("a.raw"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QFileInfo fi(file.fileName());
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);

        const CImageLoaderResult empty;
        QVERIFY(empty.image().isNull());
        QVERIFY(!empty.time().isValid());
        QVERIFY(empty.key().isEmpty());

        const CImageLoaderResult result(fi, image, QStringLiteral("140234"));
        QCOMPARE(result.time(), fi.lastModified());
        QCOMPARE(result.key(), QStringLiteral("140234"));
        const CImageLoaderResult copy = QVariant::fromValue(result).value<CImageLoaderResult>();
        // Equal cache keys mean that both QImage objects share one pixel buffer, so going through
        // QVariant made no deep copy.
        QCOMPARE(copy.image().cacheKey(), image.cacheKey());
        QCOMPARE(copy.fileInfo(), fi);
        QVERIFY(QMetaType::type("CImageLoaderResult") != QMetaType::UnknownType);
    }
};

LUM_TEST_MAIN(tst_ImageLoaderTypes)
#include "tst_ImageLoaderTypes.moc"
