/*
 * Drives the collection of file items over real files: which files it accepts, how it finds and
 * links their outputs, and how rows come and go. A file given to receive becomes a pending item
 * that can be looked up by path at once, but gets a row only when merge has run. The outputs found
 * beside a photo enter with it and are linked in both directions. A finished run is imitated with
 * reportSaved, after which the new output again waits for a merge. The last tests let a scanner's
 * worker threads do the receiving while the main thread merges and removes rows.
 */
#include "modules/qvStandalone/common/FilesListSource.h"
#include "modules/qvStandalone/dbManager/DbManager.h"
#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"
#include "modules/qvStandalone/fileModelView/models/FilesCollectionList.h"
#include "modules/qvStandalone/fileModelView/models/FilesScanner.h"
#include "modules/qvStandalone/processManager/FileItemOperator.h"

#include "RiVurezaDizev/modules/correctionEngine/ExifFixture.h"
#include "support/DngFixture.h"
#include "support/LogSearch.h"
#include "support/ProgramStart.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <OrvoFramework/Exif.h>
#include <UtilsDllLumetrav1/OutputPath.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSize>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

/// A JPEG as the saver writes it: pixels, then EXIF with the given Software
/// text and maker.
bool writeJpegOutput(const QString& path, const char* software, const char* make = "Orvo",
                     const char* model = "Test Body")
{
    // The capture time is the same in every JPEG made here, so tests tell outputs apart by maker,
    // model and software text.
    return writeJpegWithExif(path, {{"Exif.Image.Make", make},
                                    {"Exif.Image.Model", model},
                                    {"Exif.Image.Software", software},
                                    {"Exif.Photo.DateTimeOriginal", "2021:05:04 10:11:12"}});
}

// Stamps count back from an hour ahead of the clock: age 10 is newer than age 100, and both are
// later than the real time of writing. A file that cannot be opened keeps its times.
void setAge(const QString& path, int secondsAgo)
{
    QFile file(path);
    const QDateTime time = QDateTime::currentDateTimeUtc().addSecs(3600 - secondsAgo);
    if (file.open(QIODevice::ReadWrite)) {
        file.setFileTime(time, QFileDevice::FileModificationTime);
        file.setFileTime(time, QFileDevice::FileAccessTime);
    }
}

/// Runs the list model's merge protocol.
int merge(CFilesCollectionList& collection)
{
    // mergePending may follow only when this number is not negative. The -1 handed on to the tests
    // differs from 0, which is a merge that added no items.
    const int pending = collection.tryLockPending();
    if (pending < 0)
        return -1;
    return collection.mergePending();
}

// Finds pending items as well as those with a row, and returns null for an unknown file. The plain
// pointer does not keep the item alive after its removal.
CFileItem* item(CFilesCollectionList& collection, const QString& path)
{
    return collection.itemForFile(QFileInfo(path));
}

/// What the batch does when the saver reports an output.
void reportSaved(CFileItem* source, const QString& output)
{
    // Setting a value that is already stored sends no notification. Going through "processing"
    // first makes the last step a real change even if the item was processed before.
    source->setAttribute(faProcessingStatus, ItemProcessing, true);
    // From here on the item's own status and path count, not those taken from a linked output.
    source->setAttribute(faProcessedFromBuddy, QVariant(), false);
    source->setAttribute(faProcessedPath, output, false);
    // Has to come last: the collection reacts to this change by reading the processed path, which
    // must be in place by then.
    source->setProcessingStatus(ItemProcessed);
}

// A name as a card's file system also answers to it: its ASCII letters in one case.
QString asciiCase(QString name, bool upper)
{
    // Works on a copy and leaves letters outside ASCII as they are: "Éb1" in upper case becomes
    // "ÉB1", and in lower case "Éb1".
    for (QChar& c : name)
        if (c.unicode() < 128)
            c = upper ? c.toUpper() : c.toLower();
    return name;
}
} // namespace

class tst_FilesCollection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(LumTest::startEngineAndModules());
        // Qt needs the type registered under this name to carry it through queued signals and
        // signal spies.
        qRegisterMetaType<CAbstractFileItemPtr>("CAbstractFileItemPtr");
    }

    void init()
    {
        // Runs before each test and each data row. Replacing the pointer deletes the previous
        // directory with its files, so file names can be used again.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        // Photos go into "shoot", and their outputs are looked for in its "Orvo" subfolder.
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("shoot/Orvo")));
        // The setting is shared by the whole process, so a custom folder chosen by one test would
        // otherwise carry over to the next.
        OutputPath::setUseCustomDestinationFolder(false);
    }

    void realFileFacts()
    {
        LUM_REQUIRE_TESTDATA();
        const QString path = file(QStringLiteral("shoot/DSC_0001.NEF"));
        QVERIFY(QFile::copy(LumTest::testDataFile(QStringLiteral("raw/RAW_NIKON_D1.NEF")), path));
        CFileItemAttributesProvider provider(nullptr);
        CFilesCollectionList collection(&provider);
        // The item's attributes are filled during receive. No merge is needed for the checks that
        // follow.
        QVERIFY(collection.receive(QFileInfo(path)));
        CFileItem* nef = item(collection, path);
        QVERIFY(nef);
        QCOMPARE(nef->kind, int(SourceItem));
        QCOMPARE(nef->sourcePath(), path);
        QCOMPARE(nef->attribute(faBaseName).toString(), QStringLiteral("DSC_0001"));
        QCOMPARE(nef->attribute(faSuffix).toString(), QStringLiteral("NEF"));
        QCOMPARE(nef->fileSize(), qint64(4055474));
        QCOMPARE(nef->attribute(faBodyMaker).toString(), QStringLiteral("NIKON CORPORATION"));
        const QDateTime shot = nef->attribute(faShootDateTime).toDateTime();
        QCOMPARE(shot.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QStringLiteral("2000-11-19 13:01:50"));
        // With a valid shooting date the item is grouped by it. The next test covers the case
        // without one.
        QCOMPARE(nef->groupDateTime(), shot);
        QCOMPARE(nef->attribute(faIsoLevel).toUInt(), 200u);
        // QCOMPARE allows a tiny relative difference between doubles, so 1/250 need not match to
        // the last bit.
        QCOMPARE(nef->attribute(faExposureTime).toDouble(), 1.0 / 250);
        QCOMPARE(nef->attribute(faAperture).toDouble(), 7.6);
        QCOMPARE(nef->attribute(faExposureBias).toDouble(), 0.0);
        QCOMPARE(nef->attribute(faMeteringMode).toUInt(), 5u);
        QCOMPARE(nef->attribute(faSceneMode).toUInt(), 12u);
        QCOMPARE(nef->attribute(faDigitalZoom).toDouble(), 0.0);
        // A zoom of 0 is stored as a value, while the crop that would go with a zoom has no entry
        // at all.
        QVERIFY(!nef->attribute(faDigitalZoomCrop).isValid());
        QVERIFY(nef->attribute(faImageSize).toSize().isValid());
        // The list is empty but valid, which tells "needs no modules" apart from "not determined".
        QVERIFY(nef->attribute(faRequiredModules).toStringList().isEmpty());
        QVERIFY(nef->attribute(faRequiredModules).isValid());
        QCOMPARE(nef->attribute(faPresetPath).toString(),
                 QStringLiteral("://presets/Orvo Lumetra - Auto.preset"));
    }

    void fixtureFacts()
    {
        // Without a shooting date the creation date groups the item.
        const QString path = file(QStringLiteral("shoot/nodate.dng"));
        QVERIFY(LumTest::writeMosaicDng(path, 48, 32, "Canon", "Canon EOS 6D"));
        CFileItemAttributesProvider provider(nullptr);
        CFilesCollectionList collection(&provider);
        QVERIFY(collection.receive(QFileInfo(path)));
        CFileItem* dng = item(collection, path);
        QVERIFY(dng);
        QVERIFY(!dng->attribute(faShootDateTime).toDateTime().isValid());
        QVERIFY(dng->attribute(faCreated).toDateTime().isValid());
        QCOMPARE(dng->groupDateTime(), dng->attribute(faCreated).toDateTime());
        QCOMPARE(dng->attribute(faBodyMaker).toString(), QStringLiteral("Canon"));
        QCOMPARE(dng->attribute(faSceneMode).toUInt(), 12u);
        // An index outside the rows is allowed here, and the settings of what it returns are
        // empty.
        QCOMPARE(CFileItemAttributesProvider::makerNoteProcessingSettings(collection.itemPtrAt(-1)).size(),
                 0);
        // Gives the item row 0. Before the merge it was reachable by path but not by row.
        merge(collection);
        const QMap<QString, QVariant> settings =
            CFileItemAttributesProvider::makerNoteProcessingSettings(collection.itemPtrAt(0));
        QCOMPARE(settings.size(), 1);
        // The value is the processing key, which is 3 unless the item is found in the import
        // database.
        QCOMPARE(settings.first().toInt(), 3);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("source"); // test-data file, or a fixture kind
        QTest::addColumn<QString>("name");
        QTest::newRow("jpeg") << "jpeg/Canon_PowerShot_G2_IMG_0308.JPG"
                              << "a.jpg";
        // A DNG alone is not enough: linear data is refused, whereas the mosaic fixture is
        // accepted in the other tests.
        QTest::newRow("linear dng") << "linear"
                                    << "b.dng";
        // The content decides, not the suffix: JPEG data stays refused under a raw name.
        QTest::newRow("jpeg named .nef") << "broken/jpeg_named_nef_Nikon_D70s.nef"
                                         << "c.nef";
        QTest::newRow("truncated raw") << "broken/truncated_Canon_1DsMk3.CR2"
                                       << "d.cr2";
        QTest::newRow("garbage") << "broken/garbage_368_bytes.rw2"
                                 << "e.rw2";
        QTest::newRow("stub header") << "broken/stub_dng_header.dng"
                                     << "f.dng";
        // The same kind of file is accepted under a visible name, so it is the leading dot that
        // keeps this one out.
        QTest::newRow("hidden raw") << "mosaic"
                                    << ".g.dng";
        QTest::newRow("folder") << "folder"
                                << "h.dng";
        // Opening a FIFO for reading blocks until somebody writes to it. It has to be turned away
        // by its file type, or the test would hang.
        QTest::newRow("fifo") << "fifo"
                              << "i.dng";
        QTest::newRow("missing") << "missing"
                                 << "j.dng";
    }

    void refusals()
    {
        // Either one of the fixture words handled below or a path inside the test data. For
        // "missing" no file is made at all.
        QFETCH(QString, source);
        QFETCH(QString, name);
        const QString path = file(QStringLiteral("shoot/") + name);
        if (source == QLatin1String("linear"))
            QVERIFY(LumTest::writeLinearDng(path, 48, 48));
        else if (source == QLatin1String("mosaic"))
            QVERIFY(LumTest::writeMosaicDng(path, 48, 48));
        else if (source == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (source == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (source != QLatin1String("missing")) {
            LUM_REQUIRE_TESTDATA();
            QVERIFY(QFile::copy(LumTest::testDataFile(source), path));
        }
        CFileItemAttributesProvider provider(nullptr);
        CFilesCollectionList collection(&provider);
        QVERIFY(!collection.receive(QFileInfo(path)));
        // A refused file is not left among the pending items either, so the merge finds nothing to
        // add.
        QVERIFY(!collection.containsFile(QFileInfo(path)));
        QCOMPARE(merge(collection), 0);
    }

    void sameFileOnce()
    {
        const QString path = file(QStringLiteral("shoot/one.dng"));
        const QString otherCase = file(QStringLiteral("shoot/ONE.dng"));
        QVERIFY(LumTest::writeMosaicDng(path, 48, 48));
        QVERIFY(LumTest::writeMosaicDng(otherCase, 48, 48));
        CFileItemAttributesProvider provider(nullptr);
        CFilesCollectionList collection(&provider);
        QVERIFY(collection.receive(QFileInfo(path)));
        // Offering a known file again counts as success, though it adds no second item.
        QVERIFY(collection.receive(QFileInfo(path)));
        // Built from the directory path directly, because the helper file() would clean the ".."
        // away before the collection sees it.
        QVERIFY(collection.receive(QFileInfo(m_dir->path() + QStringLiteral("/shoot/Orvo/../one.dng"))));
        QVERIFY(collection.receive(QFileInfo(m_dir->path() + QStringLiteral("/./shoot/one.dng"))));
        // Linux names are case-sensitive: another spelling is another file.
        QVERIFY(collection.receive(QFileInfo(otherCase)));
        // Five calls, but two different files.
        QCOMPARE(merge(collection), 2);
        QVERIFY(item(collection, path) != item(collection, otherCase));
    }

    void outputsBecomeBuddies()
    {
        const QString raw = file(QStringLiteral("shoot/IMG_1.dng"));
        const QString dngOut = file(QStringLiteral("shoot/Orvo/IMG_1.dng"));
        const QString jpegOut = file(QStringLiteral("shoot/Orvo/IMG_1.jpg"));
        QVERIFY(LumTest::writeMosaicDng(raw, 48, 48, "Canon", "Canon EOS 6D"));
        QVERIFY(LumTest::writeLinearDng(dngOut, 48, 48, "Orvo", "Canon EOS 6D"));
        QVERIFY(writeJpegOutput(jpegOut, "Orvo Lumetra 1.0", "Orvo", "Canon EOS 6D"));
        // The JPEG is 90 seconds newer than the DNG, which makes it the current output below.
        setAge(dngOut, 100);
        setAge(jpegOut, 10);

        CFileItemAttributesProvider provider(nullptr);
        CFilesCollectionList collection(&provider);
        QVERIFY(collection.receive(QFileInfo(raw)));
        // Just the raw was handed in. Its two outputs were found in the "Orvo" folder and came in
        // with it.
        QCOMPARE(merge(collection), 3);
        CFileItem* source = item(collection, raw);
        CFileItem* jpeg = item(collection, jpegOut);
        CFileItem* dng = item(collection, dngOut);
        QVERIFY(source && jpeg && dng);
        QCOMPARE(jpeg->kind, int(ProcessedOutputItem));
        QCOMPARE(dng->kind, int(ProcessedOutputItem));
        // The newer output is shown.
        QCOMPARE(source->currentBuddyType(), int(CFileItem::ProcessedJpegBuddy));
        QCOMPARE(source->hasBuddy(), jpeg);
        // The older output remains linked, although it is not the one shown.
        QVERIFY(source->hasBuddyEntry(CFileItem::ProcessedDngBuddy));
        // Links made by the collection go both ways, unlike a single setBuddy call on an item.
        QCOMPARE(jpeg->hasBuddy(), source);
        QCOMPARE(dng->hasBuddy(), source);
        QCOMPARE(jpeg->currentBuddyType(), int(CFileItem::OriginalBuddy));
        // Outputs of the maker's camera name the camera file.
        QCOMPARE(provider.cameraOriginalPath(jpeg), jpegOut);
        QCOMPARE(provider.cameraOriginalPath(source), jpegOut);
        QCOMPARE(provider.cameraOriginalPath(nullptr), QString());
        // The row stored in each item has to agree with its place in the list, since rows are
        // reported by that number.
        for (int row = 0; row < collection.count(); ++row)
            QCOMPARE(collection.itemAt(row)->attribute(faRowIndex).toInt(), row);
    }

    // Names alone do not prove an output's origin: "shot_1.dng" is also the
    // first output of "shot_1", and a shared custom folder holds the outputs
    // of namesakes from other cards. Each photo gets only what was made from
    // it (its camera and capture time), and keeps it whatever the order.
    void outputsOfNamesakesStayApart_data()
    {
        QTest::addColumn<bool>("customFolder");
        QTest::addColumn<bool>("reversed");
        QTest::newRow("numbered name, in order") << false << false;
        QTest::newRow("numbered name, reversed") << false << true;
        QTest::newRow("custom folder, in order") << true << false;
        QTest::newRow("custom folder, reversed") << true << true;
    }

    void outputsOfNamesakesStayApart()
    {
        QFETCH(bool, customFolder);
        QFETCH(bool, reversed);
        // Two photos of two cameras, and the output of each.
        QString first, second, firstOutput, secondOutput;
        // In the shared folder both photos are called IMG_1, so the second output gets a number.
        // Beside the photos the trouble is the name shot_1, which fits both shot_1 itself and a
        // second output of shot.
        if (customFolder) {
            const QString out = file(QStringLiteral("out"));
            QVERIFY(QDir().mkpath(out));
            OutputPath::setCustomDestinationFolder(out);
            OutputPath::setUseCustomDestinationFolder(true);
            QVERIFY(QDir().mkpath(file(QStringLiteral("cardA"))) &&
                    QDir().mkpath(file(QStringLiteral("cardB"))));
            first = file(QStringLiteral("cardA/IMG_1.dng"));
            second = file(QStringLiteral("cardB/IMG_1.dng"));
            firstOutput = file(QStringLiteral("out/IMG_1.dng"));
            secondOutput = file(QStringLiteral("out/IMG_1_1.dng"));
        } else {
            first = file(QStringLiteral("shoot/shot.dng"));
            second = file(QStringLiteral("shoot/shot_1.dng"));
            firstOutput = file(QStringLiteral("shoot/Orvo/shot.dng"));
            secondOutput = file(QStringLiteral("shoot/Orvo/shot_1.dng"));
        }
        // Maker and body model are what ties an output to its photo here. The second output
        // carries those of the second photo.
        QVERIFY(LumTest::writeMosaicDng(first, 48, 48, "Canon", "Body A"));
        QVERIFY(LumTest::writeMosaicDng(second, 48, 48, "Nikon", "Body B"));
        QVERIFY(LumTest::writeLinearDng(secondOutput, 48, 48, "Nikon", "Body B"));

        {
            // The first photo was never processed: the other's output is not
            // its result.
            CFileItemAttributesProvider provider(nullptr);
            // A collection of its own, so that the one below starts without any items or links
            // from this step.
            CFilesCollectionList collection(&provider);
            QVERIFY(collection.receive(QFileInfo(first)));
            // Just the photo: the output of the other camera is neither linked nor taken in as an
            // item.
            QCOMPARE(merge(collection), 1);
            QVERIFY(!item(collection, first)->hasBuddy());
            QVERIFY(!item(collection, secondOutput));
        }
        // Once processed, each photo has its own output.
        QVERIFY(LumTest::writeLinearDng(firstOutput, 48, 48, "Canon", "Body A"));
        CFileItemAttributesProvider provider(nullptr);
        CFilesCollectionList collection(&provider);
        // The photo received first must not claim the other's output, so both orders have to give
        // the same links.
        for (const QString& photo : reversed ? QStringList{second, first} : QStringList{first, second})
            QVERIFY(collection.receive(QFileInfo(photo)));
        // Two photos and one output for each.
        QCOMPARE(merge(collection), 4);
        QCOMPARE(item(collection, first)->hasBuddy(), item(collection, firstOutput));
        QCOMPARE(item(collection, second)->hasBuddy(), item(collection, secondOutput));
        QCOMPARE(item(collection, firstOutput)->hasBuddy(), item(collection, first));
        QCOMPARE(item(collection, secondOutput)->hasBuddy(), item(collection, second));
    }

    void makerNameIgnoresCaseAndBlanks()
    {
        const QString raw = file(QStringLiteral("shoot/IMG_2.dng"));
        const QString jpegOut = file(QStringLiteral("shoot/Orvo/IMG_2.jpg"));
        QVERIFY(LumTest::writeMosaicDng(raw, 48, 48));
        // The maker has blanks on both sides and mixed case. It must still count as the same name.
        QVERIFY(writeJpegOutput(jpegOut, "Lumetra", "  oRVO "));
        CFileItemAttributesProvider provider(nullptr);
        CFilesCollectionList collection(&provider);
        QVERIFY(collection.receive(QFileInfo(raw)));
        // Works before any merge, as the output was linked when the photo was received.
        QCOMPARE(provider.cameraOriginalPath(item(collection, raw)), jpegOut);
    }

    void foreignOutputIsRefused()
    {
        const QString raw = file(QStringLiteral("shoot/IMG_3.dng"));
        const QString jpegOut = file(QStringLiteral("shoot/Orvo/IMG_3.jpg"));
        QVERIFY(LumTest::writeMosaicDng(raw, 48, 48));
        QVERIFY(writeJpegOutput(jpegOut, "Adobe Photoshop 7.0"));
        // Started before the photo is received, so that the warning falls into the part of the log
        // being read.
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        CFileItemAttributesProvider provider(nullptr);
        CFilesCollectionList collection(&provider);
        // False does not mean here that the photo was turned away: it is refused for the sake of
        // its output, while the photo itself is added by the merge below.
        QVERIFY(!collection.receive(QFileInfo(raw)));
        QVERIFY(LumTest::logShows(
            log, QStringLiteral("W Image ") + jpegOut +
                     QStringLiteral(" is supposed to be created by this app, yet software key is unexpected: "
                                    "Adobe Photoshop 7.0")));
        QCOMPARE(merge(collection), 1);
        QVERIFY(!item(collection, raw)->hasCurrentBuddy());
        QVERIFY(!collection.containsFile(QFileInfo(jpegOut)));
    }

    void removeRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("rowsLeft");
        // Row 3 with 2 rows would end at 5 of 4. The call is refused as a whole, and row 3 stays
        // too.
        QTest::newRow("past the end") << 3 << 2 << false << 4;
        QTest::newRow("at the end") << 4 << 1 << false << 4;
        QTest::newRow("negative") << -1 << 1 << false << 4;
        // Removing nothing succeeds and keeps all four rows.
        QTest::newRow("none") << 1 << 0 << true << 4;
        // Takes out rows 1 and 2, leaving the first and the last.
        QTest::newRow("two") << 1 << 2 << true << 2;
    }

    void removeRows()
    {
        QFETCH(int, row);
        QFETCH(int, count);
        CFileItemAttributesProvider provider(nullptr);
        CFilesCollectionList collection(&provider);
        for (int i = 0; i < 4; ++i) {
            const QString path = file(QStringLiteral("shoot/r%1.dng").arg(i));
            QVERIFY(LumTest::writeMosaicDng(path, 32, 32));
            QVERIFY(collection.receive(QFileInfo(path)));
        }
        QCOMPARE(merge(collection), 4);
        // A refused call must not announce anything: a begin signal without a matching change
        // would upset a model that relies on the pair.
        QSignalSpy begin(&collection, &CFilesCollectionList::beginRemoveItems);
        QSignalSpy end(&collection, &CFilesCollectionList::endRemoveItems);
        QTEST(collection.removeAt(row, count, true), "result");
        QTEST(collection.count(), "rowsLeft");
        QFETCH(bool, result);
        // One pair of signals for each accepted call, even for a count of 0.
        QCOMPARE(begin.count(), result ? 1 : 0);
        QCOMPARE(end.count(), result ? 1 : 0);
        // The signal gives the first and last row, both included, then the flag passed to
        // removeAt. Row 1 with count 2 gives 1 and 2; with count 0 the last row is 0, before the
        // first.
        if (result)
            QCOMPARE(begin.first(), (QVariantList{row, row + count - 1, true}));
        // The rows after the gap have moved up, and looking up an item must give its new place.
        for (int i = 0; i < collection.count(); ++i)
            QCOMPARE(collection.indexOf(collection.itemAt(i)), i);
        // r1.dng sits in row 1 and disappears just in the case that really removes rows.
        QCOMPARE(collection.containsFile(QFileInfo(file(QStringLiteral("shoot/r1.dng")))),
                 count == 0 || !result);
    }

    void removingLinkedItems()
    {
        const QString raw = file(QStringLiteral("shoot/IMG_4.dng"));
        const QString jpegOut = file(QStringLiteral("shoot/Orvo/IMG_4.jpg"));
        QVERIFY(LumTest::writeMosaicDng(raw, 48, 48));
        QVERIFY(writeJpegOutput(jpegOut, "Orvo Tandem"));
        CFileItemAttributesProvider provider(nullptr);
        CFilesCollectionList collection(&provider);
        QVERIFY(collection.receive(QFileInfo(raw)));
        QCOMPARE(merge(collection), 2);
        // Shared pointers keep both items alive, so their state can still be read after they have
        // left the collection.
        const CAbstractFileItemPtr output = collection.itemPtrAt(collection.indexOfFile(QFileInfo(jpegOut)));
        const CAbstractFileItemPtr source = collection.itemPtrAt(collection.indexOfFile(QFileInfo(raw)));
        // The text form picks out the signal by its signature: row and attribute id.
        QSignalSpy changed(&collection, SIGNAL(itemAttributeChanged(int, int)));

        // Removing the source drops both links; the output's row refreshes.
        QVERIFY(collection.removeBySourcePath(QFileInfo(raw), false));
        QCOMPARE(collection.count(), 1);
        // A removed item is marked with row -1, so it cannot be taken for one that is still
        // listed.
        QCOMPARE(source->attribute(faRowIndex).toInt(), -1);
        QVERIFY(!source->currentBuddy());
        QVERIFY(!output->currentBuddy());
        // One refresh, for the output that stays. It has moved up to row 0, which is the row the
        // signal must name.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first(), (QVariantList{0, int(faBuddyChanged)}));
        // The file is no longer known, so removing it a second time reports failure.
        QVERIFY(!collection.removeBySourcePath(QFileInfo(raw), false));

        // The file comes back: its output's old item is replaced, and the
        // two are linked again.
        QVERIFY(collection.receive(QFileInfo(raw)));
        // Receiving the photo has already dropped the row of its old output. Both new items are
        // still pending, so there are no rows until the merge.
        QCOMPARE(collection.count(), 0);
        QCOMPARE(merge(collection), 2);
        QCOMPARE(collection.count(), 2);
        QVERIFY(collection.itemForFile(QFileInfo(raw))->hasCurrentBuddy());
    }

    void pendingItemLeavesWithoutRowSignals()
    {
        const QString raw = file(QStringLiteral("shoot/p.dng"));
        QVERIFY(LumTest::writeMosaicDng(raw, 48, 48));
        CFileItemAttributesProvider provider(nullptr);
        CFilesCollectionList collection(&provider);
        QVERIFY(collection.receive(QFileInfo(raw)));
        QSignalSpy begin(&collection, &CFilesCollectionList::beginRemoveItems);
        // Succeeds although the item has no row yet. There is no row to announce, hence no signal.
        QVERIFY(collection.removeBySourcePath(QFileInfo(raw), true));
        QCOMPARE(begin.count(), 0);
        // The item has really left the pending ones; otherwise this merge would bring it back.
        QCOMPARE(merge(collection), 0);
        QVERIFY(!collection.containsFile(QFileInfo(raw)));
    }

    void finishedProcessingAddsOutput()
    {
        const QString raw = file(QStringLiteral("shoot/IMG_5.dng"));
        const QString jpegOut = file(QStringLiteral("shoot/Orvo/IMG_5.jpg"));
        QVERIFY(LumTest::writeMosaicDng(raw, 48, 48));
        CFileItemAttributesProvider provider(nullptr);
        CFilesCollectionList collection(&provider);
        QVERIFY(collection.receive(QFileInfo(raw)));
        // No output exists yet, so the photo comes alone.
        QCOMPARE(merge(collection), 1);
        CFileItem* source = collection.itemAt(0);
        QSignalSpy mergeRequired(&collection, &CFilesCollectionList::mergeNewItemRequired);
        QSignalSpy removed(&collection, &CFilesCollectionList::beginRemoveItems);

        // Round 1 adds the output. Round 2 saves under the same path, so its new item takes the
        // place of the old one and the total stays at 2.
        for (int round = 1; round <= 2; ++round) {
            QVERIFY(writeJpegOutput(jpegOut, "Orvo Correction Engine"));
            reportSaved(source, jpegOut);
            // One request to merge for each finished run, sent during the status change itself, as
            // no event loop runs in between.
            QCOMPARE(mergeRequired.count(), round);
            QCOMPARE(merge(collection), 1);
            QCOMPARE(collection.count(), 2);
            CFileItem* output = collection.itemForFile(QFileInfo(jpegOut));
            QVERIFY(output);
            QCOMPARE(source->hasBuddy(), output);
            QCOMPARE(collection.indexOf(output), 1);
        }
        // The second result replaced the first output's item.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first(), (QVariantList{1, 1, true}));

        // An empty processed path is logged and goes no further.
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        source->setAttribute(faProcessedPath, QVariant(), false);
        // The loop left the item processed. Without this step the next line would change nothing,
        // and no notification would be sent.
        source->setAttribute(faProcessingStatus, ItemProcessing, true);
        source->setProcessingStatus(ItemProcessed);
        QVERIFY(LumTest::logShows(log, QStringLiteral("E How come it be possible that the processed path")));
        QCOMPARE(collection.count(), 2);
    }

    // A shared chosen folder: a namesake's new output takes the name of a
    // photo's output that was moved or deleted meanwhile. The photo shows
    // what it still has, never the namesake's picture, and keeps its other
    // outputs.
    void namesakeTakesFreedOutputName_data()
    {
        // Photo A loses its JPEG, and photo B, the namesake, saves a new one under that name. The
        // flags say whether A also has a DNG, whether B already had a JPEG, whether A waits in a
        // batch, and whether the names differ in spelling.
        QTest::addColumn<bool>("keepsDng");
        QTest::addColumn<bool>("takerHadJpeg");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<bool>("otherCase");
        // The photos' names; on a card's file system, spellings of one name.
        QTest::addColumn<QString>("nameOfA");
        QTest::addColumn<QString>("nameOfB");
        const QString same = QStringLiteral("IMG_1");
        QTest::newRow("this session's output") << false << false << false << false << same << same;
        QTest::newRow("an earlier run's JPEG beside its newer DNG")
            << true << false << false << false << same << same;
        QTest::newRow("the namesake had a JPEG already") << false << true << false << false << same << same;
        QTest::newRow("in a batch that is cancelled") << false << false << true << false << same << same;
        QTest::newRow("in a batch, with its DNG") << true << false << true << false << same << same;
        QTest::newRow("a card's file system, spelled otherwise")
            << false << false << false << true << "img_1" << same;
        // Whole-name case folding lengthens these or changes letters a card keeps.
        QTest::newRow("a card, dotted capital I")
            << false << false << false << true << QString::fromUtf8("\u0130mg_1")
            << QString::fromUtf8("\u0130MG_1");
        // Putting the whole name in upper case would turn the sharp s into SS and give STRASSE_1.
        // Changing ASCII letters alone keeps it as it is.
        QTest::newRow("a card, sharp s")
            << false << false << false << true << QString::fromUtf8("Stra\u00dfe_1")
            << QString::fromUtf8("stra\u00dfe_1");
        QTest::newRow("a card, accented capital")
            << false << false << false << true << QString::fromUtf8("\u00c9BC_1")
            << QString::fromUtf8("\u00c9bc_1");
    }

    void namesakeTakesFreedOutputName()
    {
        QFETCH(bool, keepsDng);
        QFETCH(bool, takerHadJpeg);
        QFETCH(bool, queued);
        QFETCH(bool, otherCase);
        QFETCH(QString, nameOfA);
        QFETCH(QString, nameOfB);
        const QString out = file(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out) && QDir().mkpath(file(QStringLiteral("cardA"))) &&
                QDir().mkpath(file(QStringLiteral("cardB"))));
        OutputPath::setCustomDestinationFolder(out);
        OutputPath::setUseCustomDestinationFolder(true);
        const QString a = file(QStringLiteral("cardA/%1.dng").arg(nameOfA));
        const QString b = file(QStringLiteral("cardB/%1.dng").arg(nameOfB));
        // Where names ignore case, A's output is reached by either spelling.
        const QString jpegOfA = file(QStringLiteral("out/%1.jpg").arg(nameOfA));
        // The same path as A's JPEG when both photos have the same name, and another spelling of
        // it in the rows for a card.
        const QString jpeg = file(QStringLiteral("out/%1.jpg").arg(nameOfB));
        const QString dng = file(QStringLiteral("out/IMG_1.dng"));
        QVERIFY(LumTest::writeMosaicDng(a, 48, 48, "Canon", "Body A"));
        QVERIFY(LumTest::writeMosaicDng(b, 48, 48, "Nikon", "Body B"));

        if (keepsDng) {
            // From an earlier run: A's JPEG, then its newer DNG.
            QVERIFY(writeJpegOutput(jpeg, "Orvo Lumetra 1.0", "Orvo", "Body A"));
            QVERIFY(LumTest::writeLinearDng(dng, 48, 48, "Canon", "Body A"));
            // The DNG is 90 seconds newer, so it is A's current output and the JPEG stays linked
            // behind it.
            setAge(jpeg, 100);
            setAge(dng, 10);
        }
        CFileItemAttributesProvider provider(nullptr);
        CFilesCollectionList collection(&provider);
        QVERIFY(collection.receive(QFileInfo(a)));
        QVERIFY(collection.receive(QFileInfo(b)));
        // Two photos, plus A's JPEG and DNG if they exist from an earlier run.
        QCOMPARE(merge(collection), keepsDng ? 4 : 2);
        CFileItem* photoA = item(collection, a);
        CFileItem* photoB = item(collection, b);
        if (keepsDng) {
            // A has no result of its own in this session. With the flag, its status and path come
            // from the linked DNG.
            photoA->setAttribute(faProcessedFromBuddy, true, false);
            QCOMPARE(photoA->hasBuddy(), item(collection, dng));
        } else {
            // This session's result.
            QVERIFY(writeJpegOutput(jpegOfA, "Orvo Lumetra 1.0", "Orvo", "Body A"));
            reportSaved(photoA, jpegOfA);
            QCOMPARE(merge(collection), 1);
        }
        // Both ways of setting up lead to the same start: A counts as processed.
        QCOMPARE(photoA->processingStatus(), int(ItemProcessed));
        if (takerHadJpeg) {
            // Gives B a JPEG link already, which the output saved later has to replace.
            const QString earlier = file(QStringLiteral("out/IMG_1_1.jpg"));
            QVERIFY(writeJpegOutput(earlier, "Orvo Lumetra 1.0", "Orvo", "Body B"));
            reportSaved(photoB, earlier);
            QCOMPARE(merge(collection), 1);
        }
        // A waits in a batch that B's photo goes first in.
        const CAbstractFileItemPtr queuedA = collection.itemPtrAt(collection.indexOf(photoA));
        if (queued) {
            // Keeps A's processed state, with a path that B's output is about to take over.
            // Restoring it later must not bring the namesake's picture to A.
            QVERIFY(CFileItemOperator::saveState(queuedA));
            photoA->setAttribute(faProcessingStatus, int(ItemNotProcessed), true);
        }

        // A's JPEG goes; B's takes its name.
        QVERIFY(QFile::remove(jpegOfA));
        // The collection still holds A's old item under this path when the new file appears.
        QVERIFY(writeJpegOutput(jpeg, "Orvo Lumetra 1.0", "Orvo", "Body B"));
        // The file system used here tells spellings apart, so a card's behaviour has to be built
        // by hand.
        if (otherCase) {
            // Hard links give this file system A's spelling of the new file and,
            // as a card's does, its name with the ASCII letters in either case.
            const QString name = QFileInfo(jpeg).fileName();
            // For B's IMG_1.jpg and A's img_1 the spellings are img_1.jpg, again img_1.jpg, and
            // IMG_1.JPG, since the suffix changes case as well.
            for (const QString& spelling :
                 {jpegOfA, file("out/" + asciiCase(name, false)), file("out/" + asciiCase(name, true))}) {
                // Making a link under an existing name fails, so spellings already present,
                // including the file itself, are skipped.
                if (!QFileInfo::exists(spelling))
                    QCOMPARE(
                        ::link(QFile::encodeName(jpeg).constData(), QFile::encodeName(spelling).constData()),
                        0);
            }
        }
        // The saver reports the file in B's spelling. The collection has to find out by itself
        // that A's item stands for the same file.
        reportSaved(photoB, jpeg);
        QCOMPARE(merge(collection), 1);
        // A's old item must be gone even though its path exists again as a link: the file behind
        // it is B's.
        if (otherCase)
            QVERIFY(!item(collection, jpegOfA));
        if (queued) {
            // The batch is cancelled before A's turn: A gets its state back.
            QVERIFY(CFileItemOperator::restorePreviousState(queuedA));
            // The result is not compared, because the test does not depend on whether the restored
            // state brings in an item.
            merge(collection);
        }
        // B's side comes out the same in every row: the new JPEG is linked both ways and is its
        // result.
        QCOMPARE(photoB->hasBuddy(), item(collection, jpeg));
        QCOMPARE(item(collection, jpeg)->hasBuddy(), photoB);
        QCOMPARE(photoB->processedFilePath(), jpeg);
        QCOMPARE(photoB->processingStatus(), int(ItemProcessed));

        const QString shown = photoA->firstExistingFile(true).absoluteFilePath();
        if (keepsDng) {
            // A falls back to the DNG, which is still its own, and so it remains processed.
            QCOMPARE(photoA->processingStatus(), int(ItemProcessed));
            QCOMPARE(photoA->processedFilePath(), dng);
            QCOMPARE(shown, dng);
        } else {
            // With no output left, A is not processed any more and shows its own raw file, even
            // after its earlier state was restored.
            QCOMPARE(photoA->processingStatus(), int(ItemNotProcessed));
            QCOMPARE(photoA->processedFilePath(), QString());
            QCOMPARE(shown, a);
        }
    }

    void importDatabaseMarksProcessedItems_data()
    {
        // The database row is the same in both cases. What differs is whether the processed copy
        // it names is on disk.
        QTest::addColumn<bool>("processedExists");
        QTest::addColumn<bool>("known");
        QTest::newRow("processed copy exists") << true << true;
        QTest::newRow("processed copy deleted") << false << false;
    }

    void importDatabaseMarksProcessedItems()
    {
        QFETCH(bool, processedExists);
        const QString raw = file(QStringLiteral("shoot/IMG_6.dng"));
        const QString processed = file(QStringLiteral("copies/IMG_6.dng"));
        QVERIFY(LumTest::writeMosaicDng(raw, 48, 48));
        if (processedExists) {
            QVERIFY(QDir().mkpath(QFileInfo(processed).path()));
            QVERIFY(LumTest::writeLinearDng(processed, 16, 16));
        }
        // The item groups under its creation date (the fixture has no
        // shooting date); the row is recorded for that date.
        CFileItem probe(QFileInfo(raw), SourceItem, nullptr, nullptr);
        // Fills a separate item to learn the date that the collection will work out for this file.
        // The creation date comes from the file system and cannot be written down beforehand.
        CFileItemAttributesProvider(nullptr).fillFileAttributes(&probe, QFileInfo(raw), false);
        const QString dbPath = file(QStringLiteral("db.sqlite"));
        {
            // The manager opens a connection named after the database path, and the line below
            // picks up that connection. The block closes the writer before the reader opens the
            // same file.
            CDbManager writer(dbPath, nullptr);
            QSqlDatabase db = QSqlDatabase::database(dbPath);
            QSqlQuery query(db);
            // The placeholders are filled in order: source key, group date, imported path,
            // processed path.
            QVERIFY(query.prepare(QStringLiteral("INSERT INTO Files VALUES (?, ?, 1, '', '', ?, ?)")));
            query.addBindValue(CDbManager::sourceKey(raw));
            // The date is stored as text, in milliseconds since the epoch. It has to match the
            // item's group date.
            query.addBindValue(QString::number(probe.groupDateTime().toMSecsSinceEpoch()));
            query.addBindValue(QStringLiteral("/imported/IMG_6.dng"));
            query.addBindValue(processed);
            QVERIFY(query.exec());
        }
        CDbManager reader(dbPath, nullptr);
        CFileItemAttributesProvider provider(&reader);
        CFilesCollectionList collection(&provider);
        QVERIFY(collection.receive(QFileInfo(raw)));
        CFileItem* source = item(collection, raw);
        // Known already after receive, without a merge. A row whose processed copy has been
        // deleted does not count.
        QTEST(source->knownInCameraDatabase.load(), "known");
        // A photo found in the database gets key 0; otherwise the starting value 3 stays.
        QCOMPARE(source->makerNoteProcessingKey.load(), processedExists ? 0 : 3);
    }

    void scanOfMixedFolder()
    {
        // Good raws among broken and foreign files: the good ones become
        // items, the rest is refused, nothing crashes.
        LUM_REQUIRE_TESTDATA();
        QFileInfoList files;
        const QDir broken(LumTest::testDataFile(QStringLiteral("broken")));
        for (const QFileInfo& entry : broken.entryInfoList(QDir::Files)) {
            // Works on copies in the test's own folder, so the scan does not look for outputs
            // beside the test data.
            const QString copy = file(QStringLiteral("shoot/") + entry.fileName());
            QVERIFY(QFile::copy(entry.absoluteFilePath(), copy));
            files << QFileInfo(copy);
        }
        for (int i = 0; i < 6; ++i) {
            const QString good = file(QStringLiteral("shoot/good%1.dng").arg(i));
            QVERIFY(LumTest::writeMosaicDng(good, 48, 48));
            files << QFileInfo(good);
        }
        const QString nef = file(QStringLiteral("shoot/D1.NEF"));
        QVERIFY(QFile::copy(LumTest::testDataFile(QStringLiteral("raw/RAW_NIKON_D1.NEF")), nef));
        files << QFileInfo(nef);

        CFileItemAttributesProvider provider(nullptr);
        CFilesCollectionList collection(&provider);
        CFilesScanner scanner(&collection);
        QSignalSpy finished(&scanner, &CFilesScanner::scanningFinished);
        scanner.addSource(new CFilesListSource(files));
        // Runs the event loop until the scanner reports its end, for 60 seconds at most.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        // The six mosaic files and the NEF. Everything copied from the "broken" folder must be
        // missing from this number.
        QCOMPARE(merge(collection), 7);
        for (int i = 0; i < 6; ++i)
            QVERIFY(collection.containsFile(QFileInfo(file(QStringLiteral("shoot/good%1.dng").arg(i)))));
        QVERIFY(collection.containsFile(QFileInfo(nef)));
    }

    void removalAndClearDuringScan()
    {
        QFileInfoList files;
        for (int i = 0; i < 40; ++i) {
            const QString path = file(QStringLiteral("shoot/s%1.dng").arg(i));
            QVERIFY(LumTest::writeMosaicDng(path, 32, 32));
            files << QFileInfo(path);
        }
        CFileItemAttributesProvider provider(nullptr);
        CFilesCollectionList collection(&provider);
        CFilesScanner scanner(&collection);
        QSignalSpy finished(&scanner, &CFilesScanner::scanningFinished);
        scanner.addSource(new CFilesListSource(files));
        // Merge and remove rows on the GUI thread while workers add items.
        int removed = 0;
        // The finished signal is seen through processEvents, so the loop has to keep calling it.
        while (finished.isEmpty()) {
            QCoreApplication::processEvents();
            // Removes a row just after a merge that added something and keeps at least one, so
            // that rows shift while more files arrive.
            if (merge(collection) > 0 && collection.count() > 1) {
                QVERIFY(collection.removeAt(0, 1, false));
                ++removed;
            }
        }
        // Picks up items received after the last merge in the loop.
        merge(collection);
        // Each file has to be counted once, as a row or as a removal: 5 removed must leave 35. A
        // lost item or one added twice would break the sum.
        QCOMPARE(collection.count() + removed, 40);

        scanner.addSource(new CFilesListSource(files));
        // Comes right after the scan is started, so workers may still be adding files before,
        // during and after the clearing.
        collection.clear();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 60000);
        merge(collection);
        // How many files arrive after the clearing depends on timing, so just the upper limit is
        // fixed: no file may appear twice.
        QVERIFY(collection.count() <= 40);
        // Whatever is left, the rows must still match the items' own idea of their place.
        for (int row = 0; row < collection.count(); ++row)
            QCOMPARE(collection.indexOf(collection.itemAt(row)), row);
    }

private:
    // Cleaned, so the result can be compared as text with the paths the items report.
    QString file(const QString& relative) const { return QDir::cleanPath(m_dir->filePath(relative)); }

    // Held by pointer because init() puts a new directory in its place before each test.
    std::unique_ptr<QTemporaryDir> m_dir;
};

LUM_TEST_MAIN(tst_FilesCollection)
#include "tst_FilesCollection.moc"
